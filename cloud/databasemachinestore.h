#pragma once

#include "machinestore.h"

#include <QString>

class DatabaseManager;

// The machines table of the booth's database as the cloud classes see it.
// getHwid and addMachine go through DatabaseManager; the machine token is read
// with one bound query on the manager's connection.
class DatabaseMachineStore : public MachineStore
{
public:
    // connectionName: the connection DatabaseManager was built with (Qt's
    // default connection unless it was given another name).
    explicit DatabaseMachineStore(DatabaseManager *database,
                                  const QString &connectionName = QString());

    QString getHwid() override;
    bool addMachine(const QString &hwid, const QString &deviceName) override;
    QString getMachineToken(const QString &hwid) override;

private:
    DatabaseManager *m_database = nullptr;
    QString m_connectionName;
};
