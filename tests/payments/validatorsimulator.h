#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

class QSocketNotifier;

// The device side of the banknote validator on a socat pseudo-terminal pair.
// It answers the host's bytes the way the device contract says (power-up
// acknowledgement, enable and inhibit, escrow stacked on 0x02, polls answered
// with the status byte) and records every byte the host writes.
class ValidatorSimulator : public QObject
{
    Q_OBJECT
public:
    explicit ValidatorSimulator(const QString &folder, QObject *parent = nullptr);
    ~ValidatorSimulator() override;

    // Creates the pair; portPath() is the end the booth opens.
    bool attach(const QString &portName);
    // The device goes away: socat ends and both ends vanish.
    void vanish();
    QString portPath() const { return m_portPath; }

    void powerUp();               // 0x80 0x8F
    void insertBill(quint8 code); // a bill held in escrow
    // The same for the QML tests: 0x40 is 10,000, 0x41 20,000, 0x42 50,000.
    Q_INVOKABLE void insertNote(int code) { insertBill(quint8(code)); }
    void sendRaw(const QByteArray &bytes);
    void setSilent(bool silent) { m_silent = silent; }

    // Everything the host wrote, and the same without poll bytes.
    QByteArray trace() const { return m_trace; }
    QByteArray traceWithoutPolls() const;
    void clearTrace() { m_trace.clear(); }
    Q_INVOKABLE int stackedBills() const { return m_stacked; }
    Q_INVOKABLE bool enabled() const { return m_enabled; }

private:
    void onReadable();
    void write(const QByteArray &bytes);

    QString m_folder;
    QString m_portPath;
    QProcess m_socat;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_trace;
    bool m_enabled = false;
    bool m_silent = false;
    bool m_inEscrow = false;
    int m_stacked = 0;
};
