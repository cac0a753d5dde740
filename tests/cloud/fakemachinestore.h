/*
 * Keeps machine ids and tokens in public members, which a test can preset and inspect around the
 * calls made through the MachineStore interface.
 */
#pragma once

#include "machinestore.h"

#include <QHash>
#include <QStringList>

// In-memory machines table for the cloud tests.
class FakeMachineStore : public MachineStore
{
public:
    QString getHwid() override { return rows.isEmpty() ? QString() : rows.first(); }
    bool addMachine(const QString &hwid, const QString &deviceName) override
    {
        // Counted before the failure switch, so refused inserts count too.
        ++addCalls;
        lastDeviceName = deviceName;
        if (failInsert)
            return false;
        // A known id adds no second row but still reports success.
        if (!rows.contains(hwid))
            rows << hwid;
        return true;
    }
    QString getMachineToken(const QString &hwid) override { return tokens.value(hwid); }
    bool setMachineToken(const QString &hwid, const QString &token) override
    {
        if (!rows.contains(hwid))
            return false;
        tokens.insert(hwid, token);
        return true;
    }

    QStringList rows;
    QHash<QString, QString> tokens;
    bool failInsert = false;
    int addCalls = 0;
    QString lastDeviceName;
};
