/*
 * Holds the simulated device's state in members that QML follows through notify signals. A test
 * names the ports with setPorts() and setOpenable(), lets the page open one and start a session,
 * then feeds notes with credit(). Opening, closing, starting and stopping are recorded in calls;
 * the take calls and the test controls are not.
 */
#pragma once

#include <QObject>
#include <QStringList>

// Stands in for the banknote validator in the page tests: the same
// properties, calls and signals, driven by the test (credits, connection
// changes, errors) and recording which calls the pages made.
class StubBillAcceptor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(bool reconnecting READ isReconnecting NOTIFY reconnectingChanged)
    Q_PROPERTY(bool scanning READ isScanning NOTIFY scanningChanged)
    Q_PROPERTY(int receivedAmount READ receivedAmount NOTIFY receivedAmountChanged)
    Q_PROPERTY(
        int overpaidAmount READ overpaidAmount WRITE setOverpaidAmount NOTIFY overpaidAmountChanged)
    Q_PROPERTY(QString portName READ portName NOTIFY portNameChanged)
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)

public:
    using QObject::QObject;

    bool isConnected() const { return m_connected; }
    bool isRunning() const { return m_running; }
    bool isReconnecting() const { return m_reconnecting; }
    bool isScanning() const { return m_scanning; }
    int receivedAmount() const { return m_received; }
    int overpaidAmount() const { return m_overpaid; }
    QString portName() const { return m_portName; }
    QStringList calls() const { return m_calls; }
    void setOverpaidAmount(int amount)
    {
        // Writing the same amount sends no signal, so taking an overpaid amount of 0 stays silent.
        if (amount == m_overpaid)
            return;
        m_overpaid = amount;
        emit overpaidAmountChanged();
    }

    // The validator's own operations, as the pages call them.
    Q_INVOKABLE bool openPort(const QString &portName);
    Q_INVOKABLE void closePort();
    Q_INVOKABLE void startSession(int requiredAmount);
    Q_INVOKABLE void stopSession();
    Q_INVOKABLE int takeReceivedAmount();
    Q_INVOKABLE int takeOverpaidAmount();
    Q_INVOKABLE QStringList availablePorts() const { return m_ports; }

    // Test controls.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void setPorts(const QStringList &ports) { m_ports = ports; }
    // Independent of setPorts(), so a port can be listed and still refuse to open.
    Q_INVOKABLE void setOpenable(const QStringList &ports) { m_openable = ports; }
    Q_INVOKABLE void setDeviceConnected(bool connected, const QString &portName = QString());
    Q_INVOKABLE void setReconnecting(bool value);
    // Neither openPort() nor startSession() touches this flag; the test sets it when a page should
    // see it.
    Q_INVOKABLE void setRunning(bool value);
    Q_INVOKABLE void setScanning(bool value);
    Q_INVOKABLE void credit(int denomination);
    // Only sends the signal; connection, session and amounts stay as they are.
    Q_INVOKABLE void fail(const QString &message) { emit errorOccurred(message); }

signals:
    void connectedChanged();
    void runningChanged();
    void reconnectingChanged();
    void scanningChanged();
    void receivedAmountChanged();
    void overpaidAmountChanged();
    void portNameChanged();
    void callsChanged();
    // The total already includes this note.
    void billAccepted(int denomination, int totalReceived);
    void overpaymentReceived(int denomination, int totalOverpaid);
    // Follows billAccepted for the note that reaches the required amount.
    void paymentComplete(int totalReceived);
    void errorOccurred(const QString &message);

private:
    void record(const QString &call);

    bool m_connected = false;
    bool m_running = false;
    bool m_reconnecting = false;
    bool m_scanning = false;
    // Not a property, so pages cannot read it; it decides which total a credit goes to.
    bool m_inSession = false;
    // Set by startSession() and kept after the session stops.
    int m_required = 0;
    // Money of the current or last session that has not been taken yet.
    int m_received = 0;
    // Survives startSession(); only takeOverpaidAmount(), a write to the property or reset()
    // clears it.
    int m_overpaid = 0;
    QString m_portName;
    QStringList m_calls;
    QStringList m_ports;
    // Names must match the argument of openPort() exactly, including case; empty at first, so
    // every port refuses until the test fills it.
    QStringList m_openable;
};
