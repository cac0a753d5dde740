#pragma once

#include <QImage>
#include <QString>

#include <memory>

// Writes a 32-bit picture as a baseline JPEG band by band, as the bands become ready, with the
// settings Qt's JPEG writer uses (4:2:0, the given quality limited to baseline tables, JFIF
// density from the picture's dots per metre), so the file is the one ImageFiles::writeImage
// writes. The rows go to the encoder as they are in memory (no per-row conversion). Like
// ImageFiles::writeImage it writes through a temporary file and a rename: nothing appears at
// the path unless finish() succeeds.
class SheetJpegWriter
{
public:
    SheetJpegWriter(const QString &path, int quality);
    ~SheetJpegWriter();
    SheetJpegWriter(const SheetJpegWriter &) = delete;
    SheetJpegWriter &operator=(const SheetJpegWriter &) = delete;

    // Whether this writer takes pictures of this format (opaque 32-bit RGB).
    static bool accepts(QImage::Format format);

    // Opens the file and starts a picture of the size and density of `image`.
    bool begin(const QImage &image);
    // Rows y0..y1 (y1 excluded) of the picture given to begin, in order.
    bool writeRows(const QImage &image, int y0, int y1);
    // Ends the picture and puts the file in place; false when anything failed.
    bool finish();

    // The whole picture in one go.
    static bool write(const QImage &image, const QString &path, int quality);

    // ---- banded form, for several threads ----
    // Bands are whole MCU rows (16 rows for 4:2:0): each is encoded on its own, and
    // appendBand() joins them in order with restart markers. A decoder resets its DC
    // prediction at each marker, as each band's encoder started from zero, so the file decodes
    // to exactly the pixels one encoder over the whole picture gives (the entropy coding is
    // lossless); only the markers are extra. A picture of one band is the plain file.
    static constexpr int kBandRows = 128;
    // Rows y0 .. y0 + kBandRows (fewer for the last band) of `image` as a JPEG of their own;
    // empty on failure. Safe on any thread.
    static QByteArray encodeBand(const QImage &image, int y0, int quality);
    // Bands of a picture of this size, in order, after begin(image) (no writeRows).
    bool appendBand(const QByteArray &band);
    // The whole picture, its bands encoded on the global pool.
    static bool writeInBands(const QImage &image, const QString &path, int quality);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
