#pragma once

#include "eventmodel.h"
#include "printerfamily.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class AppSettings;
class BeautyService;
class CloudSyncService;
class CompositionService;
class DatabaseManager;
class HolePunchImageProvider;
class LayoutsService;
class MachineIdentity;
class QNetworkAccessManager;
class QNetworkReply;
class PaymentsService;
class PrinterConfig;
class PrinterManager;
class S3Uploader;
class SessionManager;
class SessionMediaService;
class VideoCreator;
class WebSyncClient;

// The one object through which the UI documents reach events, app settings and,
// as a facade, the operations of the layout, composition, looks, staff, payment
// and cloud subsystems. One instance lives for the whole run; it is created after
// the database is open and key.json is loaded, wired once with the setters below
// and published to the UI engine as "eventManager".
//
// Threads: every member is written and every signal emitted on the GUI thread.
// Worker jobs receive copies of their inputs and post results back before any
// member changes.
//
// EventManager keeps the event rows, per-event settings, app settings and
// backgrounds. The layouts, composition, looks, payments and session media
// operations are forwarded, one line each, to the services of those folders
// (LayoutsService, CompositionService, BeautyService, PaymentsService,
// SessionMediaService), whose signals are re-emitted here; the program wires
// their cloud copies (app/cloudcopies.h).
// The cloud sync operations go to CloudSyncService the same way.
class EventManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(EventModel *eventModel READ eventModel CONSTANT)
    // The settings object the UI reads app settings through (also published as
    // "appSettings"); script libraries that receive this object reach it here.
    Q_PROPERTY(AppSettings *appSettings READ appSettings CONSTANT)
    Q_MOC_INCLUDE("appsettings.h")
    Q_PROPERTY(int currentEmployeeId READ currentEmployeeId NOTIFY currentEmployeeChanged)
    Q_PROPERTY(QString currentEmployeeName READ currentEmployeeName NOTIFY currentEmployeeChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY currentEmployeeChanged)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY currentEmployeeChanged)
    Q_PROPERTY(
        QString currentEmployeePrefix READ currentEmployeePrefix NOTIFY currentEmployeeChanged)

public:
    explicit EventManager(DatabaseManager *databaseManager, QObject *parent = nullptr);
    ~EventManager() override;

    // Wiring. Each setter stores its pointer without taking ownership; start-up
    // calls them once, in this order, before the UI engine loads main.qml.
    void setSessionManager(SessionManager *sessionManager);
    void setS3Uploader(S3Uploader *uploader);
    void setVideoCreator(VideoCreator *videoCreator);
    // Also connects the client's cloud layouts and settings signals to this object.
    void setWebSyncClient(WebSyncClient *client);
    void setMachineIdentity(MachineIdentity *identity);
    // Also re-processes every listed event's layouts whenever the printer or its
    // resolution changes.
    void setPrinterConfig(PrinterConfig *config);
    void setPrinterManager(PrinterManager *manager);
    // The provider registered with the UI engine as "holepunch" (the engine owns it).
    void setHolePunchImageProvider(HolePunchImageProvider *provider);

    // Properties.
    EventModel *eventModel() const { return m_eventModel; }
    AppSettings *appSettings() const { return m_appSettings; }
    // The signed-in member, kept by the payments service.
    int currentEmployeeId() const;
    QString currentEmployeeName() const;
    bool isAdmin() const { return currentEmployeeId() == -1; }
    bool isLoggedIn() const { return currentEmployeeId() != 0; }
    QString currentEmployeePrefix() const;

    // The marker that stands for "no stored value" in the settings cache.
    static const QString &absentSettingValue();
    // App-setting keys that the cloud settings pull may change: plain texts, and
    // picture or video paths whose file is downloaded first.
    static const QStringList &cloudTextSettingKeys();
    static const QStringList &cloudAssetSettingKeys();

    // ---- event core operations ----

    // Creates an event row with its Originals, Final and Layouts folders.
    Q_INVOKABLE bool createEvent(const QString &name, const QString &location,
                                 const QString &eventDate);
    // Renames the event's row; its folders keep their names.
    Q_INVOKABLE bool updateEventName(int eventId, const QString &newName);
    // Deletes the event's row; its folders, photos and sessions stay.
    Q_INVOKABLE bool deleteEvent(int eventId);
    // Copies an event row under its name plus " (Copy)", with its own folders.
    Q_INVOKABLE bool duplicateEvent(int eventId);

    // Per-event settings: each reads the row, changes the named fields and stores
    // the whole row, then reloads the event list and emits eventUpdated.
    Q_INVOKABLE bool updateCaptureMode(int eventId, const QString &mode);
    Q_INVOKABLE bool updateEffect(int eventId, const QString &effectName, bool enabled);
    Q_INVOKABLE bool updateEventPath(int eventId, const QString &pathType, const QString &newPath);
    Q_INVOKABLE bool updateEventBool(int eventId, const QString &key, bool value);
    Q_INVOKABLE bool updateCaptureTimings(int eventId, int firstShotCountdown,
                                          int nextShotCountdown, int shotInterval);
    Q_INVOKABLE bool updateMirrorMode(int eventId, bool enabled);
    Q_INVOKABLE bool updateLiveViewOverlay(int eventId, bool enabled);
    Q_INVOKABLE bool updateShootingMode(int eventId, int shootingMode, int manualPhotoCount);
    Q_INVOKABLE bool updateDefaultDisplayMode(int eventId, int mode);
    Q_INVOKABLE bool updateBeautySettings(int eventId, bool enabled, float intensity);
    // Returns the number of events stored.
    Q_INVOKABLE int updateBeautyIntensityForAllEvents(bool enabled, float intensity);
    Q_INVOKABLE bool updateBeautyDefaults(int eventId, const QString &filterId,
                                          const QString &skinToneHex, bool enabled, float intensity,
                                          float sharpness);
    // Returns the number of events stored.
    Q_INVOKABLE int updateBeautyDefaultsForAllEvents(const QString &filterId,
                                                     const QString &skinToneHex, bool enabled,
                                                     float intensity, float sharpness);
    // The event as the UI sees it (37 camelCase keys); empty for a missing event.
    Q_INVOKABLE QVariantMap getEventDetails(int eventId);

    // App settings, answered from a cache kept on the GUI thread.
    // False, with a warning, when the store fails or the value may not be
    // stored under the key (settingValueError).
    Q_INVOKABLE bool setAppSetting(const QString &key, const QString &value);
    // Why a value may not be stored under a key, "" when it may: a price
    // setting takes only whole numbers of dong.
    Q_INVOKABLE QString settingValueError(const QString &key, const QString &value) const;
    // Forgets the cached settings, so the next reads see the database as it
    // is now (written by another writer: tests plant what an older version
    // of the booth stored).
    void reloadAppSettings() { m_settingsCache.clear(); }
    // The write without waiting for the disk: done(ok) runs on this thread once the row is stored
    // (after appSettingChanged) or the write failed; not at all when this object is gone.
    void setAppSettingAsync(const QString &key, const QString &value,
                            std::function<void(bool)> done);
    Q_INVOKABLE QString getAppSetting(const QString &key, const QString &defaultValue = QString());
    // False while the stored settings cannot be read: a default then means
    // nothing (a PIN check must not fall back to the default PIN).
    Q_INVOKABLE bool appSettingsReadable() const;
    // How many keys the settings cache holds (stored keys only).
    int cachedSettingCount() const { return m_settingsCache.size(); }

    // ---- background operations ----
    // The landing background shared by every event (app setting "landing_background").
    Q_INVOKABLE bool setGlobalLandingBackground(const QString &filePath);
    Q_INVOKABLE QString getGlobalLandingBackground();
    // The event's own backgrounds as "file:" URLs; "" when none is set.
    Q_INVOKABLE QString getLandingBackground(int eventId);
    Q_INVOKABLE QString getModeSelectionBackground(int eventId);
    // Copy the picture into the event's Backgrounds folder and store the copy.
    Q_INVOKABLE bool uploadLandingBackground(int eventId, const QString &filePath);
    Q_INVOKABLE bool uploadModeSelectionBackground(int eventId, const QString &filePath);
    // ---- end of background operations ----

    // UI file helpers.
    Q_INVOKABLE QString getTempFilePath(const QString &suffix);
    Q_INVOKABLE QString getBeautyTestStorageDir();
    Q_INVOKABLE QString getSelfBoothBaseDir();
    Q_INVOKABLE bool writeTextFile(const QString &filePath, const QString &content);

    // ---- end of event core operations ----

    // ---- layouts operations ----
    // Forwarded to LayoutsService (layouts/layoutsservice.h), which documents
    // them; its signals are re-emitted as this object's. The program connects
    // its cloud copies (app/cloudcopies.h).
    LayoutsService *layoutsService() const { return m_layoutsService; }
    Q_INVOKABLE QVariantMap loadLayoutMetadata(const QString &layoutPath);
    Q_INVOKABLE bool saveLayoutDefaultPositions(const QString &layoutPath, bool hasQrDefault,
                                                double qrX, double qrY, double qrSize,
                                                bool hasDtDefault, double dtX, double dtY,
                                                double dtFontSize, const QString &dtColor);
    Q_INVOKABLE bool saveLayoutDefaultPositions(const QString &layoutPath, bool hasQrDefault,
                                                double qrX, double qrY, double qrSize,
                                                bool hasDtDefault, double dtX, double dtY,
                                                double dtFontSize);
    Q_INVOKABLE bool uploadLayout(int eventId, const QString &filePath);
    Q_INVOKABLE bool deleteLayout(int eventId, const QString &layoutPath);
    Q_INVOKABLE bool renameLayout(int eventId, const QString &oldPath, const QString &newName);
    Q_INVOKABLE QVariantList getLayouts(int eventId);
    Q_INVOKABLE void requestLayouts(int eventId);
    Q_INVOKABLE int getLayoutSlotCount(const QString &layoutPath);
    Q_INVOKABLE int getLayoutWidth(const QString &layoutPath);
    Q_INVOKABLE int getLayoutHeight(const QString &layoutPath);
    Q_INVOKABLE double getLayoutAspect(const QString &layoutPath);
    Q_INVOKABLE bool getLayoutIsLandscape(const QString &layoutPath);
    Q_INVOKABLE QString getPaperSizeFromLayout(const QString &layoutPath);
    Q_INVOKABLE bool updateEventLayout(int eventId, const QString &layoutPath);
    void reprocessLayoutForEvent(int eventId);
    Q_INVOKABLE void reprocessAllLayouts();
    void updateAutoCutThresholds();
    Q_INVOKABLE bool startHolePunchSession(const QString &pngPath);
    Q_INVOKABLE int addHolePunchSeed(double xNorm, double yNorm, int tolerancePercent);
    Q_INVOKABLE bool removeHolePunchRegion(int regionId);
    Q_INVOKABLE bool mergeHolePunchRegions(const QVariantList &regionIds);
    Q_INVOKABLE void resetHolePunchSession();
    Q_INVOKABLE void cancelHolePunchSession();
    Q_INVOKABLE QVariantList getHolePunchRegions();
    Q_INVOKABLE void commitHolePunchSession(int eventId);
    static QString holePunchErrorMessage(const QString &code);
    // ---- end of layouts operations ----

    // ---- composition operations ----
    // Forwarded to CompositionService (composition/compositionservice.h),
    // which documents them; its signals are re-emitted as this object's.
    // Collages: the event's layout filled with a session's photos, written into
    // the event's Final folder; results are "file://" URLs, "" on failure.
    Q_INVOKABLE QString processCollage(int eventId, const QStringList &photoPaths,
                                       const QString &sessionId = QString());
    Q_INVOKABLE QString processCollageWithTransforms(int eventId, const QStringList &photoPaths,
                                                     const QVariantList &transforms,
                                                     const QString &sessionId = QString());
    // Indices of the photos the collage cannot decode (missing or broken
    // files), so a page can name the shot and offer to take it again.
    Q_INVOKABLE QVariantList unreadablePhotos(const QStringList &photoPaths) const;
    // While the guest still shoots: the next cut sheet prepared at idle priority (no answer).
    Q_INVOKABLE void prepareCutSheetAsync(int eventId, const QStringList &photoPaths);
    // Answers with collageReady, exactly once.
    Q_INVOKABLE void processCollageWithTransformsAsync(int eventId, const QStringList &photoPaths,
                                                       const QVariantList &transforms,
                                                       const QString &sessionId = QString(),
                                                       bool saveToDb = true);
    // The uncut digital strip ("preview" file); the async form answers with previewReady,
    // naming the visit (sessionId) that asked for it.
    // background: nobody waits for it (the strip after the print), made in the idle class.
    Q_INVOKABLE QString processCollageNoCut(int eventId, const QStringList &photoPaths,
                                            const QVariantList &transforms,
                                            const QString &sessionId = QString());
    Q_INVOKABLE void processCollageNoCutAsync(int eventId, const QStringList &photoPaths,
                                              const QVariantList &transforms,
                                              const QString &sessionId = QString(),
                                              bool background = false);
    // The uncut strip straight at its size in the cut sheet (what a print
    // and its stamps use); answers with printStripComposed, naming the visit that asked.
    Q_INVOKABLE void composePrintStripAsync(int eventId, const QStringList &photoPaths,
                                            const QVariantList &transforms,
                                            const QString &sessionId = QString());
    // The URL of that strip when the cut sheet of these photos already made it, else "".
    Q_INVOKABLE QString keptPrintStrip(int eventId, const QStringList &photoPaths,
                                       const QVariantList &transforms);
    // Writes the "collage" row for a file composed earlier.
    Q_INVOKABLE void recordCollage(int eventId, const QString &filePath,
                                   const QString &sessionId = QString());
    // Points the session's "collage" rows at a new file.
    Q_INVOKABLE void updateSessionCollagePath(const QString &sessionId, const QString &newPath);
    // Cut sheet from a finished strip, recorded as the event's collage.
    Q_INVOKABLE QString composeCutFromStrip(const QString &stripPath, int eventId);
    // The worker behind it: plain sheet path or ""; any thread, no database.
    QString composeCutCanvas(const QString &stripPath, const QString &outputFolder,
                             PrinterFamily::Families families);
    // The same sheet built on a worker from a stamped strip, for printing:
    // into the event's final folder, no database row (the print itself is
    // recorded). Answers with cutCanvasReady (sheet URL, or "" and false).
    Q_INVOKABLE void composeCutCanvasAsync(const QString &stripPath, int eventId);
    // The strip at the size it has in its cut sheet, made on a worker so
    // stamps are drawn at print size; answers with printStripReady.
    Q_INVOKABLE void printStripAsync(const QString &stripPath);
    // The stamps and the cut sheet of a print in one job on pixels in memory
    // (CompositionService::printSheetAsync); answers with printSheetReady.
    Q_INVOKABLE void printSheetAsync(const QString &imagePath, const QString &qrSource,
                                     const QString &qrMode, double qrX, double qrY, double qrSize,
                                     const QVariantMap &dateTime, const QString &sheet,
                                     int eventId);
    // The rows of a strip of that size the upper piece of its stacked cut
    // sheet does not show, as a fraction of its height (0 for other sheets).
    Q_INVOKABLE double cutSheetBand(int stripWidth, int stripHeight) const;
    // Whether the picture is a single strip that prints on a sheet built
    // from it (never stretched over the page).
    Q_INVOKABLE bool printsAsStrip(const QString &imagePath) const;
    // cutSheetBand for the strip in that file.
    Q_INVOKABLE double cutSheetBandOf(const QString &stripPath) const;
    // The size a picture (path or file URL) is decoded at to be shown fitted in a box of
    // boxWidth x boxHeight: from its header, kept aspect, never enlarged; an invalid size when
    // the header cannot be read.
    Q_INVOKABLE QSize fittedImageSize(const QString &pathOrUrl, double boxWidth,
                                      double boxHeight) const;
    // The date-time box's default top-left on the result page
    // (OverlayPlacement): {x, y}. qr is the QR box shown, {x, y, size}, or
    // empty; gap and controlsGap as OverlayPlacement::dateBesideQr takes
    // them; bands are the rows at the strip's top and bottom left free.
    Q_INVOKABLE QVariantMap defaultDateTimePlace(double stripWidth, double stripHeight,
                                                 double boxWidth, double boxHeight,
                                                 const QVariantMap &qr, double gap,
                                                 double controlsGap, double bandTop,
                                                 double bandBottom) const;

    // QR codes, rendered locally. Null image on failure; any thread.
    static class QImage renderQrLocalFromUrl(const QString &source, int targetSide);
    // Caches the session's gallery QR as a PNG; answers with qrLocalReady.
    Q_INVOKABLE void downloadQrAsync(const QString &qrUrl, const QString &sessionId);
    // Prints a 6x4 QR card with the event name.
    Q_INVOKABLE void printQrCode(const QString &qrUrl, const QString &eventName);
    // Saves the QR into the pictures folder; answers with qrCodeSaved.
    Q_INVOKABLE void saveQrCode(const QString &qrUrl, const QString &eventName);

    // QR overlays: the new file's URL, or imagePath unchanged on failure.
    Q_INVOKABLE QString applyQrOverlay(const QString &imagePath, const QString &qrUrl, double xNorm,
                                       double yNorm, double sizeNorm);
    Q_INVOKABLE QString applyQrOverlayForCut(const QString &imagePath, const QString &qrUrl,
                                             double x1Norm, double y1Norm, double size1Norm,
                                             double x2Norm, double y2Norm, double size2Norm);
    static QString applyQrOverlayForNStrips(const QString &imagePath, const QString &qrUrl,
                                            double xNorm, double yNorm, double sizeNorm, int n,
                                            bool vertical);
    Q_INVOKABLE QString applyQrOverlayFor2(const QString &imagePath, const QString &qrUrl,
                                           double xNorm, double yNorm, double sizeNorm);
    Q_INVOKABLE QString applyQrOverlayFor2Vertical(const QString &imagePath, const QString &qrUrl,
                                                   double xNorm, double yNorm, double sizeNorm);
    Q_INVOKABLE QString applyQrOverlayFor3(const QString &imagePath, const QString &qrUrl,
                                           double xNorm, double yNorm, double sizeNorm);
    // Modes "single", "2h", "2v", "qw410cut"; answers with qrOverlayReady.
    Q_INVOKABLE void applyQrOverlayAsync(const QString &imagePath, const QString &qrUrl,
                                         const QString &mode, double xNorm, double yNorm,
                                         double sizeNorm, int eventId = -1);
    // Date and time burned into every strip; answers with dateTimeOverlayReady.
    Q_INVOKABLE void applyDateTimeOverlayAsync(const QString &imagePath, double xNorm, double yNorm,
                                               double fontSizeNorm, const QString &colorTime,
                                               const QString &colorDay, const QString &colorMonth,
                                               const QString &colorYear, const QString &separator,
                                               const QString &timeStr, const QString &dayStr,
                                               const QString &monthStr, const QString &yearStr,
                                               int numStrips = 1, bool stripsVertical = false);

    // Brightness: mean luma of a region (0.5 when unknown), and a whole-picture change.
    Q_INVOKABLE double sampleRegionBrightness(const QString &imagePath, double xNorm, double yNorm,
                                              double wNorm, double hNorm);
    Q_INVOKABLE QString applyBrightnessToStrip(const QString &stripPath, float brightness);
    // Stickers and texts burned into a strip: new file's URL or stripPath unchanged.
    Q_INVOKABLE QString applyStickersToStrip(const QString &stripPath,
                                             const QVariantList &stickers);
    Q_INVOKABLE QString applyTextOverlaysToStrip(const QString &stripPath,
                                                 const QVariantList &texts);
    // ---- end of composition operations ----

    // ---- printing operations ----
    // ---- end of printing operations ----

    // ---- looks operations ----
    // Forwarded to BeautyService (looks/beautyservice.h), which documents them;
    // its beautyPreviewReady is re-emitted as this object's.
    Q_INVOKABLE void applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                             const QStringList &skinColors, float brighten,
                                             float whiten, float sharpness);
    Q_INVOKABLE void applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                             const QStringList &skinColors, float brighten,
                                             float whiten);
    Q_INVOKABLE void applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                             const QStringList &skinColors, float brighten);
    Q_INVOKABLE void applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                             const QStringList &skinColors);
    Q_INVOKABLE void applyBeautyPreviewAsync(const QString &imagePath, float intensity);
    Q_INVOKABLE QString applyBeautyToStrip(const QString &stripPath, float intensity);
    Q_INVOKABLE QString sampleImageColor(const QString &imagePath, float relX, float relY);
    // ---- end of looks operations ----

    // ---- payments operations ----
    // Forwarded to PaymentsService (payments/paymentsservice.h), which
    // documents them; its signals are re-emitted as this object's. The cloud
    // copies of sales and voucher uses are wired by the program
    // (app/cloudcopies.h) to the service's revenueStored and voucherRedeemed.
    PaymentsService *paymentsService() const { return m_paymentsService; }
    // Vouchers (payments/voucherbook.h). Lists, counts and creations are those
    // of the signed-in member; the admin sees every creator's vouchers.
    // {"valid": true, ...} or {"valid": false, "error"}; changes nothing.
    Q_INVOKABLE QVariantMap validateVoucher(const QString &code, int requiredAmount = -1);
    // Records one use and reports it to the web service; false when the
    // voucher was not usable any more.
    Q_INVOKABLE bool redeemVoucher(const QString &code, const QString &sessionId,
                                   int paidAmount = 0, int eventId = -1);
    // Holds the voucher for the session's order until it is paid (redeem) or
    // the visit ends unpaid (release); false when it is not usable.
    Q_INVOKABLE bool reserveVoucher(const QString &code, const QString &sessionId);
    Q_INVOKABLE bool releaseVoucher(const QString &code, const QString &sessionId);
    // Up to count single-use codes <PREFIX>-<NNNN> of the signed-in member.
    Q_INVOKABLE QStringList generateVouchers(int value, int count,
                                             const QString &validFrom = QString(),
                                             const QString &validUntil = QString(),
                                             const QString &shift = QString(),
                                             const QString &type = QStringLiteral("cash"));
    // One reusable voucher; {"ok": true, "code"} or {"ok": false, "error"}.
    Q_INVOKABLE QVariantMap createVipVoucher(const QString &code, const QString &type, int value,
                                             int maxUses = 0, const QString &validFrom = QString(),
                                             const QString &validUntil = QString(),
                                             const QString &shift = QString());
    // filter: "unused", "used", anything else for all.
    Q_INVOKABLE QVariantList getVoucherList(const QString &filter);
    Q_INVOKABLE int getVoucherCount(const QString &filter);
    // Only a voucher never marked used.
    Q_INVOKABLE bool deleteVoucher(const QString &code);

    // Staff (payments/staffaccounts.h). Sign-ins return "" or the message to show.
    Q_INVOKABLE QString employeeLogin(const QString &name, const QString &password);
    Q_INVOKABLE void employeeLogout();
    // Nothing is remembered between runs: signs out and returns false.
    Q_INVOKABLE bool restoreEmployeeSession();
    // Every account without its password hash.
    Q_INVOKABLE QVariantList getEmployees();
    Q_INVOKABLE QString createEmployee(const QString &fullName, const QString &password);
    Q_INVOKABLE bool setEmployeePassword(int id, const QString &newPassword);
    Q_INVOKABLE bool renameEmployee(int id, const QString &fullName);
    Q_INVOKABLE bool deleteEmployee(int id);
    // The name of the work shift containing the time (now when it does not parse).
    Q_INVOKABLE QString resolveShift(const QString &isoTime);
    // The deployment's default admin PIN, the fallback of "admin_pin" and
    // "staff_lock_pin" for the UI documents.
    Q_INVOKABLE QString defaultAdminPin() const;
    // Base address, without a trailing "/", of the bank-transfer QR image
    // service ("qr_image") or the payment-notification service
    // ("notification"): a settings-store entry, else the public service; ""
    // for any other name.
    Q_INVOKABLE QString paymentServiceAddress(const QString &service) const;
    // Whether a payment-notification key is stored; the key itself never
    // leaves C++.
    Q_INVOKABLE bool transferKeyStored() const;
    // Asks the payment-notification service once for the latest incoming
    // transactions and answers with transferChecked: whether one names the
    // reference and covers the amount. A request still outstanding is
    // dropped; one that takes longer than timeoutMs is aborted. With a valid
    // issuedAt only a transaction that arrived after the reference was
    // issued counts.
    Q_INVOKABLE void checkTransfer(const QString &reference, int amountDue, int timeoutMs = 8000,
                                   const QDateTime &issuedAt = QDateTime());
    Q_INVOKABLE void cancelTransferCheck();
    // A fresh reference for one payment attempt (the text the guest's
    // transfer carries).
    Q_INVOKABLE QString newPaymentReference();
    // The booth's web-service token, entered on the settings page: stored in
    // this machine's row; an empty text keeps the stored token. The token is
    // never read back, only whether one is stored.
    Q_INVOKABLE bool setMachineToken(const QString &token);
    Q_INVOKABLE bool hasMachineToken();
    // SHA-256 of the UTF-8 password as 64 lower-case hexadecimal digits.
    static QString hashPassword(const QString &password);

    // Revenue log (payments/revenuelog.h). Stores one row, then announces it
    // for the cloud copies; true when the row was stored.
    Q_INVOKABLE bool logRevenue(int eventId, const QString &eventName, const QString &sessionId,
                                int printCount, int amountRequired, int cashReceived,
                                int transferAmount, int changeAmount, const QString &paymentMethod,
                                const QString &shift = QString(),
                                const QString &source = QStringLiteral("session"),
                                const QString &note = QString());
    // An employee sees their own rows; the admin all, or employeeFilter's.
    Q_INVOKABLE QVariantList getRevenueRecords(const QString &sortBy = QStringLiteral("time"),
                                               int employeeFilter = -2);
    Q_INVOKABLE QVariantMap getRevenueSummary();
    // The whole log, whoever is signed in.
    Q_INVOKABLE bool clearRevenueRecords();
    Q_INVOKABLE bool exportRevenueToCSV(const QString &filePath);
    // ---- end of payments operations ----

    // ---- cloud operations ----
    // Forwarded to CloudSyncService (cloud/cloudsyncservice.h), which
    // documents them; it reads and writes the app settings through this
    // object, and its signals are re-emitted here (layoutsChanged as
    // layoutUploaded). setMachineToken and hasMachineToken go there too.
    Q_INVOKABLE void syncEventSettings(int eventId);
    Q_INVOKABLE void syncEventToDynamoDB(int eventId);
    void onCloudLayoutsFetched(int eventId, const QJsonArray &layouts, bool eventKnown);
    void onCloudSettingsFetched(int eventId, const QJsonObject &payload);
    // ---- end of cloud operations ----

    // ---- session media operations ----
    // Forwarded to SessionMediaService (video/sessionmediaservice.h), which
    // documents them; its signals are re-emitted as this object's, and its
    // event statistics go to the cloud sync.
    SessionMediaService *sessionMediaService() const { return m_sessionMediaService; }
    Q_INVOKABLE void saveSessionPhotosAsync(int eventId, const QStringList &filePaths,
                                            const QString &sessionId = QString());
    Q_INVOKABLE bool saveSessionPhotos(int eventId, const QStringList &filePaths,
                                       const QString &sessionId = QString());
    Q_INVOKABLE void uploadPhotoImmediate(const QString &sessionId, int eventId,
                                          const QString &filePath, int photoIndex);
    Q_INVOKABLE QVariantList getEventPhotos(int eventId);
    Q_INVOKABLE QVariantMap getEventUploadStats(int eventId);
    static QByteArray sessionManifestJson(int eventId, const QString &hwid,
                                          const QStringList &uploadNames, const QString &sessionId);
    static QString sessionManifestPath(const QString &sessionId);
    Q_INVOKABLE void createVideoFromSession(int eventId, const QString &sessionId,
                                            const QStringList &photoPaths, int maxLongEdge = 1920);
    Q_INVOKABLE void createTimelapseFromSession(int eventId, const QString &sessionId);
    Q_INVOKABLE QString getSessionRecordingDir(const QString &sessionId);
    Q_INVOKABLE QString getSessionTimelapseRecordingDir(const QString &sessionId);
    Q_INVOKABLE void incrementPrintCount(int eventId, int photoCount, bool cutMode);
    Q_INVOKABLE void savePrintedPhoto(int eventId, const QString &sessionId,
                                      const QString &filePath);
    Q_INVOKABLE int getEventPrintCount(int eventId);
    Q_INVOKABLE int getEventCutPrintCount(int eventId);
    Q_INVOKABLE int getEventNoCutPrintCount(int eventId);
    Q_INVOKABLE int getLastGalleryPrintPhotoCount() const;
    Q_INVOKABLE bool getLastGalleryPrintCutMode() const;
    // Returns the print's identity (its outcome comes with it in the printer
    // manager's printJobFinished), or 0 when the print was refused (error()).
    // sessionId: the visit the re-print is for, recorded with the print.
    Q_INVOKABLE int printPhotoFromGalleryWithOptions(int eventId, const QString &photoPath,
                                                     int copies, bool cutMode,
                                                     const QString &sessionId = QString());
    Q_INVOKABLE void printPhotoFromGallery(int eventId, const QString &photoPath);
    int stripsPerCutSheet() const;
    // ---- end of session media operations ----

signals:
    void eventCreated(int eventId);
    void eventUpdated(int eventId);
    void eventDeleted(int eventId);
    void error(const QString &message);
    void layoutUploaded(int eventId);
    void layoutLowResolutionWarning(int eventId, const QString &message);
    void layoutsReady(int eventId, const QVariantList &layouts);
    void backgroundUploaded(int eventId, const QString &backgroundType);
    void layoutReprocessStarted(int totalLayouts);
    void layoutReprocessProgress(int current, int total, const QString &fileName);
    void layoutReprocessFinished(int layoutsProcessed);
    void printCountChanged(int eventId);
    void layoutScaledForQW410(const QString &originalPath, const QString &scaledPath);
    void collageReady(const QString &collagePath);
    void sessionPhotosSaved();
    // sessionId: the visit the strip was asked for; a page takes only its own visit's.
    void previewReady(const QString &previewPath, const QString &sessionId);
    void printStripComposed(const QString &printStripPath, const QString &sessionId);
    void beautyPreviewReady(const QString &resultPath);
    void qrOverlayReady(const QString &resultPath, bool success);
    void dateTimeOverlayReady(const QString &resultPath, bool success);
    void cutCanvasReady(const QString &sheetPath, bool success);
    void printStripReady(const QString &stripPath, const QString &printPath, bool success);
    void printSheetReady(const QString &path, bool qrFailed, bool dateTimeFailed, bool sheetFailed);
    void eventLayoutNormalised(int eventId, int layoutsProcessed);
    void qrCodeSaved(bool success, const QString &path);
    void qrLocalReady(const QString &localPath);
    void appSettingChanged(const QString &key, const QString &value);
    void currentEmployeeChanged();
    void eventSettingsSynced(int eventId, bool success, const QString &message);
    void layoutNeedsHolePunch(int eventId, const QString &pngPath, const QString &jsonPath);
    void holePunchPreviewUpdated();
    void holePunchCommitFinished(bool success, const QString &pngPath, const QString &errorMessage);
    // The answer of checkTransfer; also sent (not confirmed) when the request failed.
    void transferChecked(const QString &reference, bool confirmed, int amount);

private:
    bool uploadEventBackground(int eventId, const QString &filePath, bool landing);
    // The event's own folder as its row stores it (the folder holding
    // `raw_path`); the name's folder only for rows without a stored path.
    static QString eventFolderOf(const EventData &event);
    // A folder for a new event that no other event's row uses: the
    // name's folder, else that folder with "_2", "_3", ... appended.
    QString freeEventFolder(const QString &name) const;
    // Re-processes the layouts of every event the list model holds.
    void reprocessListedEventLayouts();
    // Shared tail of the single-event setters: reload the list, announce the change.
    void finishEventUpdate(int eventId);
    enum class MissingEvent { Silent, Report };
    // Loads the event, lets change() edit it and stores it; refreshes the
    // list and announces the update. A missing event, a refused change or a
    // failed store gives false.
    bool modifyEvent(int eventId, MissingEvent missing,
                     const std::function<bool(EventData &)> &change);

    DatabaseManager *m_databaseManager = nullptr;         // not owned
    BeautyService *m_beautyService = nullptr;             // child
    PaymentsService *m_paymentsService = nullptr;         // child
    CompositionService *m_compositionService = nullptr;   // child
    CloudSyncService *m_cloudSyncService = nullptr;       // child
    EventModel *m_eventModel = nullptr;                   // child
    LayoutsService *m_layoutsService = nullptr;           // child
    SessionMediaService *m_sessionMediaService = nullptr; // child
    AppSettings *m_appSettings = nullptr;                 // child
    WebSyncClient *m_webSyncClient = nullptr;             // not owned
    MachineIdentity *m_machineIdentity = nullptr;         // not owned
    S3Uploader *m_s3Uploader = nullptr;                   // not owned
    QMetaObject::Connection m_printCountedConnection;
    // Stored settings read or written through this object; absent keys are
    // not kept. GUI thread only, so no lock.
    QHash<QString, QString> m_settingsCache;
};
