/*
 * Loads a printer status library at run time, finds the USB port that answers, polls its state,
 * lists printers, and follows prints from sending to a settled outcome. Slow library and spooler
 * work runs as counted jobs on the global thread pool, which post results back to the object's
 * thread; m_sdkMutex lets one library call run at a time and m_portMutex guards the port number.
 * The maps of prints and the notice list have no lock and belong to the object's thread. A print
 * enters m_open in recordSent() and leaves it in recordOutcome(), after which settlePrint() sends
 * the signals and may start a search or raise a notice. setDatabaseManager() has to come before
 * the first print, because it settles whatever it finds open on disk.
 */
#include "printermanager.h"

#include "apppaths.h"
#include "databasemanager.h"
#include "printerconfig.h"
#include "spoolerbackend.h"
#include "printinglog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// Compared after the library's int answer is cast to quint32. tryInitPort() asks a second time
// when it sees this value, and statusCodeToString() turns it into "ERROR!".
constexpr quint32 kNoAnswer = 0x80000000u;
constexpr int kTextBufferSize = 256;
// A tick that comes while the previous check is still running is dropped by startStatusJob(), so a
// slow printer does not pile up jobs.
constexpr int kStatusPollMs = 3000;
// Applies only to the port opened in startUp(). The reconnect scan has already waited for a status
// answer by the time it reads the same texts.
constexpr int kFirmwareReadDelayMs = 300;

// The ports a reconnect scan tries, in order.
const QStringList &candidatePorts()
{
    // The first port that answers wins, so the order is a preference: USB002 leads, as it does in
    // startUp(). The list is a function-local static, whose initialisation is thread-safe, which
    // matters because the scan reads it on a worker thread.
    static const QStringList ports = {QStringLiteral("USB002"), QStringLiteral("USB001"),
                                      QStringLiteral("USB003"), QStringLiteral("USB004"),
                                      QStringLiteral("USB005"), QStringLiteral("USB006"),
                                      QStringLiteral("USB007"), QStringLiteral("USB008"),
                                      QStringLiteral("USB009")};
    return ports;
}

// Printers whose name or driver starts with one of these are virtual.
const QStringList &virtualPrinterPrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("Microsoft"), QStringLiteral("OneNote"),     QStringLiteral("Fax"),
        QStringLiteral("Adobe PDF"), QStringLiteral("Foxit"),       QStringLiteral("PDF"),
        QStringLiteral("XPS"),       QStringLiteral("Send To"),     QStringLiteral("CutePDF"),
        QStringLiteral("DoPDF"),     QStringLiteral("PrimoPDF"),    QStringLiteral("Bullzip"),
        QStringLiteral("doPDF"),     QStringLiteral("novaPDF"),     QStringLiteral("Print to"),
        QStringLiteral("Cloud"),     QStringLiteral("Google Cloud")};
    return prefixes;
}

// Matches at the start of the text only, in any letter case: "Microsoft Print to PDF" is virtual,
// while "Office PDF" is not, because its "PDF" stands at the end.
bool startsWithVirtualPrefix(const QString &text)
{
    for (const QString &prefix : virtualPrinterPrefixes()) {
        if (text.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Gives bare digits without prefix or padding, so 0x10001 becomes "10001". Callers add "0x"
// themselves, which keeps the x in lower case.
QString hexUpper(quint32 code)
{
    return QString::number(code, 16).toUpper();
}

} // namespace

PrinterManager::PrinterManager(QObject *parent)
    : PrinterManager(SpoolerBackend::createDefault(), parent)
{
}

// A null back-end is replaced by the default one. startUp() comes last because it needs the
// members and connections set up, and it already emits signals; nobody outside can be connected
// during construction, so an owner has to read the current state afterwards instead of waiting for
// those signals.
PrinterManager::PrinterManager(std::shared_ptr<SpoolerBackend> spooler, QObject *parent)
    : QObject(parent)
    , m_spooler(std::move(spooler))
{
    if (!m_spooler)
        m_spooler = SpoolerBackend::createDefault();
    connect(&m_handoff, &SheetHandoff::filesWritten, this, &PrinterManager::sheetFilesWritten);
    qCDebug(PrintingLog::printerManager) << "Print back-end:" << m_spooler->name();
    startUp();
}

PrinterManager::~PrinterManager()
{
    // Nothing may reach the library or this object once destruction begins:
    // stop the scan early, let print jobs finish, wait for the global-pool jobs
    // (their queued results die with this object), then unload.
    m_shuttingDown.storeRelease(1);
    m_printPool.waitForDone();
    {
        // Waits for this object's own jobs rather than for the whole global pool, which other code
        // may share. The loop tests the count again after each wake-up, as a condition wait
        // requires. A running scan looks at m_shuttingDown between ports, so the wait can last as
        // long as one port attempt.
        QMutexLocker lock(&m_jobsMutex);
        while (m_jobsRunning > 0)
            m_jobsDone.wait(&m_jobsMutex);
    }
    if (m_library.isLoaded())
        m_library.unload();
}

// Runs a job on the global pool and keeps it counted for the destructor. The count goes up before
// the job is queued; raised inside the job, it could still read zero while a queued job was about
// to use this object. The last job to finish wakes the destructor.
template <typename Job> void PrinterManager::startGlobalJob(Job job)
{
    {
        QMutexLocker lock(&m_jobsMutex);
        ++m_jobsRunning;
    }
    QThreadPool::globalInstance()->start([this, job]() mutable {
        job();
        QMutexLocker lock(&m_jobsMutex);
        if (--m_jobsRunning == 0)
            m_jobsDone.wakeAll();
    });
}

// Null is allowed: requestPrinterName() then falls back to "DS-RX1" and switchPrinterAsync()
// stores no choice.
void PrinterManager::setPrinterConfig(PrinterConfig *config)
{
    m_printerConfig = config;
}

void PrinterManager::startUp()
{
    // One thread makes the jobs of this pool run one after another.
    m_printPool.setMaxThreadCount(1);
    loadSDK();
    // At this point m_connected says only that the library was bound, not that a printer answered.
    // USB002 is opened directly on the calling thread; if that fails, the scan goes through the
    // candidate ports in the background.
    if (m_connected) {
        if (initializePort(QStringLiteral("USB002"))) {
            m_portName = QStringLiteral("USB002");
            const int port = m_portNumber;
            // The timer is tied to this object, so it does not fire after destruction. Once fired,
            // the read is an ordinary counted job and does not hold up the event loop.
            QTimer::singleShot(kFirmwareReadDelayMs, this, [this, port] {
                startGlobalJob([this, port] { readFirmwareAndSerial(port); });
            });
        } else {
            reconnect();
        }
    }
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &PrinterManager::checkStatus);
    timer->start(kStatusPollMs);
}

// Loads the status library and fills the function slots. It runs in the constructor before any job
// starts, so the slots can later be read from worker threads without a lock.
void PrinterManager::loadSDK()
{
    QStringList candidates;
    const QString overridePath = qEnvironmentVariable("BOOTH_PRINTER_STATUS_LIBRARY");
    if (!overridePath.isEmpty()) {
        // Stand-in builds and tests name the one library to bind.
        candidates << overridePath;
    } else {
        // The names carry no file suffix; QLibrary adds the one of the platform.
        candidates << QStringLiteral("Status API/Dll/Win64/CyStat64") << QStringLiteral("CyStat64")
                   << QCoreApplication::applicationDirPath() + QStringLiteral("/CyStat64");
    }
    QString loadedFrom;
    // The search ends at the first library that loads. One that loads but lacks the needed
    // functions is reported as invalid below, and the later candidates are not tried.
    for (const QString &candidate : qAsConst(candidates)) {
        m_library.setFileName(candidate);
        if (m_library.load()) {
            loadedFrom = candidate;
            break;
        }
    }
    if (loadedFrom.isEmpty()) {
        qWarning() << "Failed to load CyStat64.dll";
        m_status = QStringLiteral("Error: SDK DLL Missing");
        emit statusChanged(m_status);
        emit errorOccurred(QStringLiteral("Failed to load CyStat64.dll"));
        return;
    }
    qDebug() << "SDK Loaded from:" << loadedFrom;

    // Resolves an export under its first name, then under the fallback if there is one. A slot
    // left null is no error here: the query helpers answer "ERROR", -1 or false for it. The cast
    // takes the slot's own type unchecked, so a slot must be declared with the exact signature of
    // its export.
    auto bind = [this](auto &slot, const char *name, const char *fallback = nullptr) {
        using Fn = std::remove_reference_t<decltype(slot)>;
        slot = reinterpret_cast<Fn>(m_library.resolve(name));
        if (!slot && fallback)
            slot = reinterpret_cast<Fn>(m_library.resolve(fallback));
    };
    bind(m_portInitialize, "PortInitialize", "CvInitialize");
    bind(m_getFirmwVersion, "GetFirmwVersion", "CvGetVersion");
    bind(m_getSerialNo, "GetSerialNo", "CvGetSerialNo");
    bind(m_getSensorInfo, "GetSensorInfo", "CvGetSensorInfo");
    // Serves the log only; the choice between the two names is made by bind() on the next step.
    if (!m_library.resolve("GetStatus"))
        qDebug() << "Using CvGetStatus instead of GetStatus";
    bind(m_getStatus, "GetStatus", "CvGetStatus");
    bind(m_getMedia, "GetMedia", "CvGetMedia");
    bind(m_getCounterL, "GetCounterL");
    bind(m_getCounterA, "GetCounterA");
    bind(m_getCounterB, "GetCounterB");
    bind(m_getCounterP, "GetCounterP");
    bind(m_getCounterM, "GetCounterM");
    bind(m_getCounterMatte, "GetCounterMatte");
    bind(m_setClearCounterA, "SetClearCounterA");
    bind(m_setClearCounterB, "SetClearCounterB");
    bind(m_setClearCounterM, "SetClearCounterM");
    bind(m_setCounterP, "SetCounterP");
    bind(m_getMediaCounter, "GetMediaCounter");
    bind(m_getMediaLotNo, "GetMediaLotNo");
    bind(m_getMediaColorOffset, "GetMediaColorOffset");
    bind(m_getMediaIdSetInfo, "GetMediaIdSetInfo");
    bind(m_getInitialMediaCount, "GetInitialMediaCount");
    bind(m_getMediaCountOffset, "GetMediaCountOffset");
    bind(m_getColorDataVersion, "GetColorDataVersion");
    bind(m_getColorDataChecksum, "GetColorDataChecksum");
    bind(m_getPQTY, "GetPQTY");
    bind(m_getFreeBuffer, "GetFreeBuffer");
    bind(m_getResolutionH, "GetResolutionH");
    bind(m_getResolutionV, "GetResolutionV");
    bind(m_setCutterMode, "SetCutterMode");
    bind(m_setUSBSerialEnable, "SetUSBSerialEnable");
    bind(m_getUSBSerialEnable, "GetUSBSerialEnable");

    auto flag = [](const void *fn) { return fn ? "true" : "false"; };
    qDebug() << "Function loading status:";
    qDebug() << "  PortInitialize:" << flag(reinterpret_cast<const void *>(m_portInitialize));
    qDebug() << "  GetStatus:" << flag(reinterpret_cast<const void *>(m_getStatus));
    qDebug() << "  GetFirmwVersion:" << flag(reinterpret_cast<const void *>(m_getFirmwVersion));
    qDebug() << "  GetSerialNo:" << flag(reinterpret_cast<const void *>(m_getSerialNo));

    // Only these two functions are essential, under either of their names. Any other may be
    // missing and costs just the query that uses it.
    if (m_portInitialize && m_getStatus) {
        m_connected = true;
        emit connectionChanged(true);
        qDebug() << "All critical SDK functions loaded successfully";
    } else {
        qWarning() << "Failed to resolve critical SDK functions";
        m_status = QStringLiteral("Error: Invalid SDK DLL");
        emit statusChanged(m_status);
    }
}

// Reads one text answer. A negative return gives a null string; otherwise the return is taken as
// the length and capped at the buffer size, so fromLatin1() cannot read past the buffer. Unlike
// queryText() it takes no lock, which lets a caller read several texts under one lock.
QString PrinterManager::readText(TextReadFn fn, int port)
{
    // The caller holds m_sdkMutex.
    char buffer[kTextBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    const int n = fn(port, buffer);
    if (n < 0)
        return QString();
    return QString::fromLatin1(buffer, qMin(n, kTextBufferSize));
}

// Runs on a worker thread. Both texts are read under one lock and then handed to the object's
// thread, because getFirmwareVersion() and getSerialNumber() read the members without a lock. A
// missing function leaves its text empty, which those getters show as "N/A".
void PrinterManager::readFirmwareAndSerial(int port)
{
    QString firmware;
    QString serial;
    {
        QMutexLocker lock(&m_sdkMutex);
        if (m_getFirmwVersion)
            firmware = readText(m_getFirmwVersion, port);
        if (m_getSerialNo)
            serial = readText(m_getSerialNo, port);
    }
    QMetaObject::invokeMethod(
        this,
        [this, firmware, serial] {
            m_firmwareVersion = firmware;
            m_serialNumber = serial;
        },
        Qt::QueuedConnection);
}

// Opens a port on the calling thread and makes it the current one. Unlike tryInitPort() it does
// not ask for a status, so success means only that the library returned a port number of zero or
// more.
bool PrinterManager::initializePort(const QString &portName)
{
    if (!m_portInitialize) {
        emit errorOccurred(QStringLiteral("SDK not loaded"));
        return false;
    }
    int port;
    {
        QMutexLocker lock(&m_sdkMutex);
        port = m_portInitialize(reinterpret_cast<const ushort *>(portName.utf16()));
    }
    {
        // Stored before the sign is tested, so after a failure currentPort() returns a negative
        // number and the queries refuse instead of using the previous port. The library lock is
        // already released here; the two mutexes are held in turn and not nested, which rules out
        // a lock-order deadlock.
        QMutexLocker lock(&m_portMutex);
        m_portNumber = port;
    }
    if (port < 0) {
        emit errorOccurred(QStringLiteral("Failed to initialize port: ") + portName);
        qWarning() << "Port initialization failed for:" << portName;
        return false;
    }
    qDebug() << "Port initialized:" << portName << "-> Port number:" << port;
    return true;
}

// Opens a port and accepts it only if it also gives a status. It runs on the scan's worker thread
// and therefore leaves m_portNumber alone: the number goes out through portOut, which is written
// only when the result is true.
bool PrinterManager::tryInitPort(const QString &portName, int &portOut)
{
    if (!m_portInitialize || !m_getStatus)
        return false;
    int n;
    {
        QMutexLocker lock(&m_sdkMutex);
        n = m_portInitialize(reinterpret_cast<const ushort *>(portName.utf16()));
    }
    if (n < 0) {
        qCDebug(PrintingLog::printerManager).noquote()
            << "tryInitPort" << portName << "→ FAIL (portNum=" << n << ")";
        return false;
    }
    // The pauses lie outside the lock, so queries from other threads are not held up by them. A
    // port that opens but stays silent costs 200 + 300 = 500 ms of waiting; one that does not open
    // costs none.
    QThread::msleep(200);
    quint32 code;
    {
        QMutexLocker lock(&m_sdkMutex);
        code = static_cast<quint32>(m_getStatus(n));
    }
    // One more chance after a longer pause. If the second answer is also kNoAnswer, the port is
    // given up below.
    if (code == kNoAnswer) {
        QThread::msleep(300);
        QMutexLocker lock(&m_sdkMutex);
        code = static_cast<quint32>(m_getStatus(n));
    }
    qCDebug(PrintingLog::printerManager).noquote()
        << "tryInitPort" << portName << "→ portNum=" << n << "status=0x" + hexUpper(code);
    if (code == kNoAnswer)
        return false;
    portOut = n;
    return true;
}

// Starts a background scan unless one is running. The flag goes from 0 to 1 in one atomic step,
// and a refused call returns before reconnectStarted(), so a receiver sees one start for one scan.
// The flag is cleared when the result arrives on the object's thread.
void PrinterManager::reconnect()
{
    if (!m_reconnectInFlight.testAndSetOrdered(0, 1)) {
        qCDebug(PrintingLog::printerManager) << "reconnect() already in progress, skipping";
        return;
    }
    m_status = QStringLiteral("Đang kết nối lại...");
    emit statusChanged(m_status);
    emit reconnectStarted();
    startGlobalJob([this] { runReconnectScan(); });
}

// Tries the ports in order on a worker thread and posts exactly one result, unless shutdown cuts
// it short. If all nine ports open but stay silent, the pauses alone add up to 9 × 500 ms = 4.5 s.
void PrinterManager::runReconnectScan()
{
    for (const QString &name : candidatePorts()) {
        // Leaves without a result and with the in-flight flag still set, which does no harm
        // because the object is being destroyed.
        if (m_shuttingDown.loadAcquire())
            return;
        int port = -1;
        if (!tryInitPort(name, port))
            continue;
        QString firmware;
        QString serial;
        {
            QMutexLocker lock(&m_sdkMutex);
            if (m_getFirmwVersion)
                firmware = readText(m_getFirmwVersion, port);
            if (m_getSerialNo)
                serial = readText(m_getSerialNo, port);
        }
        QMetaObject::invokeMethod(
            this,
            [this, name, port, firmware, serial] {
                reconnectSucceeded(name, port, firmware, serial);
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { reconnectFailed(); }, Qt::QueuedConnection);
}

// Takes the scan's result on the object's thread. The members and the in-flight flag are settled
// before the signals go out, so a receiver sees the new state and may call reconnect() again at
// once.
void PrinterManager::reconnectSucceeded(const QString &portName, int port, const QString &firmware,
                                        const QString &serial)
{
    {
        QMutexLocker lock(&m_portMutex);
        m_portNumber = port;
    }
    m_firmwareVersion = firmware;
    m_serialNumber = serial;
    m_portName = portName;
    m_connected = true;
    m_reconnectInFlight.storeRelease(0);
    emit connectionChanged(true);
    emit reconnectFinished(true, portName);
    qCDebug(PrintingLog::printerManager) << "Reconnected on port" << portName;
    // m_status still holds the reconnecting text. Asking now replaces it without waiting up to
    // three seconds for the next tick.
    if (m_getStatus)
        startStatusJob();
}

// Takes an unsuccessful scan on the object's thread. With the port at -1, later timer ticks start
// no check, so the "no printer found" text is not replaced by polling. As in reconnectSucceeded(),
// the flag is cleared before the signals.
void PrinterManager::reconnectFailed()
{
    {
        QMutexLocker lock(&m_portMutex);
        m_portNumber = -1;
    }
    m_portName.clear();
    m_connected = false;
    m_status = QStringLiteral("Không tìm thấy máy in");
    m_reconnectInFlight.storeRelease(0);
    emit connectionChanged(false);
    emit statusChanged(m_status);
    emit reconnectFinished(false, QString());
    qCWarning(PrintingLog::printerManager)
        << "reconnect() failed — no printer found on USB001-USB009";
}

void PrinterManager::checkStatus()
{
    if (!m_getStatus)
        return;
    startStatusJob();
}

// Asks for the status on a worker thread, one check at a time. The caller must have tested
// m_getStatus, since the job calls it directly.
void PrinterManager::startStatusJob()
{
    // The port is tested before the flag is taken. The other way round, the early return would
    // leave the flag set and stop all later checks.
    const int port = currentPort();
    if (port < 0)
        return;
    if (!m_statusCheckInFlight.testAndSetOrdered(0, 1))
        return;
    startGlobalJob([this, port] {
        quint32 code;
        {
            QMutexLocker lock(&m_sdkMutex);
            code = static_cast<quint32>(m_getStatus(port));
        }
        QMetaObject::invokeMethod(
            this, [this, code] { takeStatusResult(code); }, Qt::QueuedConnection);
    });
}

// Takes a status answer on the object's thread. The flag is cleared first so that the early return
// for an unchanged text does not block the next check. Comparing texts rather than codes means
// that two different unknown codes count as no change and emit nothing.
void PrinterManager::takeStatusResult(quint32 code)
{
    m_statusCheckInFlight.storeRelease(0);
    const QString text = statusCodeToString(code);
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(m_status);
    qDebug().noquote() << "Printer Status:" << m_status << "(Code: 0x" + hexUpper(code) + ")";
}

QString PrinterManager::statusCodeToString(quint32 code)
{
    // Matched as whole codes, not bit by bit: 0x10001 is "Idle", but 0x10003, with two low bits
    // set, is not in the table and becomes "Unknown Status".
    static const QHash<quint32, QString> texts = {
        {0x10001, QStringLiteral("Idle")},
        {0x10002, QStringLiteral("Printing")},
        {0x10004, QStringLiteral("Standstill")},
        {0x10008, QStringLiteral("Paper End")},
        {0x10010, QStringLiteral("Ribbon End")},
        {0x10020, QStringLiteral("Head Cooling Down")},
        {0x10040, QStringLiteral("Motor Cooling Down")},
        {0x20001, QStringLiteral("Cover Open")},
        {0x20002, QStringLiteral("Paper Jam")},
        {0x20004, QStringLiteral("Ribbon Error")},
        {0x20008, QStringLiteral("Paper Definition Error")},
        {0x20010, QStringLiteral("Data Error")},
        {0x20020, QStringLiteral("Scrap Box Error")},
        {0x40001, QStringLiteral("Head Voltage Error")},
        {0x40002, QStringLiteral("Head Position Error")},
        {0x40004, QStringLiteral("Fan Stop Error")},
        {0x40008, QStringLiteral("Cutter Error")},
        {0x40010, QStringLiteral("Pinch Roller Error")},
        {0x40020, QStringLiteral("Illegal Head Temperature")},
        {0x40040, QStringLiteral("Illegal Media Temperature")},
        {0x40080, QStringLiteral("Ribbon Tension Error")},
        {0x40100, QStringLiteral("RFID Module Error")},
        {0x40200, QStringLiteral("Illegal Motor Temperature")},
    };
    const QString unknown = QStringLiteral("Unknown Status");
    // Tested first because kNoAnswer has none of the bits tested below and would otherwise end as
    // "Unknown Status".
    if (code == kNoAnswer)
        return QStringLiteral("ERROR!");
    // These three groups come before the system-error test, so 0x90000, which has both 0x80000 and
    // 0x10000 set, is looked up here and gives "Unknown Status" rather than "SYSTEM ERROR".
    if (code & 0x10000 || code & 0x20000 || code & 0x40000)
        return texts.value(code, unknown);
    if (code & 0x80000)
        return QStringLiteral("SYSTEM ERROR");
    if (code & 0x100000)
        return QStringLiteral("FLASH PROGRAMMING MODE");
    return unknown;
}

// Returns a copy and releases the lock before the caller takes m_sdkMutex. A reconnect finishing
// in between does not affect the call under way, which still uses the older number.
int PrinterManager::currentPort()
{
    QMutexLocker lock(&m_portMutex);
    return m_portNumber;
}

// ---- status-library queries ----

QString PrinterManager::queryText(TextReadFn fn)
{
    // A missing function, no open port and a negative answer all give the same "ERROR", so a
    // caller cannot tell them apart. The call runs on the caller's thread and waits while a
    // background job holds the library.
    const int port = currentPort();
    if (!fn || port < 0)
        return QStringLiteral("ERROR");
    QMutexLocker lock(&m_sdkMutex);
    char buffer[kTextBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    const int n = fn(port, buffer);
    if (n < 0)
        return QStringLiteral("ERROR");
    return QString::fromLatin1(buffer, qMin(n, kTextBufferSize));
}

int PrinterManager::queryValue(ValueReadFn fn)
{
    // Returns -1 when the function is missing or no port is open; whatever the library answers is
    // passed on unchanged.
    const int port = currentPort();
    if (!fn || port < 0)
        return -1;
    QMutexLocker lock(&m_sdkMutex);
    return fn(port);
}

bool PrinterManager::queryWrite(ValueReadFn fn)
{
    // For exports that take only the port. A non-zero answer counts as success.
    const int port = currentPort();
    if (!fn || port < 0)
        return false;
    QMutexLocker lock(&m_sdkMutex);
    return fn(port) != 0;
}

// Asks the printer at once and waits for the answer, instead of returning the polled m_status. It
// neither updates m_status nor emits statusChanged().
QString PrinterManager::getStatusString()
{
    const int port = currentPort();
    if (!m_getStatus || port < 0)
        return QStringLiteral("Not connected");
    quint32 code;
    {
        QMutexLocker lock(&m_sdkMutex);
        code = static_cast<quint32>(m_getStatus(port));
    }
    return statusCodeToString(code);
}

// Makes no library call: the text was read after start-up or by the last successful reconnect. The
// same holds for getSerialNumber().
QString PrinterManager::getFirmwareVersion()
{
    return m_firmwareVersion.isEmpty() ? QStringLiteral("N/A") : m_firmwareVersion;
}

QString PrinterManager::getSerialNumber()
{
    return m_serialNumber.isEmpty() ? QStringLiteral("N/A") : m_serialNumber;
}

// This and the getters after it pair one export with queryText() or queryValue() and share their
// error answers. A new one also needs its slot bound in loadSDK(), or it will report the error
// value.
QString PrinterManager::getSensorInfo()
{
    return queryText(m_getSensorInfo);
}
QString PrinterManager::getColorDataVersion()
{
    return queryText(m_getColorDataVersion);
}
QString PrinterManager::getColorDataChecksum()
{
    return queryText(m_getColorDataChecksum);
}
QString PrinterManager::getMediaCode()
{
    return queryText(m_getMedia);
}
int PrinterManager::getMediaCounter()
{
    return queryValue(m_getMediaCounter);
}
QString PrinterManager::getMediaLotNo()
{
    return queryText(m_getMediaLotNo);
}
int PrinterManager::getMediaColorOffset()
{
    return queryValue(m_getMediaColorOffset);
}
int PrinterManager::getMediaIdSetInfo()
{
    return queryValue(m_getMediaIdSetInfo);
}
int PrinterManager::getInitialMediaCount()
{
    return queryValue(m_getInitialMediaCount);
}
int PrinterManager::getMediaCountOffset()
{
    return queryValue(m_getMediaCountOffset);
}
int PrinterManager::getCounterL()
{
    return queryValue(m_getCounterL);
}
int PrinterManager::getCounterA()
{
    return queryValue(m_getCounterA);
}
int PrinterManager::getCounterB()
{
    return queryValue(m_getCounterB);
}
int PrinterManager::getCounterP()
{
    return queryValue(m_getCounterP);
}
int PrinterManager::getCounterM()
{
    return queryValue(m_getCounterM);
}
int PrinterManager::getCounterMatte()
{
    return queryValue(m_getCounterMatte);
}
bool PrinterManager::clearCounterA()
{
    return queryWrite(m_setClearCounterA);
}
bool PrinterManager::clearCounterB()
{
    return queryWrite(m_setClearCounterB);
}
bool PrinterManager::clearCounterM()
{
    return queryWrite(m_setClearCounterM);
}
int PrinterManager::getRemainingPrintQuantity()
{
    return queryValue(m_getPQTY);
}
int PrinterManager::getFreeBufferCount()
{
    return queryValue(m_getFreeBuffer);
}
int PrinterManager::getResolutionH()
{
    return queryValue(m_getResolutionH);
}
int PrinterManager::getResolutionV()
{
    return queryValue(m_getResolutionV);
}
int PrinterManager::getUSBSerialEnable()
{
    return queryValue(m_getUSBSerialEnable);
}

// Has its own body because the export takes a value besides the port, which queryWrite() cannot
// pass on. The checks and the meaning of the result are the same.
bool PrinterManager::setCounterP(int value)
{
    const int port = currentPort();
    if (!m_setCounterP || port < 0)
        return false;
    QMutexLocker lock(&m_sdkMutex);
    return m_setCounterP(port, value) != 0;
}

// Here zero counts as success too, unlike setCounterP() and setUSBSerialEnable(), which need a
// non-zero answer. The lock is released before logging.
bool PrinterManager::setCutterMode(int mode)
{
    const int port = currentPort();
    if (!m_setCutterMode || port < 0)
        return false;
    int result;
    {
        QMutexLocker lock(&m_sdkMutex);
        result = m_setCutterMode(port, mode);
    }
    qDebug() << "Cutter Mode Set to:" << mode << "Result:" << result;
    return result >= 0;
}

bool PrinterManager::setUSBSerialEnable(bool enable)
{
    const int port = currentPort();
    if (!m_setUSBSerialEnable || port < 0)
        return false;
    QMutexLocker lock(&m_sdkMutex);
    return m_setUSBSerialEnable(port, enable ? 1 : 0) != 0;
}

// ---- printer list and switching ----

QStringList PrinterManager::enumerateLocalPrinters() const
{
    // Called on the caller's thread by getAvailablePrinters() and on a worker by
    // refreshPrinterListAsync(), so it must not touch members that belong to the object's thread.
    // A failed enumeration and an empty one both return an empty list; only the log tells them
    // apart.
    QStringList names;
    try {
        QList<SpoolerPrinterEntry> entries;
        if (!m_spooler->enumeratePrinters(&entries)) {
            qCWarning(PrintingLog::printerManager) << "EnumPrinters failed";
            return names;
        }
        if (entries.isEmpty()) {
            qCDebug(PrintingLog::printerManager) << "No local printers found";
            return names;
        }
        for (const SpoolerPrinterEntry &entry : qAsConst(entries)) {
            // The driver is tested as well, so a virtual printer renamed to "Office" is still
            // skipped if its driver starts with "Microsoft".
            if (startsWithVirtualPrefix(entry.name) || startsWithVirtualPrefix(entry.driver)) {
                qCDebug(PrintingLog::printerManager) << "Skipping virtual printer:" << entry.name
                                                     << "(driver:" << entry.driver << ")";
                continue;
            }
            names.append(entry.name);
            qCDebug(PrintingLog::printerManager)
                << "Found physical printer:" << entry.name << entry.driver;
        }
    } catch (const std::exception &e) {
        // Names gathered before the exception are still returned. It must not leave this method,
        // since on a worker it would skip the count-down in startGlobalJob() that the destructor
        // waits for.
        qCWarning(PrintingLog::printerManager)
            << "Exception in enumerateLocalPrinters:" << e.what();
    }
    return names;
}

// Blocks until the spooler has answered; refreshPrinterListAsync() gives the same list without
// holding up the caller.
QStringList PrinterManager::getAvailablePrinters()
{
    const QStringList printers = enumerateLocalPrinters();
    qCDebug(PrintingLog::printerManager) << "Available printers:" << printers;
    return printers;
}

// Delivers the list through printerListReady() on the object's thread. There is no in-flight
// guard: two calls give two signals.
void PrinterManager::refreshPrinterListAsync()
{
    startGlobalJob([this] {
        const QStringList printers = enumerateLocalPrinters();
        QMetaObject::invokeMethod(
            this,
            [this, printers] {
                qCDebug(PrintingLog::printerManager)
                    << "refreshPrinterListAsync → found" << printers.size() << "printers";
                emit printerListReady(printers);
            },
            Qt::QueuedConnection);
    });
}

// Changes the stored choice without contacting the printer or the spooler. The finish signal is
// queued so that it arrives after the start signal and after the caller has returned to the event
// loop.
void PrinterManager::switchPrinterAsync(const QString &printerName)
{
    if (m_printerConfig)
        m_printerConfig->setSelectedPrinter(printerName);
    emit printerSwitchStarted();
    qCDebug(PrintingLog::printerManager) << "switchPrinterAsync →" << printerName;
    const QString message = QStringLiteral("Đã chuyển sang: %1").arg(printerName);
    QMetaObject::invokeMethod(
        this, [this, message] { emit printerSwitchFinished(true, message); }, Qt::QueuedConnection);
}

// An empty choice is treated like a missing configuration. The fallback is the same name
// PrinterConfig starts with.
QString PrinterManager::requestPrinterName() const
{
    if (m_printerConfig && !m_printerConfig->selectedPrinter().isEmpty())
        return m_printerConfig->selectedPrinter();
    return QStringLiteral("DS-RX1");
}

// May be called from any thread. settlePrint() uses maps that have no lock, so a call from
// elsewhere is queued to the object's thread; on that thread the outcome is settled, and its
// signals sent, before this returns.
void PrinterManager::reportPrintFinished(int jobId, bool success, const QString &message,
                                         int pagesPrinted)
{
    if (QThread::currentThread() == thread()) {
        settlePrint(jobId, success, message, pagesPrinted);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, jobId, success, message, pagesPrinted] {
            settlePrint(jobId, success, message, pagesPrinted);
        },
        Qt::QueuedConnection);
}

// Queued even on the object's own thread, unlike reportPrintFinished(). Code running there can
// thus finish its work with the job id, such as handing it to followPrint(), before the outcome
// arrives.
void PrinterManager::settleLater(int jobId, bool success, const QString &message)
{
    QMetaObject::invokeMethod(
        this, [this, jobId, success, message] { settlePrint(jobId, success, message); },
        Qt::QueuedConnection);
}

// fetchAndAddOrdered() returns the old value, hence the + 1: with 4 stored, 5 is stored and
// returned. The step is atomic, so threads cannot get the same id, and the rising order is what
// dropOldest() relies on.
int PrinterManager::nextJobId()
{
    return m_lastJobId.fetchAndAddOrdered(1) + 1;
}

// ---- prints on disk ----

namespace {

// How many settled prints are remembered for a later search or question.
constexpr int kSettledKept = 64;

// In the format, mm is minutes and MM is months. An invalid time gives an empty string, so a
// stored time that cannot be parsed leaves a gap in the notice instead of a wrong time.
QString visitTime(const QDateTime &time)
{
    return time.toString(QStringLiteral("HH:mm dd/MM/yyyy"));
}

// One sentence per notice: who, when, how much, what to do.
QString failedNoticeText(const QString &sessionId, const QDateTime &time, int pages)
{
    // An empty visit id gets a wording for an unknown visit, so the sentence stays complete. The
    // first arg() call fills %1 and %2 together, the second fills %3 with the sheet count.
    const QString who = sessionId.isEmpty() ? QStringLiteral("Một lượt chụp (không rõ mã lượt)")
                                            : QStringLiteral("Lượt %1").arg(sessionId);
    return QStringLiteral("%1 lúc %2: %3 tờ đã thanh toán chưa in được. In lại từ thư viện ảnh.")
        .arg(who, visitTime(time))
        .arg(pages);
}

QString interruptedNoticeText(const QString &sessionId, const QDateTime &time, int pages)
{
    // Says that the result is unknown and does not mention payment, because settleLeftPrints()
    // raises this notice without looking at whether the print was paid for.
    const QString who = sessionId.isEmpty() ? QStringLiteral("Một lượt chụp (không rõ mã lượt)")
                                            : QStringLiteral("Lượt %1").arg(sessionId);
    return QStringLiteral("%1 lúc %2: %3 tờ đang ở máy in khi phần mềm dừng, chưa rõ đã in "
                          "chưa. Nếu thiếu ảnh, in lại từ thư viện ảnh.")
        .arg(who, visitTime(time))
        .arg(pages);
}

// Identities grow: the smallest is the oldest.
template <typename Map> void dropOldest(Map &map)
{
    // Searches the whole map for the smallest key, so it works for a container without key order.
    // Called after each insert, it normally removes a single entry: with 65 present, the lowest id
    // goes.
    while (map.size() > kSettledKept) {
        auto oldest = map.begin();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it.key() < oldest.key())
                oldest = it;
        }
        map.erase(oldest);
    }
}

} // namespace

// Must run before the first recordSent(), or a print of this run would be found open and settled
// as interrupted. Left prints are settled before the notices are loaded, so that the notices just
// added for them are shown too. With null, prints and notices are kept in memory only.
void PrinterManager::setDatabaseManager(DatabaseManager *database)
{
    m_database = database;
    if (!m_database)
        return;
    settleLeftPrints();
    loadNotices();
    emit failedPrintNoticeChanged();
}

void PrinterManager::setStaffCheck(std::function<bool(const QString &)> check)
{
    // Until a check is set, dismissFailedPrintNotice() refuses every request.
    m_staffCheck = std::move(check);
}

// No print runs yet: one still open on disk was at the printer when the
// program stopped, and nobody knows whether it printed.
void PrinterManager::settleLeftPrints()
{
    for (const QVariantMap &row : m_database->openPrintRecords()) {
        const int id = row.value(QStringLiteral("id")).toInt();
        const QString sessionId = row.value(QStringLiteral("session_id")).toString();
        const int pages = row.value(QStringLiteral("pages")).toInt();
        const int printed = row.value(QStringLiteral("pages_printed")).toInt();
        const QDateTime sent =
            QDateTime::fromString(row.value(QStringLiteral("sent_at")).toString(), Qt::ISODate);
        qCWarning(PrintingLog::printerManager).noquote()
            << QStringLiteral("Print %1 of visit %2 (%3 sheets, sent %4, state %5) was at the "
                              "printer when the booth stopped; settled as interrupted")
                   .arg(id)
                   .arg(sessionId.isEmpty() ? QStringLiteral("(none)") : sessionId)
                   .arg(pages)
                   .arg(sent.toString(Qt::ISODate), row.value(QStringLiteral("state")).toString());
        // The known sheet count is kept and the notice covers the rest: a print of 3 sheets with 1
        // recorded as printed gives a notice for 2.
        m_database->updatePrintRecord(id, QStringLiteral("interrupted"), printed,
                                      QStringLiteral("the booth stopped before the printer "
                                                     "answered"));
        m_database->addPrintNotice(sessionId, id, pages - printed,
                                   interruptedNoticeText(sessionId, sent, pages - printed));
    }
}

// Rebuilds the whole list from the database and translates column names into the keys that
// addNotice() also uses in memory. The rows must come oldest first, since failedPrintNotice()
// takes the last entry as the newest. Emitting the change is left to the caller.
void PrinterManager::loadNotices()
{
    m_notices.clear();
    for (const QVariantMap &row : m_database->openPrintNotices()) {
        QVariantMap notice;
        notice.insert(QStringLiteral("id"), row.value(QStringLiteral("id")).toInt());
        notice.insert(QStringLiteral("sessionId"), row.value(QStringLiteral("session_id")));
        notice.insert(QStringLiteral("time"),
                      QDateTime::fromString(row.value(QStringLiteral("failed_at")).toString(),
                                            Qt::ISODate));
        notice.insert(QStringLiteral("pages"), row.value(QStringLiteral("pages")).toInt());
        notice.insert(QStringLiteral("text"), row.value(QStringLiteral("text")));
        m_notices.append(notice);
    }
}

void PrinterManager::addNotice(const QString &sessionId, int recordId, int pages,
                               const QString &text)
{
    // With a database, the list is read back so that the notice carries the id of its stored row,
    // which dismissal needs. Without one, m_lastNoticeId supplies ids and the notice lasts only as
    // long as this object.
    if (m_database) {
        if (m_database->addPrintNotice(sessionId, recordId, pages, text) < 0)
            qCCritical(PrintingLog::printerManager).noquote()
                << "The notice of a failed print could not be stored:" << text;
        loadNotices();
    } else {
        QVariantMap notice;
        notice.insert(QStringLiteral("id"), ++m_lastNoticeId);
        notice.insert(QStringLiteral("sessionId"), sessionId);
        notice.insert(QStringLiteral("time"), QDateTime::currentDateTime());
        notice.insert(QStringLiteral("pages"), pages);
        notice.insert(QStringLiteral("text"), text);
        m_notices.append(notice);
    }
    emit failedPrintNoticeChanged();
}

// Shows the newest notice and the number of others: with three open, the newest text is followed
// by a count of 2. It is empty when there is none.
QString PrinterManager::failedPrintNotice() const
{
    if (m_notices.isEmpty())
        return QString();
    const QString newest = m_notices.constLast().value(QStringLiteral("text")).toString();
    if (m_notices.size() == 1)
        return newest;
    return QStringLiteral("%1 (và %2 bản in lỗi khác)").arg(newest).arg(m_notices.size() - 1);
}

QVariantList PrinterManager::failedPrintNotices() const
{
    QVariantList list;
    for (const QVariantMap &notice : m_notices)
        list.append(notice);
    return list;
}

// Returns false if staff are not confirmed, the id is unknown, or the database refuses. The
// database is updated before the list, so a notice that could not be dismissed on disk also stays
// on screen.
bool PrinterManager::dismissFailedPrintNotice(int noticeId, const QString &staffPin)
{
    if (!m_staffCheck || !m_staffCheck(staffPin)) {
        qCWarning(PrintingLog::printerManager)
            << "A failed-print notice is dismissed by staff only; refused for notice" << noticeId;
        return false;
    }
    const auto found = std::find_if(m_notices.begin(), m_notices.end(), [&](const QVariantMap &n) {
        return n.value(QStringLiteral("id")).toInt() == noticeId;
    });
    if (found == m_notices.end())
        return false;
    if (m_database && !m_database->dismissPrintNotice(noticeId, QStringLiteral("staff")))
        return false;
    // Logged before the erase, which invalidates the iterator that the text is read through.
    qCInfo(PrintingLog::printerManager).noquote()
        << "Failed-print notice" << noticeId
        << "dismissed by staff:" << found->value(QStringLiteral("text")).toString();
    m_notices.erase(found);
    emit failedPrintNoticeChanged();
    return true;
}

// Removes nothing; dismissal goes through dismissFailedPrintNotice() and its staff check.
void PrinterManager::clearFailedPrintNotice()
{
    if (!m_notices.isEmpty())
        qCInfo(PrintingLog::printerManager) << "Failed-print notices stay until staff dismiss them";
}

// -1 means no settled count is known: the print is still open, was not recorded, or has been
// dropped as one of the oldest. Zero means it settled without a printed sheet. Sheets from earlier
// attempts at the same print are included.
int PrinterManager::pagesPrinted(int jobId) const
{
    return m_pagesPrinted.value(jobId, -1);
}

// Registers a print before it is sent, so that a stop in the middle leaves an open row for
// settleLeftPrints(). A print that cannot be stored is still tracked in memory, with record id 0
// meaning that there is no row to update. followPrint() can add the visit's details later.
void PrinterManager::recordSent(int jobId, const QString &sessionId, const QString &path, int pages)
{
    OpenPrint print;
    print.path = path;
    print.sessionId = sessionId;
    print.pages = pages;
    print.pagesOfPrint = pages;
    if (m_database) {
        print.recordId = m_database->addPrintRecord(sessionId, 0, jobId, path, pages, false);
        if (print.recordId < 0) {
            qCCritical(PrintingLog::printerManager)
                << "The print could not be recorded before it was sent (job" << jobId << ")";
            print.recordId = 0;
        }
    }
    m_open.insert(jobId, print);
}

int PrinterManager::recordOutcome(int jobId, bool success, int pagesPrinted, const QString &message,
                                  bool searchFollows)
{
    // -1 tells settlePrint() that no open print has this id. A second report for the same job also
    // ends here and leaves the records unchanged.
    const auto found = m_open.find(jobId);
    if (found == m_open.end())
        return -1;
    OpenPrint print = found.value();
    m_open.erase(found);
    // Success counts all sheets of this attempt whatever was reported; a failure is limited to 0
    // up to that number, so a reported -1 becomes 0. With 2 sheets from earlier attempts and 3 in
    // this one, a failure after 1 sheet gives 2 + 1 = 3.
    const int thisAttempt = success ? print.pages : qBound(0, pagesPrinted, print.pages);
    const int printed = print.pagesBefore + thisAttempt;
    m_pagesPrinted.insert(jobId, printed);
    dropOldest(m_pagesPrinted);
    // "searching" is not a final state: the search's own outcome has to replace it, or
    // settlePrint() does so when no search could be started.
    QString state;
    if (success)
        state = print.reprint ? QStringLiteral("reprinted") : QStringLiteral("printed");
    else
        state = searchFollows ? QStringLiteral("searching") : QStringLiteral("failed");
    if (print.recordId > 0 && m_database
        && !m_database->updatePrintRecord(print.recordId, state, printed, message))
        qCCritical(PrintingLog::printerManager)
            << "The outcome of print" << print.recordId << "could not be recorded:" << state;
    if (!success) {
        // A search may take it up (the page's own or the manager's).
        print.pagesBefore = printed;
        m_failed.insert(jobId, print);
        dropOldest(m_failed);
    }
    return printed;
}

void PrinterManager::settlePrint(int jobId, bool success, const QString &message, int pagesPrinted)
{
    // True only for a handed-over print that failed and has not yet used its one search. It is
    // worked out before recordOutcome(), which stores a different state depending on it.
    const auto followedAt = jobId > 0 ? m_followed.constFind(jobId) : m_followed.constEnd();
    const bool searchFollows = followedAt != m_followed.constEnd() && !success
                               && !followedAt->searched;
    // The outcome is recorded before any signal goes out, so a receiver that asks pagesPrinted()
    // already gets the final count.
    const int printed = jobId > 0
                            ? recordOutcome(jobId, success, pagesPrinted, message, searchFollows)
                            : -1;
    // Outcomes without a job id are announced through printFinished() only, and nothing is
    // followed up for them.
    if (jobId > 0)
        emit printJobFinished(jobId, success, message);
    emit printFinished(success, message);
    if (jobId < 1)
        return;
    // Looked up again: a receiver of the outcome may have handed the print over.
    const auto found = m_followed.find(jobId);
    if (found == m_followed.end())
        return;
    // Copied and removed before going on, so the same outcome cannot be counted twice. The copy
    // moves to a new id if a search starts.
    FollowedPrint job = found.value();
    m_followed.erase(found);
    // Without a recorded count, success stands for all sheets and failure for none.
    const int sheetsPrinted = printed >= 0 ? printed : (success ? job.sheets : 0);
    if (!success && !job.searched) {
        // As its page would have: one search for a working printer of the family,
        // for the sheets that did not print.
        job.searched = true;
        const int searchId = autoFindAndPrint(job.path, job.sheets, job.searchCutMode, job.dpi,
                                              jobId);
        // The copy now waits under the search's id with searched set, so a second failure is
        // final. originalId stays: if print 7 fails and its search runs as 8, the end of 8 is
        // reported through followedPrintFinished() as 7. Counting and notices wait for that
        // outcome.
        if (searchId > 0) {
            qCInfo(PrintingLog::printerManager)
                << "A handed-over print failed; searching for a printer (print" << job.originalId
                << ")";
            m_followed.insert(searchId, job);
            return;
        }
        // No search started, so the row that recordOutcome() left as "searching" is closed as
        // "failed".
        if (const auto left = m_failed.find(jobId);
            left != m_failed.end() && m_database && left->recordId > 0)
            m_database->updatePrintRecord(left->recordId, QStringLiteral("failed"), sheetsPrinted,
                                          message);
    }
    // Photos on the sheets that printed: a sheet carries photos / sheets of them.
    const int perSheet = job.sheets > 0 ? (job.photos + job.sheets - 1) / job.sheets : 0;
    // The per-sheet figure is rounded up, and qMin() takes back the excess. For 5 photos on 2
    // sheets it is (5 + 2 - 1) / 2 = 3: one printed sheet counts 3 photos, two count min(5, 6) =
    // 5. With no sheets the result is 0.
    const int photosPrinted = qMin(job.photos, sheetsPrinted * perSheet);
    // Sheets printed before a final failure are counted as well. A print without an event, or
    // without a printed photo, is not.
    if (job.eventId > 0 && photosPrinted > 0)
        emit printCounted(job.eventId, photosPrinted, job.cutMode);
    if (!success) {
        qCWarning(PrintingLog::printerManager).noquote()
            << "The print of a finished visit failed for good:" << message
            << (job.paid ? "(paid)" : "(free)") << "sheets printed" << sheetsPrinted << "of"
            << job.sheets;
        // Only a paid print raises a notice; a free one is just logged. The count is the sheets
        // still owed, so 4 sheets with 1 printed gives 3, and at least 1 even if all were counted
        // before the failure was reported.
        if (job.paid) {
            const auto left = m_failed.constFind(jobId);
            const int recordId = left != m_failed.constEnd() ? left->recordId : 0;
            addNotice(job.sessionId, recordId, qMax(1, job.sheets - sheetsPrinted),
                      failedNoticeText(job.sessionId, QDateTime::currentDateTime(),
                                       qMax(1, job.sheets - sheetsPrinted)));
        }
    }
    // Reached once a handed-over print is final, whether it succeeded or failed; the return after
    // a started search skips it.
    emit followedPrintFinished(job.originalId, success, message);
}

// Takes over a print from the page that started it, so that settlePrint() does the counting, the
// search and the notice. It must be called before the outcome is settled, at the latest from a
// receiver of printJobFinished(). Missing keys have defaults: originalId is the job id, sheets
// equals photos, dpi is 600, the rest are zero, false or empty.
void PrinterManager::followPrint(int jobId, const QVariantMap &job)
{
    if (jobId < 1)
        return;
    FollowedPrint followed;
    followed.originalId = job.value(QStringLiteral("originalId"), jobId).toInt();
    followed.eventId = job.value(QStringLiteral("eventId")).toInt();
    followed.photos = job.value(QStringLiteral("photos")).toInt();
    followed.cutMode = job.value(QStringLiteral("cutMode")).toBool();
    followed.path = AppPaths::toLocalPath(job.value(QStringLiteral("path")).toString());
    followed.sheets = job.value(QStringLiteral("sheets"), followed.photos).toInt();
    followed.searchCutMode = job.value(QStringLiteral("searchCutMode")).toBool();
    followed.dpi = job.value(QStringLiteral("dpi"), 600).toInt();
    followed.searched = job.value(QStringLiteral("searched")).toBool();
    followed.paid = job.value(QStringLiteral("paid")).toBool();
    followed.sessionId = job.value(QStringLiteral("sessionId")).toString();
    // A print that is no longer open is still followed, but with the page's visit id and without
    // an update on disk.
    const auto open = m_open.find(jobId);
    if (open != m_open.end()) {
        // The visit as recorded at sending wins; the page's word fills a gap.
        if (open->sessionId.isEmpty())
            open->sessionId = followed.sessionId;
        else
            followed.sessionId = open->sessionId;
        if (open->recordId > 0 && m_database)
            m_database->setPrintRecordVisit(open->recordId, open->sessionId, followed.eventId,
                                            followed.paid);
    }
    // Handing over the same job again replaces the earlier entry.
    m_followed.insert(jobId, followed);
}
