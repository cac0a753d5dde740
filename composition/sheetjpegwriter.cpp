#include "sheetjpegwriter.h"

#include <QSaveFile>
#include <QtMath>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr size_t kOutputChunk = 256 * 1024;

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr, int) {}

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
    bool failed = false;
    int width = 0;
    int height = 0;

    explicit Private(const QString &path) : file(path) {}

    static Private *of(j_compress_ptr info)
    {
        return static_cast<Private *>(info->client_data);
    }
    static void initDestination(j_compress_ptr info)
    {
        Private *d = of(info);
        info->dest->next_output_byte = d->buffer.data();
        info->dest->free_in_buffer = d->buffer.size();
    }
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
        if (used > 0 && d->file.write(reinterpret_cast<const char *>(d->buffer.data()), used)
                            != used)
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
    if (d->file.isOpen())
        d->file.cancelWriting();
}

bool SheetJpegWriter::accepts(QImage::Format format)
{
    return format == QImage::Format_RGB32;
}

bool SheetJpegWriter::begin(const QImage &image)
{
    if (image.isNull() || !accepts(image.format()) || d->created)
        return false;
    if (!d->file.open(QIODevice::WriteOnly))
        return false;
    d->buffer.resize(kOutputChunk);
    d->width = image.width();
    d->height = image.height();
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
    d->info.image_width = JDIMENSION(image.width());
    d->info.image_height = JDIMENSION(image.height());
    d->info.input_components = 3;
    d->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&d->info);
    // The density unit Qt picks: dots per inch unless the density is a rounder number per cm.
    const qreal dpmX = image.dotsPerMeterX();
    const qreal dpmY = image.dotsPerMeterY();
    const qreal diffInch = qAbs(dpmX * 2.54 / 100. - qRound(dpmX * 2.54 / 100.))
                           + qAbs(dpmY * 2.54 / 100. - qRound(dpmY * 2.54 / 100.));
    const qreal diffCm = (qAbs(dpmX / 100. - qRound(dpmX / 100.))
                          + qAbs(dpmY / 100. - qRound(dpmY / 100.)))
                         * 2.54;
    if (diffInch < diffCm) {
        d->info.density_unit = 1;
        d->info.X_density = UINT16(qRound(dpmX * 2.54 / 100.));
        d->info.Y_density = UINT16(qRound(dpmY * 2.54 / 100.));
    } else {
        d->info.density_unit = 2;
        d->info.X_density = UINT16((dpmX + 50.) / 100.);
        d->info.Y_density = UINT16((dpmY + 50.) / 100.);
    }
    jpeg_set_quality(&d->info, d->quality, TRUE);
    // The rows go in as they are in memory: B, G, R, X bytes of a little-endian 0xffRRGGBB.
    d->info.in_color_space = JCS_EXT_BGRX;
    d->info.input_components = 4;
    jpeg_start_compress(&d->info, TRUE);
    d->started = true;
    return !d->failed;
}

bool SheetJpegWriter::writeRows(const QImage &image, int y0, int y1)
{
    if (!d->started || d->failed || image.width() != d->width || image.height() != d->height
        || !accepts(image.format()))
        return false;
    if (setjmp(d->errors.jump)) {
        d->failed = true;
        return false;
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
    if (setjmp(d->errors.jump)) {
        d->failed = true;
        return false;
    }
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
