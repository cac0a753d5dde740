#include "jpegslotdecoder.h"

#include "pixelbufferpool.h"

#include <QFile>

#include <turbojpeg.h>

#include <climits>

namespace {

// Above this many pixels a header is taken as broken and left to Qt's reader, which applies
// the process's allocation limit.
constexpr qint64 kMaxPixels = 200LL * 1000 * 1000;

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

} // namespace

namespace JpegSlotDecoder {

QImage decodeCovering(const QString &path, const QSize &least, QSize *fullSize)
{
    thread_local Decompressor decompressor;
    tjhandle handle = decompressor.handle();
    if (!handle)
        return QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    // Read whole into a kept block: a fresh mapping of the file costs a page fault per few
    // pages, more than the copy from the page cache.
    const qint64 size = file.size();
    if (size < 4 || size > INT_MAX || file.peek(2) != QByteArray("\xFF\xD8", 2))
        return QImage();
    const PixelBufferPool::Block block = PixelBufferPool::block(size);
    if (block.isNull() || file.read(reinterpret_cast<char *>(block.data()), size) != size)
        return QImage();
    const uchar *bytes = block.data();

    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(handle, bytes, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colorspace)
            != 0
        || width < 1 || height < 1 || qint64(width) * height > kMaxPixels)
        return QImage();
    if (fullSize)
        *fullSize = QSize(width, height);
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        return QImage();

    // The smallest of the decoder's scaled sizes that still covers the size asked for.
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    int outWidth = width;
    int outHeight = height;
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom)
            continue; // never enlarge
        const int w = TJSCALED(width, f);
        const int h = TJSCALED(height, f);
        if (w >= least.width() && h >= least.height()
            && qint64(w) * h < qint64(outWidth) * outHeight) {
            outWidth = w;
            outHeight = h;
        }
    }
    QImage image = PixelBufferPool::image(QSize(outWidth, outHeight), QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
        // QImage::Format_RGB32 is 0xffRRGGBB per pixel: blue, green, red, 0xff in memory on a
        // little-endian machine.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    constexpr int kPixelFormat = TJPF_BGRA;
#else
    constexpr int kPixelFormat = TJPF_ARGB;
#endif
    if (tjDecompress2(handle, bytes, static_cast<unsigned long>(size), image.bits(), outWidth,
                      int(image.bytesPerLine()), outHeight, kPixelFormat, 0)
        != 0) {
        // A warning (a truncated file, extra bytes) still gives a picture, as Qt's reader does.
        if (tjGetErrorCode(handle) != TJERR_WARNING)
            return QImage();
    }
    return image;
}

} // namespace JpegSlotDecoder
