/*
 * Keeps event records, their folders and the app settings for the UI, and relays the signals of
 * the services that do the payment, composition, layout, media and cloud work. A change to one
 * event reads its record, alters the copy, stores it, refreshes the list model and then signals.
 * Settings are cached from what the database holds or has accepted. The constructor builds the
 * services and their relays; the setters hand in outside managers afterwards, and calls that find
 * one missing skip its part or report failure.
 */
#include "eventmanager.h"

#include "apppaths.h"
#include "appsettings.h"
#include "beautyservice.h"
#include "cloudsyncservice.h"
#include "compositionservice.h"
#include "databasemanager.h"
#include "eventfolder.h"
#include "layoutsservice.h"
#include "machineidentity.h"
#include "paymentcalculator.h"
#include "paymentsservice.h"
#include "printerconfig.h"
#include "printermanager.h"
#include "s3uploader.h"
#include "sessionmediaservice.h"
#include "websyncclient.h"
#include "eventslog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringConverter>
#include <QTextStream>


namespace {

// Accepted ranges of the capture values; a stored value outside them reads
// back as the record's default, so the setters refuse it instead.
constexpr int kMaxCountdownSeconds = 60;
// These limits are inclusive and 0 is the low end wherever they are checked, so an interval of
// 60000 ms passes and 60001 is refused.
constexpr int kMaxShotIntervalMs = 60000;
constexpr int kMaxShootingMode = 2;
constexpr int kMaxManualPhotoCount = 20;

// Values of a new event that differ from the column and record defaults.
constexpr int kNewEventCountdown = 3;
// A new event starts with 3 as its general countdown but 6 for the first shot;
// updateCaptureTimings later writes one value to both fields.
constexpr int kNewEventFirstShotCountdown = 6;
constexpr int kNewEventNextShotCountdown = 5;
constexpr int kNewEventShotIntervalMs = 500;
constexpr int kNewEventShootingMode = 1;
constexpr int kNewEventManualPhotoCount = 6;
constexpr float kNewEventBeautyIntensity = 0.7f;
constexpr float kNewEventBeautySharpness = 0.5f;

// Appended on each duplication, so a copy of a copy carries the suffix twice.
const QString kCopySuffix = QStringLiteral(" (Copy)");

// Marker for "no stored value": U+0001, "__ABSENT__", U+0001.
const QString kAbsentSettingValue = QChar(0x0001) + QStringLiteral("__ABSENT__") + QChar(0x0001);


// Beauty values live in 0..1; NaN and everything at or below 0 become 0.
float clampUnit(float value)
{
    // Both comparisons are false for NaN, which is how it reaches the final return. For example,
    // 1.7 gives 1, 0.4 stays 0.4 and -0.2 gives 0.
    if (value > 1.0f)
        return 1.0f;
    if (value > 0.0f)
        return value;
    return 0.0f;
}

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// An event folder must be a direct child of the events base folder, whatever
// the event's name was.
bool isInsideEventsBase(const QString &eventDir)
{
    // Both sides are cleaned so that trailing slashes and ".." parts cannot disturb the text
    // comparison. With a base of /data/events, the folder /data/events/a_b passes, while
    // /data/events itself has the parent /data and fails, as does anything two levels down. Links
    // on the disk are not resolved.
    const QString base = QDir::cleanPath(AppPaths::instance().eventsBaseDir());
    const QString parent = QFileInfo(QDir::cleanPath(eventDir)).path();
    return parent == base;
}

// The most events that may share one sanitised name before creation gives up.
constexpr int kMaxEventFolderSuffix = 10000;

// The stored background path as a URL the UI can show; "" when none is set.
QString backgroundUrl(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    return AppPaths::toFileUrl(AppPaths::toLocalPath(stored));
}

} // namespace

// The list model is made in the initialiser list because the layouts source and the refresh
// connection in the body use it. The services are children of this object and most of the
// connections join signal to signal, so the UI can listen here without knowing the services.
EventManager::EventManager(DatabaseManager *databaseManager, QObject *parent)
    : QObject(parent)
    , m_databaseManager(databaseManager)
    , m_eventModel(new EventModel(databaseManager, this))
{
    m_beautyService = new BeautyService(this);
    connect(m_beautyService, &BeautyService::beautyPreviewReady, this,
            &EventManager::beautyPreviewReady);
    m_paymentsService = new PaymentsService(databaseManager, this);
    connect(m_paymentsService, &PaymentsService::currentEmployeeChanged, this,
            &EventManager::currentEmployeeChanged);
    connect(m_paymentsService, &PaymentsService::error, this, &EventManager::error);
    connect(m_paymentsService, &PaymentsService::transferChecked, this,
            &EventManager::transferChecked);
    m_compositionService = new CompositionService(databaseManager, this);
    connect(m_compositionService, &CompositionService::collageReady, this,
            &EventManager::collageReady);
    connect(m_compositionService, &CompositionService::previewReady, this,
            &EventManager::previewReady);
    connect(m_compositionService, &CompositionService::printStripComposed, this,
            &EventManager::printStripComposed);
    connect(m_compositionService, &CompositionService::qrOverlayReady, this,
            &EventManager::qrOverlayReady);
    connect(m_compositionService, &CompositionService::dateTimeOverlayReady, this,
            &EventManager::dateTimeOverlayReady);
    connect(m_compositionService, &CompositionService::cutCanvasReady, this,
            &EventManager::cutCanvasReady);
    connect(m_compositionService, &CompositionService::printStripReady, this,
            &EventManager::printStripReady);
    connect(m_compositionService, &CompositionService::printSheetReady, this,
            &EventManager::printSheetReady);
    connect(m_compositionService, &CompositionService::qrCodeSaved, this,
            &EventManager::qrCodeSaved);
    connect(m_compositionService, &CompositionService::qrLocalReady, this,
            &EventManager::qrLocalReady);
    m_cloudSyncService = new CloudSyncService(databaseManager, this);
    // Both lambdas look up their target when called, not now: m_appSettings is created at the very
    // end of this constructor, so the service must not read a setting before then. Reads go
    // through AppSettings and thus answer the table's default for a key that is not stored, while
    // writes go straight to setAppSetting and drop its result.
    m_cloudSyncService->setSettingsAccess(
        [this](const QString &key) { return m_appSettings->value(key); },
        [this](const QString &key, const QString &value) { setAppSetting(key, value); });
    connect(m_cloudSyncService, &CloudSyncService::layoutsChanged, this,
            &EventManager::layoutUploaded);
    connect(m_cloudSyncService, &CloudSyncService::eventSettingsSynced, this,
            &EventManager::eventSettingsSynced);
    m_layoutsService = new LayoutsService(databaseManager, this);
    // The service asks for the ids when it needs them, so it follows the list's current rows
    // instead of a copy taken at start-up.
    m_layoutsService->setListedEventsSource([this] {
        // The rows the list holds now: after a search only the matches.
        QList<int> ids;
        const int rows = m_eventModel->rowCount();
        for (int row = 0; row < rows; ++row)
            ids << m_eventModel->getEventId(row);
        return ids;
    });
    // This connection refreshes the rows only; eventUpdated is relayed separately on the next one.
    connect(m_layoutsService, &LayoutsService::eventRowsChanged, m_eventModel,
            &EventModel::refresh);
    connect(m_layoutsService, &LayoutsService::eventUpdated, this, &EventManager::eventUpdated);
    connect(m_layoutsService, &LayoutsService::error, this, &EventManager::error);
    connect(m_layoutsService, &LayoutsService::layoutUploaded, this, &EventManager::layoutUploaded);
    connect(m_layoutsService, &LayoutsService::layoutLowResolutionWarning, this,
            &EventManager::layoutLowResolutionWarning);
    connect(m_layoutsService, &LayoutsService::layoutsReady, this, &EventManager::layoutsReady);
    connect(m_layoutsService, &LayoutsService::layoutReprocessStarted, this,
            &EventManager::layoutReprocessStarted);
    connect(m_layoutsService, &LayoutsService::layoutReprocessProgress, this,
            &EventManager::layoutReprocessProgress);
    connect(m_layoutsService, &LayoutsService::layoutReprocessFinished, this,
            &EventManager::layoutReprocessFinished);
    connect(m_layoutsService, &LayoutsService::eventLayoutNormalised, this,
            &EventManager::eventLayoutNormalised);
    connect(m_layoutsService, &LayoutsService::layoutNeedsHolePunch, this,
            &EventManager::layoutNeedsHolePunch);
    connect(m_layoutsService, &LayoutsService::holePunchPreviewUpdated, this,
            &EventManager::holePunchPreviewUpdated);
    connect(m_layoutsService, &LayoutsService::holePunchCommitFinished, this,
            &EventManager::holePunchCommitFinished);
    m_sessionMediaService = new SessionMediaService(databaseManager, this);
    connect(m_sessionMediaService, &SessionMediaService::sessionPhotosSaved, this,
            &EventManager::sessionPhotosSaved);
    connect(m_sessionMediaService, &SessionMediaService::printCountChanged, this,
            &EventManager::printCountChanged);
    connect(m_sessionMediaService, &SessionMediaService::error, this, &EventManager::error);
    // Joined service to service: changed statistics go directly to the cloud sync, with no signal
    // of this object in between.
    connect(m_sessionMediaService, &SessionMediaService::eventStatisticsChanged, m_cloudSyncService,
            &CloudSyncService::syncEventToDynamoDB);
    // The first argument is the store that AppSettings reads and writes, the second its QObject
    // parent. Its constructor connects to appSettingChanged, so writes made directly on this
    // object also reach the pages through valueChanged.
    m_appSettings = new AppSettings(this, this);
}

// The child objects go with QObject's destructor; wired managers and the image
// provider belong to their owners.
EventManager::~EventManager() = default;

// ---------------------------------------------------------------------------
// Wiring

void EventManager::setSessionManager(SessionManager *sessionManager)
{
    m_sessionMediaService->setSessionManager(sessionManager);
}

void EventManager::setS3Uploader(S3Uploader *uploader)
{
    // Kept here as well as passed on, because getEventDetails asks the uploader for the number of
    // pending files.
    m_s3Uploader = uploader;
    m_sessionMediaService->setS3Uploader(uploader);
}

void EventManager::setVideoCreator(VideoCreator *videoCreator)
{
    m_sessionMediaService->setVideoCreator(videoCreator);
}

void EventManager::setWebSyncClient(WebSyncClient *client)
{
    // Kept here for the create, rename and delete notices, which this class sends itself; the
    // cloud service gets the same client for its own work.
    m_webSyncClient = client;
    m_cloudSyncService->setWebSyncClient(client);
}

void EventManager::setMachineIdentity(MachineIdentity *identity)
{
    // Kept here because the pending-file count in getEventDetails is asked for by this machine's
    // hardware id.
    m_machineIdentity = identity;
    m_cloudSyncService->setMachineIdentity(identity);
    m_sessionMediaService->setMachineIdentity(identity);
}

void EventManager::setPrinterConfig(PrinterConfig *config)
{
    m_compositionService->setPrinterConfig(config);
    m_sessionMediaService->setPrinterConfig(config);
    // Without a config the layouts service loses its source too, so it cannot go on calling a
    // lambda that holds the earlier pointer. The lambda set below keeps the raw pointer, which
    // means the config must outlive its use or be replaced by a call with null.
    if (!config) {
        m_layoutsService->setPrinterSource(nullptr);
        return;
    }
    // Read at each layout operation: a settings load changes the values
    // without the change signals.
    m_layoutsService->setPrinterSource([config] {
        return LayoutsService::Printer{config->selectedPrinter(), config->resolution()};
    });
    // Either change, whatever its value, re-processes the listed events once.
    connect(config, &PrinterConfig::selectedPrinterChanged, this,
            [this] { reprocessListedEventLayouts(); });
    // Each signal starts its own pass, so changing both the printer and the resolution processes
    // the listed events twice.
    connect(config, &PrinterConfig::resolutionChanged, this,
            [this] { reprocessListedEventLayouts(); });
}

void EventManager::setPrinterManager(PrinterManager *manager)
{
    // The manager can be replaced or cleared. The previous printCounted connection is dropped
    // before a new one is made; otherwise setting the same manager twice would count each reported
    // print twice. On the first call there is no connection yet, and disconnecting an empty one
    // does nothing.
    m_compositionService->setPrinterManager(manager);
    m_sessionMediaService->setPrinterManager(manager);
    // A print whose page has gone is counted when the printer manager reports it.
    disconnect(m_printCountedConnection);
    if (manager)
        m_printCountedConnection = connect(manager, &PrinterManager::printCounted, this,
                                           &EventManager::incrementPrintCount);
}

void EventManager::setHolePunchImageProvider(HolePunchImageProvider *provider)
{
    m_layoutsService->setHolePunchImageProvider(provider);
}

void EventManager::reprocessListedEventLayouts()
{
    // The rows the list holds now: after a search only the matches.
    const int rows = m_eventModel->rowCount();
    // The row number is turned into an event id just before use, because the layout work is
    // addressed by id and not by list position.
    for (int row = 0; row < rows; ++row) {
        const int eventId = m_eventModel->getEventId(row);
        reprocessLayoutForEvent(eventId);
    }
}

// ---------------------------------------------------------------------------
// Properties and constants

int EventManager::currentEmployeeId() const
{
    // The employee state lives in the payments service; this getter and the two after it only
    // forward, and the matching change signal is relayed in the constructor.
    return m_paymentsService->currentEmployeeId();
}

QString EventManager::currentEmployeeName() const
{
    return m_paymentsService->currentEmployeeName();
}

QString EventManager::currentEmployeePrefix() const
{
    return m_paymentsService->currentEmployeePrefix();
}

// The same constant is the fallback for lookups and the value they are compared with, so callers
// can tell an absent key from one stored as an empty text.
const QString &EventManager::absentSettingValue()
{
    return kAbsentSettingValue;
}

const QStringList &EventManager::cloudTextSettingKeys()
{
    return CloudSyncService::textSettingKeys();
}

const QStringList &EventManager::cloudAssetSettingKeys()
{
    return CloudSyncService::assetSettingKeys();
}

// ---------------------------------------------------------------------------
// Event lifecycle

QString EventManager::eventFolderOf(const EventData &event)
{
    return EventFolder::of(event);
}

// Collects the folders of all stored events, then tries the plain name and numbered variants until
// one is not in the set. If the folder a_b is taken, the next candidates are a_b_2 and a_b_3.
// Event rows are consulted, not the disk. An empty result means that all 10000 candidates were
// taken, and callers must treat it as a failure.
QString EventManager::freeEventFolder(const QString &name) const
{
    // Different names can sanitise alike ("a b", "a_b"; "..", "<>:"), and a
    // name can be used twice: sharing a folder would mix two events' layouts
    // and photos.
    QSet<QString> taken;
    if (m_databaseManager) {
        for (const EventData &event : m_databaseManager->getAllEvents())
            taken.insert(QDir::cleanPath(eventFolderOf(event)));
    }
    // Cleaned like the entries of the set, since the lookup compares plain text. It also removes a
    // trailing slash, which would turn the suffix into a subfolder: a_b/_2 instead of a_b_2.
    const QString base = QDir::cleanPath(AppPaths::instance().eventDir(name));
    for (int suffix = 1; suffix <= kMaxEventFolderSuffix; ++suffix) {
        // Suffix 1 stands for the bare name, so the numbering on disk starts at _2.
        const QString candidate = suffix == 1 ? base
                                              : base + QLatin1Char('_') + QString::number(suffix);
        if (!taken.contains(candidate))
            return candidate;
    }
    return QString();
}

// Checks the name, picks a free folder, makes its three subfolders and only then stores the row,
// so a row stored here has its folders. Every failure emits error and returns false. Folders made
// before a later step fails are left in place. The list refresh, the web notice and eventCreated
// follow only once the row has a valid id.
bool EventManager::createEvent(const QString &name, const QString &location,
                               const QString &eventDate)
{
    if (name.isEmpty()) {
        emit error(QStringLiteral("Event name cannot be empty"));
        return false;
    }

    const QString folder = freeEventFolder(name);
    // Two separate conditions: no free name was left, or the chosen path is not a direct child of
    // the base folder. It must come before the first ensureDirectory, or folders could be made
    // outside the base.
    if (folder.isEmpty() || !isInsideEventsBase(folder)) {
        qCWarning(EventsLog::eventManager) << "createEvent: no usable event folder for the name"
                                           << AppPaths::instance().eventDir(name);
        emit error(QStringLiteral("Failed to create Originals directory: invalid event name"));
        return false;
    }
    const QString originals = QDir(folder).filePath(QStringLiteral("Originals"));
    const QString finalDir = QDir(folder).filePath(QStringLiteral("Final"));
    const QString layouts = QDir(folder).filePath(QStringLiteral("Layouts"));

    // Filled by ensureDirectory on failure and appended to the error text shown to the user; the
    // three calls share it because each failure returns at once.
    QString reason;
    if (!AppPaths::ensureDirectory(originals, &reason)) {
        emit error(QStringLiteral("Failed to create Originals directory: ") + reason);
        return false;
    }
    if (!AppPaths::ensureDirectory(finalDir, &reason)) {
        emit error(QStringLiteral("Failed to create Final directory: ") + reason);
        return false;
    }
    if (!AppPaths::ensureDirectory(layouts, &reason)) {
        emit error(QStringLiteral("Failed to create Layouts directory: ") + reason);
        return false;
    }
    qDebug() << "Event directories created:";
    qDebug() << "  Originals:" << originals;
    qDebug() << "  Final:" << finalDir;
    qDebug() << "  Layouts:" << layouts;

    EventData event;
    event.name = name;
    event.location = location;
    // Expects ISO text such as 2030-01-31. Text that does not parse gives an invalid date, and
    // creation goes on with it, while the web notice below still carries the original text.
    event.eventDate = QDateTime::fromString(eventDate, Qt::ISODate);
    event.captureMode = QStringLiteral("photo");
    event.digitalProps = false;
    event.beautyFilter = false;
    event.watermark = true;
    event.postProcessing = false;
    event.rawPath = originals;
    event.finalPath = finalDir;
    event.countdownDuration = kNewEventCountdown;
    event.firstShotCountdown = kNewEventFirstShotCountdown;
    event.nextShotCountdown = kNewEventNextShotCountdown;
    event.shotInterval = kNewEventShotIntervalMs;
    event.autoCut = false;
    event.mirrorMode = true;
    event.liveViewOverlay = false;
    event.shootingMode = kNewEventShootingMode;
    event.manualPhotoCount = kNewEventManualPhotoCount;
    event.liveViewBackground = true;
    event.poseGuide = true;
    event.defaultDisplayMode = 1;
    event.beautyIntensity = kNewEventBeautyIntensity;
    event.beautySharpness = kNewEventBeautySharpness;

    // Without a database the id is -1, so a missing store and a refused insert end in the same
    // failure below.
    const int newId = m_databaseManager ? m_databaseManager->createEvent(event) : -1;
    if (newId < 1) {
        emit error(QStringLiteral("Failed to create event"));
        return false;
    }

    // The list is refreshed before eventCreated goes out, so a slot that looks for the new id in
    // the model works on current rows.
    m_eventModel->refresh();
    // The web service gets the date text as the caller wrote it.
    if (m_webSyncClient)
        m_webSyncClient->syncEvent(newId, name, location, eventDate, false);
    emit eventCreated(newId);
    return true;
}

// Copies the whole record under a new name, gives it fresh photo folders and stores it as a new
// row. The copy is announced through the list refresh alone: there is no eventCreated signal and
// no web notice.
bool EventManager::duplicateEvent(int eventId)
{
    EventData event = m_databaseManager ? m_databaseManager->getEvent(eventId) : EventData();
    // This test also covers a missing database, for which the record is a default one with no
    // positive id. That is why the database pointer is used further down without another check.
    if (event.id <= 0) {
        emit error(QStringLiteral("Event not found"));
        return false;
    }
    // The suffix is added before the folder is chosen, so the folder follows the copy's name.
    // Duplicating the same event twice gives two equal names, and freeEventFolder keeps their
    // folders apart.
    event.name += kCopySuffix;
    event.id = 0;

    // Only the row and the two photo folders are new; layouts and backgrounds
    // keep pointing at the source event's files.
    const QString folder = freeEventFolder(event.name);
    if (folder.isEmpty() || !isInsideEventsBase(folder)) {
        emit error(QStringLiteral("Failed to create Originals directory: invalid event name"));
        return false;
    }
    const QString originals = QDir(folder).filePath(QStringLiteral("Originals"));
    const QString finalDir = QDir(folder).filePath(QStringLiteral("Final"));
    QString reason;
    if (!AppPaths::ensureDirectory(originals, &reason)) {
        emit error(QStringLiteral("Failed to create Originals directory: ") + reason);
        return false;
    }
    if (!AppPaths::ensureDirectory(finalDir, &reason)) {
        emit error(QStringLiteral("Failed to create Final directory: ") + reason);
        return false;
    }

    // Replaces the paths copied from the source; without this the new event would save its photos
    // into the source event's folders.
    event.rawPath = originals;
    event.finalPath = finalDir;
    if (m_databaseManager->createEvent(event) < 1) {
        emit error(QStringLiteral("Failed to duplicate event"));
        return false;
    }
    m_eventModel->refresh();
    return true;
}

// Reads the record, changes its name and writes it back, then refreshes the list, tells the web
// service and signals. A failure at any earlier step leaves all three undone. The name is not
// checked against other events, since events are told apart by id.
bool EventManager::updateEventName(int eventId, const QString &newName)
{
    if (newName.isEmpty()) {
        emit error(QStringLiteral("Event name cannot be empty"));
        return false;
    }
    EventData event = m_databaseManager ? m_databaseManager->getEvent(eventId) : EventData();
    if (event.id <= 0) {
        emit error(QStringLiteral("Event not found"));
        return false;
    }
    // Only the row changes: the folders keep the name they were made with.
    event.name = newName;
    if (!m_databaseManager->updateEvent(event)) {
        emit error(QStringLiteral("Failed to update event name"));
        return false;
    }
    m_eventModel->refresh();
    // The date is formatted from the stored record because this call receives no date text; an
    // invalid stored date is sent as an empty text.
    if (m_webSyncClient)
        m_webSyncClient->syncEvent(eventId, newName, event.location,
                                   event.eventDate.toString(Qt::ISODate), false);
    emit eventUpdated(eventId);
    return true;
}

// The row is removed first and the web service is told afterwards, so a failed local delete cannot
// leave an event that exists here but was deleted there. The record is read beforehand only to
// learn whether it exists.
bool EventManager::deleteEvent(int eventId)
{
    // A missing event is a failure: nothing is deleted and the web service is
    // not told to delete its copy.
    const EventData event = m_databaseManager ? m_databaseManager->getEvent(eventId) : EventData();
    if (event.id <= 0) {
        emit error(QStringLiteral("Event not found"));
        return false;
    }
    // Only the row goes; folders, photos, sessions and staged uploads stay.
    if (!m_databaseManager->deleteEvent(eventId)) {
        emit error(QStringLiteral("Failed to delete event"));
        return false;
    }
    m_eventModel->refresh();
    // The final true marks this as a deletion, where creation and renaming pass false; the empty
    // texts show that the event is identified by its id alone.
    if (m_webSyncClient)
        m_webSyncClient->syncEvent(eventId, QString(), QString(), QString(), true);
    emit eventDeleted(eventId);
    return true;
}

// ---------------------------------------------------------------------------
// Per-event settings

void EventManager::finishEventUpdate(int eventId)
{
    // Refreshing before the signal lets slots of eventUpdated read the changed values from the
    // model.
    m_eventModel->refresh();
    emit eventUpdated(eventId);
}

// The shared read, change and store step of the single-event setters. The callback gets a local
// copy and runs only when the event exists; returning false drops the copy with nothing stored or
// signalled. The missing argument decides only whether an absent event emits error: a refused
// change or a failed store returns false without one, so a setter that wants a message for those
// must emit it itself.
bool EventManager::modifyEvent(int eventId, MissingEvent missing,
                               const std::function<bool(EventData &)> &change)
{
    EventData event = m_databaseManager ? m_databaseManager->getEvent(eventId) : EventData();
    if (event.id <= 0) {
        if (missing == MissingEvent::Report)
            emit error(QStringLiteral("Event not found"));
        return false;
    }
    // The order matters: the store is reached only if the callback agreed, and the whole record is
    // written, so untouched fields go back with the values just read.
    if (!change(event) || !m_databaseManager->updateEvent(event))
        return false;
    finishEventUpdate(eventId);
    return true;
}

// Stores the mode text as given, without comparing it with a list of known modes.
bool EventManager::updateCaptureMode(int eventId, const QString &mode)
{
    return modifyEvent(eventId, MissingEvent::Silent, [&](EventData &event) {
        event.captureMode = mode;
        return true;
    });
}

// Because the callback returns true in every case, an unknown name still reports success and emits
// eventUpdated, unlike updateEventBool, which refuses one.
bool EventManager::updateEffect(int eventId, const QString &effectName, bool enabled)
{
    return modifyEvent(eventId, MissingEvent::Silent, [&](EventData &event) {
        // An unknown name changes nothing, but the row is still stored.
        if (effectName == QLatin1String("digitalProps"))
            event.digitalProps = enabled;
        else if (effectName == QLatin1String("beautyFilter"))
            event.beautyFilter = enabled;
        else if (effectName == QLatin1String("watermark"))
            event.watermark = enabled;
        else if (effectName == QLatin1String("postProcessing"))
            event.postProcessing = enabled;
        return true;
    });
}

// An unknown key makes the callback return false, so the row is not written, the list is not
// refreshed and the caller gets false.
bool EventManager::updateEventBool(int eventId, const QString &key, bool value)
{
    return modifyEvent(eventId, MissingEvent::Silent, [&](EventData &event) {
        if (key == QLatin1String("liveViewBackground")) {
            event.liveViewBackground = value;
        } else if (key == QLatin1String("poseGuide")) {
            qCDebug(EventsLog::eventManager)
                << "poseGuide set to" << (value ? "true" : "false") << "for event" << eventId;
            event.poseGuide = value;
        } else {
            qCWarning(EventsLog::eventManager) << "updateEventBool: unknown key" << key;
            return false;
        }
        return true;
    });
}

// The type selects both the field and the treatment of the text: the raw and final paths are
// stored as given, while the two backgrounds are converted to local paths first. An unknown type
// stores nothing and returns false.
bool EventManager::updateEventPath(int eventId, const QString &pathType, const QString &newPath)
{
    return modifyEvent(eventId, MissingEvent::Silent, [&](EventData &event) {
        if (pathType == QLatin1String("rawPath")) {
            event.rawPath = newPath;
        } else if (pathType == QLatin1String("finalPath")) {
            event.finalPath = newPath;
        } else if (pathType == QLatin1String("startScreenMessage")) {
            // This type carries a message and not a path, so it must not pass through the path
            // conversion. getEventDetails returns it under the same key.
            event.startMessage = newPath;
        } else if (pathType == QLatin1String("landingBackground")) {
            // Backgrounds are local files; a file URL from a picker is stored as its path.
            event.landingBackground = QDir::toNativeSeparators(AppPaths::toLocalPath(newPath));
            qCDebug(EventsLog::eventManager)
                << "updateEventPath - Saving landingBackground:" << event.landingBackground;
        } else if (pathType == QLatin1String("modeSelectionBackground")) {
            // On Windows a file URL for C:/img/a.png is stored with backslashes; elsewhere the
            // separators stay as they are. getEventDetails turns the stored path back into a URL,
            // so the UI gets a different text from the one in the database.
            event.modeSelectionBackground =
                QDir::toNativeSeparators(AppPaths::toLocalPath(newPath));
            qCDebug(EventsLog::eventManager) << "updateEventPath - Saving modeSelectionBackground:"
                                             << event.modeSelectionBackground;
        } else {
            qWarning() << "Invalid path type:" << pathType;
            return false;
        }
        return true;
    });
}

// All three values are checked before the event is read, and one bad value refuses the whole
// change: 5, 61 and 500 store nothing, because 61 is above the 60 second limit. That refusal is
// only logged, while a missing event or a failed store emits error.
bool EventManager::updateCaptureTimings(int eventId, int firstShotCountdown, int nextShotCountdown,
                                        int shotInterval)
{
    // A value outside these ranges would read back as the default, so the
    // change is refused rather than reported as stored.
    if (!inRange(firstShotCountdown, 0, kMaxCountdownSeconds)
        || !inRange(nextShotCountdown, 0, kMaxCountdownSeconds)
        || !inRange(shotInterval, 0, kMaxShotIntervalMs)) {
        qCWarning(EventsLog::eventManager)
            << "updateCaptureTimings: value out of range" << firstShotCountdown << nextShotCountdown
            << shotInterval;
        return false;
    }
    // Set by the callback, which runs only for an existing event. It separates the two failures:
    // for a missing event modifyEvent has already emitted its error and this stays false; when it
    // is true the callback succeeded, so the store must have failed.
    bool found = false;
    const bool ok = modifyEvent(eventId, MissingEvent::Report, [&](EventData &event) {
        found = true;
        // Both fields take the first-shot value, so readers of the general countdown and of the
        // first-shot countdown agree after this call.
        event.countdownDuration = firstShotCountdown;
        event.firstShotCountdown = firstShotCountdown;
        event.nextShotCountdown = nextShotCountdown;
        event.shotInterval = shotInterval;
        return true;
    });
    if (ok) {
        qDebug() << "EventManager: Capture timings saved - first:" << firstShotCountdown
                 << "next:" << nextShotCountdown << "interval:" << shotInterval;
    } else if (found) { // the event exists, so the store failed
        emit error(QStringLiteral("Failed to update capture timings"));
    }
    return ok;
}

bool EventManager::updateMirrorMode(int eventId, bool enabled)
{
    // A missing event is reported to the user here, as in the setters that follow, while the
    // capture mode, effect, flag and path setters above fail silently.
    return modifyEvent(eventId, MissingEvent::Report, [&](EventData &event) {
        event.mirrorMode = enabled;
        return true;
    });
}

bool EventManager::updateLiveViewOverlay(int eventId, bool enabled)
{
    const bool ok = modifyEvent(eventId, MissingEvent::Report, [&](EventData &event) {
        event.liveViewOverlay = enabled;
        return true;
    });
    if (ok) {
        qDebug() << "EventManager: Live view overlay" << (enabled ? "enabled" : "disabled")
                 << "for event" << eventId;
    }
    return ok;
}

// The two values are stored together or not at all: mode 1 with a count of 25 is refused, and the
// mode stays as it was. Modes 0 to 2 and counts 0 to 20 are accepted, both ends included.
bool EventManager::updateShootingMode(int eventId, int shootingMode, int manualPhotoCount)
{
    // Out-of-range values would read back as the defaults; refuse them.
    if (!inRange(shootingMode, 0, kMaxShootingMode)
        || !inRange(manualPhotoCount, 0, kMaxManualPhotoCount)) {
        qCWarning(EventsLog::eventManager)
            << "updateShootingMode: value out of range" << shootingMode << manualPhotoCount;
        return false;
    }
    const bool ok = modifyEvent(eventId, MissingEvent::Report, [&](EventData &event) {
        event.shootingMode = shootingMode;
        event.manualPhotoCount = manualPhotoCount;
        return true;
    });
    if (ok) {
        qDebug() << "EventManager: Shooting mode set to" << shootingMode << "with count"
                 << manualPhotoCount;
    }
    return ok;
}

bool EventManager::updateDefaultDisplayMode(int eventId, int mode)
{
    // Modes are numbered from 1, so 0 is refused here although it is valid for the shooting mode.
    // The refusal neither logs nor signals; the caller sees only false.
    if (mode < 1 || mode > 3)
        return false;
    return modifyEvent(eventId, MissingEvent::Report, [&](EventData &event) {
        event.defaultDisplayMode = mode;
        return true;
    });
}

// Sets the switch and the intensity and leaves the stored sharpness, filter and skin tone alone.
// An intensity outside 0 to 1 is clamped, not refused, so 1.4 is stored as 1.
bool EventManager::updateBeautySettings(int eventId, bool enabled, float intensity)
{
    return modifyEvent(eventId, MissingEvent::Report, [&](EventData &event) {
        event.beautyFilter = enabled;
        event.beautyIntensity = clampUnit(intensity);
        return true;
    });
}

// Writes all five beauty fields in one store, so a failure cannot leave a new filter combined with
// the old strengths. The filter id and the tone text are stored unchecked.
bool EventManager::updateBeautyDefaults(int eventId, const QString &filterId,
                                        const QString &skinToneHex, bool enabled, float intensity,
                                        float sharpness)
{
    return modifyEvent(eventId, MissingEvent::Report, [&](EventData &event) {
        event.defaultFilterId = filterId;
        event.defaultSkinTone = skinToneHex;
        event.beautyFilter = enabled;
        event.beautyIntensity = clampUnit(intensity);
        event.beautySharpness = clampUnit(sharpness);
        return true;
    });
}

// Goes over every event in the database, not only the rows a search has left in the list. It
// returns the number of rows stored, so a result below the number of events means that some writes
// failed. Without a database it returns 0.
int EventManager::updateBeautyIntensityForAllEvents(bool enabled, float intensity)
{
    if (!m_databaseManager)
        return 0;
    const float clamped = clampUnit(intensity);
    // Rows are stored one by one; a failed row does not stop the others.
    int stored = 0;
    const QList<EventData> events = m_databaseManager->getAllEvents();
    // Each record is taken by value because it is edited before being stored; the list itself is
    // const.
    for (EventData event : events) {
        event.beautyFilter = enabled;
        event.beautyIntensity = clamped;
        if (m_databaseManager->updateEvent(event))
            ++stored;
    }
    // One refresh serves the whole batch, where modifyEvent would refresh per event. No
    // eventUpdated is emitted, so listeners learn of the change through the model.
    if (stored > 0)
        m_eventModel->refresh();
    return stored;
}

// The batch form of updateBeautyDefaults, with the counting and failure behaviour of the method
// above: rows are stored separately, and those already written stay changed when a later one
// fails.
int EventManager::updateBeautyDefaultsForAllEvents(const QString &filterId,
                                                   const QString &skinToneHex, bool enabled,
                                                   float intensity, float sharpness)
{
    if (!m_databaseManager)
        return 0;
    // Clamped once before the loop, since every row receives the same two numbers.
    const float clampedIntensity = clampUnit(intensity);
    const float clampedSharpness = clampUnit(sharpness);
    int stored = 0;
    const QList<EventData> events = m_databaseManager->getAllEvents();
    for (EventData event : events) {
        event.defaultFilterId = filterId;
        event.defaultSkinTone = skinToneHex;
        event.beautyFilter = enabled;
        event.beautyIntensity = clampedIntensity;
        event.beautySharpness = clampedSharpness;
        if (m_databaseManager->updateEvent(event))
            ++stored;
    }
    // Skipped when no row was stored, as the list then still matches the database.
    if (stored > 0)
        m_eventModel->refresh();
    return stored;
}

// Builds the map the UI reads, combining the event row with values worked out on each call:
// background URLs, layout facts, photo and print counts and pending uploads. An id of 0 or less, a
// missing database or an unknown event gives an empty map, so a caller can test for the id key.
QVariantMap EventManager::getEventDetails(int eventId)
{
    if (eventId <= 0 || !m_databaseManager)
        return QVariantMap();
    const EventData event = m_databaseManager->getEvent(eventId);
    if (event.id <= 0)
        return QVariantMap();

    QVariantMap details;
    details.insert(QStringLiteral("id"), event.id);
    details.insert(QStringLiteral("name"), event.name);
    details.insert(QStringLiteral("location"), event.location);
    details.insert(QStringLiteral("eventDate"), event.eventDate);
    details.insert(QStringLiteral("captureMode"), event.captureMode);
    details.insert(QStringLiteral("digitalProps"), event.digitalProps);
    details.insert(QStringLiteral("beautyFilter"), event.beautyFilter);
    // Widened from float to double, which keeps the float's rounding: 0.7 arrives as about
    // 0.69999999. Compare these two with a tolerance, not for equality.
    details.insert(QStringLiteral("beautyIntensity"), double(event.beautyIntensity));
    details.insert(QStringLiteral("beautySharpness"), double(event.beautySharpness));
    details.insert(QStringLiteral("defaultFilterId"), event.defaultFilterId);
    details.insert(QStringLiteral("defaultSkinTone"), event.defaultSkinTone);
    details.insert(QStringLiteral("watermark"), event.watermark);
    details.insert(QStringLiteral("postProcessing"), event.postProcessing);
    details.insert(QStringLiteral("rawPath"), event.rawPath);
    details.insert(QStringLiteral("finalPath"), event.finalPath);
    // The key differs from the field name startMessage; it matches the type name that
    // updateEventPath accepts, so a page can use one name for reading and writing.
    details.insert(QStringLiteral("startScreenMessage"), event.startMessage);
    details.insert(QStringLiteral("selectedLayout"), event.selectedLayout);
    details.insert(QStringLiteral("countdownDuration"), event.countdownDuration);
    details.insert(QStringLiteral("firstShotCountdown"), event.firstShotCountdown);
    details.insert(QStringLiteral("nextShotCountdown"), event.nextShotCountdown);
    details.insert(QStringLiteral("shotInterval"), event.shotInterval);
    details.insert(QStringLiteral("autoCut"), event.autoCut);
    details.insert(QStringLiteral("mirrorMode"), event.mirrorMode);
    details.insert(QStringLiteral("liveViewOverlay"), event.liveViewOverlay);
    details.insert(QStringLiteral("shootingMode"), event.shootingMode);
    details.insert(QStringLiteral("manualPhotoCount"), event.manualPhotoCount);
    details.insert(QStringLiteral("defaultDisplayMode"), event.defaultDisplayMode);

    // The row holds plain paths with native separators, so both are converted before they go into
    // the map. An unset background stays an empty text.
    const QString landing = backgroundUrl(event.landingBackground);
    const QString modeSelection = backgroundUrl(event.modeSelectionBackground);
    qCDebug(EventsLog::eventManager)
        << "getEventDetails - landingBackground DB value:" << event.landingBackground;
    qCDebug(EventsLog::eventManager) << "getEventDetails - landingBackground returned:" << landing;
    qCDebug(EventsLog::eventManager)
        << "getEventDetails - modeSelectionBackground DB value:" << event.modeSelectionBackground;
    qCDebug(EventsLog::eventManager)
        << "getEventDetails - modeSelectionBackground returned:" << modeSelection;
    details.insert(QStringLiteral("landingBackground"), landing);
    details.insert(QStringLiteral("modeSelectionBackground"), modeSelection);

    // Layout defaults when the layout cannot be read.
    QString paperSize = QStringLiteral("6x4");
    bool isLandscape = false;
    int slotCount = 3;
    // These three come from the selected layout and not from columns of the event row.
    paperSize = getPaperSizeFromLayout(event.selectedLayout);
    isLandscape = getLayoutIsLandscape(event.selectedLayout);
    slotCount = getLayoutSlotCount(event.selectedLayout);
    details.insert(QStringLiteral("paperSize"), paperSize);
    details.insert(QStringLiteral("isLandscape"), isLandscape);
    details.insert(QStringLiteral("layoutSlotCount"), slotCount);

    details.insert(QStringLiteral("liveViewBackground"), event.liveViewBackground);
    details.insert(QStringLiteral("poseGuide"), event.poseGuide);
    details.insert(QStringLiteral("totalPhotos"),
                   m_databaseManager->getOriginalPhotoCount(eventId));
    details.insert(QStringLiteral("printCount"), m_databaseManager->getPrintCount(eventId));

    // Stays 0 until both the uploader and the machine identity are wired, so 0 can mean either
    // nothing pending or nothing to ask.
    int pendingFiles = 0;
    if (m_s3Uploader && m_machineIdentity)
        pendingFiles = m_s3Uploader->pendingCountForEvent(m_machineIdentity->hwid(), eventId);
    details.insert(QStringLiteral("pendingFiles"), pendingFiles);
    return details;
}

// ---------------------------------------------------------------------------
// App settings

QString EventManager::getAppSetting(const QString &key, const QString &defaultValue)
{
    // The payment-notification key is used in C++ only (checkTransfer); the
    // pages learn whether one is stored (transferKeyStored), never the key.
    if (key == QLatin1String("payment_sepay_key"))
        return defaultValue;
    // Looks in the cache first, then in the database, and last uses the caller's default. The
    // default is never cached, so two callers can ask for the same absent key with different
    // defaults and each gets its own.
    auto it = m_settingsCache.constFind(key);
    if (it == m_settingsCache.constEnd()) {
        const QString stored = m_databaseManager
                                   ? m_databaseManager->getAppSetting(key, kAbsentSettingValue)
                                   : kAbsentSettingValue;
        // Only stored keys are remembered: caching every key a caller asks
        // for (the local API passes any path) would grow without bound. An
        // absent key (or a failed read) costs one lookup in the store's own cache.
        if (stored == kAbsentSettingValue)
            return defaultValue;
        // The iterator now points at the new entry, so a first read and a cached read end in the
        // same return below.
        it = m_settingsCache.insert(key, stored);
    }
    // An entry can equal the marker only if that text was itself written as a value; it then reads
    // as not set, the same as an absent key.
    if (it.value() == kAbsentSettingValue)
        return defaultValue;
    return it.value();
}

bool EventManager::appSettingsReadable() const
{
    // Starts as false so that a missing database counts as unreadable. The text returned by the
    // lookup is dropped, because a failed read and an absent key both yield the fallback and only
    // the flag tells them apart.
    bool readOk = false;
    if (m_databaseManager)
        m_databaseManager->getAppSetting(QString(), kAbsentSettingValue, &readOk); // probe only
    return readOk;
}

bool EventManager::setAppSetting(const QString &key, const QString &value)
{
    // Neither the key nor the value is logged: some settings are secrets.
    const QString refused = settingValueError(key, value);
    // A non-empty text is the reason for refusing the value; it is checked before the database is
    // touched, so a refused value changes neither the store nor the cache.
    if (!refused.isEmpty()) {
        qCWarning(EventsLog::eventManager).noquote()
            << "Setting" << key << "not stored:" << refused;
        return false;
    }
    if (!m_databaseManager || !m_databaseManager->setAppSetting(key, value))
        return false;
    // The cache follows the database, never the other way round: after a failed write it still
    // holds the earlier value. It is updated before the signal, so a slot that reads the key back
    // gets the new value. The signal also goes out when the same value is stored again.
    m_settingsCache.insert(key, value);
    emit appSettingChanged(key, value);
    return true;
}

// Returns an empty text when the value is acceptable, else the reason. Both the direct and the
// asynchronous setter ask here, which keeps their rules the same.
QString EventManager::settingValueError(const QString &key, const QString &value) const
{
    return PaymentCalculator::priceSettingError(key, value);
}

// Stores without waiting and reports through done, which must hold a callable because it is
// invoked unchecked. Until the report arrives the cache keeps the earlier value, so getAppSetting
// may still answer with it after this call returns.
void EventManager::setAppSettingAsync(const QString &key, const QString &value,
                                      std::function<void(bool)> done)
{
    const QString refused = settingValueError(key, value);
    if (!refused.isEmpty())
        qCWarning(EventsLog::eventManager).noquote()
            << "Setting" << key << "not stored:" << refused;
    if (!m_databaseManager || !refused.isEmpty()) {
        // The failure is reported through the event loop and not from inside this call, so the
        // caller never sees done run before the call has returned. If this object is destroyed
        // first, the queued call is dropped with it.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(false); }, Qt::QueuedConnection);
        return;
    }
    m_databaseManager->setAppSettingAsync(
        key, value, this, [this, key, done = std::move(done)](bool ok) {
            if (ok) {
                // A later write of the same key may have been stored (a waiting write of this
                // thread) before this report arrives: the store's value is the current one.
                const QString stored = m_databaseManager->getAppSetting(key, kAbsentSettingValue);
                // If the value cannot be read back, the cache and the listeners are left alone,
                // yet done still reports the successful write.
                if (stored != kAbsentSettingValue) {
                    // Caches what was read back and not the value passed in. Suppose 5 is written
                    // here and 8 is stored before the report arrives: caching 5 would hide the
                    // newer 8 from every later read.
                    m_settingsCache.insert(key, stored);
                    emit appSettingChanged(key, stored);
                }
            }
            // Called last, so code in done that reads the setting finds the cache already updated.
            done(ok);
        });
}

// ---------------------------------------------------------------------------
// UI file helpers

QString EventManager::getSelfBoothBaseDir()
{
    // The folder is created on first use. The result of that step is not examined, so the path is
    // returned even when it could not be made.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString path = QDir(pictures).filePath(QStringLiteral("Viroridizi/SelfBooth"));
    AppPaths::ensureDirectory(path);
    return path;
}

QString EventManager::getBeautyTestStorageDir()
{
    // A fixed name, so every call returns the same folder and files from an earlier test can still
    // be in it.
    const QString path = AppPaths::tempDir() + QStringLiteral("/zq_beauty_test");
    AppPaths::ensureDirectory(path);
    return path;
}

// Only builds a name; no file is created or reserved. The suffix strip at millisecond 5000 gives
// zq_strip_5000.png. Two calls with one suffix in the same millisecond give the same path, so
// files needed at once should differ in suffix.
QString EventManager::getTempFilePath(const QString &suffix)
{
    return AppPaths::tempDir() + QStringLiteral("/zq_") + suffix + QLatin1Char('_')
           + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".png");
}

// Accepts a plain path or a file URL and replaces the whole content. The folder must already
// exist, as none is created here. Failures are logged and returned as false, with no error signal.
bool EventManager::writeTextFile(const QString &filePath, const QString &content)
{
    const QString path = AppPaths::toLocalPath(filePath);

    // Written beside the target and renamed over it, so a failed write leaves
    // any earlier file whole.
    QSaveFile file(path);
    // Where no temporary file can be made beside the target, for example in a folder that forbids
    // new files, the target is written directly. In that case a failed write can damage the
    // earlier file.
    file.setDirectWriteFallback(true);
    // The empty path is tested first so that open is not attempted for it. Text mode writes line
    // ends in the platform's form, so on Windows a line feed becomes two characters.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCWarning(EventsLog::eventManager)
            << "writeTextFile: cannot open" << path << file.errorString();
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << content;
    // The stream buffers its output, so it is emptied before commit; otherwise the end of the text
    // could be missing from the renamed file.
    out.flush();
    // The stream's status is tested first, so after a failed write commit is not reached and the
    // temporary file is discarded when the QSaveFile goes out of scope. The new content takes the
    // target's name only through commit.
    if (out.status() != QTextStream::Ok || !file.commit()) {
        qCWarning(EventsLog::eventManager)
            << "writeTextFile: cannot write" << path << file.errorString();
        return false;
    }
    qCDebug(EventsLog::eventManager) << "writeTextFile: saved" << path;
    return true;
}
