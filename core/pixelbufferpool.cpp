#include "pixelbufferpool.h"

#include "cachebudget.h"

#include <QMutex>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

struct Buffer
{
    uchar *data = nullptr;
    qint64 bytes = 0;
};

// Buffers are made in whole steps of this size, so pictures of nearly the same size share them.
constexpr qint64 kSizeStep = 256 * 1024;
// A kept buffer serves a request that uses at least this share of it, so a small picture never
// holds a sheet's buffer while the sheet takes a new one.
constexpr qint64 kLeastUseNumerator = 4;
constexpr qint64 kLeastUseDenominator = 5;

// Kept buffers, most recently handed back first. Made once and never destroyed: pictures held
// by other static objects may hand their buffers back while the program exits.
struct Pool
{
    QMutex mutex;
    std::vector<Buffer *> kept; // guarded by mutex
    qint64 keptBytes = 0;       // guarded by mutex
};

void freeBuffer(Buffer *buffer)
{
    std::free(buffer->data);
    delete buffer;
}

// Gives up the buffers handed back longest ago until `bytes` went.
void shedBuffers(qint64 bytes);

Pool &pool()
{
    static Pool *const instance = [] {
        auto *p = new Pool;
        CacheBudget::shared().attach(
            CacheBudget::Buffers, [] { return PixelBufferPool::keptBytes(); }, shedBuffers);
        return p;
    }();
    return *instance;
}

void shedBuffers(qint64 bytes)
{
    std::vector<Buffer *> surplus;
    {
        Pool &p = pool();
        QMutexLocker lock(&p.mutex);
        while (bytes > 0 && !p.kept.empty()) {
            bytes -= p.kept.back()->bytes;
            p.keptBytes -= p.kept.back()->bytes;
            surplus.push_back(p.kept.back());
            p.kept.pop_back();
        }
    }
    for (Buffer *b : surplus)
        freeBuffer(b);
}

void handBack(Buffer *buffer)
{
    if (buffer->bytes > PixelBufferPool::kMaxBufferBytes) {
        freeBuffer(buffer);
        return;
    }
    std::vector<Buffer *> surplus;
    {
        Pool &p = pool();
        QMutexLocker lock(&p.mutex);
        p.kept.insert(p.kept.begin(), buffer);
        p.keptBytes += buffer->bytes;
        while (p.keptBytes > PixelBufferPool::kMaxKeptBytes && !p.kept.empty()) {
            p.keptBytes -= p.kept.back()->bytes;
            surplus.push_back(p.kept.back());
            p.kept.pop_back();
        }
    }
    for (Buffer *b : surplus)
        freeBuffer(b);
    CacheBudget::shared().grew(CacheBudget::Buffers);
}

// The cleanup of a picture on a pool buffer.
void handBackPicture(void *info)
{
    handBack(static_cast<Buffer *>(info));
}

// The smallest kept buffer of at least `bytes` that the request uses well enough, taken out of
// the pool, else a new one; nullptr when there is no memory.
Buffer *take(qint64 bytes)
{
    const qint64 rounded = (bytes + kSizeStep - 1) / kSizeStep * kSizeStep;
    {
        Pool &p = pool();
        QMutexLocker lock(&p.mutex);
        auto best = p.kept.end();
        for (auto it = p.kept.begin(); it != p.kept.end(); ++it) {
            const qint64 size = (*it)->bytes;
            if (size >= bytes && rounded * kLeastUseDenominator >= size * kLeastUseNumerator
                && (best == p.kept.end() || size < (*best)->bytes))
                best = it;
        }
        if (best != p.kept.end()) {
            Buffer *buffer = *best;
            p.kept.erase(best);
            p.keptBytes -= buffer->bytes;
            return buffer;
        }
    }
    auto *data = static_cast<uchar *>(std::malloc(size_t(rounded)));
    if (!data)
        return nullptr;
    return new Buffer{data, rounded};
}

} // namespace

namespace PixelBufferPool {

QImage image(const QSize &size, QImage::Format format)
{
    if (size.width() < 1 || size.height() < 1 || format <= QImage::Format_Invalid
        || format >= QImage::NImageFormats)
        return QImage();
    const qint64 depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows as QImage lays them out: whole 32-bit words.
    const qint64 bytesPerLine = ((size.width() * depth + 31) >> 5) << 2;
    if (depth < 1 || bytesPerLine > INT_MAX || bytesPerLine * size.height() > INT_MAX)
        return QImage();
    Buffer *buffer = take(bytesPerLine * size.height());
    if (!buffer)
        return QImage();
    return QImage(buffer->data, size.width(), size.height(), bytesPerLine, format, handBackPicture,
                  buffer);
}

qint64 keptBytes()
{
    Pool &p = pool();
    QMutexLocker lock(&p.mutex);
    return p.keptBytes;
}

void clear()
{
    std::vector<Buffer *> all;
    {
        Pool &p = pool();
        QMutexLocker lock(&p.mutex);
        all.swap(p.kept);
        p.keptBytes = 0;
    }
    for (Buffer *b : all)
        freeBuffer(b);
}

} // namespace PixelBufferPool
