#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class MachineStore;

// The booth's 16-digit machine identifier: computed once from three hardware
// facts, stored in the machines table and reused from there on every start.
class MachineIdentity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString hwid READ hwid NOTIFY hwidChanged)
public:
    // One network interface as the address walk sees it.
    struct InterfaceFacts
    {
        bool up = false;
        bool loopback = false;
        QString hardwareAddress; // "00:1A:2B:3C:4D:5E" or ""
    };
    // Fact sources; each returns "" when the fact is unavailable.
    struct FactSources
    {
        std::function<QString()> cpu;
        std::function<QString()> mac;
        std::function<QString()> volume;
    };

    explicit MachineIdentity(MachineStore *store, QObject *parent = nullptr);

    QString hwid() const { return m_hwid; }

    // CPUID leaf 1 EDX in upper-case hex without leading zeros, or "".
    Q_INVOKABLE QString getCpuProcessorId() const;
    // Hardware address of the first up, non-loopback interface, without ":".
    Q_INVOKABLE QString getMacAddress() const;
    // 32-bit identifier of the volume holding the program, in hex, or "".
    Q_INVOKABLE QString getVolumeSerialNumber() const;
    // The 16 upper-case hex digits from the three facts, or "".
    Q_INVOKABLE QString generateHWID() const;
    // Start-up step: reuse the stored identifier or generate and store one.
    Q_INVOKABLE void loadOrCreate();

    // Pure helpers behind the getters, shared with tests.
    static QString formatHex32(quint32 value);
    static QString pickMacAddress(const QList<InterfaceFacts> &interfaces);
    static QString hwidFromFacts(const QString &cpu, const QString &mac, const QString &volume);

    // Tests replace the platform queries.
    void setFactSources(const FactSources &sources) { m_sources = sources; }

signals:
    void hwidChanged();

private:
    MachineStore *m_store = nullptr;
    QString m_hwid;
    FactSources m_sources;
};
