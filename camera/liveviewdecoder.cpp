#include "liveviewdecoder.h"

#include <turbojpeg.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Frames above this many pixels are no live view: they go to Qt's reader, which applies the
// process's allocation limit to a header that claims an absurd size.
constexpr qint64 kMaxFramePixels = 64LL * 1024 * 1024;

// One TurboJPEG decompressor per thread, made on first use and freed with the thread.
class Decompressor
{
public:
    Decompressor()
        : m_handle(tjInitDecompress())
    {
    }
    ~Decompressor()
    {
        if (m_handle)
            tjDestroy(m_handle);
    }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
    tjhandle handle() const { return m_handle; }

private:
    tjhandle m_handle;
};

tjhandle decompressor()
{
    thread_local Decompressor instance;
    return instance.handle();
}

// Pixel buffers of this thread. A buffer is written only while this set is its sole owner
// (QImage::isDetached), so frames already handed out are never changed under their readers.
// Decoded and scaled frames alternate, the provider and the scene hold one or two more: six
// slots leave room for both; when all are taken, the next slot in turn gets a fresh buffer and
// the old one lives on with its other owners.
class FramePool
{
public:
    QImage &acquire(int width, int height, QImage::Format format)
    {
        for (QImage &slot : m_slots) {
            if (slot.width() == width && slot.height() == height && slot.format() == format
                && slot.isDetached())
                return slot;
        }
        QImage *target = nullptr;
        for (QImage &slot : m_slots) {
            if (slot.isNull() || slot.isDetached()) {
                target = &slot;
                break;
            }
        }
        if (!target) {
            target = &m_slots[m_next];
            m_next = (m_next + 1) % int(m_slots.size());
        }
        *target = QImage(width, height, format);
        return *target;
    }

private:
    std::array<QImage, 6> m_slots;
    int m_next = 0;
};

FramePool &framePool()
{
    thread_local FramePool pool;
    return pool;
}

bool is32Bit(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
           || format == QImage::Format_ARGB32_Premultiplied;
}

// The columns a nearest-pixel scale (sampling at pixel centres) from sw to tw pixels takes, as
// runs of neighbouring source pixels: out[dst + k] = in[src + k], or in[src - k] when the row
// is flipped on the way. A shrink by a few percent keeps runs of a dozen pixels or more, which
// copy far faster than one lookup per pixel.
struct ColumnRun
{
    int src;
    int dst;
    int length;
};

const std::vector<ColumnRun> &columnRuns(int sw, int tw, bool mirror)
{
    thread_local std::vector<ColumnRun> runs;
    thread_local int cachedSw = -1;
    thread_local int cachedTw = -1;
    thread_local bool cachedMirror = false;
    if (sw == cachedSw && tw == cachedTw && mirror == cachedMirror)
        return runs;
    runs.clear();
    auto column = [sw, tw](int x) { return int((qint64(2 * x + 1) * sw) / (2 * qint64(tw))); };
    for (int x = 0; x < tw;) {
        const int first = column(x);
        int length = 1;
        while (x + length < tw && column(x + length) == first + length)
            ++length;
        if (mirror)
            runs.push_back(ColumnRun{first + length - 1, tw - x - length, length});
        else
            runs.push_back(ColumnRun{first, x, length});
        x += length;
    }
    cachedSw = sw;
    cachedTw = tw;
    cachedMirror = mirror;
    return runs;
}

inline void gatherRow(const quint32 *in, quint32 *out, const std::vector<ColumnRun> &runs,
                      bool mirror)
{
    // Locals and restrict: a store to the row must not be taken to change the run's fields.
    const ColumnRun *run = runs.data();
    const ColumnRun *end = run + runs.size();
    for (; run != end; ++run) {
        const int length = run->length;
        const quint32 *__restrict from = in + run->src;
        quint32 *__restrict to = out + run->dst;
        if (mirror) {
            for (int k = 0; k < length; ++k)
                to[k] = from[-k];
        } else {
            std::memcpy(to, from, size_t(length) * sizeof(quint32));
        }
    }
}

// Nearest-pixel scale of a 32-bit image into a same-format buffer, flipped left to right on
// the way when mirror is set.
void scaleInto(const QImage &source, QImage &target, bool mirror)
{
    const int sh = source.height();
    const int th = target.height();
    const std::vector<ColumnRun> &runs = columnRuns(source.width(), target.width(), mirror);
    const qsizetype sourceStride = source.bytesPerLine();
    const qsizetype targetStride = target.bytesPerLine();
    const uchar *sourceBits = source.constBits();
    uchar *targetBits = target.bits();
    for (int y = 0; y < th; ++y) {
        const int sy = int((qint64(2 * y + 1) * sh) / (2 * qint64(th)));
        gatherRow(reinterpret_cast<const quint32 *>(sourceBits + sy * sourceStride),
                  reinterpret_cast<quint32 *>(targetBits + y * targetStride), runs, mirror);
    }
}

void mirrorInPlace(QImage &image)
{
    const int w = image.width();
    const qsizetype stride = image.bytesPerLine();
    uchar *bits = image.bits();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(bits + y * stride);
        for (int a = 0, b = w - 1; a < b; ++a, --b)
            std::swap(line[a], line[b]);
    }
}

// The published size for a frame of the given size; empty when nothing can be shown.
QSize shownSize(int width, int height, int maxWidth)
{
    if (maxWidth >= 1 && width > maxWidth)
        return QSize(maxWidth, int(qint64(height) * maxWidth / width));
    return QSize(width, height);
}

QImage decodeWithQt(const QByteArray &jpeg)
{
    QImage image;
    if (!image.loadFromData(jpeg, "JPG"))
        return {};
    return image;
}

struct Header
{
    int width = 0;
    int height = 0;
};

bool readHeader(tjhandle handle, const QByteArray &jpeg, Header *header)
{
    int subsampling = 0;
    int colorspace = 0;
    if (!handle
        || tjDecompressHeader3(handle, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                               static_cast<unsigned long>(jpeg.size()), &header->width,
                               &header->height, &subsampling, &colorspace)
               != 0)
        return false;
    return header->width > 0 && header->height > 0
           && qint64(header->width) * header->height <= kMaxFramePixels;
}

// Decodes into a pool buffer of exactly the scaled size; false on a fatal error. Warnings
// (a truncated or slightly damaged frame) keep the picture, as Qt's reader does.
bool decodeInto(tjhandle handle, const QByteArray &jpeg, QImage &target)
{
    const int result =
        tjDecompress2(handle, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                      static_cast<unsigned long>(jpeg.size()), target.bits(), target.width(),
                      int(target.bytesPerLine()), target.height(), TJPF_BGRX, 0);
    return result == 0 || tjGetErrorCode(handle) == TJERR_WARNING;
}

// The smallest DCT scaling (at most 1) that still gives at least the wanted size.
tjscalingfactor dctScaling(const Header &header, const QSize &wanted)
{
    tjscalingfactor best{1, 1};
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom)
            continue;
        const int w = TJSCALED(header.width, f);
        const int h = TJSCALED(header.height, f);
        if (w >= wanted.width() && h >= wanted.height() && w < TJSCALED(header.width, best))
            best = f;
    }
    return best;
}

struct RowErrors
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void rowError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<RowErrors *>(info->err)->jump, 1);
}

void rowMessage(j_common_ptr, int) {}

// A frame that is shown smaller than the decoder's own scaling gives: libjpeg-turbo decodes it
// row by row (with that DCT scaling) into one row of memory, and each row the shown frame
// samples is gathered from there (nearest pixel, mirrored on the way when asked). The decoded
// frame never exists as a whole, so the frame is read and written once. False on a fatal
// error; a damaged frame decodes what it can, as Qt's reader does.
bool decodeScaledRows(const QByteArray &jpeg, const tjscalingfactor &f, QImage &target, bool mirror)
{
    jpeg_decompress_struct info{};
    RowErrors errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = rowError;
    errors.base.emit_message = rowMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = static_cast<unsigned int>(f.num);
    info.scale_denom = static_cast<unsigned int>(f.denom);
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    const int sw = int(info.output_width);
    const int sh = int(info.output_height);
    const int tw = target.width();
    const int th = target.height();
    if (sw < tw || sh < th) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    thread_local std::vector<quint32> row;
    row.resize(size_t(sw));
    const std::vector<ColumnRun> &runs = columnRuns(sw, tw, mirror);
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    int y = 0;
    while (info.output_scanline < info.output_height && y < th) {
        const int line = int(info.output_scanline);
        JSAMPROW into = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_read_scanlines(&info, &into, 1);
        // Every shown row that samples this line (usually one, none for a dropped line).
        for (; y < th && int((qint64(2 * y + 1) * sh) / (2 * qint64(th))) == line; ++y)
            gatherRow(row.data(), reinterpret_cast<quint32 *>(bits + y * stride), runs, mirror);
    }
    jpeg_abort_decompress(&info); // the rows below the last sampled one are not needed
    jpeg_destroy_decompress(&info);
    return y == th;
}

} // namespace

namespace LiveViewDecoder {

QImage decode(const QByteArray &jpeg)
{
    if (jpeg.isEmpty())
        return {};
    const tjhandle handle = decompressor();
    Header header;
    if (!readHeader(handle, jpeg, &header))
        return decodeWithQt(jpeg);
    QImage &target = framePool().acquire(header.width, header.height, QImage::Format_RGB32);
    if (target.isNull()) // no memory for it: Qt's reader applies its own limit
        return decodeWithQt(jpeg);
    if (!decodeInto(handle, jpeg, target))
        return decodeWithQt(jpeg); // e.g. CMYK, which Qt's reader converts

    return target;
}

QImage prepare(const QImage &frame, int maxWidth, bool mirror)
{
    const QSize shown = shownSize(frame.width(), frame.height(), maxWidth);
    if (frame.isNull() || (!mirror && shown == frame.size()))
        return frame;
    if (shown.isEmpty())
        return {};
    if (!is32Bit(frame.format())) {
        QImage image = frame;
        if (shown != frame.size())
            image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (mirror)
            image.mirror(true, false);
        return image;
    }
    QImage &target = framePool().acquire(shown.width(), shown.height(), frame.format());
    if (target.isNull())
        return {};
    scaleInto(frame, target, mirror);
    return target;
}

bool hasPictureHeader(const QByteArray &jpeg)
{
    const tjhandle handle = decompressor();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    return handle && !jpeg.isEmpty()
           && tjDecompressHeader3(handle, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                                  static_cast<unsigned long>(jpeg.size()), &width, &height,
                                  &subsampling, &colorspace)
                  == 0
           && width > 0 && height > 0;
}

QImage decodeForView(const QByteArray &jpeg, int maxWidth, bool mirror)
{
    if (jpeg.isEmpty())
        return {};
    const tjhandle handle = decompressor();
    Header header;
    if (!readHeader(handle, jpeg, &header))
        return prepare(decodeWithQt(jpeg), maxWidth, mirror);
    const QSize shown = shownSize(header.width, header.height, maxWidth);
    if (shown.isEmpty())
        return {};
    const tjscalingfactor f = dctScaling(header, shown);
    FramePool &pool = framePool();
    if (TJSCALED(header.width, f) == shown.width()
        && TJSCALED(header.height, f) == shown.height()) {
        // The decoder's own scaling gives the shown size: straight into the published buffer.
        QImage &decoded = pool.acquire(shown.width(), shown.height(), QImage::Format_RGB32);
        if (decoded.isNull() || !decodeInto(handle, jpeg, decoded))
            return prepare(decodeWithQt(jpeg), maxWidth, mirror);
        if (mirror)
            mirrorInPlace(decoded);
        return decoded;
    }
    QImage &target = pool.acquire(shown.width(), shown.height(), QImage::Format_RGB32);
    if (target.isNull() || !decodeScaledRows(jpeg, f, target, mirror))
        return prepare(decodeWithQt(jpeg), maxWidth, mirror);
    return target;
}

} // namespace LiveViewDecoder
