#include "jpegslotdecoder.h"

#include "cachebudget.h"
#include "pixelbufferpool.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <csetjmp>
#include <list>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Above this many pixels a header is taken as broken and left to Qt's reader, which applies
// the process's allocation limit.
constexpr qint64 kMaxPixels = 200LL * 1000 * 1000;

// The file is read in chunks of this size as the decoder asks for bytes: a camera file of
// 10 to 25 MB never needs a buffer of its size, and the chunk stays in the cache.
constexpr qint64 kReadChunk = 64 * 1024;

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

// Warnings (a truncated file, extra bytes) still give a picture, as Qt's reader gives one.
void onMessage(j_common_ptr, int) {}

struct FileSource
{
    jpeg_source_mgr base;
    QFile *file = nullptr;
    JOCTET buffer[kReadChunk];
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr info)
{
    auto *source = reinterpret_cast<FileSource *>(info->src);
    qint64 count = source->file->read(reinterpret_cast<char *>(source->buffer), kReadChunk);
    if (count <= 0) {
        // Past the end of a truncated file: an end-of-image marker, as libjpeg's own file
        // source gives, so the rows not in the file come out grey.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = size_t(count);
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    auto *source = reinterpret_cast<FileSource *>(info->src);
    if (count <= 0)
        return;
    while (count > long(source->base.bytes_in_buffer)) {
        count -= long(source->base.bytes_in_buffer);
        fillInputBuffer(info);
    }
    source->base.next_input_byte += count;
    source->base.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

// Every libjpeg call that may fail runs in one of these: only plain C state lives between
// their setjmp and libjpeg's longjmp.
bool create(jpeg_decompress_struct *info, ErrorManager *errors)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_create_decompress(info);
    return true;
}

bool readHeader(jpeg_decompress_struct *info, ErrorManager *errors)
{
    if (setjmp(errors->jump))
        return false;
    return jpeg_read_header(info, TRUE) == JPEG_HEADER_OK;
}

// Output at numerator/8 of the full size, as 32-bit pixels in QImage::Format_RGB32's order.
bool setUpOutput(jpeg_decompress_struct *info, ErrorManager *errors, int numerator)
{
    if (setjmp(errors->jump))
        return false;
    info->scale_num = unsigned(numerator);
    info->scale_denom = 8;
    // QImage::Format_RGB32 is 0xffRRGGBB per pixel: blue, green, red, 0xff in memory on a
    // little-endian machine.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    info->out_color_space = JCS_EXT_BGRA;
#else
    info->out_color_space = JCS_EXT_ARGB;
#endif
    jpeg_calc_output_dimensions(info);
    return true;
}

bool readRows(jpeg_decompress_struct *info, ErrorManager *errors, uchar *bits, qsizetype stride)
{
    if (setjmp(errors->jump))
        return false;
    if (!jpeg_start_decompress(info))
        return false;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = bits + qsizetype(info->output_scanline) * stride;
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
    }
    return true;
}

// The smallest numerator n of the decoder's scaled sizes (n/8 of the full size, never enlarged)
// whose both sides still cover least.
int coveringNumerator(const QSize &full, const QSize &least)
{
    for (int n = 1; n < 8; ++n) {
        const qint64 w = (qint64(full.width()) * n + 7) / 8;
        const qint64 h = (qint64(full.height()) * n + 7) / 8;
        if (w >= least.width() && h >= least.height())
            return n;
    }
    return 8;
}

// The file as a decode saw it: a file written again (a retake renamed over the shot, a repaired
// copy) differs in one of these and is decoded again.
struct FileStamp
{
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds where the system gives them
    qint64 changed = 0;
    quint64 inode = 0;
    quint64 device = 0;

    static FileStamp of(const QFileInfo &info)
    {
        FileStamp stamp;
#ifdef Q_OS_UNIX
        struct stat st;
        if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0
            || !S_ISREG(st.st_mode))
            return stamp;
        stamp.size = qint64(st.st_size);
        stamp.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        stamp.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        stamp.inode = quint64(st.st_ino);
        stamp.device = quint64(st.st_dev);
#else
        if (!info.exists() || !info.isFile())
            return stamp;
        stamp.size = info.size();
        stamp.modified = info.lastModified().toMSecsSinceEpoch();
        stamp.changed = info.metadataChangeTime().toMSecsSinceEpoch();
#endif
        return stamp;
    }
    bool valid() const
    {
        return size >= 0;
    }
    bool operator==(const FileStamp &other) const
    {
        return size == other.size && modified == other.modified && changed == other.changed
               && inode == other.inode && device == other.device;
    }
};

// The file's absolute path (what kept decodes are filed under) and its stamp; false when it is
// no regular file.
bool identify(const QString &path, QString *key, FileStamp *stamp)
{
    const QFileInfo fileInfo(path);
    *stamp = FileStamp::of(fileInfo);
    *key = fileInfo.absoluteFilePath();
    return stamp->valid();
}

struct KeptDecode
{
    QString path;
    FileStamp stamp;
    QSize fullSize;
    int numerator = 8;
    QImage image;
};

// Recent decodes, the most recently used first. Made once and never destroyed, as the pixel
// pool: the pictures hand their buffers back to it.
struct Kept
{
    QMutex mutex;
    std::list<KeptDecode> decodes; // guarded by mutex
    qint64 bytes = 0;              // guarded by mutex
};

void shedDecodes(qint64 bytes);

Kept &kept()
{
    static Kept *const instance = [] {
        auto *k = new Kept;
        CacheBudget::shared().attach(
            CacheBudget::Decodes, [] { return JpegSlotDecoder::keptDecodeBytes(); }, shedDecodes);
        return k;
    }();
    return *instance;
}

// Drops the least recently used decodes until `bytes` went (their buffers go back to the pool
// once no picture shares them).
void shedDecodes(qint64 bytes)
{
    std::list<KeptDecode> dropped; // their pictures go after the lock is released
    Kept &k = kept();
    QMutexLocker lock(&k.mutex);
    while (bytes > 0 && !k.decodes.empty()) {
        const qint64 size = k.decodes.back().image.sizeInBytes();
        bytes -= size;
        k.bytes -= size;
        dropped.splice(dropped.end(), k.decodes, std::prev(k.decodes.end()));
    }
    lock.unlock();
}

bool findKept(const QString &path, const FileStamp &stamp, const QSize &least, QImage *image,
              QSize *fullSize)
{
    Kept &k = kept();
    QMutexLocker lock(&k.mutex);
    for (auto it = k.decodes.begin(); it != k.decodes.end(); ++it) {
        if (it->path != path || !(it->stamp == stamp)
            || coveringNumerator(it->fullSize, least) != it->numerator)
            continue;
        *image = it->image;
        if (fullSize)
            *fullSize = it->fullSize;
        k.decodes.splice(k.decodes.begin(), k.decodes, it);
        return true;
    }
    return false;
}

void keep(KeptDecode decode)
{
    std::list<KeptDecode> dropped; // their pictures go after the lock is released
    Kept &k = kept();
    QMutexLocker lock(&k.mutex);
    for (auto it = k.decodes.begin(); it != k.decodes.end();) {
        // One decode per file and scale: an older one (or one of an older file) goes.
        if (it->path == decode.path
            && (it->numerator == decode.numerator || !(it->stamp == decode.stamp))) {
            k.bytes -= it->image.sizeInBytes();
            auto next = std::next(it);
            dropped.splice(dropped.end(), k.decodes, it);
            it = next;
        } else {
            ++it;
        }
    }
    k.bytes += decode.image.sizeInBytes();
    k.decodes.push_front(std::move(decode));
    while (k.bytes > JpegSlotDecoder::kMaxKeptBytes && !k.decodes.empty()) {
        k.bytes -= k.decodes.back().image.sizeInBytes();
        dropped.splice(dropped.end(), k.decodes, std::prev(k.decodes.end()));
    }
    lock.unlock();
    dropped.clear();
    CacheBudget::shared().grew(CacheBudget::Decodes);
}

} // namespace

namespace JpegSlotDecoder {

QImage decodeCovering(const QString &path, const QSize &least, QSize *fullSize)
{
    QString key;
    FileStamp stamp;
    if (!identify(path, &key, &stamp))
        return QImage();
    QImage keptImage;
    if (findKept(key, stamp, least, &keptImage, fullSize))
        return keptImage;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QImage();
    char magic[2] = {};
    if (file.read(magic, 2) != 2 || uchar(magic[0]) != 0xFF || uchar(magic[1]) != 0xD8
        || !file.seek(0))
        return QImage();

    auto source = std::make_unique<FileSource>();
    source->file = &file;
    source->base.init_source = initSource;
    source->base.fill_input_buffer = fillInputBuffer;
    source->base.skip_input_data = skipInputData;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = termSource;
    source->base.bytes_in_buffer = 0;
    source->base.next_input_byte = nullptr;

    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    if (!create(&info, &errors))
        return QImage();
    info.src = &source->base;
    // Frees the decoder on every way out.
    const std::unique_ptr<jpeg_decompress_struct, void (*)(jpeg_decompress_struct *)> guard(
        &info, [](jpeg_decompress_struct *d) { jpeg_destroy_decompress(d); });

    if (!readHeader(&info, &errors))
        return QImage();
    const int width = int(info.image_width);
    const int height = int(info.image_height);
    if (width < 1 || height < 1 || qint64(width) * height > kMaxPixels)
        return QImage();
    if (fullSize)
        *fullSize = QSize(width, height);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        return QImage();

    const int numerator = coveringNumerator(QSize(width, height), least);
    if (!setUpOutput(&info, &errors, numerator))
        return QImage();
    QImage image = PixelBufferPool::image(QSize(int(info.output_width), int(info.output_height)),
                                          QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    if (!readRows(&info, &errors, image.bits(), image.bytesPerLine()))
        return QImage();
    jpeg_abort_decompress(&info); // the rows are all there; what follows them is not needed
    if (image.sizeInBytes() <= JpegSlotDecoder::kMaxKeptPicture)
        keep(KeptDecode{key, stamp, QSize(width, height), numerator, image});
    return image;
}

QImage keptCovering(const QString &path, const QSize &least, QSize *fullSize)
{
    QString key;
    FileStamp stamp;
    if (!identify(path, &key, &stamp))
        return QImage();
    Kept &k = kept();
    QMutexLocker lock(&k.mutex);
    auto best = k.decodes.end();
    for (auto it = k.decodes.begin(); it != k.decodes.end(); ++it) {
        if (it->path != key || !(it->stamp == stamp) || it->image.width() < least.width()
            || it->image.height() < least.height())
            continue;
        if (best == k.decodes.end() || it->image.sizeInBytes() < best->image.sizeInBytes())
            best = it;
    }
    if (best == k.decodes.end())
        return QImage();
    if (fullSize)
        *fullSize = best->fullSize;
    const QImage image = best->image;
    k.decodes.splice(k.decodes.begin(), k.decodes, best);
    return image;
}

void forgetDecodes()
{
    std::list<KeptDecode> dropped;
    Kept &k = kept();
    QMutexLocker lock(&k.mutex);
    dropped.swap(k.decodes);
    k.bytes = 0;
    lock.unlock();
}

qint64 keptDecodeBytes()
{
    Kept &k = kept();
    QMutexLocker lock(&k.mutex);
    return k.bytes;
}

} // namespace JpegSlotDecoder
