// EventManager's published operations that belong to other subsystems: each
// forwards, in one line, to that subsystem's service, which holds the work.
// The names stay on EventManager because the UI documents and the bridge call
// them there.

#include "eventmanager.h"

#include "beautyservice.h"
#include "cloudsyncservice.h"
#include "compositionservice.h"
#include "imagefiles.h"
#include "layoutsservice.h"
#include "overlayplacement.h"
#include "paymentsservice.h"
#include "sessionmediaservice.h"

#include <QImage>

// ---------------------------------------------------------------------------
// Layouts

QVariantMap EventManager::loadLayoutMetadata(const QString &layoutPath)
{
    // The service pointer is used without a null check, as in the other forwarders that go through
    // one, so EventManager must have its services in place before these methods are called.
    return m_layoutsService->loadLayoutMetadata(layoutPath);
}

// The doubles travel by position: qrX, qrY, qrSize, then dtX, dtY, dtFontSize. Swapping two of
// them still compiles, so change the order here and in the service together. A false flag does not
// blank its numbers; they are passed along all the same.
bool EventManager::saveLayoutDefaultPositions(const QString &layoutPath, bool hasQrDefault,
                                              double qrX, double qrY, double qrSize,
                                              bool hasDtDefault, double dtX, double dtY,
                                              double dtFontSize, const QString &dtColor)
{
    return m_layoutsService->saveLayoutDefaultPositions(
        layoutPath, hasQrDefault, qrX, qrY, qrSize, hasDtDefault, dtX, dtY, dtFontSize, dtColor);
}

// Calls the service with nine arguments and no dtColor, which leaves the choice of colour to the
// service. A default written here would be a second copy to keep in step with it.
bool EventManager::saveLayoutDefaultPositions(const QString &layoutPath, bool hasQrDefault,
                                              double qrX, double qrY, double qrSize,
                                              bool hasDtDefault, double dtX, double dtY,
                                              double dtFontSize)
{
    return m_layoutsService->saveLayoutDefaultPositions(layoutPath, hasQrDefault, qrX, qrY, qrSize,
                                                        hasDtDefault, dtX, dtY, dtFontSize);
}

bool EventManager::uploadLayout(int eventId, const QString &filePath)
{
    return m_layoutsService->uploadLayout(eventId, filePath);
}

bool EventManager::deleteLayout(int eventId, const QString &layoutPath)
{
    return m_layoutsService->deleteLayout(eventId, layoutPath);
}

// Both strings go through as given. No folder is joined to newName, no extension is added and an
// empty name is not refused at this level.
bool EventManager::renameLayout(int eventId, const QString &oldPath, const QString &newName)
{
    return m_layoutsService->renameLayout(eventId, oldPath, newName);
}

QVariantList EventManager::getLayouts(int eventId)
{
    return m_layoutsService->getLayouts(eventId);
}

// Takes the same event id as getLayouts but returns nothing, so a caller cannot read the layouts
// from this call and has to receive them another way.
void EventManager::requestLayouts(int eventId)
{
    m_layoutsService->requestLayouts(eventId);
}

int EventManager::getLayoutSlotCount(const QString &layoutPath)
{
    return m_layoutsService->getLayoutSlotCount(layoutPath);
}

int EventManager::getLayoutWidth(const QString &layoutPath)
{
    return m_layoutsService->getLayoutWidth(layoutPath);
}

int EventManager::getLayoutHeight(const QString &layoutPath)
{
    return m_layoutsService->getLayoutHeight(layoutPath);
}

double EventManager::getLayoutAspect(const QString &layoutPath)
{
    return m_layoutsService->getLayoutAspect(layoutPath);
}

bool EventManager::getLayoutIsLandscape(const QString &layoutPath)
{
    return m_layoutsService->getLayoutIsLandscape(layoutPath);
}

QString EventManager::getPaperSizeFromLayout(const QString &layoutPath)
{
    return m_layoutsService->getPaperSizeFromLayout(layoutPath);
}

bool EventManager::updateEventLayout(int eventId, const QString &layoutPath)
{
    return m_layoutsService->updateEventLayout(eventId, layoutPath);
}

void EventManager::reprocessLayoutForEvent(int eventId)
{
    m_layoutsService->reprocessLayoutForEvent(eventId);
}

// Has no event id and so cannot be limited to one event; reprocessLayoutForEvent is the call for
// that.
void EventManager::reprocessAllLayouts()
{
    m_layoutsService->reprocessAllLayouts();
}

void EventManager::updateAutoCutThresholds()
{
    m_layoutsService->updateAutoCutThresholds();
}

// The only hole punch call that names the PNG. The seed, remove, merge, reset, cancel, list and
// commit calls carry no path, so they rely on the session held by the service, and this call has
// to come before them.
bool EventManager::startHolePunchSession(const QString &pngPath)
{
    return m_layoutsService->startHolePunchSession(pngPath);
}

// Returns an int where removing and merging return bool. Do not test it as a plain success flag:
// in C++ a negative number also counts as true.
int EventManager::addHolePunchSeed(double xNorm, double yNorm, int tolerancePercent)
{
    return m_layoutsService->addHolePunchSeed(xNorm, yNorm, tolerancePercent);
}

bool EventManager::removeHolePunchRegion(int regionId)
{
    return m_layoutsService->removeHolePunchRegion(regionId);
}

// The ids arrive as untyped variants and are handed on without conversion, so an entry that is not
// a number is not caught here.
bool EventManager::mergeHolePunchRegions(const QVariantList &regionIds)
{
    return m_layoutsService->mergeHolePunchRegions(regionIds);
}

void EventManager::resetHolePunchSession()
{
    m_layoutsService->resetHolePunchSession();
}

void EventManager::cancelHolePunchSession()
{
    m_layoutsService->cancelHolePunchSession();
}

QVariantList EventManager::getHolePunchRegions()
{
    return m_layoutsService->getHolePunchRegions();
}

// The event is named at this last step and not when the session starts. Nothing is returned, so
// the caller cannot tell from the call whether the commit succeeded.
void EventManager::commitHolePunchSession(int eventId)
{
    m_layoutsService->commitHolePunchSession(eventId);
}

// A static call on the class, so it uses no session and no service object and can translate a code
// at any time.
QString EventManager::holePunchErrorMessage(const QString &code)
{
    return LayoutsService::holePunchErrorMessage(code);
}

// ---------------------------------------------------------------------------
// Looks

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors, float brighten,
                                           float whiten, float sharpness)
{
    // The full form. The four overloads below drop one more argument from the end each time, so a
    // new parameter placed anywhere but last would shift the meaning of the shorter calls.
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors, brighten, whiten,
                                             sharpness);
}

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors, float brighten,
                                           float whiten)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors, brighten, whiten);
}

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors, float brighten)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors, brighten);
}

// A call with a path, 0.5 and a colour list reaches the service with exactly those three
// arguments. The values for brighten, whiten and sharpness are settled there, not here.
void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity,
                                           const QStringList &skinColors)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity, skinColors);
}

void EventManager::applyBeautyPreviewAsync(const QString &imagePath, float intensity)
{
    m_beautyService->applyBeautyPreviewAsync(imagePath, intensity);
}

// Hands back a string directly, so the caller is held until the service returns. The preview
// overloads above return nothing.
QString EventManager::applyBeautyToStrip(const QString &stripPath, float intensity)
{
    return m_beautyService->applyBeautyToStrip(stripPath, intensity);
}

QString EventManager::sampleImageColor(const QString &imagePath, float relX, float relY)
{
    return m_beautyService->sampleImageColor(imagePath, relX, relY);
}

// ---------------------------------------------------------------------------
// Payments and staff

QVariantMap EventManager::validateVoucher(const QString &code, int requiredAmount)
{
    return m_paymentsService->validateVoucher(code, requiredAmount);
}

// paidAmount and eventId are neighbouring ints: 50, 7 means an amount of 50 for event 7, and 7, 50
// compiles just as well.
bool EventManager::redeemVoucher(const QString &code, const QString &sessionId, int paidAmount,
                                 int eventId)
{
    return m_paymentsService->redeemVoucher(code, sessionId, paidAmount, eventId);
}

// Takes the code together with the session id, the same pair that releaseVoucher takes, so a
// caller must keep both if it may need to undo the reservation.
bool EventManager::reserveVoucher(const QString &code, const QString &sessionId)
{
    return m_paymentsService->reserveVoucher(code, sessionId);
}

bool EventManager::releaseVoucher(const QString &code, const QString &sessionId)
{
    return m_paymentsService->releaseVoucher(code, sessionId);
}

// value comes before count, and both are ints: 50, 10 asks for ten vouchers of value 50, while 10,
// 50 asks for fifty of value 10. The dates are plain strings and are not parsed or compared here.
QStringList EventManager::generateVouchers(int value, int count, const QString &validFrom,
                                           const QString &validUntil, const QString &shift,
                                           const QString &type)
{
    return m_paymentsService->generateVouchers(value, count, validFrom, validUntil, shift, type);
}

// Here type stands second, before value, whereas generateVouchers takes it last. Most of the
// arguments are strings, so one copied from the other call into the wrong place can go unnoticed
// by the compiler.
QVariantMap EventManager::createVipVoucher(const QString &code, const QString &type, int value,
                                           int maxUses, const QString &validFrom,
                                           const QString &validUntil, const QString &shift)
{
    return m_paymentsService->createVipVoucher(code, type, value, maxUses, validFrom, validUntil,
                                               shift);
}

QVariantList EventManager::getVoucherList(const QString &filter)
{
    return m_paymentsService->getVoucherList(filter);
}

// Gets the filter untouched, just as getVoucherList does. Pass the same string to both when the
// count is meant to belong to the list.
int EventManager::getVoucherCount(const QString &filter)
{
    return m_paymentsService->getVoucherCount(filter);
}

bool EventManager::deleteVoucher(const QString &code)
{
    return m_paymentsService->deleteVoucher(code);
}

// The outcome is a string, not a bool, and is returned unchanged; callers have to follow the
// service's convention for telling success from failure. createEmployee returns its outcome the
// same way.
QString EventManager::employeeLogin(const QString &name, const QString &password)
{
    return m_paymentsService->employeeLogin(name, password);
}

void EventManager::employeeLogout()
{
    m_paymentsService->employeeLogout();
}

bool EventManager::restoreEmployeeSession()
{
    return m_paymentsService->restoreEmployeeSession();
}

QVariantList EventManager::getEmployees()
{
    return m_paymentsService->getEmployees();
}

QString EventManager::createEmployee(const QString &fullName, const QString &password)
{
    return m_paymentsService->createEmployee(fullName, password);
}

// Staff are picked by id here and in the rename and delete calls, while employeeLogin goes by
// name. The old password is not a parameter, so this level cannot ask for it.
bool EventManager::setEmployeePassword(int id, const QString &newPassword)
{
    return m_paymentsService->setEmployeePassword(id, newPassword);
}

bool EventManager::renameEmployee(int id, const QString &fullName)
{
    return m_paymentsService->renameEmployee(id, fullName);
}

bool EventManager::deleteEmployee(int id)
{
    return m_paymentsService->deleteEmployee(id);
}

QString EventManager::resolveShift(const QString &isoTime)
{
    return m_paymentsService->resolveShift(isoTime);
}

// The const on this method covers EventManager itself. It does not extend to the service object
// behind the pointer.
QString EventManager::defaultAdminPin() const
{
    return m_paymentsService->defaultAdminPin();
}

QString EventManager::paymentServiceAddress(const QString &service) const
{
    return m_paymentsService->paymentServiceAddress(service);
}

bool EventManager::transferKeyStored() const
{
    return m_paymentsService->transferKeyStored();
}

// amountDue and timeoutMs are both ints, and the timeout is in milliseconds: 30000 waits for 30
// seconds. Nothing is returned, so the outcome cannot be read from the call.
void EventManager::checkTransfer(const QString &reference, int amountDue, int timeoutMs,
                                 const QDateTime &issuedAt)
{
    m_paymentsService->checkTransfer(reference, amountDue, timeoutMs, issuedAt);
}

// Carries no payment reference, so a caller cannot choose which check to cancel; that depends on
// the state the service holds.
void EventManager::cancelTransferCheck()
{
    m_paymentsService->cancelTransferCheck();
}

QString EventManager::newPaymentReference()
{
    return m_paymentsService->newPaymentReference();
}

// Static, so the result cannot depend on who is logged in or on other state of a service object.
// Callers that need a hash should come through here or the service, so that there is one way of
// making it.
QString EventManager::hashPassword(const QString &password)
{
    return PaymentsService::hashPassword(password);
}

// Five ints follow each other: printCount, amountRequired, cashReceived, transferAmount and
// changeAmount. For one print costing 70, paid with 100 in cash, they are 1, 70, 100, 0, 30. The
// compiler accepts them in any order, and nothing at this level checks that the amounts add up.
bool EventManager::logRevenue(int eventId, const QString &eventName, const QString &sessionId,
                              int printCount, int amountRequired, int cashReceived,
                              int transferAmount, int changeAmount, const QString &paymentMethod,
                              const QString &shift, const QString &source, const QString &note)
{
    return m_paymentsService->logRevenue(eventId, eventName, sessionId, printCount, amountRequired,
                                         cashReceived, transferAmount, changeAmount, paymentMethod,
                                         shift, source, note);
}

// Both arguments are passed on as they come. getRevenueSummary has neither, so its figures cannot
// be narrowed to the employee chosen for this list.
QVariantList EventManager::getRevenueRecords(const QString &sortBy, int employeeFilter)
{
    return m_paymentsService->getRevenueRecords(sortBy, employeeFilter);
}

QVariantMap EventManager::getRevenueSummary()
{
    return m_paymentsService->getRevenueSummary();
}

bool EventManager::clearRevenueRecords()
{
    return m_paymentsService->clearRevenueRecords();
}

bool EventManager::exportRevenueToCSV(const QString &filePath)
{
    return m_paymentsService->exportRevenueToCSV(filePath);
}

// ---------------------------------------------------------------------------
// Composition

QString EventManager::processCollage(int eventId, const QStringList &photoPaths,
                                     const QString &sessionId)
{
    return m_compositionService->processCollage(eventId, photoPaths, sessionId);
}

// photoPaths and transforms are separate lists, and their lengths are not compared here. Callers
// must build them to match.
QString EventManager::processCollageWithTransforms(int eventId, const QStringList &photoPaths,
                                                   const QVariantList &transforms,
                                                   const QString &sessionId)
{
    return m_compositionService->processCollageWithTransforms(eventId, photoPaths, transforms,
                                                              sessionId);
}

QVariantList EventManager::unreadablePhotos(const QStringList &photoPaths) const
{
    return m_compositionService->unreadablePhotos(photoPaths);
}

void EventManager::prepareCutSheetAsync(int eventId, const QStringList &photoPaths)
{
    m_compositionService->prepareCutSheetAsync(eventId, photoPaths);
}

// Beyond the arguments of the synchronous form it takes saveToDb, so the caller decides whether
// this run is recorded. The synchronous form has no such choice and returns its string directly.
void EventManager::processCollageWithTransformsAsync(int eventId, const QStringList &photoPaths,
                                                     const QVariantList &transforms,
                                                     const QString &sessionId, bool saveToDb)
{
    m_compositionService->processCollageWithTransformsAsync(eventId, photoPaths, transforms,
                                                            sessionId, saveToDb);
}

QString EventManager::processCollageNoCut(int eventId, const QStringList &photoPaths,
                                          const QVariantList &transforms, const QString &sessionId)
{
    return m_compositionService->processCollageNoCut(eventId, photoPaths, transforms, sessionId);
}

// The fifth argument is background, at the position where processCollageWithTransformsAsync has
// saveToDb. Both are bools, so switching from one method to the other compiles while the flag
// changes its meaning.
void EventManager::processCollageNoCutAsync(int eventId, const QStringList &photoPaths,
                                            const QVariantList &transforms,
                                            const QString &sessionId, bool background)
{
    m_compositionService->processCollageNoCutAsync(eventId, photoPaths, transforms, sessionId,
                                                   background);
}

void EventManager::recordCollage(int eventId, const QString &filePath, const QString &sessionId)
{
    m_compositionService->recordCollage(eventId, filePath, sessionId);
}

void EventManager::updateSessionCollagePath(const QString &sessionId, const QString &newPath)
{
    m_compositionService->updateSessionCollagePath(sessionId, newPath);
}

QString EventManager::composeCutFromStrip(const QString &stripPath, int eventId)
{
    return m_compositionService->composeCutFromStrip(stripPath, eventId);
}

// Takes the output folder and printer families straight from the caller, whereas
// composeCutFromStrip and composeCutCanvasAsync take an event id instead.
QString EventManager::composeCutCanvas(const QString &stripPath, const QString &outputFolder,
                                       PrinterFamily::Families families)
{
    return m_compositionService->composeCutCanvas(stripPath, outputFolder, families);
}

void EventManager::composeCutCanvasAsync(const QString &stripPath, int eventId)
{
    m_compositionService->composeCutCanvasAsync(stripPath, eventId);
}

void EventManager::composePrintStripAsync(int eventId, const QStringList &photoPaths,
                                          const QVariantList &transforms, const QString &sessionId)
{
    m_compositionService->composePrintStripAsync(eventId, photoPaths, transforms, sessionId);
}

// Asks with the event, photos and transforms but no session id, although composePrintStripAsync
// was given one. The lookup therefore has to rest on those three, and a caller should pass the
// same values it composed with.
QString EventManager::keptPrintStrip(int eventId, const QStringList &photoPaths,
                                     const QVariantList &transforms)
{
    return m_compositionService->keptPrintStrip(eventId, photoPaths, transforms);
}

void EventManager::printStripAsync(const QString &stripPath)
{
    m_compositionService->printStripAsync(stripPath);
}

// The QR position and size are three doubles in a row, ahead of the date and time settings, which
// come packed in one map. No key of that map is checked here, so a misspelt one passes through
// silently.
void EventManager::printSheetAsync(const QString &imagePath, const QString &qrSource,
                                   const QString &qrMode, double qrX, double qrY, double qrSize,
                                   const QVariantMap &dateTime, const QString &sheet, int eventId)
{
    m_compositionService->printSheetAsync(imagePath, qrSource, qrMode, qrX, qrY, qrSize, dateTime,
                                          sheet, eventId);
}

double EventManager::cutSheetBand(int stripWidth, int stripHeight) const
{
    return m_compositionService->cutSheetBand(stripWidth, stripHeight);
}

bool EventManager::printsAsStrip(const QString &imagePath) const
{
    return m_compositionService->printsAsStrip(imagePath);
}

// Does its own small step instead of forwarding to a service: headerSize turns the path or URL
// into a size, and fittedSize fits that into the box. The box stays in floating point, so a
// fractional width is not rounded before the fit, while the result is in whole pixels. No service
// pointer is involved.
QSize EventManager::fittedImageSize(const QString &pathOrUrl, double boxWidth,
                                    double boxHeight) const
{
    return ImageFiles::fittedSize(ImageFiles::headerSize(pathOrUrl), QSizeF(boxWidth, boxHeight));
}

double EventManager::cutSheetBandOf(const QString &stripPath) const
{
    return m_compositionService->cutSheetBandOf(stripPath);
}

// Packs plain numbers and a QR map into geometry types, lets OverlayPlacement choose the spot, and
// unpacks the point into a map again. Strip, box, QR, gaps and band are combined without scaling,
// so the caller must give them all in the same unit.
QVariantMap EventManager::defaultDateTimePlace(
    double stripWidth, double stripHeight, double boxWidth, double boxHeight, const QVariantMap &qr,
    double gap, double controlsGap, double bandTop, double bandBottom) const
{
    // Filled by position: the strip size first, then the top and bottom of the band. Both
    // placement branches get this same area.
    const OverlayPlacement::Area area{QSizeF(stripWidth, stripHeight), bandTop, bandBottom};
    const QSizeF box(boxWidth, boxHeight);
    // A missing key or a value that is not a number gives 0, so an empty map means that there is
    // no QR code.
    const double qrSize = qr.value(QStringLiteral("size")).toDouble();
    // A positive size selects placement beside the code. With x 100, y 900 and size 120 the code
    // becomes a square reaching to 220 and 1020. A size of 0 or less selects the other branch,
    // where gap and controlsGap are not used. A missing x or y counts as 0.
    const QPointF place = qrSize > 0 ? OverlayPlacement::dateBesideQr(
                              area,
                              QRectF(qr.value(QStringLiteral("x")).toDouble(),
                                     qr.value(QStringLiteral("y")).toDouble(), qrSize, qrSize),
                              box, gap, controlsGap)
                                     : OverlayPlacement::dateWithoutQr(area, box);
    // The result uses the keys x and y, the same names that are read from the QR map, so renaming
    // them here breaks callers that look them up.
    return {{QStringLiteral("x"), place.x()}, {QStringLiteral("y"), place.y()}};
}

// Static, so it needs no composition service object. The image itself is returned, where
// downloadQrAsync returns nothing and takes a session id.
QImage EventManager::renderQrLocalFromUrl(const QString &source, int targetSide)
{
    return CompositionService::renderQrLocalFromUrl(source, targetSide);
}

void EventManager::downloadQrAsync(const QString &qrUrl, const QString &sessionId)
{
    m_compositionService->downloadQrAsync(qrUrl, sessionId);
}

void EventManager::printQrCode(const QString &qrUrl, const QString &eventName)
{
    m_compositionService->printQrCode(qrUrl, eventName);
}

void EventManager::saveQrCode(const QString &qrUrl, const QString &eventName)
{
    m_compositionService->saveQrCode(qrUrl, eventName);
}

QString EventManager::applyQrOverlay(const QString &imagePath, const QString &qrUrl, double xNorm,
                                     double yNorm, double sizeNorm)
{
    return m_compositionService->applyQrOverlay(imagePath, qrUrl, xNorm, yNorm, sizeNorm);
}

// Takes two complete placements, position and size, the first followed by the second. They are
// independent: the second is not derived from the first, so a caller wanting the same spot twice
// must give both.
QString EventManager::applyQrOverlayForCut(const QString &imagePath, const QString &qrUrl,
                                           double x1Norm, double y1Norm, double size1Norm,
                                           double x2Norm, double y2Norm, double size2Norm)
{
    return m_compositionService->applyQrOverlayForCut(imagePath, qrUrl, x1Norm, y1Norm, size1Norm,
                                                      x2Norm, y2Norm, size2Norm);
}

// The general form: the caller states the number of strips and their direction, and neither is
// checked here. It is called on the class, while the fixed variants for two and three strips go
// through the service object and take no count.
QString EventManager::applyQrOverlayForNStrips(const QString &imagePath, const QString &qrUrl,
                                               double xNorm, double yNorm, double sizeNorm, int n,
                                               bool vertical)
{
    return CompositionService::applyQrOverlayForNStrips(imagePath, qrUrl, xNorm, yNorm, sizeNorm, n,
                                                        vertical);
}

QString EventManager::applyQrOverlayFor2(const QString &imagePath, const QString &qrUrl,
                                         double xNorm, double yNorm, double sizeNorm)
{
    return m_compositionService->applyQrOverlayFor2(imagePath, qrUrl, xNorm, yNorm, sizeNorm);
}

QString EventManager::applyQrOverlayFor2Vertical(const QString &imagePath, const QString &qrUrl,
                                                 double xNorm, double yNorm, double sizeNorm)
{
    return m_compositionService->applyQrOverlayFor2Vertical(imagePath, qrUrl, xNorm, yNorm,
                                                            sizeNorm);
}

QString EventManager::applyQrOverlayFor3(const QString &imagePath, const QString &qrUrl,
                                         double xNorm, double yNorm, double sizeNorm)
{
    return m_compositionService->applyQrOverlayFor3(imagePath, qrUrl, xNorm, yNorm, sizeNorm);
}

// The variant is picked by the string mode instead of by method name, so a misspelt mode is not
// caught by the compiler.
void EventManager::applyQrOverlayAsync(const QString &imagePath, const QString &qrUrl,
                                       const QString &mode, double xNorm, double yNorm,
                                       double sizeNorm, int eventId)
{
    m_compositionService->applyQrOverlayAsync(imagePath, qrUrl, mode, xNorm, yNorm, sizeNorm,
                                              eventId);
}

// Nine strings follow one another: four colours, the separator, then four texts, each group in the
// order time, day, month, year. An exchange between them still compiles. The texts come ready-made
// from the caller, so date formatting happens before this call.
void EventManager::applyDateTimeOverlayAsync(const QString &imagePath, double xNorm, double yNorm,
                                             double fontSizeNorm, const QString &colorTime,
                                             const QString &colorDay, const QString &colorMonth,
                                             const QString &colorYear, const QString &separator,
                                             const QString &timeStr, const QString &dayStr,
                                             const QString &monthStr, const QString &yearStr,
                                             int numStrips, bool stripsVertical)
{
    m_compositionService->applyDateTimeOverlayAsync(imagePath, xNorm, yNorm, fontSizeNorm,
                                                    colorTime, colorDay, colorMonth, colorYear,
                                                    separator, timeStr, dayStr, monthStr, yearStr,
                                                    numStrips, stripsVertical);
}

// The region has its own width and height, unlike the QR calls above, which take a single size.
// Pass both even for a square.
double EventManager::sampleRegionBrightness(const QString &imagePath, double xNorm, double yNorm,
                                            double wNorm, double hNorm)
{
    return m_compositionService->sampleRegionBrightness(imagePath, xNorm, yNorm, wNorm, hNorm);
}

QString EventManager::applyBrightnessToStrip(const QString &stripPath, float brightness)
{
    return m_compositionService->applyBrightnessToStrip(stripPath, brightness);
}

QString EventManager::applyStickersToStrip(const QString &stripPath, const QVariantList &stickers)
{
    return m_compositionService->applyStickersToStrip(stripPath, stickers);
}

// Like the brightness and sticker calls before it, this takes one path and returns a string
// without looking at it. Effects are combined by the order in which the caller makes these calls.
QString EventManager::applyTextOverlaysToStrip(const QString &stripPath, const QVariantList &texts)
{
    return m_compositionService->applyTextOverlaysToStrip(stripPath, texts);
}

// ---------------------------------------------------------------------------
// Cloud sync

void EventManager::syncEventSettings(int eventId)
{
    m_cloudSyncService->syncEventSettings(eventId);
}

void EventManager::syncEventToDynamoDB(int eventId)
{
    m_cloudSyncService->syncEventToDynamoDB(eventId);
}

// eventKnown travels beside the array, so an empty list for a known event can be told apart from
// an unknown event. onCloudSettingsFetched has no such flag.
void EventManager::onCloudLayoutsFetched(int eventId, const QJsonArray &layouts, bool eventKnown)
{
    m_cloudSyncService->onCloudLayoutsFetched(eventId, layouts, eventKnown);
}

void EventManager::onCloudSettingsFetched(int eventId, const QJsonObject &payload)
{
    m_cloudSyncService->onCloudSettingsFetched(eventId, payload);
}

bool EventManager::setMachineToken(const QString &token)
{
    return m_cloudSyncService->setMachineToken(token);
}

// Answers with yes or no and does not hand the token back, so a caller that needs to show or
// compare the token cannot get it from this call.
bool EventManager::hasMachineToken()
{
    return m_cloudSyncService->hasMachineToken();
}

// ---------------------------------------------------------------------------
// Session media

void EventManager::saveSessionPhotosAsync(int eventId, const QStringList &filePaths,
                                          const QString &sessionId)
{
    m_sessionMediaService->saveSessionPhotosAsync(eventId, filePaths, sessionId);
}

// Returns a bool and holds the caller until the service is done. The Async form above takes the
// same arguments but reports nothing through its return.
bool EventManager::saveSessionPhotos(int eventId, const QStringList &filePaths,
                                     const QString &sessionId)
{
    return m_sessionMediaService->saveSessionPhotos(eventId, filePaths, sessionId);
}

// The session id comes first here, before the event id, unlike in saveSessionPhotos. photoIndex is
// passed on without a range check.
void EventManager::uploadPhotoImmediate(const QString &sessionId, int eventId,
                                        const QString &filePath, int photoIndex)
{
    m_sessionMediaService->uploadPhotoImmediate(sessionId, eventId, filePath, photoIndex);
}

QVariantList EventManager::getEventPhotos(int eventId)
{
    return m_sessionMediaService->getEventPhotos(eventId);
}

QVariantMap EventManager::getEventUploadStats(int eventId)
{
    return m_sessionMediaService->getEventUploadStats(eventId);
}

// Static, so the bytes are built from the arguments without a service object. hwid and sessionId
// are both strings on either side of the name list and are easy to exchange.
QByteArray EventManager::sessionManifestJson(
    int eventId, const QString &hwid, const QStringList &uploadNames, const QString &sessionId)
{
    return SessionMediaService::sessionManifestJson(eventId, hwid, uploadNames, sessionId);
}

QString EventManager::sessionManifestPath(const QString &sessionId)
{
    return SessionMediaService::sessionManifestPath(sessionId);
}

void EventManager::createVideoFromSession(int eventId, const QString &sessionId,
                                          const QStringList &photoPaths, int maxLongEdge)
{
    m_sessionMediaService->createVideoFromSession(eventId, sessionId, photoPaths, maxLongEdge);
}

// Gets no photo paths and no maxLongEdge, unlike createVideoFromSession, so the service has to
// find the images through the event and session ids.
void EventManager::createTimelapseFromSession(int eventId, const QString &sessionId)
{
    m_sessionMediaService->createTimelapseFromSession(eventId, sessionId);
}

QString EventManager::getSessionRecordingDir(const QString &sessionId)
{
    return m_sessionMediaService->getSessionRecordingDir(sessionId);
}

QString EventManager::getSessionTimelapseRecordingDir(const QString &sessionId)
{
    return m_sessionMediaService->getSessionTimelapseRecordingDir(sessionId);
}

// photoCount and cutMode go on together, so the caller states the kind of print along with the
// number. The three count getters below return a total, a cut and a no-cut figure and are not
// compared with each other here.
void EventManager::incrementPrintCount(int eventId, int photoCount, bool cutMode)
{
    m_sessionMediaService->incrementPrintCount(eventId, photoCount, cutMode);
}

void EventManager::savePrintedPhoto(int eventId, const QString &sessionId, const QString &filePath)
{
    m_sessionMediaService->savePrintedPhoto(eventId, sessionId, filePath);
}

int EventManager::getEventPrintCount(int eventId)
{
    return m_sessionMediaService->getEventPrintCount(eventId);
}

int EventManager::getEventCutPrintCount(int eventId)
{
    return m_sessionMediaService->getEventCutPrintCount(eventId);
}

int EventManager::getEventNoCutPrintCount(int eventId)
{
    return m_sessionMediaService->getEventNoCutPrintCount(eventId);
}

// No event or print is named, so this and getLastGalleryPrintCutMode read state that the service
// keeps. Read the two together, before another gallery print is started, if they are to describe
// the same one.
int EventManager::getLastGalleryPrintPhotoCount() const
{
    return m_sessionMediaService->getLastGalleryPrintPhotoCount();
}

bool EventManager::getLastGalleryPrintCutMode() const
{
    return m_sessionMediaService->getLastGalleryPrintCutMode();
}

// The int is returned as the service gives it, and copies is not checked for zero or negative
// values here. printPhotoFromGallery below has no copies, cut mode or session argument and returns
// nothing, so use this form when those matter.
int EventManager::printPhotoFromGalleryWithOptions(
    int eventId, const QString &photoPath, int copies, bool cutMode, const QString &sessionId)
{
    return m_sessionMediaService->printPhotoFromGalleryWithOptions(eventId, photoPath, copies,
                                                                   cutMode, sessionId);
}

void EventManager::printPhotoFromGallery(int eventId, const QString &photoPath)
{
    m_sessionMediaService->printPhotoFromGallery(eventId, photoPath);
}

// Asks the session media service for the number, so code that lays out or counts cut sheets can
// take it from here instead of fixing its own.
int EventManager::stripsPerCutSheet() const
{
    return m_sessionMediaService->stripsPerCutSheet();
}
