#pragma once

#include "printerfamily.h"
#include "printstripcache.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

struct PreparedCollage;

class DatabaseManager;
class PrinterConfig;
class PrinterManager;
class QImage;
class StripJobQueue;
class QTimer;

// The composition operations the UI reaches through EventManager: collages,
// cut sheets, QR codes and overlays, date and time, brightness, stickers and
// texts. The work itself lives in the other classes of this library; this
// object reads the event and the printer configuration, writes the photo rows
// and emits the answers.
//
// Threads: lives on the GUI thread; heavy jobs run through CompositionJobs and
// answer on this object's thread.
class CompositionService : public QObject
{
    Q_OBJECT

public:
    explicit CompositionService(DatabaseManager *databaseManager, QObject *parent = nullptr);

    // Wiring; the pointers are not owned. Without a configuration there is no
    // printer name and no cutting; without a manager a QR card is not printed.
    void setPrinterConfig(PrinterConfig *config) { m_printerConfig = config; }
    void setPrinterManager(PrinterManager *manager) { m_printerManager = manager; }

    // Collages: the event's layout filled with a session's photos, written into
    // the event's Final folder; results are "file://" URLs, "" on failure.
    QString processCollage(int eventId, const QStringList &photoPaths,
                           const QString &sessionId = QString());
    QString processCollageWithTransforms(int eventId, const QStringList &photoPaths,
                                         const QVariantList &transforms,
                                         const QString &sessionId = QString());
    // Indices of the photos the collage cannot decode (missing or broken
    // files), so a page can name the shot and offer to take it again.
    QVariantList unreadablePhotos(const QStringList &photoPaths) const;
    // Answers with collageReady, exactly once.
    void processCollageWithTransformsAsync(int eventId, const QStringList &photoPaths,
                                           const QVariantList &transforms,
                                           const QString &sessionId = QString(),
                                           bool saveToDb = true);
    // The uncut digital strip ("preview" file); the async form answers with previewReady,
    // naming the visit (sessionId) that asked for it. The
    // async strips of every visit are made one at a time (StripJobQueue), a waiting request
    // replaced by a newer one of the same session; leaving does not wait for them. A
    // background strip (nobody waits for it: the one after the print) is made in the idle
    // class, one a page waits for at normal priority and first.
    QString processCollageNoCut(int eventId, const QStringList &photoPaths,
                                const QVariantList &transforms,
                                const QString &sessionId = QString());
    void processCollageNoCutAsync(int eventId, const QStringList &photoPaths,
                                  const QVariantList &transforms,
                                  const QString &sessionId = QString(), bool background = false);
    // The uncut strip composed straight at its size in the cut sheet, from
    // the photos (no 40 MP strip first), so a print and its stamps need not
    // wait for the digital strip; answers with printStripComposed (its URL,
    // or "" when it cannot be made this way, and the visit that asked).
    void composePrintStripAsync(int eventId, const QStringList &photoPaths,
                                const QVariantList &transforms,
                                const QString &sessionId = QString());
    // The URL of the strip at print size made with the cut sheet of these photos (see
    // composePrintStripAsync), "" when none was made or its file is gone.
    QString keptPrintStrip(int eventId, const QStringList &photoPaths,
                           const QVariantList &transforms);
    // While the guest still shoots: the next cut sheet of the event's layout made to cost what
    // later ones do (ImageCompositor::prepareCutSheet with the shots given), on a pool thread at
    // idle priority: each shot decoded for the windows, the layout and the buffers once per
    // layout and printer. Nothing is written and nothing answers; a layout that prints
    // otherwise is left alone.
    void prepareCutSheetAsync(int eventId, const QStringList &photoPaths);
    // Writes the "collage" row for a file composed earlier.
    void recordCollage(int eventId, const QString &filePath, const QString &sessionId = QString());
    // Points the session's "collage" rows at a new file.
    void updateSessionCollagePath(const QString &sessionId, const QString &newPath);
    // Cut sheet from a finished strip, recorded as the event's collage.
    QString composeCutFromStrip(const QString &stripPath, int eventId);
    // The worker behind it: plain sheet path or ""; any thread, no database.
    QString composeCutCanvas(const QString &stripPath, const QString &outputFolder,
                             PrinterFamily::Families families);
    // The same sheet built on a worker from a stamped strip, for printing:
    // into the event's final folder, no database row (the print itself is
    // recorded). Answers with cutCanvasReady (sheet URL, or "" and false).
    void composeCutCanvasAsync(const QString &stripPath, int eventId);
    // The strip brought to the size it has in its cut sheet, on a worker:
    // answers with printStripReady(stripPath as given, print strip URL or "",
    // success). Stamps drawn on it cost what they cost on a print.
    void printStripAsync(const QString &stripPath);
    // The stamps placed on the print picture and, for sheet "cut" or "strip",
    // the cut sheet built from it, in one job on pixels in memory (the
    // print-size strip's decode kept from printStripAsync). Answers with
    // printSheetReady(plain path to print, or "" for the collage as it is, and
    // the steps that failed, each already logged). With a printer manager the
    // page's picture goes to it in memory and the files the steps write
    // ("_qr", "_dt", "collage_cut") follow the page; without one they are
    // written before the answer. qrSource "" draws no QR code; dateTime holds
    // the date line's cx, cy, font, color, separator, time, day, month, year,
    // count and vertical, or is empty for none.
    void printSheetAsync(const QString &imagePath, const QString &qrSource, const QString &qrMode,
                         double qrX, double qrY, double qrSize, const QVariantMap &dateTime,
                         const QString &sheet, int eventId);
    // For the configured printer: the rows of a strip of that size that the
    // upper piece of its stacked cut sheet does not show, as a fraction of its
    // height (ImageCompositor::cutSheetBand); 0 for other sheets.
    double cutSheetBand(int stripWidth, int stripHeight) const;
    // For the configured printer: whether the picture is a single strip that
    // prints on a sheet built from it (ImageCompositor::printsAsStrip).
    bool printsAsStrip(const QString &imagePath) const;
    // cutSheetBand for the strip in that file (its size read from the header).
    double cutSheetBandOf(const QString &stripPath) const;

    // QR codes, rendered locally. Null image on failure; any thread.
    static QImage renderQrLocalFromUrl(const QString &source, int targetSide);
    // Caches the session's gallery QR as a PNG; answers with qrLocalReady.
    void downloadQrAsync(const QString &qrUrl, const QString &sessionId);
    // Prints a 6x4 QR card with the event name.
    void printQrCode(const QString &qrUrl, const QString &eventName);
    // Saves the QR into the pictures folder; answers with qrCodeSaved.
    void saveQrCode(const QString &qrUrl, const QString &eventName);

    // QR overlays: the new file's URL, or imagePath unchanged on failure.
    QString applyQrOverlay(const QString &imagePath, const QString &qrUrl, double xNorm,
                           double yNorm, double sizeNorm);
    QString applyQrOverlayForCut(const QString &imagePath, const QString &qrUrl, double x1Norm,
                                 double y1Norm, double size1Norm, double x2Norm, double y2Norm,
                                 double size2Norm);
    static QString applyQrOverlayForNStrips(const QString &imagePath, const QString &qrUrl,
                                            double xNorm, double yNorm, double sizeNorm, int n,
                                            bool vertical);
    QString applyQrOverlayFor2(const QString &imagePath, const QString &qrUrl, double xNorm,
                               double yNorm, double sizeNorm);
    QString applyQrOverlayFor2Vertical(const QString &imagePath, const QString &qrUrl, double xNorm,
                                       double yNorm, double sizeNorm);
    QString applyQrOverlayFor3(const QString &imagePath, const QString &qrUrl, double xNorm,
                               double yNorm, double sizeNorm);
    // Modes "single", "2h", "2v", "qw410cut"; answers with qrOverlayReady.
    void applyQrOverlayAsync(const QString &imagePath, const QString &qrUrl, const QString &mode,
                             double xNorm, double yNorm, double sizeNorm, int eventId = -1);
    // Date and time burned into every strip; answers with dateTimeOverlayReady.
    void applyDateTimeOverlayAsync(const QString &imagePath, double xNorm, double yNorm,
                                   double fontSizeNorm, const QString &colorTime,
                                   const QString &colorDay, const QString &colorMonth,
                                   const QString &colorYear, const QString &separator,
                                   const QString &timeStr, const QString &dayStr,
                                   const QString &monthStr, const QString &yearStr,
                                   int numStrips = 1, bool stripsVertical = false);

    // Brightness: mean luma of a region (0.5 when unknown), and a whole-picture change.
    double sampleRegionBrightness(const QString &imagePath, double xNorm, double yNorm,
                                  double wNorm, double hNorm);
    QString applyBrightnessToStrip(const QString &stripPath, float brightness);
    // Stickers and texts burned into a strip: new file's URL or stripPath unchanged.
    QString applyStickersToStrip(const QString &stripPath, const QVariantList &stickers);
    QString applyTextOverlaysToStrip(const QString &stripPath, const QVariantList &texts);

    // Once the composition work has settled (no job or strip left) and stays so for a moment,
    // the memory the pictures of the visit used goes back to the system
    // (MemoryRelease::returnFreeMemory, on the pool). Called when work ends.
    void scheduleMemoryRelease();

signals:
    void collageReady(const QString &collagePath);
    // sessionId: the visit the strip was asked for ("" when none was named).
    void previewReady(const QString &previewPath, const QString &sessionId);
    void printStripComposed(const QString &printStripPath, const QString &sessionId);
    void qrOverlayReady(const QString &resultPath, bool success);
    void dateTimeOverlayReady(const QString &resultPath, bool success);
    void cutCanvasReady(const QString &sheetPath, bool success);
    void printStripReady(const QString &stripPath, const QString &printPath, bool success);
    void printSheetReady(const QString &path, bool qrFailed, bool dateTimeFailed, bool sheetFailed);
    void qrCodeSaved(bool success, const QString &path);
    void qrLocalReady(const QString &localPath);

private:
    // The kept strip's plain path, "" when none.
    QString keptPrintStripOf(const PreparedCollage &collage) const;
    // No composition job nor strip waiting or running.
    bool workSettled() const;

    DatabaseManager *m_databaseManager = nullptr; // not owned
    PrinterConfig *m_printerConfig = nullptr;     // not owned
    PrinterManager *m_printerManager = nullptr;   // not owned
    // Strips at print size made with a cut sheet: what they were made from
    // (see printStripKey) and their file, newest first.
    QList<QPair<QString, QString>> m_sheetPrintStrips;
    // Layouts (with the printer family) prepareCutSheetAsync has prepared.
    QStringList m_preparedSheets;
    // The uncut strips' queue, made on first use (a child of this object).
    StripJobQueue *m_strips = nullptr;
    // Started when the work settles; releases the freed memory when it fires.
    QTimer *m_releaseTimer = nullptr;
    // Shared with the jobs that fill and read it.
    std::shared_ptr<PrintStripCache> m_printStrips = std::make_shared<PrintStripCache>();
};
