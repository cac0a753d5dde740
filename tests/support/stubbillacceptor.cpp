/*
 * Plays the validator's part without hardware: page calls are recorded and change plain members,
 * and credit() sorts each note into the session total or the overpaid total. Signals go out after
 * the member has changed, so handlers read the new state.
 */
#include "stubbillacceptor.h"

bool StubBillAcceptor::openPort(const QString &portName)
{
    // Recorded before the check, so refused attempts show up in the calls too.
    record(QStringLiteral("openPort:") + portName);
    if (!m_openable.contains(portName)) {
        emit errorOccurred(QStringLiteral("Cannot open ") + portName);
        return false;
    }
    setDeviceConnected(true, portName);
    return true;
}

void StubBillAcceptor::closePort()
{
    record(QStringLiteral("closePort"));
    setDeviceConnected(false);
}

void StubBillAcceptor::startSession(int requiredAmount)
{
    record(QStringLiteral("startSession:%1").arg(requiredAmount));
    m_inSession = true;
    m_required = requiredAmount;
    if (m_received != 0) {
        m_received = 0;
        emit receivedAmountChanged();
    }
    // Notes stacked outside a session wait for the payment that books them.
}

void StubBillAcceptor::stopSession()
{
    record(QStringLiteral("stopSession"));
    // The received amount stays until takeReceivedAmount() or the next startSession().
    m_inSession = false;
}

int StubBillAcceptor::takeReceivedAmount()
{
    const int amount = m_received;
    if (amount != 0) {
        // Cleared before the signal, so a handler that takes the amount again gets 0.
        m_received = 0;
        emit receivedAmountChanged();
    }
    return amount;
}

int StubBillAcceptor::takeOverpaidAmount()
{
    const int amount = m_overpaid;
    setOverpaidAmount(0);
    return amount;
}

void StubBillAcceptor::reset()
{
    m_calls.clear();
    emit callsChanged();
    m_ports.clear();
    m_openable.clear();
    // The required amount may stay as it is, because credit() ignores it outside a session and
    // startSession() sets it anew.
    m_inSession = false;
    m_received = 0;
    m_overpaid = 0;
    emit receivedAmountChanged();
    emit overpaidAmountChanged();
    setDeviceConnected(false);
    setReconnecting(false);
    setRunning(false);
    setScanning(false);
}

void StubBillAcceptor::setDeviceConnected(bool connected, const QString &portName)
{
    // Disconnecting clears the name whatever was passed. The name changes first, so a
    // connectedChanged handler already sees the right port.
    const QString name = connected ? portName : QString();
    if (name != m_portName) {
        m_portName = name;
        emit portNameChanged();
    }
    if (connected != m_connected) {
        m_connected = connected;
        emit connectedChanged();
    }
}

void StubBillAcceptor::setReconnecting(bool value)
{
    if (value != m_reconnecting) {
        m_reconnecting = value;
        emit reconnectingChanged();
    }
}

void StubBillAcceptor::setRunning(bool value)
{
    if (value != m_running) {
        m_running = value;
        emit runningChanged();
    }
}

void StubBillAcceptor::setScanning(bool value)
{
    if (value != m_scanning) {
        m_scanning = value;
        emit scanningChanged();
    }
}

// Like the device: a bill inside a session counts toward it (also past the
// amount), outside a session it is overpaid.
void StubBillAcceptor::credit(int denomination)
{
    // With 50000 required, notes of 20000 and 50000 give 70000 and complete the payment; a further
    // 10000 is overpaid. With 0 required there is no cap, and every note in the session counts.
    if (!m_inSession || (m_required > 0 && m_received >= m_required)) {
        m_overpaid += denomination;
        emit overpaidAmountChanged();
        emit overpaymentReceived(denomination, m_overpaid);
        return;
    }
    m_received += denomination;
    emit receivedAmountChanged();
    emit billAccepted(denomination, m_received);
    if (m_received >= m_required)
        emit paymentComplete(m_received);
}

void StubBillAcceptor::record(const QString &call)
{
    m_calls << call;
    emit callsChanged();
}
