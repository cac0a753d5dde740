#pragma once

#include "printerfamily.h"

#include <functional>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class DatabaseManager;
class HolePunchImageProvider;
class HolePunchTool;
class LayoutAnalyzer;
class QThreadPool;

// The layout and hole-punch operations the UI reaches through EventManager:
// the facade over LayoutLibrary, LayoutAnalyzer and HolePunchTool. Files are
// handled by those classes; here events are loaded, printer facts read, jobs
// started and signals emitted.
//
// What this library cannot see is handed in: the printer the layouts are made
// for and the events the list shows, each read when an operation needs them.
// The web service's layouts for an event are asked for through
// cloudLayoutsWanted, which the program connects (app/cloudcopies.h).
//
// Threads: lives on the GUI thread and emits every signal there; worker jobs
// get copies of their inputs and post their results back with queued calls.
class LayoutsService : public QObject
{
    Q_OBJECT

public:
    // The printer the layouts are normalised for: its spooler name, which
    // decides the printer family (core/printerfamily.h), and its resolution.
    struct Printer
    {
        QString name;
        QString resolution;
    };

    explicit LayoutsService(DatabaseManager *databaseManager, QObject *parent = nullptr);
    ~LayoutsService() override;

    // Wiring. Without a printer source, layouts are made for "300dpi" outside
    // every printer family; without an events source no event is listed.
    void setPrinterSource(std::function<Printer()> source);
    void setListedEventsSource(std::function<QList<int>()> source);
    // The provider registered with the UI engine as "holepunch" (the engine owns it).
    void setHolePunchImageProvider(HolePunchImageProvider *provider);

    // Layout side files (layouts/layoutmetadata.h). Paths may be "file:" URLs.
    QVariantMap loadLayoutMetadata(const QString &layoutPath);
    bool saveLayoutDefaultPositions(const QString &layoutPath, bool hasQrDefault, double qrX,
                                    double qrY, double qrSize, bool hasDtDefault, double dtX,
                                    double dtY, double dtFontSize, const QString &dtColor);
    bool saveLayoutDefaultPositions(const QString &layoutPath, bool hasQrDefault, double qrX,
                                    double qrY, double qrSize, bool hasDtDefault, double dtX,
                                    double dtY, double dtFontSize);

    // The event's layout library. Uploads normalise on a worker and answer by
    // layoutUploaded / layoutNeedsHolePunch / layoutLowResolutionWarning / error.
    bool uploadLayout(int eventId, const QString &filePath);
    bool deleteLayout(int eventId, const QString &layoutPath);
    bool renameLayout(int eventId, const QString &oldPath, const QString &newName);
    QVariantList getLayouts(int eventId);
    // Lists on a worker; the answer comes as layoutsReady.
    void requestLayouts(int eventId);
    int getLayoutSlotCount(const QString &layoutPath);
    int getLayoutWidth(const QString &layoutPath);
    int getLayoutHeight(const QString &layoutPath);
    double getLayoutAspect(const QString &layoutPath);
    bool getLayoutIsLandscape(const QString &layoutPath);
    QString getPaperSizeFromLayout(const QString &layoutPath);
    // Makes the layout the event's selected one and sets its auto-cut flag.
    bool updateEventLayout(int eventId, const QString &layoutPath);

    // Start-up: finishes, on the re-processing worker, the layout uploads and
    // normalisations of every event that a stop interrupted; layoutUploaded
    // follows for each event with such a layout.
    void finishInterruptedLayoutWork();

    // Re-processing after a printer or resolution change. Runs over the same
    // layouts never overlap: they queue one after another.
    void reprocessLayoutForEvent(int eventId);
    void reprocessAllLayouts();
    void updateAutoCutThresholds();

    // The one hole-punch session of the program (HolePunchTool).
    bool startHolePunchSession(const QString &pngPath);
    int addHolePunchSeed(double xNorm, double yNorm, int tolerancePercent);
    bool removeHolePunchRegion(int regionId);
    bool mergeHolePunchRegions(const QVariantList &regionIds);
    void resetHolePunchSession();
    void cancelHolePunchSession();
    QVariantList getHolePunchRegions();
    // Answers by holePunchCommitFinished (and layoutUploaded on success).
    void commitHolePunchSession(int eventId);
    static QString holePunchErrorMessage(const QString &code);

signals:
    void error(const QString &message);
    void layoutUploaded(int eventId);
    void layoutLowResolutionWarning(int eventId, const QString &message);
    void layoutsReady(int eventId, const QVariantList &layouts);
    void layoutReprocessStarted(int totalLayouts);
    void layoutReprocessProgress(int current, int total, const QString &fileName);
    void layoutReprocessFinished(int layoutsProcessed);
    void eventLayoutNormalised(int eventId, int layoutsProcessed);
    void layoutNeedsHolePunch(int eventId, const QString &pngPath, const QString &jsonPath);
    void holePunchPreviewUpdated();
    void holePunchCommitFinished(bool success, const QString &pngPath, const QString &errorMessage);
    // An event row was stored (selected layout or auto-cut flag): the event
    // list must be read again before eventUpdated.
    void eventRowsChanged();
    void eventUpdated(int eventId);
    // A listing was asked for: the web service's layouts of the event are
    // wanted too (a cloud copy, connected by the program).
    void cloudLayoutsWanted(int eventId);

private:
    Printer currentPrinter() const;
    QList<int> listedEvents() const;
    // The folders an event's layouts may live in (listing and upload folders).
    QStringList layoutFoldersOf(int eventId);
    // One worker that runs every re-processing job in the order started.
    QThreadPool *layoutReprocessQueue();
    // One worker for the asynchronous listings, so that answers come in the order
    // asked and a listing taken before a change never arrives after a newer one.
    QThreadPool *layoutListQueue();
    void finishLayoutReprocess(int eventId, int processed, const QStringList &setAside,
                               PrinterFamily::Families families);
    void publishHolePunchPreview();

    DatabaseManager *m_databaseManager = nullptr; // not owned
    std::function<Printer()> m_printerSource;
    std::function<QList<int>()> m_listedEventsSource;
    LayoutAnalyzer *m_layoutAnalyzer = nullptr;            // child
    HolePunchTool *m_holePunchTool = nullptr;              // child
    HolePunchImageProvider *m_holePunchProvider = nullptr; // not owned (the UI engine owns it)
    QString m_holePunchPngPath;                            // PNG of the open hole-punch session
    QString m_holePunchJsonPath;                           // that PNG's layout side file
    QThreadPool *m_layoutReprocessQueue = nullptr;         // child, made on first use
    QThreadPool *m_layoutListQueue = nullptr;              // child, made on first use
    bool m_holePunchCommitRunning = false;                 // GUI thread
};
