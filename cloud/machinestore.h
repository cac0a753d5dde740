#pragma once

#include <QString>

// What the cloud classes need of the database's machines table. The program
// adapts DatabaseManager to it; tests hand in an in-memory store.
class MachineStore
{
public:
    virtual ~MachineStore() = default;
    // hwid of the first machines row, "" when there is none.
    virtual QString getHwid() = 0;
    // Inserts the row unless one with that hwid exists; false when it fails.
    virtual bool addMachine(const QString &hwid, const QString &deviceName) = 0;
    // machine_token of the row with that hwid, "" when none.
    virtual QString getMachineToken(const QString &hwid) = 0;
    // Stores the token in the row with that hwid; false when no row took it.
    virtual bool setMachineToken(const QString &hwid, const QString &token) = 0;
};
