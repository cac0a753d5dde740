#pragma once

#include "printerfamily.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

// Places a session's photos into the photo windows of a layout picture and
// builds the print sheets the printer families need. Stateless: every
// operation is static and re-entrant, so worker-pool jobs may call them at
// the same time.
//
// Slot maps carry "x", "y", "width", "height" in layout pixels; transform
// maps (one per slot, slot order) carry "scale", "tx", "ty" (pan and zoom).
// Photo lists hold plain paths in slot order; "" marks a slot without photo.
class ImageCompositor : public QObject
{
    Q_OBJECT
public:
    // Called once per slot that gets a photo, in slot order, on the calling
    // thread, with the photo already cropped to the slot size.
    using PhotoHook = std::function<void(QImage &)>;

    explicit ImageCompositor(QObject *parent = nullptr);

    // ---- strip rendering ----
    // The layout with each slot filled and the layout drawn over, on an opaque
    // 32-bit canvas of the layout's size.
    // Paths of photos that could not be decoded are added to failedPhotos.
    static QImage renderStrip(const QStringList &photoPaths, const QImage &layout,
                              const QVariantList &slotList, const QVariantList &transforms,
                              QStringList *failedPhotos = nullptr);
    // Decodes only as many pixels as the slot needs (1.3 x slot x zoom).
    static QImage loadPhotoScaled(const QString &path, const QSize &slotSize, double zoom);
    static QImage coverCropScale(const QImage &image, const QSize &target);
    static QImage transformCrop(const QImage &image, const QSize &target, double scale, double tx,
                                double ty);
    static double upscaleFactor(const QSize &layoutSize, const QString &printerHint,
                                double oversample);
    static QColor detectBackgroundColor(const QImage &image);
    static QImage fitOrPad(const QImage &strip, const QSize &cell, bool vertical);

    // ---- print-sheet builders ----
    static QImage composeSideBySide(const QImage &strip, const QColor &background, int leftBand,
                                    int rightBand, int verticalBand);
    static QImage composeTwoUp(const QImage &strip, int sheetWidth, int sheetHeight, bool vertical,
                               int offset);
    static QImage composeThreeUpRotated(const QImage &strip);
    static QImage composeCutCanvasFromStrip(const QImage &strip, PrinterFamily::Families families);
    // The size a strip of this size has inside its cut sheet: the paper size
    // when a QW410 or wide (15x5) strip is larger than its paper, the cover
    // size of a 2480 x 3688 half when a tall strip is larger than that, else
    // the strip's own size. A strip brought to this size first gives the
    // same sheet, so stamps are drawn at print size, not on a display strip.
    static QSize printStripSize(const QSize &strip, PrinterFamily::Families families);
    // The rows that the upper piece of a stacked (15x5) cut sheet does not
    // show at the top and at the bottom of the strip, as a fraction of the
    // strip's height (0 for every other sheet). Any size of the same strip
    // gives the same fraction: it is taken at the strip's print size.
    static double cutSheetBand(const QSize &strip, PrinterFamily::Families families);
    // True for a single strip that a printer's page would stretch (a 2x6 or
    // 15x5 strip, a QW410 5x10 strip): it prints on the sheet
    // composeCutCanvasFromStrip builds, cut or not.
    static bool printsAsStrip(const QSize &image, PrinterFamily::Families families);

    // ---- file builders: render, build the sheet, write a JPEG ----
    static bool composeWithCutHorizontal(const QStringList &photoPaths, const QString &layoutPath,
                                         const QVariantList &slotList, const QString &outputPath,
                                         const QVariantList &transforms);
    static bool composeWithCutQW410(const QStringList &photoPaths, const QString &layoutPath,
                                    const QVariantList &slotList, const QString &outputPath,
                                    const QVariantList &transforms);
    static bool composeWithCut(const QStringList &photoPaths, const QString &layoutPath,
                               const QVariantList &slotList, const QString &outputPath,
                               const QVariantList &transforms, const QString &printerName,
                               int sheetWidth, int sheetHeight);

    // Single sheet: enlarged to the 600 dpi paper (outside QW410), QW410
    // margins or the 4x6 snap, then written as JPEG.
    static bool compose(const QStringList &photoPaths, const QString &layoutPath,
                        const QVariantList &slotList, const QString &outputPath,
                        const QVariantList &transforms, const QString &printerName,
                        const PhotoHook &hook = PhotoHook());

    // The digital strip: up to three times the 600 dpi paper, at most 40 MP.
    static bool composeRawFiltered(const QStringList &photoPaths, const QString &layoutPath,
                                   const QVariantList &slotList, const QString &outputPath,
                                   const QVariantList &transforms, const PhotoHook &hook);
    static bool composeRawFiltered(const QStringList &photoPaths, const QString &layoutPath,
                                   const QVariantList &slotList, const QString &outputPath,
                                   const QVariantList &transforms);
    // The digital strip composed straight at the size it has in its cut sheet
    // (printStripSize of the digital strip): what printing and its stamps
    // need, from scaled decodes of the photos instead of the 40 MP strip.
    static bool composePrintStrip(const QStringList &photoPaths, const QString &layoutPath,
                                  const QVariantList &slotList, const QString &outputPath,
                                  const QVariantList &transforms, PrinterFamily::Families families);

    // A tall strip's 4x6 cut sheet and its print-size strip (as
    // composePrintStrip writes it) from one decode of each photo: the sheet's
    // halves show the print-size strip cover-cropped, as a print builds its
    // sheet from it. False, with nothing usable written, when the layout does
    // not print that way (QW410, a wide strip, a strip the sheet stretches):
    // composeWithCut and composePrintStrip then make them.
    static bool composeCutSheetWithPrintStrip(
        const QStringList &photoPaths, const QString &layoutPath, const QVariantList &slotList,
        const QString &sheetPath, const QString &printStripPath, const QVariantList &transforms,
        PrinterFamily::Families families);

    // Makes the next cut sheet of this layout cost what later ones do, on the calling thread
    // only (meant for a thread of idle priority while the guest still shoots): each shot given
    // decoded at the scale the layout's windows need in the print strip, and kept by
    // JpegSlotDecoder for the sheet; with withBuffers, also the layout decoded into the layout
    // cache at the print strip's size and the strip's and the sheet's buffers taken from the
    // system, touched and handed to PixelBufferPool. Writes nothing.
    static void prepareCutSheet(const QStringList &photoPaths, const QString &layoutPath,
                                const QVariantList &slotList, PrinterFamily::Families families,
                                bool withBuffers = true);

    // Sizes of the fixed sheets and limits.
    static constexpr int kSheetWidth4x6 = 2480;
    static constexpr int kSheetHeight4x6 = 3688;
    static constexpr double kAspect4x6 = 0.6724511930585684; // 2480 / 3688
    static constexpr double kDigitalOversample = 3.0;
    static constexpr double kDigitalMaxMegapixels = 40.0;
    static constexpr int kJpegQuality = 95;

private:
    static bool composeStripCanvas(const char *name, const QStringList &photoPaths,
                                   const QString &layoutPath, const QVariantList &slotList,
                                   const QString &outputPath, const QVariantList &transforms,
                                   const PhotoHook &hook, const QSize &size, double f,
                                   const QSize &canvasSize);
};
