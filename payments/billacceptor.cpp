/*
 * Drives a serial bill validator with single-byte commands: a timer polls it, replies are decoded
 * byte by byte, and accepted notes join a session total or, outside a session, a separate overpaid
 * total. A port arrives through an explicit open or a background scan, and both paths end in
 * startPolling(). A lost port is retried by name, then searched for by scanning, while a cut-off
 * session waits to resume at the next power-up byte. Probing runs on a worker thread with copies
 * of its inputs; it touches no member.
 */
#include "billacceptor.h"

#include "seriallink.h"
#include "paymentslog.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QThread>
#include <QtConcurrent>

namespace {

constexpr int kReadChunk = 64;

// Bytes from the device.
constexpr quint8 kPowerUp = 0x8F;
// The probe wants this byte directly before kPowerUp; processIncoming() ignores it and acts on
// kPowerUp alone.
constexpr quint8 kPowerUpLead = 0x80;
constexpr quint8 kCommFailure = 0xA1;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The bytes 0x80 0x8F read as "80 8F" in the log.
QString hexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

BillAcceptor::BillAcceptor(QObject *parent)
    : BillAcceptor(Timings(), parent)
{
}

BillAcceptor::BillAcceptor(const Timings &timings, QObject *parent)
    : QObject(parent)
    , m_timings(timings)
{
    m_pollTimer.setInterval(m_timings.pollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &BillAcceptor::onPollTimer);
    // The reconnect and scan timers are single-shot: each round decides for itself whether another
    // follows, so rounds cannot pile up behind a slow open.
    m_reconnectTimer.setSingleShot(true);
    m_reconnectTimer.setInterval(m_timings.reconnectMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &BillAcceptor::attemptReconnect);
    m_scanTimer.setSingleShot(true);
    m_scanTimer.setInterval(m_timings.scanRetryMs);
    connect(&m_scanTimer, &QTimer::timeout, this, &BillAcceptor::startBackgroundScan);
    // The watcher signals in its own thread, so the scan result is handled there and not on the
    // worker.
    connect(&m_scanWatcher, &QFutureWatcher<ScanResult>::finished, this,
            [this] { onScanFinished(m_scanWatcher.result()); });

    const QString extra = qEnvironmentVariable("BOOTH_SERIAL_EXTRA_PORTS");
    if (!extra.isEmpty())
        m_extraPorts = extra.split(QLatin1Char(':'), Qt::SkipEmptyParts);

    // By the time this fires the caller may have opened a port or closed the acceptor; either one
    // makes the first scan unnecessary.
    QTimer::singleShot(m_timings.firstScanMs, this, [this] {
        if (!m_port && !m_userClosed)
            startBackgroundScan();
    });
}

BillAcceptor::~BillAcceptor()
{
    m_reconnectTimer.stop();
    m_scanTimer.stop();
    // closePort() sends the inhibit byte before letting go, so the device is told to stay locked
    // once nobody counts its notes.
    closePort();
}

// Gives the note's value in VND, or 0 for a code that is not a note.
int BillAcceptor::denominationForCode(quint8 code)
{
    switch (code) {
    case 0x40:
        return 10000;
    case 0x41:
        return 20000;
    case 0x42:
        return 50000;
    case 0x43:
        return 100000;
    case 0x44:
        return 200000;
    case 0x45:
        return 500000;
    default:
        return 0;
    }
}

// As in the three setters below, the field changes before the signal, so a handler reads the new
// state. An unchanged value emits nothing, which lets closePort() clear every flag without
// checking.
void BillAcceptor::setConnected(bool value)
{
    if (m_connected == value)
        return;
    m_connected = value;
    emit connectedChanged();
}

void BillAcceptor::setRunning(bool value)
{
    if (m_running == value)
        return;
    m_running = value;
    emit runningChanged();
}

void BillAcceptor::setReconnecting(bool value)
{
    if (m_reconnecting == value)
        return;
    m_reconnecting = value;
    emit reconnectingChanged();
}

void BillAcceptor::setScanning(bool value)
{
    if (m_scanning == value)
        return;
    m_scanning = value;
    emit scanningChanged();
}

// Any success clears m_writeFails, so it counts consecutive failures; onPollTimer() gives the port
// up at the third. A call without a port returns false and is not counted.
bool BillAcceptor::sendByte(quint8 byte)
{
    if (!m_port)
        return false;
    int error = 0;
    if (m_port->writeByte(byte, &error)) {
        m_writeFails = 0;
        return true;
    }
    ++m_writeFails;
    qCWarning(PaymentsLog::billAcceptor)
        << "WriteFile failed (count:" << m_writeFails << "error:" << error << ")";
    return false;
}

void BillAcceptor::setWriteFilterForTesting(std::function<bool(quint8)> filter)
{
    // The filter is kept as well as installed, so startPolling() can put it on ports opened later.
    m_writeFilter = std::move(filter);
    if (m_port)
        m_port->setWriteFilter(m_writeFilter);
}

// Closing explicitly matters because the scan's future may still share the link; dropping this
// pointer alone would then leave the port open.
void BillAcceptor::releasePort()
{
    if (m_port)
        m_port->close();
    m_port.reset();
}

// Both callers drop the port right afterwards, so a failure here has no later tick to act on it.
void BillAcceptor::writeDirect(quint8 byte)
{
    if (m_port)
        m_port->writeByte(byte, nullptr); // best effort, not counted
}

bool BillAcceptor::openPort(const QString &portName)
{
    // An explicit open lifts the block that closePort() put on reconnects and scans.
    m_userClosed = false;
    return openPortInternal(portName, true);
}

// Timer-driven retries pass false for reportErrors, so repeated failures reach the log but not the
// user. The return value tells the caller whether to schedule another try.
bool BillAcceptor::openPortInternal(const QString &portName, bool reportErrors)
{
    // An open port is locked and given up before the new one is tried, even if that then fails. A
    // running session is parked in m_resumeSession with its received amount intact; m_running must
    // be read before setRunning(false).
    if (m_port) {
        m_pollTimer.stop();
        writeDirect(kInhibit);
        releasePort();
        m_powerUpAcked = false;
        m_resumeSession = m_running;
        setRunning(false);
        setConnected(false);
    }

    int error = 0;
    std::unique_ptr<SerialLink> link = SerialLink::open(portName, &error);
    if (!link) {
        const QString message =
            QStringLiteral("Không thể mở %1 (error %2)").arg(portName).arg(error);
        qCWarning(PaymentsLog::billAcceptor) << message;
        if (reportErrors)
            emit errorOccurred(message);
        return false;
    }
    const SerialLink::ConfigureStep step = link->configure();
    // The link stays local until it is fully configured, so m_port never holds a half-configured
    // port.
    if (step != SerialLink::ConfigureStep::Ok) {
        link.reset();
        QString message = QStringLiteral("SetCommTimeouts thất bại");
        if (step == SerialLink::ConfigureStep::GetState)
            message = QStringLiteral("GetCommState thất bại");
        else if (step == SerialLink::ConfigureStep::SetState)
            message = QStringLiteral("SetCommState thất bại");
        qCWarning(PaymentsLog::billAcceptor) << portName << message;
        if (reportErrors)
            emit errorOccurred(message);
        return false;
    }
    // Old bytes are dropped before polling starts, or a stale note code could be decoded as a new
    // note.
    link->purge(false);
    m_port = std::move(link);
    startPolling(portName);
    qCDebug(PaymentsLog::billAcceptor) << "Opened" << portName;
    return true;
}

// The common tail of an open and of an adopted scan result.
void BillAcceptor::startPolling(const QString &name)
{
    // The UI reads the name in its connectedChanged handler.
    m_portName = name;
    if (m_writeFilter)
        m_port->setWriteFilter(m_writeFilter);
    m_powerUpAcked = false;
    m_writeFails = 0;
    m_lastRxMs = nowMs();
    // Connected goes up before reconnecting goes down, so no handler sees a moment with neither.
    setConnected(true);
    setReconnecting(false);
    m_pollTimer.start();
    emit portNameChanged();
    // A parked session is left for handlePowerUp() to enable; otherwise the device stays inhibited
    // until startSession().
    if (!m_resumeSession)
        sendByte(kInhibit);
}

// One tick first acts on earlier failures, then reads and decodes what has arrived, and only then
// sends the next poll. Replies to a poll are therefore normally handled on a later tick.
void BillAcceptor::onPollTimer()
{
    if (!m_port)
        return;
    if (m_writeFails > 2) {
        handlePortLoss(QStringLiteral("WriteFile failed %1 times").arg(m_writeFails));
        return;
    }

    QByteArray incoming;
    for (;;) {
        const QByteArray chunk = m_port->read(kReadChunk);
        if (chunk.isEmpty())
            break;
        incoming += chunk;
    }
    const quint32 lineErrors = m_port->takeErrorFlags();
    if (lineErrors != 0)
        qCWarning(PaymentsLog::billAcceptor).noquote()
            << "ClearCommError flags:" << QStringLiteral("0x%1").arg(lineErrors, 0, 16);
    if (!incoming.isEmpty()) {
        // Cleared before decoding, because processIncoming() may raise the count to 3 and that
        // must last until the next tick.
        m_writeFails = 0;
        m_lastRxMs = nowMs();
        processIncoming(incoming);
        // Decoding emits signals, and a handler may have closed the port.
        if (!m_port)
            return;
        // The device said the link failed: send nothing more, so the next
        // tick declares the port lost (a successful poll would hide it).
        if (m_writeFails > 2)
            return;
    }

    // Outside a session the device is only listened to until it has sent its power-up byte.
    if (!m_powerUpAcked && !m_running)
        return;
    sendByte(kPoll);

    const qint64 silent = nowMs() - m_lastRxMs;
    // The watchdog works only during a session; an idle device may stay silent without losing its
    // port.
    if (m_running && m_lastRxMs > 0 && silent > m_timings.silenceMs)
        handlePortLoss(QStringLiteral("Watchdog: no data for %1 ms during session").arg(silent));
}

// Each byte is a complete message and nothing carries over between calls, so it does not matter
// how the reads split the stream.
void BillAcceptor::processIncoming(const QByteArray &bytes)
{
    bool commFailure = false;
    for (const char c : bytes) {
        const quint8 byte = quint8(c);
        switch (byte) {
        case kPowerUp:
            handlePowerUp();
            break;
        // These codes must match denominationForCode(): one missing here is ignored, and one
        // missing there would be accepted with value 0.
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
        case 0x44:
        case 0x45:
            handleEscrow(byte);
            break;
        case 0x20:
            qCWarning(PaymentsLog::billAcceptor) << "Motor Failure";
            emit errorOccurred(QStringLiteral("Lỗi motor máy đọc tiền — kiểm tra thiết bị"));
            break;
        case 0x21:
            qCDebug(PaymentsLog::billAcceptor) << "Checksum Error (internal)";
            break;
        case 0x22:
            qCWarning(PaymentsLog::billAcceptor) << "Bill Jam";
            emit errorOccurred(QStringLiteral("Tiền bị kẹt — vui lòng gỡ tờ tiền và thử lại"));
            break;
        case 0x23:
            qCDebug(PaymentsLog::billAcceptor) << "Bill Remove";
            break;
        case 0x24:
            qCWarning(PaymentsLog::billAcceptor) << "Stacker Open";
            emit errorOccurred(QStringLiteral("Khay chứa tiền đang mở — vui lòng đóng lại"));
            break;
        case 0x25:
            qCWarning(PaymentsLog::billAcceptor) << "Sensor Problem";
            emit errorOccurred(QStringLiteral("Cảm biến máy đọc lỗi — kiểm tra thiết bị"));
            break;
        case 0x28:
            qCWarning(PaymentsLog::billAcceptor) << "Stacker Problem";
            emit errorOccurred(QStringLiteral("Lỗi khay chứa tiền — kiểm tra thiết bị"));
            break;
        case 0x29:
            qCDebug(PaymentsLog::billAcceptor) << "Bill Rejected by device";
            break;
        case 0x2A:
            qCWarning(PaymentsLog::billAcceptor) << "Invalid Command sent";
            break;
        case kEnable:
            qCDebug(PaymentsLog::billAcceptor) << "Device: Enable status";
            break;
        case kInhibit:
            qCDebug(PaymentsLog::billAcceptor) << "Device: Inhibit status";
            break;
        case 0x71:
            qCDebug(PaymentsLog::billAcceptor) << "Device: Busy";
            break;
        case 0x83:
            qCDebug(PaymentsLog::billAcceptor) << "Stack finish (jam recovery)";
            break;
        case kCommFailure:
            qCWarning(PaymentsLog::billAcceptor) << "Device reported Communication Failure (0xA1)";
            commFailure = true;
            break;
        default: // 0x80, 0x81, 0x26, 0x27 and anything unknown
            break;
        }
        // A handler of the signals above may have closed the port; the remaining bytes are then
        // dropped.
        if (!m_port)
            return;
    }
    // Applied after the loop because a successful write clears the count. With 0xA1 and then 0x8F
    // in one read, the replies to the power-up byte would otherwise erase the failure.
    if (commFailure)
        m_writeFails = std::max(m_writeFails, 3);
}

// Acknowledges the power-up, then tells the device which state to take: enabled for a parked or
// running session, inhibited otherwise. m_powerUpAcked also opens the way for polling outside a
// session.
void BillAcceptor::handlePowerUp()
{
    sendByte(kAccept);
    if (m_powerUpAcked) {
        qCDebug(PaymentsLog::billAcceptor) << "Device re-init after session, re-ACK sent";
    } else {
        m_powerUpAcked = true;
        qCDebug(PaymentsLog::billAcceptor) << "Power-up ACK sent";
    }
    // The received amount is left alone: with 30000 of 50000 paid before the loss, 20000 more
    // completes the payment.
    if (m_resumeSession) {
        m_resumeSession = false;
        sendByte(kEnable);
        setRunning(true);
        qCDebug(PaymentsLog::billAcceptor) << "Session resumed after reconnect,"
                                           << "received so far:" << m_receivedAmount;
    } else if (m_running) {
        sendByte(kEnable);
        qCDebug(PaymentsLog::billAcceptor) << "Re-enabled after device reset during active session";
    } else {
        sendByte(kInhibit);
        qCDebug(PaymentsLog::billAcceptor) << "Idle power-up — sent Inhibit to keep device locked";
    }
}

// Accepts the note first and counts it only if that write succeeded. m_running then decides the
// total it joins, so a note arriving after payment completes becomes overpaid money.
void BillAcceptor::handleEscrow(quint8 code)
{
    const int value = denominationForCode(code);
    qCDebug(PaymentsLog::billAcceptor).noquote()
        << "Escrow" << QStringLiteral("0x%1").arg(code, 2, 16) << value << "VND";
    // The device stacks the bill only when it receives the accept byte; a
    // bill whose accept could not be written is returned, so it is not money.
    if (!sendByte(kAccept)) {
        qCWarning(PaymentsLog::billAcceptor)
            << "Escrow accept not sent — bill not credited:" << value << "VND";
        return;
    }
    if (m_running) {
        qCDebug(PaymentsLog::billAcceptor) << "Escrow ACCEPTED (sent 0x02)";
        m_receivedAmount += value;
        emit receivedAmountChanged();
        emit billAccepted(value, m_receivedAmount);
        // With 50000 required, notes of 20000 and 50000 complete the payment at 70000; the excess
        // stays in the received amount. A required amount of 0 never completes by itself, and the
        // session runs until stopped.
        if (m_requiredAmount >= 1 && m_receivedAmount >= m_requiredAmount) {
            // The session is ended before paymentComplete goes out, so a handler may start the
            // next one without this code shutting it down again.
            sendByte(kInhibit);
            setRunning(false);
            m_resumeSession = false;
            emit paymentComplete(m_receivedAmount);
            qCDebug(PaymentsLog::billAcceptor) << "Payment complete, total:" << m_receivedAmount;
        }
    } else {
        m_overpaidAmount += value;
        emit overpaidAmountChanged();
        emit overpaymentReceived(value, m_overpaidAmount);
        qCDebug(PaymentsLog::billAcceptor) << "Tien du ngoai phien, da ACCEPT va ghi nhan:" << value
                                           << "tong tien du:" << m_overpaidAmount;
    }
}

void BillAcceptor::startSession(int requiredAmount)
{
    // Without a connection the call does nothing and emits nothing, so a caller must check
    // runningChanged or the connection itself.
    if (!m_connected)
        return;
    m_requiredAmount = requiredAmount;
    // Polling goes on despite the cleared flag, because m_running alone is enough for
    // onPollTimer().
    m_powerUpAcked = false;
    m_resumeSession = false;
    if (m_receivedAmount > 0)
        qCWarning(PaymentsLog::billAcceptor) << "New session while" << m_receivedAmount
                                             << "VND of the previous one were never handed over";
    // Notes stacked outside a session are money in the box: they stay until
    // the payment that books them takes them (takeOverpaidAmount).
    if (m_overpaidAmount > 0)
        qCWarning(PaymentsLog::billAcceptor)
            << "New session while" << m_overpaidAmount
            << "VND stacked outside a session wait to be booked with the next payment";
    m_receivedAmount = 0;
    m_writeFails = 0;
    emit receivedAmountChanged();
    emit overpaidAmountChanged();
    // Purging comes before the session is marked running, so leftover bytes are not credited to
    // it.
    if (m_port)
        m_port->purge(true);
    sendByte(kEnable);
    setRunning(true);
    // An idle device may have been silent for longer than silenceMs; without this reset the first
    // tick could declare the port lost.
    m_lastRxMs = nowMs();
    qCDebug(PaymentsLog::billAcceptor) << "Session started, required:" << requiredAmount;
}

void BillAcceptor::stopSession()
{
    // Cleared even when disconnected, so a session stopped during an outage does not come back
    // after the reconnect.
    m_resumeSession = false;
    if (m_connected)
        sendByte(kInhibit);
    setRunning(false);
    if (m_receivedAmount > 0)
        qCDebug(PaymentsLog::billAcceptor)
            << "Session stopped, received kept for the payment:" << m_receivedAmount;
}

// Reads and zeroes the total in one step, so a second call returns 0 and the same notes are not
// booked twice.
int BillAcceptor::takeReceivedAmount()
{
    const int amount = m_receivedAmount;
    if (amount != 0) {
        m_receivedAmount = 0;
        emit receivedAmountChanged();
    }
    return amount;
}

// Works like takeReceivedAmount(), but this total also survives startSession() and closePort(),
// waiting until it is taken.
int BillAcceptor::takeOverpaidAmount()
{
    const int amount = m_overpaidAmount;
    if (amount != 0) {
        m_overpaidAmount = 0;
        emit overpaidAmountChanged();
    }
    return amount;
}

// Discards the session total without handing it over; the overpaid total stays.
void BillAcceptor::resetAmount()
{
    m_receivedAmount = 0;
    emit receivedAmountChanged();
}

// Ends the session and blocks automatic reconnects until openPort() or tryReconnect(). The
// received amount is dropped, so a caller who needs it must take it first. A scan already running
// is not interrupted; adoptDetectedPort() closes whatever it finds.
void BillAcceptor::closePort()
{
    m_userClosed = true;
    m_reconnectTimer.stop();
    m_scanTimer.stop();
    m_pollTimer.stop();
    if (m_port) {
        writeDirect(kInhibit);
        releasePort();
    }
    m_receivedAmount = 0;
    m_powerUpAcked = false;
    m_resumeSession = false;
    emit receivedAmountChanged();
    setConnected(false);
    setReconnecting(false);
    setScanning(false);
    setRunning(false);
}

void BillAcceptor::handlePortLoss(const QString &reason)
{
    if (!m_connected)
        return;
    qCWarning(PaymentsLog::billAcceptor) << "Port loss:" << reason;
    m_pollTimer.stop();
    releasePort();
    // Saved before setRunning(false) below clears it. The received amount is kept, so the resumed
    // session goes on from the same total.
    m_resumeSession = m_running;
    m_powerUpAcked = false;
    m_writeFails = 0;
    // Every loss starts with a full set of retries on the same port name.
    m_reconnectAttempts = 0;
    setRunning(false);
    setConnected(false);
    setReconnecting(true);
    emit errorOccurred(QStringLiteral("Mất kết nối đầu đọc tiền — đang thử kết nối lại..."));
    if (!m_portName.isEmpty())
        m_reconnectTimer.start();
}

void BillAcceptor::attemptReconnect()
{
    // The port may have been opened or closed by the caller while the timer was running.
    if (m_connected || m_userClosed)
        return;
    qCDebug(PaymentsLog::billAcceptor) << "Attempting reconnect on" << m_portName;
    if (openPortInternal(m_portName, false)) {
        qCDebug(PaymentsLog::billAcceptor) << "Reconnected on" << m_portName;
        m_reconnectAttempts = 0;
        return;
    }
    ++m_reconnectAttempts;
    // The first and second failures restart the timer; the third gives up on the name and scans,
    // since the device may have come back under another one.
    if (m_reconnectAttempts > 2) {
        qCDebug(PaymentsLog::billAcceptor)
            << "Targeted retry exhausted, falling back to full port scan";
        m_reconnectAttempts = 0;
        setReconnecting(false);
        startBackgroundScan();
    } else {
        qCDebug(PaymentsLog::billAcceptor) << "Reconnect failed (attempt" << m_reconnectAttempts
                                           << "), retry in" << m_timings.reconnectMs << "ms";
        m_reconnectTimer.start();
    }
}

// The manual retry starts counting afresh and reports its own failure; later attempts by the timer
// are silent. It needs a port name from an earlier connection.
void BillAcceptor::tryReconnect()
{
    if (m_connected)
        return;
    m_userClosed = false;
    if (m_portName.isEmpty())
        return;
    qCDebug(PaymentsLog::billAcceptor) << "tryReconnect() triggered from UI on" << m_portName;
    m_reconnectTimer.stop();
    m_reconnectAttempts = 0;
    if (!openPortInternal(m_portName, true))
        m_reconnectTimer.start();
}

void BillAcceptor::startBackgroundScan()
{
    if (m_connected || m_userClosed)
        return;
    // Probing writes bytes and pulses DTR on every serial port of the
    // machine: a booth that takes no cash leaves its other devices alone.
    if (!m_scanAllowed || !m_scanAllowed()) {
        if (!m_scanBlockedLogged)
            qCDebug(PaymentsLog::billAcceptor)
                << "Background scan off: cash payment disabled and no "
                   "validator port configured";
        m_scanBlockedLogged = true;
        // The permission is asked again after scanRetryMs, so enabling it later needs no restart;
        // the log line appears once per blocked stretch.
        m_scanTimer.start();
        return;
    }
    m_scanBlockedLogged = false;
    int idle = 0;
    // The flag is held until onScanFinished(). closePort() lowers the scanning property but not
    // this flag, so a second scan cannot probe the same ports alongside the first.
    if (!m_scanInProgress.compare_exchange_strong(idle, 1))
        return;
    setScanning(true);

    // The last known port goes first, so a device that merely dropped out is found without probing
    // the others.
    QStringList candidates;
    if (!m_portName.isEmpty())
        candidates << m_portName;
    for (const QString &name : availablePorts()) {
        if (!candidates.contains(name))
            candidates << name;
    }
    qCDebug(PaymentsLog::billAcceptor) << "Background scan candidates:" << candidates;
    const int probeMs = m_timings.probeMs;
    // The first match ends the scan and later candidates are not touched. The link becomes a
    // shared pointer because the future's result has to be copyable.
    m_scanWatcher.setFuture(QtConcurrent::run([candidates, probeMs] {
        for (const QString &name : candidates) {
            std::unique_ptr<SerialLink> link = probeIct106(name, probeMs);
            if (link)
                return ScanResult{name, std::shared_ptr<SerialLink>(std::move(link))};
        }
        return ScanResult();
    }));
}

void BillAcceptor::onScanFinished(const ScanResult &result)
{
    // The future keeps a copy of the result; the port itself is closed
    // explicitly whenever it is not (or no longer) ours.
    const ScanResult found = result;
    // Released before anything else, so the next timed scan can start.
    m_scanInProgress.store(0);
    setScanning(false);
    if (!found.name.isEmpty() && found.link) {
        adoptDetectedPort(found.name, found.link);
        return;
    }
    qCDebug(PaymentsLog::billAcceptor) << "Background scan: no ICT106 device found this round";
    // Scanning repeats every scanRetryMs until a device is found or the caller opens or closes a
    // port.
    if (!m_connected && !m_userClosed)
        m_scanTimer.start();
}

void BillAcceptor::adoptDetectedPort(const QString &name, const std::shared_ptr<SerialLink> &link)
{
    // The caller may have opened another port, or closed the acceptor, while the probe was
    // running.
    if (m_connected || m_userClosed) {
        link->close();
        return;
    }
    // The probe has already configured the line and emptied the buffers.
    m_port = link;
    startPolling(name);
    qCDebug(PaymentsLog::billAcceptor) << "Auto-detected & connected on" << name;
}

// Returns an open, configured link only if the device identifies itself within probeMs; on every
// other path the link is destroyed. It blocks its thread, so it belongs on the worker.
std::unique_ptr<SerialLink> BillAcceptor::probeIct106(const QString &name, int probeMs)
{
    int error = 0;
    std::unique_ptr<SerialLink> link = SerialLink::open(name, &error);
    if (!link) {
        qCDebug(PaymentsLog::billAcceptor)
            << "probe" << name << "→ không mở được (đang bận/không tồn tại)";
        return nullptr;
    }
    if (link->configure() != SerialLink::ConfigureStep::Ok) {
        qCDebug(PaymentsLog::billAcceptor) << "probe" << name << "→ cấu hình DCB thất bại, bỏ qua";
        return nullptr;
    }
    link->purge(false);
    // DTR is low for 100 ms, then high for 150 ms before the first poll, so a silent port costs at
    // least 250 ms on top of probeMs.
    link->setDtr(false);
    QThread::msleep(100);
    link->setDtr(true);
    QThread::msleep(150);

    QElapsedTimer clock;
    clock.start();
    QByteArray received;
    // Kept across reads, so a power-up pair split between two chunks is still recognised.
    quint8 previous = 0;
    // Each round takes at least 50 ms: a probeMs of 200 allows at most four polls.
    while (clock.elapsed() <= probeMs - 1) {
        link->writeByte(kPoll, nullptr);
        QThread::msleep(50);
        for (;;) {
            const QByteArray chunk = link->read(kReadChunk);
            const quint32 lineErrors = link->takeErrorFlags();
            // Checked before the bytes are decoded, because garbled data could happen to contain a
            // status value.
            if (lineErrors & (SerialLink::ParityError | SerialLink::FramingError)) {
                qCDebug(PaymentsLog::billAcceptor).noquote()
                    << "probe" << name
                    << QStringLiteral("→ lỗi khung/parity (comErr=0x%1), bỏ qua")
                           .arg(lineErrors, 0, 16);
                return nullptr;
            }
            if (chunk.isEmpty())
                break;
            received += chunk;
            for (const char c : chunk) {
                const quint8 byte = quint8(c);
                // A status byte is enough alone, while 0x8F counts only straight after 0x80.
                if (byte == kEnable || byte == kInhibit
                    || (byte == kPowerUp && previous == kPowerUpLead)) {
                    qCDebug(PaymentsLog::billAcceptor).noquote()
                        << "probe" << name
                        << "→ XÁC NHẬN đúng ICT106, bytes nhận:" << hexBytes(received);
                    return link;
                }
                previous = byte;
            }
        }
    }
    qCDebug(PaymentsLog::billAcceptor).noquote()
        << "probe" << name << "→ không xác nhận được, bytes nhận trong" << probeMs << "ms:"
        << (received.isEmpty() ? QStringLiteral("(không có byte nào)") : hexBytes(received));
    return nullptr;
}

QStringList BillAcceptor::availablePorts() const
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString name = info.systemLocation();
        if (!name.isEmpty() && !ports.contains(name))
            ports << name;
    }
    qCDebug(PaymentsLog::billAcceptor) << "availablePorts: from the system =>" << ports;
    // Extra ports from the environment follow the system's, and a name in both lists is kept once
    // so it is not probed twice.
    for (const QString &name : m_extraPorts) {
        if (!ports.contains(name))
            ports << name;
    }
    return ports;
}
