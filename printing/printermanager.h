#pragma once

#include <QAtomicInt>
#include <QLibrary>
#include <QMutex>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QHash>
#include <QThreadPool>
#include <QVariantMap>
#include <QWaitCondition>

#include <cstdint>
#include <functional>
#include <memory>

#include "printerconfig.h"
#include "printerfamily.h"
#include "sheethandoff.h"
class DatabaseManager;
class QImage;
class SpoolerBackend;

// The one object through which the booth talks to the photo printer: spooler
// printing (print jobs on its own one-thread pool), the printer maker's status
// library bound at run time (port, status poll, counters), the printer list
// and the rescue search. Lives on the GUI thread; results of background work
// come back to it by queued invocation.
class PrinterManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY connectionChanged)
    // The newest open notice of a failed print (a paid print handed over by
    // its page that failed for good, or a print a stop left at the printer),
    // "" when there is none; the staff are told until one of them dismisses it.
    Q_PROPERTY(QString failedPrintNotice READ failedPrintNotice NOTIFY failedPrintNoticeChanged)
    // Every open notice, oldest first: {id, sessionId, time, pages, text}.
    Q_PROPERTY(
        QVariantList failedPrintNotices READ failedPrintNotices NOTIFY failedPrintNoticeChanged)

public:
    // The spooler is chosen by SpoolerBackend::createDefault().
    explicit PrinterManager(QObject *parent = nullptr);
    // Uses the given spooler (tests hand in the simulated one).
    explicit PrinterManager(std::shared_ptr<SpoolerBackend> spooler, QObject *parent = nullptr);
    ~PrinterManager() override;

    // Called once at start-up; the manager never owns the configuration.
    void setPrinterConfig(PrinterConfig *config);
    PrinterConfig *printerConfig() const { return m_printerConfig; }
    std::shared_ptr<SpoolerBackend> spooler() const { return m_spooler; }

    QString status() const { return m_status; }
    bool isConnected() const { return m_connected; }
    QString failedPrintNotice() const;
    QVariantList failedPrintNotices() const;

    // The database that keeps each print from its sending to its outcome and
    // the notices of failed prints. Set once at start-up: a print a stop left
    // at the printer is settled then (one log line each) and told to the staff.
    void setDatabaseManager(DatabaseManager *database);
    // The check of a staff member's PIN that dismissing a notice takes.
    void setStaffCheck(std::function<bool(const QString &pin)> check);

    // Spooler print routine: prints one prepared sheet, one spooler document
    // per copy; reports through printFinished (and printJobFinished with
    // jobId). Runs on the calling thread.
    bool printPreparedSheet(const QString &imagePath, int copies, bool cutMode, bool matteFinish,
                            int imageRotation, int quality, const QString &printerName,
                            int jobId = 0);

    // A picture to print made in memory whose files are not written yet: a
    // print of path (printImageWithSettings) takes the pixels from here and
    // calls writeFiles once its pages are with the spooler, before its records
    // and its report. GUI thread.
    void handOverSheet(const QString &path, const QImage &image, std::function<void()> writeFiles);
    // Whether path was handed over and its files are not written yet: its
    // sheetFilesWritten is still to come (whether a print takes it or not).
    bool isSheetPending(const QString &path) const;

    // The driver record's cut switch and orientation (buffer of size bytes).
    static bool findExDevTop(const quint32 *words, int size, int &exDevTop);
    static bool modifyDevmodeCut(void *devmode, int size, bool cut);
    static bool modifyDevmodeOrientation(void *devmode, int size, bool landscape);

    // Printers installed on the machine, virtual ones (PDF, fax...) left out.
    QStringList enumerateLocalPrinters() const;

    // Sheets for a number of ordered photos: two strips per cut sheet, three
    // on the QW410 family, one sheet per photo without cutting.
    static int sheetsFor(int copies, bool cutMode, PrinterFamily::Families families);
    static QString statusCodeToString(quint32 code);

    // The print commands return the print's identity (> 0): its outcome comes
    // with it in printJobFinished, never before the command has returned.
    Q_INVOKABLE int printImage(const QString &imagePath, int copies, const QString &pageSize);
    // sessionId names the visit the print belongs to (recorded with it).
    Q_INVOKABLE int printImageWithSettings(const QString &imagePath, int copies,
                                           const QString &paperSize, int quality, bool cutMode,
                                           bool matteFinish, const QString &sessionId = QString());
    Q_INVOKABLE int printImageWithSettingsAndRotation(const QString &imagePath, int copies,
                                                      const QString &paperSize, int quality,
                                                      bool cutMode, bool matteFinish,
                                                      int imageRotation);
    Q_INVOKABLE QString browseForImage();
    Q_INVOKABLE QString rotateAndSaveImage(const QString &imagePath, int degrees,
                                           const QString &collageImagePath = QString());
    Q_INVOKABLE void checkStatus();
    Q_INVOKABLE QString getStatusString();
    Q_INVOKABLE QString getFirmwareVersion();
    Q_INVOKABLE QString getSerialNumber();
    Q_INVOKABLE QString getSensorInfo();
    Q_INVOKABLE QString getColorDataVersion();
    Q_INVOKABLE QString getColorDataChecksum();
    Q_INVOKABLE QString getMediaCode();
    Q_INVOKABLE int getMediaCounter();
    Q_INVOKABLE QString getMediaLotNo();
    Q_INVOKABLE int getMediaColorOffset();
    Q_INVOKABLE int getMediaIdSetInfo();
    Q_INVOKABLE int getInitialMediaCount();
    Q_INVOKABLE int getMediaCountOffset();
    Q_INVOKABLE int getCounterL();
    Q_INVOKABLE int getCounterA();
    Q_INVOKABLE int getCounterB();
    Q_INVOKABLE int getCounterP();
    Q_INVOKABLE int getCounterM();
    Q_INVOKABLE int getCounterMatte();
    Q_INVOKABLE bool clearCounterA();
    Q_INVOKABLE bool clearCounterB();
    Q_INVOKABLE bool clearCounterM();
    Q_INVOKABLE bool setCounterP(int value);
    Q_INVOKABLE int getRemainingPrintQuantity();
    Q_INVOKABLE int getFreeBufferCount();
    Q_INVOKABLE int getResolutionH();
    Q_INVOKABLE int getResolutionV();
    Q_INVOKABLE bool setCutterMode(int mode);
    Q_INVOKABLE bool setUSBSerialEnable(bool enable);
    Q_INVOKABLE int getUSBSerialEnable();
    Q_INVOKABLE bool initializePort(const QString &portName);
    Q_INVOKABLE void reconnect();
    Q_INVOKABLE void switchPrinterAsync(const QString &printerName);
    Q_INVOKABLE void refreshPrinterListAsync();
    // The search for a working printer of the configured family that prints
    // the picture there: returns the search's print identity, or 0 when a
    // search is already running (nothing is started then). A search for a
    // print that failed (reprintOf, its identity; without it the last failed
    // print of the same picture) prints only the sheets that print did not.
    Q_INVOKABLE int autoFindAndPrint(const QString &imagePath, int copies, bool cutMode,
                                     int quality, int reprintOf = 0);
    Q_INVOKABLE QStringList getAvailablePrinters();
    Q_INVOKABLE bool printImageWithDevmode(const QString &imagePath, PrinterConfig *config);
    Q_INVOKABLE bool saveToPrintoutFolder(const QString &imagePath, int copies);
    // The manager takes over the follow-up of print jobId whose page is going:
    // job holds {eventId, photos, cutMode, path, sheets, searchCutMode, dpi,
    // searched, paid}. A success is counted (printCounted), a first failure
    // starts the printer search, a failure for good of a paid print sets
    // failedPrintNotice; the end is reported with jobId in followedPrintFinished.
    Q_INVOKABLE void followPrint(int jobId, const QVariantMap &job);
    // Notices are dismissed by staff only (dismissFailedPrintNotice): this
    // former guest-facing clear leaves them in place.
    Q_INVOKABLE void clearFailedPrintNotice();
    // Sheets of a settled print that reached the printer (its outcome's
    // identity); -1 when the print is not known (yet).
    Q_INVOKABLE int pagesPrinted(int jobId) const;
    // Dismisses notice noticeId when staffPin is a staff member's PIN; false
    // (nothing changes) otherwise.
    Q_INVOKABLE bool dismissFailedPrintNotice(int noticeId, const QString &staffPin);

signals:
    void statusChanged(const QString &newStatus);
    void printFinished(bool success, const QString &message);
    void connectionChanged(bool connected);
    void errorOccurred(const QString &error);
    void printerListReady(const QStringList &printers);
    void printerSwitchStarted();
    void printerSwitchFinished(bool success, const QString &message);
    void reconnectStarted();
    void reconnectFinished(bool success, const QString &port);
    void autoPrintScanStarted();
    void autoPrintScanProgress(const QString &message);
    void autoPrintScanFinished(bool success, const QString &printerName);
    // The same outcome with the identity the print command returned.
    void printJobFinished(int jobId, bool success, const QString &message);
    // The end of a print taken over by followPrint (jobId is the identity it
    // was taken over with, even when its search printed it).
    void followedPrintFinished(int jobId, bool success, const QString &message);
    // Photos of a followed print reached the printer: the event's count grows.
    void printCounted(int eventId, int photos, bool cutMode);
    void failedPrintNoticeChanged();
    // The files of a picture handed over in memory (handOverSheet) are in
    // place; path as it was handed over.
    void sheetFilesWritten(const QString &path);

private:
    using PortInitializeFn = int32_t (*)(const ushort *);
    using TextReadFn = int32_t (*)(int32_t, char *);
    using ValueReadFn = int32_t (*)(int32_t);
    using ValueWriteFn = int32_t (*)(int32_t, int32_t);

    void startUp();
    void loadSDK();
    void readFirmwareAndSerial(int port);
    bool tryInitPort(const QString &portName, int &portOut);
    void runReconnectScan();
    void reconnectSucceeded(const QString &portName, int port, const QString &firmware,
                            const QString &serial);
    void reconnectFailed();
    void startStatusJob();
    void takeStatusResult(quint32 code);
    QString readText(TextReadFn fn, int port);
    QString queryText(TextReadFn fn);
    int queryValue(ValueReadFn fn);
    bool queryWrite(ValueReadFn fn);
    int currentPort();

    // A print whose page went: what its outcome needs once the page is gone.
    struct FollowedPrint
    {
        int originalId = 0;
        int eventId = 0;
        int photos = 0;
        bool cutMode = false;
        QString path;
        int sheets = 0;
        bool searchCutMode = false;
        int dpi = 600;
        bool searched = false;
        bool paid = false;
        QString sessionId;
    };
    // A print on its way, from its sending to its outcome (GUI thread).
    struct OpenPrint
    {
        int recordId = 0; // its print_records row, 0 without a database
        QString path;
        QString sessionId;
        int pages = 0;        // sheets this attempt sends
        int pagesBefore = 0;  // sheets an earlier attempt of the same print printed
        int pagesOfPrint = 0; // sheets of the whole print
        bool reprint = false;
    };
    void recordSent(int jobId, const QString &sessionId, const QString &path, int pages);
    // The journal's side of an outcome: the print's row settled and the sheets
    // printed so far returned (-1 when the print was not recorded).
    int recordOutcome(int jobId, bool success, int pagesPrinted, const QString &message,
                      bool searchFollows);
    void addNotice(const QString &sessionId, int recordId, int pages, const QString &text);
    void loadNotices();
    void settleLeftPrints();

    int nextJobId();
    // GUI thread: delivers a print's outcome to whoever asked, then follows it up.
    // pagesPrinted: sheets that reached the printer (-1: all on success, none on failure).
    void settlePrint(int jobId, bool success, const QString &message, int pagesPrinted = -1);
    // Delivers an outcome after the command that asked for it has returned.
    void settleLater(int jobId, bool success, const QString &message);
    void runPrintJob(int jobId, const QString &imagePath, const QImage &handedOver, int copies,
                     bool cutMode, int quality, const QString &printerName,
                     PrinterFamily::Families families);
    // The routine behind printPreparedSheet: the sheet's pixels from sheet when
    // it is not null (imagePath then names the file it becomes), and
    // afterPages, when set, run once before anything is recorded or reported,
    // whether the pages went out or not.
    bool printSheet(const QString &imagePath, const QImage &sheet, int copies, bool cutMode,
                    int imageRotation, int quality, const QString &printerName,
                    const std::function<void()> &afterPages, int jobId);
    void runRotatedPrintJob(int jobId, const QString &imagePath, int sheets, bool cutMode,
                            int imageRotation, int quality, const QString &printerName);
    bool spoolerReady(const QString &printerName);
    void runAutoFindAndPrint(int jobId, const QString &imagePath, int copies, bool cutMode,
                             int quality, PrinterFamily::Families families);
    bool tryPrintOnePrinterSilent(const QString &imagePath, int copies, bool cutMode, int quality,
                                  const QString &printerName, int *pagesSent);
    bool printWithDevmode(const QString &imagePath, int copies, bool cutMode,
                          const QString &printerName);
    // The test card: one document printed `copies` times on the given paper,
    // the picture fitted and centred; reports through printFinished.
    bool printTestPage(int jobId, const QString &imagePath, int copies, const QSizeF &paperInches,
                       bool cutMode, int quality, const QString &printerName);
    QString requestPrinterName() const;
    // Emits printFinished on the manager's thread: directly when called there,
    // queued from a pool thread.
    void reportPrintFinished(int jobId, bool success, const QString &message,
                             int pagesPrinted = -1);
    // Jobs on the global pool are counted so the destructor can wait for them.
    template <typename Job> void startGlobalJob(Job job);

    QThreadPool m_printPool;
    SheetHandoff m_handoff;

    PortInitializeFn m_portInitialize = nullptr;
    TextReadFn m_getFirmwVersion = nullptr;
    TextReadFn m_getSerialNo = nullptr;
    TextReadFn m_getSensorInfo = nullptr;
    ValueReadFn m_getStatus = nullptr;
    TextReadFn m_getMedia = nullptr;
    ValueReadFn m_getCounterL = nullptr;
    ValueReadFn m_getCounterA = nullptr;
    ValueReadFn m_getCounterB = nullptr;
    ValueReadFn m_getCounterP = nullptr;
    ValueReadFn m_getCounterM = nullptr;
    ValueReadFn m_getCounterMatte = nullptr;
    ValueReadFn m_setClearCounterA = nullptr;
    ValueReadFn m_setClearCounterB = nullptr;
    ValueReadFn m_setClearCounterM = nullptr;
    ValueWriteFn m_setCounterP = nullptr;
    ValueReadFn m_getMediaCounter = nullptr;
    TextReadFn m_getMediaLotNo = nullptr;
    ValueReadFn m_getMediaColorOffset = nullptr;
    ValueReadFn m_getMediaIdSetInfo = nullptr;
    ValueReadFn m_getInitialMediaCount = nullptr;
    ValueReadFn m_getMediaCountOffset = nullptr;
    TextReadFn m_getColorDataVersion = nullptr;
    TextReadFn m_getColorDataChecksum = nullptr;
    ValueReadFn m_getPQTY = nullptr;
    ValueReadFn m_getFreeBuffer = nullptr;
    ValueReadFn m_getResolutionH = nullptr;
    ValueReadFn m_getResolutionV = nullptr;
    ValueWriteFn m_setCutterMode = nullptr;
    ValueWriteFn m_setUSBSerialEnable = nullptr;
    ValueReadFn m_getUSBSerialEnable = nullptr;

    QLibrary m_library;
    int m_portNumber = -1;
    QString m_portName;
    QString m_status = QStringLiteral("Initializing...");
    bool m_connected = false;
    QString m_firmwareVersion;
    QString m_serialNumber;
    PrinterConfig *m_printerConfig = nullptr;
    QAtomicInt m_statusCheckInFlight = 0;
    QAtomicInt m_reconnectInFlight = 0;
    QAtomicInt m_autoPrintInFlight = 0;
    QAtomicInt m_lastJobId = 0;
    QHash<int, FollowedPrint> m_followed; // GUI thread
    QHash<int, OpenPrint> m_open;         // GUI thread: prints awaiting their outcome
    // Failed prints a search may still take up, and the sheets of settled
    // prints (GUI thread; the oldest are dropped).
    QHash<int, OpenPrint> m_failed;
    QHash<int, int> m_pagesPrinted;
    QList<QVariantMap> m_notices; // open notices, oldest first
    int m_lastNoticeId = 0;       // without a database
    DatabaseManager *m_database = nullptr;
    std::function<bool(const QString &)> m_staffCheck;
    QMutex m_portMutex;
    QMutex m_sdkMutex;

    std::shared_ptr<SpoolerBackend> m_spooler;
    QAtomicInt m_shuttingDown = 0;
    QMutex m_jobsMutex;
    QWaitCondition m_jobsDone;
    int m_jobsRunning = 0;
};
