#pragma once

#include "machinestore.h"

#include <QString>

class DatabaseManager;

// The machines table of the booth's database as the cloud classes see it.
class DatabaseMachineStore : public MachineStore
{
public:
    explicit DatabaseMachineStore(DatabaseManager *database);

    QString getHwid() override;
    bool addMachine(const QString &hwid, const QString &deviceName) override;
    QString getMachineToken(const QString &hwid) override;
    bool setMachineToken(const QString &hwid, const QString &token) override;

private:
    DatabaseManager *m_database = nullptr;
};
