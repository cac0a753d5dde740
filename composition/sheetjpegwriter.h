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

private:
    struct Private;
    std::unique_ptr<Private> d;
};
