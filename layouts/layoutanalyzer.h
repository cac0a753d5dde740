#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

class LayoutMetadata;

// Stateless analyser of layout (frame) pictures: paper-size detection for the
// printer family and resolution, the transparency test, smooth resizing, slot
// detection with the slot reading order, and layout normalisation, which
// writes the side file (LayoutMetadata). It holds no data, so one instance may
// serve any number of threads at once, and callers may create short-lived
// instances on the stack.
class LayoutAnalyzer : public QObject
{
    Q_OBJECT

public:
    // A pixel is transparent when its alpha is below this.
    static constexpr int kTransparentAlpha = 10;

    explicit LayoutAnalyzer(QObject *parent = nullptr);

    // The paper's pixel size for an image of this size, resolution text
    // ("600dpi" exactly selects 600 dpi) and printer name. Never fails.
    QSize detectPaperSize(const QSize &imageSize, const QString &resolution,
                          const QString &printerName) const;
    // True when at least one pixel has alpha below 10.
    bool hasTransparentPixels(const QImage &image) const;
    // Smooth resize to exactly the target size, aspect ignored; a copy of the
    // source when the source is null or a target side is below 1.
    QImage resizeImage(const QImage &source, const QSize &target) const;
    // "portrait" when taller than wide, else "landscape".
    QString orientationOf(const QSize &size) const;
    // Size table by orientation and resolution alone.
    QSize targetSizeFor(const QString &orientation, const QString &resolution) const;

    // Bounding boxes of the picture's transparent photo windows, in discovery
    // (raster) order. Areas too small, too sparse or too thin are dropped.
    // Uses an explicit stack; every pixel is pushed at most once.
    QList<QRect> detectSlots(const QImage &image) const;
    // Slot reading order: tops within 50 pixels are one row, ordered by left
    // edge; otherwise the higher slot comes first.
    static bool slotComesBefore(const QRect &a, const QRect &b);
    // Sorts slots into reading order.
    static void sortSlots(QList<QRect> &rects);

    // Normalises a layout PNG to the paper of the printer: refuses a frame
    // whose aspect is more than 5 % off, keeps the untouched original in
    // ".originals" (and starts from it once it exists), rescales, detects and
    // orders the slots and writes the side file. True when the side file was
    // written. errorOut and warningOut receive operator texts; either may be null.
    bool processLayout(const QString &layoutPath, const QString &sideFilePath,
                       const QString &resolution, const QString &printerName,
                       QString *errorOut = nullptr, QString *warningOut = nullptr) const;

    // Finds the windows of an already normalised layout picture again and
    // rewrites its side file (default placements kept), without rescaling
    // anything. For a side file that cannot be trusted. True when written.
    bool reanalyseSlots(const QString &layoutPath, const QString &sideFilePath) const;

    // The kept original of a layout: <layout folder>/.originals/<file name>.
    static QString backupPathFor(const QString &layoutPath);

private:
    // Detects and orders the image's slots and writes the side file for it,
    // carrying the default placements over. False (logged) when the image has
    // no slot or the file cannot be written.
    bool writeSideFile(const QImage &image, const QString &layoutPath, const QString &sideFilePath,
                       LayoutMetadata *written) const;
};
