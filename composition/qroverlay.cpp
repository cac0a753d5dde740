/*
 * Stamps QR codes into a picture and saves the outcome as a JPEG copy. Positions and sizes arrive
 * as fractions, which are turned into pixels of the whole picture or of one strip. The apply
 * methods load the file, draw and write the copy; stampSingle and stampNStrips hold the drawing
 * for two of them, so it can also run on a picture already in memory. A failed apply answers with
 * the imagePath it was given, and runJob depends on that to tell success from failure before it
 * goes on to the cut sheet.
 */
#include "qroverlay.h"

#include "cutcanvasbuilder.h"
#include "imagefiles.h"
#include "qrrenderer.h"
#include "compositionlog.h"

#include <QDebug>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Used by stampSingle when the size is zero, negative or not finite: a 1200 x 1800 picture then
// gets a code of 1200 * 0.14 = 168 pixels.
constexpr double kDefaultSizeNorm = 0.14;
constexpr int kMinSide = 60;
constexpr int kMinStripSide = 40;
constexpr int kMinSingleRender = 256;
constexpr int kMultiRender = 512;
// Stacked two-strip sheets: strips are H / 2 - 179 high, 71 from the edges.
constexpr int kTwoStackShrink = 179;
constexpr int kTwoStackMargin = 71;

// Normalised values from the UI: NaN and infinities count as 0 and far-off
// values are held where they can no longer overflow a pixel count.
double safeNorm(double value)
{
    // std::clamp passes NaN through, so it has to be caught before the clamp.
    if (!std::isfinite(value))
        return 0.0;
    return std::clamp(value, -16.0, 16.0);
}

// A code never gets larger than the picture's longer side.
int capSide(int side, const QImage &image)
{
    // The cap is applied after the minimum side, so on a tiny picture it wins: with 50 x 30
    // pixels, a minimum of 60 becomes 50.
    return std::min(side, std::max(image.width(), image.height()));
}

// The printed code fills the box it was placed in, quiet zone included, so
// it stays readable on a dark frame or photo.
QImage scaledQr(const QImage &qr, int side)
{
    // The quiet zone is added before scaling, so the box keeps its size and the modules shrink to
    // make room for the border.
    return QrRenderer::withQuietZone(qr).scaled(side, side, Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation);
}

} // namespace

// Needs a picture that is not null, because the width and height are used as divisors. Painting
// starts after the code has been made, which is what leaves the picture unchanged when false is
// returned.
bool QrOverlay::stampSingle(QImage &image, const QString &qrUrl, double xNorm, double yNorm,
                            double sizeNorm)
{
    xNorm = safeNorm(xNorm);
    yNorm = safeNorm(yNorm);
    sizeNorm = safeNorm(sizeNorm);
    if (sizeNorm <= 0.0)
        sizeNorm = kDefaultSizeNorm;
    const int w = image.width();
    const int h = image.height();
    const int side = capSide(std::max(kMinSide, ImageFiles::roundPixels(std::min(w, h) * sizeNorm)),
                             image);
    // Small stamps are rendered at a target of 256 or more and then scaled down smoothly, since a
    // render near the final size would have just a few pixels per module.
    const QImage qr = QrRenderer::renderFromSource(qrUrl, std::max(side, kMinSingleRender));
    if (qr.isNull()) {
        qCWarning(CompositionLog::eventManager) << "applyQrOverlay: Failed to generate QR locally";
        return false;
    }
    // Both coordinates at zero or below mean that no place was chosen, and the code goes to the
    // bottom right corner. For 1200 x 1800 and a side of 168, the margin is 24, so x is 1008 /
    // 1200 = 0.84 and y is 1608 / 1800, about 0.893. A single zero is kept as a real position on
    // that edge.
    if (xNorm <= 0.0 && yNorm <= 0.0) {
        const int margin = ImageFiles::roundPixels(w * 0.02);
        xNorm = std::max(0.0, double(w - side - margin) / w);
        yNorm = std::max(0.0, double(h - side - margin) / h);
    }
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawImage(ImageFiles::truncPixels(w * xNorm), ImageFiles::truncPixels(h * yNorm),
                      scaledQr(qr, side));
    painter.end();
    return true;
}

QString QrOverlay::applySingle(const QString &imagePath, const QString &qrUrl, double xNorm,
                               double yNorm, double sizeNorm)
{
    if (imagePath.isEmpty() || qrUrl.isEmpty())
        return imagePath;
    // The path may come as a file URL with escapes such as %20; the file functions need the plain,
    // decoded form.
    const QString path =
        QUrl::fromPercentEncoding(ImageFiles::stripTripleSlashUrl(imagePath).toUtf8());
    QImage image = ImageFiles::read(path);
    if (image.isNull()) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyQrOverlay: Failed to load original image" << path;
        return imagePath;
    }
    if (!stampSingle(image, qrUrl, xNorm, yNorm, sizeNorm))
        return imagePath;
    const QString output = outputPathFor(path);
    if (!ImageFiles::writeImage(image, output, "JPG", kJpegQuality)) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyQrOverlay: Failed to save image to" << output;
        return imagePath;
    }
    qCDebug(CompositionLog::eventManager).noquote()
        << "applyQrOverlay: Saved composited image to" << output;
    return ImageFiles::fileUrl(output);
}

QString QrOverlay::outputPathFor(const QString &sourcePath)
{
    return ImageFiles::besideSource(sourcePath, QStringLiteral("_qr."), QString());
}

QString QrOverlay::applyForCut(const QString &imagePath, const QString &qrUrl, double x1Norm,
                               double y1Norm, double size1Norm, double x2Norm, double y2Norm,
                               double size2Norm)
{
    if (imagePath.isEmpty() || qrUrl.isEmpty())
        return imagePath;
    const QString path =
        QUrl::fromPercentEncoding(ImageFiles::stripTripleSlashUrl(imagePath).toUtf8());
    QImage image = ImageFiles::read(path);
    if (image.isNull()) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyQrOverlayForCut: Failed to load image" << path;
        return imagePath;
    }
    // One render serves both codes; each is scaled from it to its own side.
    const QImage qr = QrRenderer::renderFromSource(qrUrl, kMultiRender);
    if (qr.isNull()) {
        qCWarning(CompositionLog::eventManager)
            << "applyQrOverlayForCut: Failed to generate QR locally";
        return imagePath;
    }
    const int w = image.width();
    const int h = image.height();
    // Gives the position through the pointer and the side as the return value. Here the size is a
    // fraction of the width, not of the shorter side as in stampSingle: 0.1 on a width of 1800
    // gives 180. A size of 0 falls to the 60-pixel minimum, and position 0, 0 stays the top left
    // corner.
    auto place = [&](double x, double y, double s, QPoint *at) {
        *at = QPoint(ImageFiles::roundPixels(w * safeNorm(x)),
                     ImageFiles::roundPixels(h * safeNorm(y)));
        return capSide(std::max(kMinSide, ImageFiles::roundPixels(w * safeNorm(s))), image);
    };
    QPoint at1;
    QPoint at2;
    const int side1 = place(x1Norm, y1Norm, size1Norm, &at1);
    const int side2 = place(x2Norm, y2Norm, size2Norm, &at2);
    qCDebug(CompositionLog::applyQrOverlayForCut).noquote()
        << "canvas=" << w << "x" << h << "| QR1=(" << at1.x() << "," << at1.y()
        << ") size=" << side1 << "| QR2=(" << at2.x() << "," << at2.y() << ") size=" << side2;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawImage(at1, scaledQr(qr, side1));
    painter.drawImage(at2, scaledQr(qr, side2));
    painter.end();
    const QString output = ImageFiles::besideSource(path, QStringLiteral("_qr."), QString());
    if (!ImageFiles::writeImage(image, output, "JPG", kJpegQuality)) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyQrOverlayForCut: Failed to save to" << output;
        return imagePath;
    }
    qCDebug(CompositionLog::eventManager).noquote() << "applyQrOverlayForCut: Saved to" << output;
    return ImageFiles::fileUrl(output);
}

// Draws the same code at the same offset inside each strip. The fractions refer to one strip, so
// the caller describes a single strip and the loop repeats it across the sheet.
bool QrOverlay::stampNStrips(QImage &image, const QString &qrUrl, double xNorm, double yNorm,
                             double sizeNorm, int n, bool vertical)
{
    n = std::max(n, 1); // callers pass 2 or 3; 0 would divide by zero
    const int w = image.width();
    const int h = image.height();
    int stripW = w;
    int stripH = h;
    // Side-by-side strips divide the width, stacked ones the height. Two stacked strips on a
    // height of 1200 are 600 - 179 = 421 high. Integer division drops the remainder: a width of
    // 1000 in three strips gives 333 for each.
    if (!vertical)
        stripW = w / n;
    else if (n == 2)
        stripH = h / 2 - kTwoStackShrink;
    else
        stripH = h / n;
    // The size is a fraction of the strip's shorter side: 0.2 on a 600 x 1800 strip gives 120.
    // There is no default size here, so 0 gives the 40-pixel minimum.
    const int side =
        capSide(std::max(kMinStripSide,
                         ImageFiles::roundPixels(std::min(stripW, stripH) * safeNorm(sizeNorm))),
                image);
    const int offsetX = ImageFiles::roundPixels(stripW * safeNorm(xNorm));
    const int offsetY = ImageFiles::roundPixels(stripH * safeNorm(yNorm));
    const QImage qr = QrRenderer::renderFromSource(qrUrl, kMultiRender);
    if (qr.isNull()) {
        qCWarning(CompositionLog::eventManager)
            << "applyQrOverlayForNStrips: Failed to generate QR locally";
        return false;
    }
    const QImage code = scaledQr(qr, side);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (!vertical) {
        for (int i = 0; i < n; ++i)
            painter.drawImage(offsetX + i * stripW, offsetY, code);
    } else if (n == 2) {
        // The strips are measured from opposite edges, leaving the spare space in the middle. With
        // a height of 1200 they start at 71 and at 1200 - 71 - 421 = 708, and the vertical offset
        // is added to both.
        painter.drawImage(offsetX, kTwoStackMargin + offsetY, code);
        painter.drawImage(offsetX, h - kTwoStackMargin - stripH + offsetY, code);
    } else {
        for (int i = 0; i < n; ++i)
            painter.drawImage(offsetX, offsetY + i * stripH, code);
    }
    painter.end();
    qCDebug(CompositionLog::eventManager).noquote()
        << "applyQrOverlayFor" << n << (vertical ? "vertical" : "horizontal")
        << "strips: offsetX=" << offsetX << "offsetY=" << offsetY << "qrSize=" << side;
    return true;
}

QString QrOverlay::applyForNStrips(const QString &imagePath, const QString &qrUrl, double xNorm,
                                   double yNorm, double sizeNorm, int n, bool vertical)
{
    if (imagePath.isEmpty() || qrUrl.isEmpty())
        return imagePath;
    const QString path = QUrl::fromPercentEncoding(ImageFiles::stripFileUrl(imagePath).toUtf8());
    QImage image = ImageFiles::read(path);
    if (image.isNull()) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyQrOverlayForNStrips: cannot load" << path;
        return imagePath;
    }
    if (!stampNStrips(image, qrUrl, xNorm, yNorm, sizeNorm, n, vertical))
        return imagePath;
    const QString output = outputPathFor(path);
    if (!ImageFiles::writeImage(image, output, "JPG", kJpegQuality)) {
        qCWarning(CompositionLog::eventManager).noquote()
            << "applyQrOverlayForNStrips: failed to save" << output;
        return imagePath;
    }
    return ImageFiles::fileUrl(output);
}

QrOverlay::AsyncResult QrOverlay::runJob(const QString &imagePath, const QString &qrUrl,
                                         const QString &mode, double xNorm, double yNorm,
                                         double sizeNorm, const QString &finalFolder,
                                         PrinterFamily::Families families)
{
    AsyncResult result;
    if (mode == QLatin1String("2h"))
        result.path = applyForNStrips(imagePath, qrUrl, xNorm, yNorm, sizeNorm, 2, false);
    else if (mode == QLatin1String("2v"))
        result.path = applyForNStrips(imagePath, qrUrl, xNorm, yNorm, sizeNorm, 2, true);
    else
        result.path = applySingle(imagePath, qrUrl, xNorm, yNorm, sizeNorm);
    // A successful overlay returns the URL of the stamped copy, so getting the input back means
    // failure. An empty input comes back empty and also counts as failed.
    result.success = !result.path.isEmpty() && result.path != imagePath;
    // This mode was stamped by applySingle above; the sheet is then built from the stamped copy.
    // If that fails, success is withdrawn but path still names the stamped copy; otherwise path
    // becomes the sheet's URL.
    if (result.success && mode == QLatin1String("qw410cut")) {
        result.cutPath = CutCanvasBuilder::composeCutCanvas(result.path, finalFolder, families);
        if (result.cutPath.isEmpty())
            result.success = false;
        else
            result.path = ImageFiles::fileUrl(result.cutPath);
    }
    return result;
}
