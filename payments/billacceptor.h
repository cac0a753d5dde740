#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class SerialLink;

// Drives the banknote validator on a serial port: polls it every 150 ms,
// answers its power-up byte, accepts every bill held in escrow and adds it to
// the running payment session (or to the overpaid sum outside a session).
// Recovers a lost port by timed retries and then a background search over
// every serial port, probing each for the validator's answer.
class BillAcceptor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(bool reconnecting READ isReconnecting NOTIFY reconnectingChanged)
    Q_PROPERTY(bool scanning READ isScanning NOTIFY scanningChanged)
    Q_PROPERTY(int receivedAmount READ receivedAmount NOTIFY receivedAmountChanged)
    Q_PROPERTY(int overpaidAmount READ overpaidAmount NOTIFY overpaidAmountChanged)
    Q_PROPERTY(QString portName READ portName NOTIFY portNameChanged)

public:
    // Bytes from the host to the device.
    static constexpr quint8 kAccept = 0x02;
    static constexpr quint8 kPoll = 0x0C;
    static constexpr quint8 kEnable = 0x3E;
    static constexpr quint8 kInhibit = 0x5E;

    struct Timings
    {
        int pollMs = 150;
        int reconnectMs = 4000;
        int scanRetryMs = 4000;
        int firstScanMs = 1500;
        int silenceMs = 30000;
        int probeMs = 2000;
    };

    // Result of one background search: the confirmed port, open and
    // configured, or nothing.
    struct ScanResult
    {
        QString name;
        std::shared_ptr<SerialLink> link;
    };

    explicit BillAcceptor(QObject *parent = nullptr);
    // Tests shorten the timers; the first scan is armed with them.
    BillAcceptor(const Timings &timings, QObject *parent = nullptr);
    ~BillAcceptor() override;

    bool isConnected() const { return m_connected; }
    bool isRunning() const { return m_running; }
    bool isReconnecting() const { return m_reconnecting; }
    bool isScanning() const { return m_scanning; }
    int receivedAmount() const { return m_receivedAmount; }
    int overpaidAmount() const { return m_overpaidAmount; }
    QString portName() const { return m_portName; }

    Q_INVOKABLE bool openPort(const QString &portName);
    Q_INVOKABLE void closePort();
    Q_INVOKABLE void tryReconnect();
    Q_INVOKABLE void startSession(int requiredAmount);
    // Inhibits the device and ends the session; the amount received stays
    // until the payment page takes it, so a stacked note is never dropped.
    Q_INVOKABLE void stopSession();
    // The received amount, handed to the caller that books it, then zero.
    Q_INVOKABLE int takeReceivedAmount();
    // The same for the notes stacked outside a session.
    Q_INVOKABLE int takeOverpaidAmount();
    Q_INVOKABLE void resetAmount();
    // The machine's serial ports, then the extra candidates.
    Q_INVOKABLE QStringList availablePorts() const;

    // The background search probes every serial port of the machine; it runs
    // only while this says the booth takes cash (or has a validator port).
    void setScanAllowed(std::function<bool()> allowed) { m_scanAllowed = std::move(allowed); }
    // Ports the system does not list (pseudo-terminals), tried by the search
    // after the system's ports. BOOTH_SERIAL_EXTRA_PORTS (':'-separated) adds more.
    void setExtraPorts(const QStringList &ports) { m_extraPorts = ports; }

    // Test seam: applied to the open port and every port opened later.
    void setWriteFilterForTesting(std::function<bool(quint8)> filter);

    static int denominationForCode(quint8 code);
    // Blocks its (worker) thread for up to the probe time.
    static std::unique_ptr<SerialLink> probeIct106(const QString &name, int probeMs = 2000);

signals:
    void connectedChanged();
    void runningChanged();
    void reconnectingChanged();
    void scanningChanged();
    void receivedAmountChanged();
    void overpaidAmountChanged();
    void portNameChanged();
    void billAccepted(int denomination, int totalReceived);
    void overpaymentReceived(int denomination, int totalOverpaid);
    void paymentComplete(int totalReceived);
    void errorOccurred(const QString &message);

private slots:
    void onPollTimer();
    void attemptReconnect();

private:
    bool sendByte(quint8 byte);
    void writeDirect(quint8 byte);
    bool openPortInternal(const QString &portName, bool reportErrors);
    void processIncoming(const QByteArray &bytes);
    void handlePowerUp();
    void handleEscrow(quint8 code);
    void handlePortLoss(const QString &reason);
    void startBackgroundScan();
    void onScanFinished(const ScanResult &result);
    void adoptDetectedPort(const QString &name, const std::shared_ptr<SerialLink> &link);
    void releasePort();
    void startPolling(const QString &name);
    void setConnected(bool value);
    void setRunning(bool value);
    void setReconnecting(bool value);
    void setScanning(bool value);

    Timings m_timings;
    // Shared with a scan result until adopted; closed explicitly when released.
    std::shared_ptr<SerialLink> m_port;
    QTimer m_pollTimer;
    QTimer m_reconnectTimer;
    QTimer m_scanTimer;
    QFutureWatcher<ScanResult> m_scanWatcher;
    std::atomic_int m_scanInProgress{0};
    bool m_connected = false;
    bool m_running = false;
    bool m_reconnecting = false;
    bool m_scanning = false;
    bool m_userClosed = false;
    bool m_powerUpAcked = false;
    bool m_resumeSession = false;
    bool m_scanBlockedLogged = false;
    QString m_portName;
    int m_receivedAmount = 0;
    int m_overpaidAmount = 0;
    int m_requiredAmount = 0;
    int m_writeFails = 0;
    int m_reconnectAttempts = 0;
    qint64 m_lastRxMs = 0;
    std::function<bool()> m_scanAllowed;
    QStringList m_extraPorts;
    std::function<bool(quint8)> m_writeFilter;
};
