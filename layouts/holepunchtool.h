#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariantList>

class LayoutAnalyzer;

// One selected hole of a hole-punch session.
struct HolePunchRegion
{
    int id = 0;
    QRect bounds; // in frame pixels
    QImage mask;  // Format_Alpha8, bounds' size; non-zero = punched
};

// The hole-punch editor's engine: one editing session at a time holding the
// frame (32-bit ARGB, null while no session is open), the selected regions
// and the next region id. A tap floods a colour region from a seed pixel;
// regions can be removed, merged (with a morphological closing) and cleared;
// the commit writes the punched frame over its PNG and normalises it.
//
// No lock: EventManager calls everything on the GUI thread, except the commit,
// which works on a snapshot (shallow copies) of the frame and the regions.
class HolePunchTool : public QObject
{
    Q_OBJECT

public:
    // Error codes written into the callers' error-text outputs.
    static const QString kNoSession;          // "NO_SESSION"
    static const QString kOutOfBounds;        // "OUT_OF_BOUNDS"
    static const QString kAlreadyTransparent; // "ALREADY_TRANSPARENT"
    static const QString kToleranceTooHigh;   // "TOLERANCE_TOO_HIGH"
    static const QString kEmptyRegion;        // "EMPTY_REGION"
    static const QString kInvalidMergeCount;  // "INVALID_MERGE_COUNT"
    static const QString kRegionNotFound;     // "REGION_NOT_FOUND"

    // A fill may cover at most this share of the frame.
    static constexpr double kMaxFillShare = 0.85;

    // The frame and the regions as a commit job needs them. Shallow copies:
    // the tool never changes pixels in place, so a snapshot stays valid
    // whatever the session does afterwards.
    struct Snapshot
    {
        QImage image;
        QList<HolePunchRegion> regions;
    };

    explicit HolePunchTool(QObject *parent = nullptr);

    // Loads the frame; existing transparent windows found by the analyser
    // (may be null) become the first regions. False when the file does not
    // load; the open session is then left as it was.
    bool startSession(const QString &pngPath, LayoutAnalyzer *analyzer);
    // Floods a region from the seed pixel; its id, or -1 with an error code.
    int addSeedRegion(const QPoint &seed, int tolerancePercent, QString *errorCode = nullptr);
    bool removeRegion(int id);
    bool mergeRegions(const QList<int> &ids, QString *errorCode = nullptr);
    void clearRegions();
    void endSession();

    bool hasSession() const { return !m_image.isNull(); }
    QSize frameSize() const { return m_image.size(); }
    int regionCount() const { return int(m_regions.size()); }
    // One map per region: "id", "x", "y", "width", "height".
    QVariantList regions() const;
    // The punched frame, or a null image without a session.
    QImage renderResult() const;
    // The punched frame over a 12-pixel checkerboard where transparent.
    QImage previewImage() const;
    Snapshot snapshot() const { return {m_image, m_regions}; }

    // Writes the punched frame over pngPath and normalises it (side file at
    // jsonPath). False with an operator message when there is no session, no
    // region, the PNG cannot be written or the analyser refuses the frame.
    bool commit(LayoutAnalyzer *analyzer, const QString &pngPath, const QString &jsonPath,
                const QString &dpi, const QString &printerHint,
                QString *errorMessage = nullptr) const;
    // The same on a snapshot; safe on any thread.
    static bool commitSnapshot(const Snapshot &snapshot, LayoutAnalyzer *analyzer,
                               const QString &pngPath, const QString &jsonPath, const QString &dpi,
                               const QString &printerHint, QString *errorMessage = nullptr);

    // The closing radius for the current frame: 2 % of its shorter side,
    // held within 3 to 40.
    int morphRadius() const;
    static int morphRadiusFor(const QSize &frameSize);

    // Colour flood fill from the seed (explicit stack, each pixel pushed at
    // most once); stops as soon as the area passes 85 % of the frame.
    static bool floodFill(const QImage &image, const QPoint &seed, int tolerancePercent,
                          QRect *bounds, QImage *mask, QString *errorCode);
    // Dilation then erosion with a (2r + 1) square, on a padded copy.
    static QImage closeMask(const QImage &mask, int radius);
    // Sliding maximum / minimum along rows or columns in one pass per line.
    static QImage dilate1D(const QImage &mask, int radius, bool horizontal);
    static QImage erode1D(const QImage &mask, int radius, bool horizontal);

    // Operator text for an error code.
    static QString errorMessage(const QString &code);

private:
    static QImage renderResult(const Snapshot &snapshot);

    QImage m_image;
    QList<HolePunchRegion> m_regions;
    int m_nextId = 1;
};
