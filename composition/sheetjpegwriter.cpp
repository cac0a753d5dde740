/*
 * Turns a 32-bit picture into a JPEG through libjpeg, either as one stream of rows or as
 * separately encoded bands spliced into one scan. begin() opens the save file and prepares the
 * compressor; the writer then takes writeRows() or appendBand(), each refusing once the other has
 * been used, and finish() commits. A libjpeg error jumps back to the setjmp of the calling method.
 * encodeBand() shares no writer state, so several threads can run it at once.
 */
#include "sheetjpegwriter.h"

#include <QSaveFile>
#include <QThreadPool>
#include <QVector>
#include <QtConcurrent/QtConcurrentMap>
#include <QtMath>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr size_t kOutputChunk = 256 * 1024;

struct ErrorManager
{
    // Stays the first member: libjpeg only knows the jpeg_error_mgr, and onError() casts that
    // pointer back to the whole struct to reach jump.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// error_exit must not return to libjpeg, so control leaves by longjmp. begin(), writeRows(),
// finish() and encodeBand() each set jump anew, since jumping into a method that has already
// returned is undefined.
void onError(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr, int) {}

// The density unit and values Qt's writer puts in the JFIF header: dots per inch unless the
// density is a rounder number per centimetre.
void setDensity(jpeg_compress_struct &info, const QImage &image)
{
    const qreal dpmX = image.dotsPerMeterX();
    const qreal dpmY = image.dotsPerMeterY();
    const qreal diffInch = qAbs(dpmX * 2.54 / 100. - qRound(dpmX * 2.54 / 100.))
                           + qAbs(dpmY * 2.54 / 100. - qRound(dpmY * 2.54 / 100.));
    // The factor 2.54 brings the per-centimetre error to the per-inch scale. 11811 dots per metre
    // is 299.9994 per inch, an error of about 0.001 over both axes, against 118.11 per centimetre,
    // about 0.56, so 300 per inch is written.
    const qreal diffCm =
        (qAbs(dpmX / 100. - qRound(dpmX / 100.)) + qAbs(dpmY / 100. - qRound(dpmY / 100.))) * 2.54;
    if (diffInch < diffCm) {
        info.density_unit = 1;
        info.X_density = UINT16(qRound(dpmX * 2.54 / 100.));
        info.Y_density = UINT16(qRound(dpmY * 2.54 / 100.));
    } else {
        info.density_unit = 2;
        info.X_density = UINT16((dpmX + 50.) / 100.);
        info.Y_density = UINT16((dpmY + 50.) / 100.);
    }
}

// Qt's settings for a colour picture; the rows are then read as B, G, R, X bytes (a
// little-endian 0xffRRGGBB), which libjpeg converts to YCbCr with the same tables.
void setUp(jpeg_compress_struct &info, const QImage &image, int rows, int quality)
{
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(rows);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults follow from the colour space, so RGB is declared first; the switch to four-byte
    // pixels below only alters how input rows are read and has to come before
    // jpeg_start_compress().
    jpeg_set_defaults(&info);
    setDensity(info, image);
    jpeg_set_quality(&info, quality < 0 ? 75 : std::min(quality, 100), TRUE);
    info.in_color_space = JCS_EXT_BGRX;
    info.input_components = 4;
}

int readUint16(const QByteArray &bytes, int at)
{
    return (uchar(bytes.at(at)) << 8) | uchar(bytes.at(at + 1));
}

// Offset just past the SOS segment of a JPEG from our encoder, and of its SOF0 marker; false
// when the stream does not look like one.
bool findSegments(const QByteArray &jpeg, int *sofAt, int *dataAt)
{
    int at = 2;
    *sofAt = -1;
    while (at + 4 <= jpeg.size() && uchar(jpeg.at(at)) == 0xff) {
        const uchar marker = uchar(jpeg.at(at + 1));
        const int length = readUint16(jpeg, at + 2);
        if (marker == 0xc0)
            *sofAt = at;
        if (marker == 0xda) {
            *dataAt = at + 2 + length;
            return *sofAt >= 0 && *dataAt <= jpeg.size() - 2;
        }
        // A segment's length counts its own two bytes but not the marker: an APP0 of length 16 at
        // offset 2 leads to offset 20.
        at += 2 + length;
    }
    return false;
}

} // namespace

struct SheetJpegWriter::Private
{
    QSaveFile file;
    int quality = 95;
    jpeg_compress_struct info{};
    ErrorManager errors{};
    jpeg_destination_mgr destination{};
    std::vector<JOCTET> buffer;
    bool created = false;
    bool started = false;
    // Sticky: once set, by a jump or a short write, further rows and bands are refused and
    // finish() does not commit.
    bool failed = false;
    int width = 0;
    int height = 0;
    int bandsWritten = 0;
    bool compressing = false;

    bool put(const char *data, qint64 size)
    {
        if (file.write(data, size) != size)
            failed = true;
        return !failed;
    }

    explicit Private(const QString &path)
        : file(path)
    {
    }

    static Private *of(j_compress_ptr info) { return static_cast<Private *>(info->client_data); }
    static void initDestination(j_compress_ptr info)
    {
        Private *d = of(info);
        info->dest->next_output_byte = d->buffer.data();
        info->dest->free_in_buffer = d->buffer.size();
    }
    // A failed write is only noted here; returning TRUE lets the encoder carry on into the reset
    // buffer, and writeRows() or finish() reports it afterwards. FALSE would ask libjpeg to
    // suspend.
    static boolean emptyBuffer(j_compress_ptr info)
    {
        Private *d = of(info);
        // libjpeg hands over the whole buffer here, whatever free_in_buffer says.
        if (d->file.write(reinterpret_cast<const char *>(d->buffer.data()),
                          qint64(d->buffer.size()))
            != qint64(d->buffer.size()))
            d->failed = true;
        initDestination(info);
        return TRUE;
    }
    static void termDestination(j_compress_ptr info)
    {
        Private *d = of(info);
        const qint64 used = qint64(d->buffer.size() - info->dest->free_in_buffer);
        if (used > 0
            && d->file.write(reinterpret_cast<const char *>(d->buffer.data()), used) != used)
            d->failed = true;
    }
};

SheetJpegWriter::SheetJpegWriter(const QString &path, int quality)
    : d(new Private(path))
{
    d->quality = quality < 0 ? 75 : std::min(quality, 100);
}

SheetJpegWriter::~SheetJpegWriter()
{
    if (d->created)
        jpeg_destroy_compress(&d->info);
    // Still open means not committed; cancelling discards the temporary file, so an earlier file
    // at the path stays as it was.
    if (d->file.isOpen())
        d->file.cancelWriting();
}

bool SheetJpegWriter::accepts(QImage::Format format)
{
    return format == QImage::Format_RGB32;
}

bool SheetJpegWriter::begin(const QImage &image)
{
    // The banded form writes the height into the header itself: refuse what libjpeg refuses.
    if (image.isNull() || !accepts(image.format()) || d->created
        || image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION)
        return false;
    if (!d->file.open(QIODevice::WriteOnly))
        return false;
    d->buffer.resize(kOutputChunk);
    d->width = image.width();
    d->height = image.height();
    // The error manager comes before jpeg_create_compress(), which may already fail through it;
    // the destination comes after, because creating clears the struct.
    d->info.err = jpeg_std_error(&d->errors.base);
    d->errors.base.error_exit = onError;
    d->errors.base.emit_message = onMessage;
    if (setjmp(d->errors.jump)) {
        d->failed = true;
        return false;
    }
    jpeg_create_compress(&d->info);
    d->created = true;
    d->info.client_data = d.get();
    d->destination.init_destination = Private::initDestination;
    d->destination.empty_output_buffer = Private::emptyBuffer;
    d->destination.term_destination = Private::termDestination;
    d->info.dest = &d->destination;
    // Matters to the row form only: the banded form never starts this compressor and takes its
    // header from band 0.
    setUp(d->info, image, image.height(), d->quality);
    d->started = true;
    return !d->failed;
}

// Successive calls must hand over each row once, from the top, with 0 <= y0 <= y1 <= height. The
// first call starts the compressor.
bool SheetJpegWriter::writeRows(const QImage &image, int y0, int y1)
{
    if (!d->started || d->failed || image.width() != d->width || image.height() != d->height
        || !accepts(image.format()))
        return false;
    if (setjmp(d->errors.jump)) {
        d->failed = true;
        return false;
    }
    if (d->bandsWritten > 0)
        return false;
    if (!d->compressing) {
        jpeg_start_compress(&d->info, TRUE);
        d->compressing = true;
    }
    const uchar *bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = y0; y < y1; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(bits + y * stride);
        jpeg_write_scanlines(&d->info, &row, 1);
    }
    return !d->failed;
}

bool SheetJpegWriter::finish()
{
    if (!d->started || d->failed)
        return false;
    // The bands were appended without their end markers, so the single EOI is written here.
    if (d->bandsWritten > 0) {
        d->started = false;
        static const char eoi[] = {char(0xff), char(0xd9)};
        if (!d->put(eoi, 2))
            return false;
        return d->file.commit();
    }
    if (!d->compressing)
        return false;
    if (setjmp(d->errors.jump)) {
        d->failed = true;
        return false;
    }
    // Jumps with an error if fewer rows than the declared height were written, so a partial
    // picture is not committed. The last buffer is flushed here too, hence the second look at
    // failed.
    jpeg_finish_compress(&d->info);
    d->started = false;
    if (d->failed)
        return false;
    return d->file.commit();
}

bool SheetJpegWriter::write(const QImage &image, const QString &path, int quality)
{
    SheetJpegWriter writer(path, quality);
    return writer.begin(image) && writer.writeRows(image, 0, image.height()) && writer.finish();
}

QByteArray SheetJpegWriter::encodeBand(const QImage &image, int y0, int quality)
{
    if (image.isNull() || !accepts(image.format()) || y0 < 0 || y0 >= image.height())
        return {};
    const int rows = std::min(kBandRows, image.height() - y0);
    jpeg_compress_struct info{};
    ErrorManager errors{};
    // Allocated by libjpeg and owned here: the error path frees it, and so does the normal one
    // after copying it into the QByteArray.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    setUp(info, image, rows, quality);
    jpeg_start_compress(&info, TRUE);
    const uchar *bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = y0; y < y0 + rows; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(bits + y * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// Only band 0's tables reach the file, so the bands must all be encoded at one quality from the
// picture given to begin(). The first check also refuses the empty array by which encodeBand()
// reports failure.
bool SheetJpegWriter::appendBand(const QByteArray &band)
{
    if (!d->started || d->failed || band.size() < 4 || uchar(band.at(band.size() - 2)) != 0xff
        || uchar(band.at(band.size() - 1)) != 0xd9)
        return false;
    // Rounded up: 300 rows give (300 + 127) / 128 = 3 bands.
    const int bands = (d->height + kBandRows - 1) / kBandRows;
    if (d->bandsWritten >= bands || d->compressing)
        return false;
    const char *data = band.constData();
    if (bands == 1) { // the plain file
        ++d->bandsWritten;
        return d->put(data, band.size() - 2);
    }
    int sofAt = 0;
    int dataAt = 0;
    if (!findSegments(band, &sofAt, &dataAt))
        return (d->failed = true, false);
    const qint64 entropy = band.size() - 2 - dataAt;
    if (d->bandsWritten == 0) {
        // Band 0's header with the whole height, and the restart interval before its scan.
        QByteArray header = band.left(dataAt);
        // In SOF0 the height follows the marker, the length and one precision byte, hence offsets
        // 5 and 6. It replaces the band's own 128 rows: a height of 3000 is stored as 0x0b, 0xb8.
        header[sofAt + 5] = char((d->height >> 8) & 0xff);
        header[sofAt + 6] = char(d->height & 0xff);
        // An MCU covers 16 by 16 pixels in 4:2:0. A width of 1200 gives 75 per row and, over the 8
        // MCU rows of a band, an interval of 600; the field holds 16 bits.
        const int mcusPerRow = (d->width + 15) / 16;
        const int interval = mcusPerRow * (kBandRows / 16);
        if (interval > 0xffff)
            return (d->failed = true, false);
        int sosAt = sofAt;
        while (!(uchar(header.at(sosAt)) == 0xff && uchar(header.at(sosAt + 1)) == 0xda))
            sosAt += 2 + readUint16(header, sosAt + 2);
        const char dri[] = {char(0xff), char(0xdd),          0,
                            4,          char(interval >> 8), char(interval & 0xff)};
        header.insert(sosAt, dri, 6);
        if (!d->put(header.constData(), header.size()))
            return false;
    } else {
        // The markers cycle through eight values: 0xd0 precedes the second band, 0xd7 the ninth,
        // and 0xd0 again the tenth.
        const char restart[] = {char(0xff), char(0xd0 + (d->bandsWritten - 1) % 8)};
        if (!d->put(restart, 2))
            return false;
    }
    ++d->bandsWritten;
    return d->put(data + dataAt, entropy);
}

bool SheetJpegWriter::writeInBands(const QImage &image, const QString &path, int quality)
{
    if (image.isNull() || !accepts(image.format()) || image.width() > JPEG_MAX_DIMENSION
        || image.height() > JPEG_MAX_DIMENSION)
        return false;
    QVector<int> starts;
    for (int y = 0; y < image.height(); y += kBandRows)
        starts.append(y);
    // Results keep the order of starts, which appendBand() relies on, and the call blocks, so the
    // captured reference to image stays valid. The encoded bands are all in memory before the file
    // is opened.
    const QVector<QByteArray> bands = QtConcurrent::blockingMapped<QVector<QByteArray>>(
        QThreadPool::globalInstance(), starts,
        [&image, quality](const int &y0) { return encodeBand(image, y0, quality); });
    SheetJpegWriter writer(path, quality);
    if (!writer.begin(image))
        return false;
    for (const QByteArray &band : bands) {
        if (!writer.appendBand(band))
            return false;
    }
    return writer.finish();
}
