#pragma once

#include <QColor>
#include <QImage>

// Margin bands for the photo printers outside the QW410 family: each function
// squeezes the whole picture along one axis to leave a band of n pixels on one
// side. The picture is compressed, never cropped; the image keeps its size and
// format. A band of 0 or less, or one not smaller than the side it cuts into,
// leaves the image unchanged.
namespace PrintBands {

// Band sizes for a resolution in dots per inch: 3 mm and 1.8 mm.
int largeBand(int dpi);
int smallBand(int dpi);

// The colour the bands are filled with: the pixel in the middle of the top
// row (the edge colour of the opaque sheet), white for a null image.
QColor edgeColour(const QImage &image);

QImage addRightBand(const QImage &source, int n);
QImage addLeftBand(const QImage &source, int n);
QImage addTopBand(const QImage &source, int n);
// Like addTopBand, but the band keeps the source's own top rows.
QImage addTopBandKeepingEdge(const QImage &source, int n);
QImage addBottomBand(const QImage &source, int n);

// The three bands of a sheet, chosen by its orientation: landscape gets small
// bands at the top and bottom and the large one at the right; portrait or
// square gets the large band at the top (keeping its edge) and small bands at
// the left and right. The picture lands where the three squeezes above, one
// after the other, would put it, but it is resampled once, straight into an
// image of the given format (the source's when it is Format_Invalid).
QImage addSheetBands(const QImage &source, int dpi, QImage::Format format = QImage::Format_Invalid);

} // namespace PrintBands
