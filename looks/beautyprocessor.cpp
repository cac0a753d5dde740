#include "beautyprocessor.h"

#include "lookslog.h"

#include <QDebug>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <numeric>
#include <vector>

// Colour constants: sRGB with the D65 matrix, white point X 0.9505, Y 1,
// Z 1.089, and the usual CIE Lab piecewise function (linear below
// 0.008856, with 16/116 written as 0.13793103). The inverse switches at
// 0.2069. These are this booth's own constants and must stay as they are:
// previews and strips have to come out the same pixel for pixel.

namespace {

// A float buffer that grows on demand and is never zero-filled (every
// sample is written before it is read).
class Plane
{
public:
    float *data() { return m_data.get(); }
    void ensure(size_t count)
    {
        if (count <= m_capacity)
            return; // a smaller image reuses the memory
        m_data.reset();
        m_data.reset(new float[count]);
        m_capacity = count;
    }
    void release()
    {
        m_data.reset();
        m_capacity = 0;
    }
    size_t capacity() const { return m_capacity; }

private:
    std::unique_ptr<float[]> m_data;
    size_t m_capacity = 0;
};

// One set of float planes for one operation.
struct ScratchSet
{
    std::vector<Plane> planes;
    explicit ScratchSet(int count)
        : planes(size_t(count))
    {
    }

    void resize(int width, int height)
    {
        const size_t pixels = size_t(width) * size_t(height);
        for (auto &plane : planes)
            plane.ensure(pixels);
    }
    qint64 bytes() const
    {
        qint64 total = 0;
        for (const auto &plane : planes)
            total += qint64(plane.capacity()) * qint64(sizeof(float));
        return total;
    }
};

// Planes for images up to kKeepScratchPixels belong to the calling thread and stay with it.
ScratchSet &blurScratch()
{
    thread_local ScratchSet set(3); // red, green, blue
    return set;
}

ScratchSet &smoothScratch()
{
    thread_local ScratchSet set(6); // R, R², G, G², B, B²
    return set;
}

// Planes for larger images are not kept per thread (six planes of a 24-megapixel shot are
// 576 MB, and every pool worker may run an adjustment). One set per operation is parked here
// between calls instead, and kept only for an image of the same size: a strip's photos and
// repeated previews of one shot then reuse it without faulting fresh memory in, while one
// larger picture never pins more than its own planes. A call that finds the set taken (two at
// once) works on a set of its own, freed afterwards.
class LargeScratch
{
public:
    explicit LargeScratch(int planes)
        : m_planes(planes)
    {
    }

    std::unique_ptr<ScratchSet> take(int width, int height)
    {
        std::unique_ptr<ScratchSet> set;
        {
            QMutexLocker lock(&m_mutex);
            set = std::move(m_parked);
        }
        if (!set || set->planes.front().capacity() != size_t(width) * size_t(height))
            set.reset(new ScratchSet(m_planes)); // the old planes go before the new ones come
        set->resize(width, height);
        return set;
    }
    void park(std::unique_ptr<ScratchSet> set)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_parked)
            m_parked = std::move(set);
    }
    qint64 bytes()
    {
        QMutexLocker lock(&m_mutex);
        return m_parked ? m_parked->bytes() : 0;
    }

private:
    const int m_planes;
    QMutex m_mutex;
    std::unique_ptr<ScratchSet> m_parked;
};

LargeScratch &largeBlurScratch()
{
    static LargeScratch scratch(3);
    return scratch;
}

LargeScratch &largeSmoothScratch()
{
    static LargeScratch scratch(6);
    return scratch;
}

// The planes one call works on: the thread's own set for a small image, else a large set
// borrowed for the call.
class CallScratch
{
public:
    CallScratch(ScratchSet &threadSet, LargeScratch &large, int width, int height)
        : m_large(large)
    {
        if (qint64(width) * height <= BeautyProcessor::kKeepScratchPixels) {
            m_set = &threadSet;
            m_set->resize(width, height);
        } else {
            m_borrowed = large.take(width, height);
            m_set = m_borrowed.get();
        }
    }
    ~CallScratch()
    {
        if (m_borrowed)
            m_large.park(std::move(m_borrowed));
    }
    CallScratch(const CallScratch &) = delete;
    CallScratch &operator=(const CallScratch &) = delete;
    float *plane(int index) { return m_set->planes[size_t(index)].data(); }

private:
    LargeScratch &m_large;
    ScratchSet *m_set = nullptr;
    std::unique_ptr<ScratchSet> m_borrowed;
};

// Runs work(begin, end) over [0, count) in pieces of `grain` on the global pool, the calling
// thread taking pieces too. Each piece does exactly what one pass over all of it would do for
// its own lines, so the result does not depend on how many threads share the work.
// Helpers come only from threads that are free at that moment (tryStart never queues): a
// caller that itself runs on the pool, as every beauty job does, must never wait for pieces
// that sit in the queue behind other callers doing the same, or a small pool deadlocks.
template <typename Work> void forBands(int count, int grain, const Work &work)
{
    const int bands = grain >= 1 ? (count + grain - 1) / grain : 1;
    QThreadPool *pool = QThreadPool::globalInstance();
    if (bands <= 1 || pool->maxThreadCount() <= 1) {
        work(0, count);
        return;
    }
    std::atomic<int> next{0};
    const auto runBands = [&] {
        for (int band = next.fetch_add(1); band < bands; band = next.fetch_add(1))
            work(band * grain, std::min(count, (band + 1) * grain));
    };
    QSemaphore finished;
    int helpers = 0;
    while (helpers + 1 < bands && next.load() < bands && pool->tryStart([&] {
        runBands();
        finished.release();
    }))
        ++helpers;
    runBands();
    finished.acquire(helpers);
}

// Rows per piece of a pass over an image of this width: about 256 K samples.
int rowGrain(int width)
{
    const int rows = std::max(1, (256 * 1024) / std::max(width, 1));
    return ((rows + 7) / 8) * 8; // whole blocks of the horizontal pass
}

// Columns per piece of a vertical pass: 1 KB of every row.
constexpr int kColumnGrain = 256;

// pow evaluated in double precision on single-precision inputs.
float powf64(float x, float y)
{
    return float(std::pow(double(x), double(y)));
}

// sRGB channel value (0..255) to linear light, worked out once per value.
const std::array<float, 256> &linearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const float c = float(v) / 255.0f;
            t[size_t(v)] = c <= 0.04045f ? c / 12.92f : powf64((c + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table;
}

float labF(float t)
{
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 0.13793103f;
}

float labInverse(float t)
{
    return t > 0.2069f ? (t * t) * t : (t - 0.13793103f) / 7.787f;
}

int encodeChannel(float c)
{
    if (c > 1.0f)
        c = 1.0f;
    else if (!(c > 0.0f))
        return 0;
    c = c <= 0.0031308f ? 12.92f * c : 1.055f * powf64(c, 0.41666666f) - 0.055f;
    const float v = c * 255.0f + 0.5f;
    if (v >= 255.0f)
        return 255;
    return v > 0.0f ? int(v) : 0;
}

int clampTrunc(float v)
{
    if (v >= 255.0f)
        return 255;
    return v > 0.0f ? int(v) : 0;
}

// Hue (fraction of a turn, -1 when achromatic) and saturation as QColor
// gives them in floating point.
struct HueSat
{
    float hue = -1.0f;
    float saturation = 0.0f;
};

HueSat hueSatOf(const QColor &color)
{
    float h = -1.0f;
    float s = 0.0f;
    float v = 0.0f;
    color.getHsvF(&h, &s, &v);
    return HueSat{h, s};
}

// The same hue and saturation for a 24-bit pixel without building a QColor: Qt's steps in
// single precision on the 16-bit channels, rounded to the integers a QColor stores (hue in
// hundredths of a degree, saturation out of 65535). Two channels of a 24-bit colour are either
// equal or at least 1/255 apart, so Qt's fuzzy comparisons are plain ones here.
HueSat hueSatOfPixel(QRgb pixel)
{
    const float r = float(qRed(pixel) * 0x101) / 65535.0f;
    const float g = float(qGreen(pixel) * 0x101) / 65535.0f;
    const float b = float(qBlue(pixel) * 0x101) / 65535.0f;
    const float max = std::max(std::max(r, g), b);
    const float min = std::min(std::min(r, g), b);
    const float delta = max - min;
    if (delta == 0.0f)
        return HueSat{-1.0f, 0.0f};
    const int saturation = qRound((delta / max) * 65535.0f);
    float hue;
    if (r == max)
        hue = (g - b) / delta;
    else if (g == max)
        hue = 2.0f + (b - r) / delta;
    else
        hue = 4.0f + (r - g) / delta;
    hue *= 60.0f;
    if (hue < 0.0f)
        hue += 360.0f;
    const int hundredths = qRound(hue * 100.0f);
    return HueSat{float(hundredths) / 36000.0f, float(saturation) / 65535.0f};
}

struct Target
{
    float hue;
    float minSaturation;
};

QVector<Target> prepareTargets(const QList<QColor> &colors, float saturationFloor)
{
    QVector<Target> targets;
    targets.reserve(colors.size());
    for (const QColor &color : colors) {
        const HueSat hs = hueSatOf(color);
        float minSaturation = 0.3f * hs.saturation;
        if (!(minSaturation > saturationFloor))
            minSaturation = saturationFloor;
        targets.append(Target{hs.hue < 0.0f ? 0.0f : hs.hue, minSaturation});
    }
    return targets;
}

float matchWeight(const HueSat &pixel, const QVector<Target> &targets, float tolerance)
{
    const float ph = pixel.hue < 0.0f ? 0.0f : pixel.hue;
    float best = 0.0f;
    for (const Target &t : targets) {
        float d = std::fabs(ph - t.hue);
        if (d > 0.5f)
            d = 1.0f - d;
        float w = 0.0f;
        if (!(t.minSaturation > pixel.saturation) && !(d > tolerance)) {
            const float k = 1.0f - d / tolerance;
            w = k * k;
        }
        best = std::max(best, w);
    }
    return best;
}

void ensureArgb32(QImage &image)
{
    if (image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
}

// One running-sum pass over a line of n samples read with a stride.
inline void boxLine(const float *in, int inStride, float *out, int outStride, int n, int r,
                    float inv)
{
    const int last = n - 1;
    float sum = in[0] * float(r);
    for (int j = 0; j <= r; ++j)
        sum += in[std::min(j, last) * inStride];
    for (int i = -r; i <= n - r - 1; ++i) {
        out[(i + r) * outStride] = inv * sum;
        sum -= in[std::max(i, 0) * inStride];
        sum += in[std::min(i + 2 * r + 1, last) * inStride];
    }
}

// Horizontal pass of kRows rows at once: the same sequence per row, with the
// rows side by side so the additions of different rows run in parallel. The
// rows are turned into columns of a block (in[x * kRows + k]) and back.
constexpr int kRows = 16;

void gatherRows(const float *src, int width, float *in)
{
    const size_t w = size_t(width);
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= width; x += 4) {
        for (int g = 0; g < kRows; g += 4) {
            __m128 r0 = _mm_loadu_ps(src + size_t(g) * w + size_t(x));
            __m128 r1 = _mm_loadu_ps(src + size_t(g + 1) * w + size_t(x));
            __m128 r2 = _mm_loadu_ps(src + size_t(g + 2) * w + size_t(x));
            __m128 r3 = _mm_loadu_ps(src + size_t(g + 3) * w + size_t(x));
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(in + size_t(x) * kRows + size_t(g), r0);
            _mm_storeu_ps(in + size_t(x + 1) * kRows + size_t(g), r1);
            _mm_storeu_ps(in + size_t(x + 2) * kRows + size_t(g), r2);
            _mm_storeu_ps(in + size_t(x + 3) * kRows + size_t(g), r3);
        }
    }
#endif
    for (; x < width; ++x)
        for (int k = 0; k < kRows; ++k)
            in[size_t(x) * kRows + size_t(k)] = src[size_t(k) * w + size_t(x)];
}

void scatterRows(const float *out, int width, float *dst)
{
    const size_t w = size_t(width);
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= width; x += 4) {
        for (int g = 0; g < kRows; g += 4) {
            __m128 c0 = _mm_loadu_ps(out + size_t(x) * kRows + size_t(g));
            __m128 c1 = _mm_loadu_ps(out + size_t(x + 1) * kRows + size_t(g));
            __m128 c2 = _mm_loadu_ps(out + size_t(x + 2) * kRows + size_t(g));
            __m128 c3 = _mm_loadu_ps(out + size_t(x + 3) * kRows + size_t(g));
            _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
            _mm_storeu_ps(dst + size_t(g) * w + size_t(x), c0);
            _mm_storeu_ps(dst + size_t(g + 1) * w + size_t(x), c1);
            _mm_storeu_ps(dst + size_t(g + 2) * w + size_t(x), c2);
            _mm_storeu_ps(dst + size_t(g + 3) * w + size_t(x), c3);
        }
    }
#endif
    for (; x < width; ++x)
        for (int k = 0; k < kRows; ++k)
            dst[size_t(k) * w + size_t(x)] = out[size_t(x) * kRows + size_t(k)];
}

// The running sums of kRows rows side by side. The vector form does, lane by
// lane, the same single-precision operations in the same order.
void sumBlock(const float *in, float *out, int width, int r, float inv)
{
    const int last = width - 1;
#if defined(__SSE2__)
    static_assert(kRows == 16, "four vectors of four rows");
    const __m128 radius = _mm_set1_ps(float(r));
    const __m128 scale = _mm_set1_ps(inv);
    __m128 s0 = _mm_mul_ps(_mm_loadu_ps(in), radius);
    __m128 s1 = _mm_mul_ps(_mm_loadu_ps(in + 4), radius);
    __m128 s2 = _mm_mul_ps(_mm_loadu_ps(in + 8), radius);
    __m128 s3 = _mm_mul_ps(_mm_loadu_ps(in + 12), radius);
    for (int j = 0; j <= r; ++j) {
        const float *p = in + size_t(std::min(j, last)) * kRows;
        s0 = _mm_add_ps(s0, _mm_loadu_ps(p));
        s1 = _mm_add_ps(s1, _mm_loadu_ps(p + 4));
        s2 = _mm_add_ps(s2, _mm_loadu_ps(p + 8));
        s3 = _mm_add_ps(s3, _mm_loadu_ps(p + 12));
    }
    for (int i = -r; i <= width - r - 1; ++i) {
        float *o = out + size_t(i + r) * kRows;
        const float *sub = in + size_t(std::max(i, 0)) * kRows;
        const float *add = in + size_t(std::min(i + 2 * r + 1, last)) * kRows;
        _mm_storeu_ps(o, _mm_mul_ps(scale, s0));
        _mm_storeu_ps(o + 4, _mm_mul_ps(scale, s1));
        _mm_storeu_ps(o + 8, _mm_mul_ps(scale, s2));
        _mm_storeu_ps(o + 12, _mm_mul_ps(scale, s3));
        s0 = _mm_add_ps(_mm_sub_ps(s0, _mm_loadu_ps(sub)), _mm_loadu_ps(add));
        s1 = _mm_add_ps(_mm_sub_ps(s1, _mm_loadu_ps(sub + 4)), _mm_loadu_ps(add + 4));
        s2 = _mm_add_ps(_mm_sub_ps(s2, _mm_loadu_ps(sub + 8)), _mm_loadu_ps(add + 8));
        s3 = _mm_add_ps(_mm_sub_ps(s3, _mm_loadu_ps(sub + 12)), _mm_loadu_ps(add + 12));
    }
#else
    float sum[kRows];
    for (int k = 0; k < kRows; ++k)
        sum[k] = in[k] * float(r);
    for (int j = 0; j <= r; ++j) {
        const float *s = in + size_t(std::min(j, last)) * kRows;
        for (int k = 0; k < kRows; ++k)
            sum[k] += s[k];
    }
    for (int i = -r; i <= width - r - 1; ++i) {
        float *o = out + size_t(i + r) * kRows;
        const float *sub = in + size_t(std::max(i, 0)) * kRows;
        const float *add = in + size_t(std::min(i + 2 * r + 1, last)) * kRows;
        for (int k = 0; k < kRows; ++k) {
            o[k] = inv * sum[k];
            sum[k] -= sub[k];
            sum[k] += add[k];
        }
    }
#endif
}

// The horizontal pass over `rows` consecutive rows of src into as many rows of dst.
void horizontalBlock(const float *src, float *dst, int width, int rows, int r, float inv,
                     std::vector<float> &block)
{
    const size_t w = size_t(width);
    int y = 0;
    block.resize(w * kRows * 2);
    float *in = block.data();
    float *out = block.data() + w * kRows;
    for (; y + kRows <= rows; y += kRows) {
        gatherRows(src + size_t(y) * w, width, in);
        sumBlock(in, out, width, r, inv);
        scatterRows(out, width, dst + size_t(y) * w);
    }
    for (; y < rows; ++y)
        boxLine(src + size_t(y) * w, 1, dst + size_t(y) * w, 1, width, r, inv);
}

// Rows y0..y1 (y1 excluded) of the horizontal pass.
void horizontalRows(const float *src, float *dst, int width, int y0, int y1, int r, float inv,
                    std::vector<float> &block)
{
    const size_t offset = size_t(y0) * size_t(width);
    horizontalBlock(src + offset, dst + offset, width, y1 - y0, r, inv, block);
}

// Columns x0..x1 (x1 excluded) of the vertical pass, one row of sums for them.
void verticalColumns(const float *src, float *dst, int width, int height, int x0, int x1, int r,
                     float inv, float *sums)
{
    const int last = height - 1;
    const size_t w = size_t(width);
    const size_t n = size_t(x1 - x0);
    src += x0;
    dst += x0;
    for (size_t x = 0; x < n; ++x)
        sums[x] = src[x] * float(r);
    for (int j = 0; j <= r; ++j) {
        const float *row = src + size_t(std::min(j, last)) * w;
        for (size_t x = 0; x < n; ++x)
            sums[x] += row[x];
    }
    for (int i = -r; i <= height - r - 1; ++i) {
        float *o = dst + size_t(i + r) * w;
        const float *sub = src + size_t(std::max(i, 0)) * w;
        const float *add = src + size_t(std::min(i + 2 * r + 1, last)) * w;
        for (size_t x = 0; x < n; ++x) {
            o[x] = inv * sums[x];
            sums[x] -= sub[x];
            sums[x] += add[x];
        }
    }
}

std::vector<float> &blockBuffer()
{
    thread_local std::vector<float> block;
    return block;
}

float *columnSums(int count)
{
    thread_local std::vector<float> sums;
    if (sums.size() < size_t(count))
        sums.resize(size_t(count));
    return sums.data();
}

// The rows of the running sums that a sweep keeps, private to the thread running it.
struct SweepBuffers
{
    std::vector<float> ring;
    std::vector<float> sums;
};

SweepBuffers &sweepBuffers()
{
    thread_local SweepBuffers buffers;
    return buffers;
}

// One round of the box blur (the horizontal pass, then the vertical one) in a single sweep
// down the plane: rows are blurred across, kRows at a time, into a ring of rows just before
// the column sums need them, and each vertical result is written over a row already read.
// Every sample gets the operations of the two separate passes in the same order, but the
// plane is read and written once per round and the intermediate rows stay in cache.
void sweepRound(float *plane, int width, int height, int r, float inv)
{
    const size_t w = size_t(width);
    const int last = height - 1;
    // The column sums use rows max(i, 0) .. i + 2r + 1; a block of kRows is made ahead.
    const int ringRows = ((2 * r + 2 + kRows) + kRows - 1) / kRows * kRows;
    SweepBuffers &buffers = sweepBuffers();
    buffers.ring.resize(size_t(ringRows) * w);
    buffers.sums.resize(w);
    float *ring = buffers.ring.data();
    float *sums = buffers.sums.data();
    std::vector<float> &block = blockBuffer();
    auto rowOf = [&](int y) { return ring + size_t(y % ringRows) * w; };
    int produced = 0;
    auto produceThrough = [&](int y) {
        while (produced <= y) {
            // Blocks start at multiples of kRows, so one never wraps around the ring.
            const int count = std::min(kRows, height - produced);
            horizontalBlock(plane + size_t(produced) * w, rowOf(produced), width, count, r, inv,
                            block);
            produced += count;
        }
    };

    produceThrough(std::min(r, last));
    const float *first = rowOf(0);
    for (size_t x = 0; x < w; ++x)
        sums[x] = first[x] * float(r);
    for (int j = 0; j <= r; ++j) {
        const float *row = rowOf(std::min(j, last));
        for (size_t x = 0; x < w; ++x)
            sums[x] += row[x];
    }
    for (int i = -r; i <= height - r - 1; ++i) {
        const int addRow = std::min(i + 2 * r + 1, last);
        produceThrough(addRow);
        float *o = plane + size_t(i + r) * w;
        const float *sub = rowOf(std::max(i, 0));
        const float *add = rowOf(addRow);
        for (size_t x = 0; x < w; ++x) {
            o[x] = inv * sums[x];
            sums[x] -= sub[x];
            sums[x] += add[x];
        }
    }
}

// Several planes through the three-round box blur, one plane per task on the pool.
void boxBlur3Planes(const std::vector<float *> &planes, int width, int height, int radius)
{
    if (width <= 0 || height <= 0)
        return;
    const float inv = 1.0f / float(2 * radius + 1);
    forBands(int(planes.size()), 1, [&](int p0, int p1) {
        for (int p = p0; p < p1; ++p)
            for (int round = 0; round < 3; ++round)
                sweepRound(planes[size_t(p)], width, height, radius, inv);
    });
}

// Rows are blurred in bands of rows, columns in bands of columns, on the pool; every line
// sees the same operations in the same order as in one pass over the whole plane.
void boxBlur3Bands(float *plane, float *scratch, int width, int height, int radius)
{
    if (width <= 0 || height <= 0)
        return;
    const float inv = 1.0f / float(2 * radius + 1);
    const int rows = rowGrain(width);
    for (int round = 0; round < 3; ++round) {
        forBands(height, rows, [&](int y0, int y1) {
            horizontalRows(plane, scratch, width, y0, y1, radius, inv, blockBuffer());
        });
        forBands(width, kColumnGrain, [&](int x0, int x1) {
            verticalColumns(scratch, plane, width, height, x0, x1, radius, inv,
                            columnSums(x1 - x0));
        });
    }
}

void adjustMatching(QImage &image, float strength, const QList<QColor> &colors, float tolerance,
                    bool whiten)
{
    if (strength < BeautyProcessor::kMinIntensity || colors.isEmpty())
        return;
    const QVector<Target> targets = prepareTargets(colors, 0.05f);
    const float hueTolerance = tolerance * 0.5f;
    ensureArgb32(image);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const float w = matchWeight(hueSatOfPixel(p), targets, hueTolerance);
            if (w < BeautyProcessor::kMinMatchWeight)
                continue;
            float L, a, b;
            BeautyProcessor::rgbToLab(p, L, a, b);
            if (whiten) {
                const float k = w * strength;
                L = L + (k * 0.05f) * (100.0f - L);
                a = (1.0f - k) * a;
                b = (1.0f - k) * b;
            } else {
                L = L + (w * strength) * (100.0f - L);
            }
            line[x] = BeautyProcessor::labToRgb(L, a, b, qAlpha(p));
        }
    }
}

} // namespace

void BeautyProcessor::rgbToLab(QRgb pixel, float &L, float &a, float &b)
{
    const auto &linear = linearTable();
    const float R = linear[size_t(qRed(pixel))];
    const float G = linear[size_t(qGreen(pixel))];
    const float B = linear[size_t(qBlue(pixel))];
    const float X = 0.4124f * R + 0.3576f * G + 0.1805f * B;
    const float Y = 0.2126f * R + 0.7152f * G + 0.0722f * B;
    const float Z = 0.0193f * R + 0.1192f * G + 0.9505f * B;
    const float fx = labF(X / 0.9505f);
    const float fy = labF(Y);
    const float fz = labF(Z / 1.089f);
    L = 116.0f * fy - 16.0f;
    a = 500.0f * (fx - fy);
    b = 200.0f * (fy - fz);
}

QRgb BeautyProcessor::labToRgb(float L, float a, float b, int alpha)
{
    const float fy = (L + 16.0f) / 116.0f;
    const float fx = a / 500.0f + fy;
    const float fz = fy - b / 200.0f;
    const float X = labInverse(fx) * 0.9505f;
    const float Y = labInverse(fy);
    const float Z = labInverse(fz) * 1.089f;
    const float R = 3.2406f * X - 1.5372f * Y - 0.4986f * Z;
    const float G = -0.9689f * X + 1.8758f * Y + 0.0415f * Z;
    const float B = 1.0570f * Z + (0.0557f * X - 0.2040f * Y);
    return (uint(alpha & 0xff) << 24) | (uint(encodeChannel(R)) << 16)
           | (uint(encodeChannel(G)) << 8) | uint(encodeChannel(B));
}

float BeautyProcessor::colorMatchWeight(QRgb pixel, const QList<QColor> &targets, float tolerance)
{
    if (targets.isEmpty())
        return 0.0f;
    return matchWeight(hueSatOfPixel(pixel), prepareTargets(targets, 0.05f), tolerance);
}

void BeautyProcessor::boxBlur3(float *plane, float *scratch, int width, int height, int radius)
{
    boxBlur3Bands(plane, scratch, width, height, radius);
}

void BeautyProcessor::lightenMatchingColors(QImage &image, float strength,
                                            const QList<QColor> &targets, float tolerance)
{
    adjustMatching(image, strength, targets, tolerance, false);
}

void BeautyProcessor::whitenMatchingColors(QImage &image, float strength,
                                           const QList<QColor> &targets, float tolerance)
{
    adjustMatching(image, strength, targets, tolerance, true);
}

float BeautyProcessor::scaleFactor(int width, int height)
{
    const float scale = float(std::min(width, height)) / 1200.0f;
    return scale < 1.0f ? 1.0f : scale;
}

int BeautyProcessor::skinBlurRadius(int width, int height, float intensity)
{
    const int r = int((12.0f * intensity + 4.0f) * scaleFactor(width, height));
    return r < 4 ? 4 : r;
}

int BeautyProcessor::smoothSkinRadius(int width, int height, float intensity)
{
    const int r = int((intensity * 9.0f + 4.0f) * scaleFactor(width, height));
    return r < 4 ? 4 : r;
}

float BeautyProcessor::smoothSkinEpsilon(float sharpness)
{
    const float root = sharpness * 40.0f + 10.0f;
    return root * root;
}

void BeautyProcessor::skinBlur(QImage &image, float intensity)
{
    if (!(intensity > kMinIntensity) || image.isNull())
        return;
    ensureArgb32(image);
    const int W = image.width();
    const int H = image.height();
    const float scale = scaleFactor(W, H);
    const int r = skinBlurRadius(W, H, intensity);
    qCDebug(LooksLog::beautyProcessor) << "skinBlur" << W << "x" << H << "intensity=" << intensity
                                       << "scaleFactor=" << scale << "blurR=" << r;

    CallScratch scratch(blurScratch(), largeBlurScratch(), W, H);
    float *planeR = scratch.plane(0);
    float *planeG = scratch.plane(1);
    float *planeB = scratch.plane(2);
    const int rows = rowGrain(W);
    forBands(H, rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            const size_t row = size_t(y) * size_t(W);
            for (int x = 0; x < W; ++x) {
                planeR[row + size_t(x)] = float(qRed(line[x]));
                planeG[row + size_t(x)] = float(qGreen(line[x]));
                planeB[row + size_t(x)] = float(qBlue(line[x]));
            }
        }
    });
    boxBlur3Planes({planeR, planeG, planeB}, W, H, r);

    const float keep = 1.0f - intensity;
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    forBands(H, rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(bits + y * stride);
            const size_t row = size_t(y) * size_t(W);
            for (int x = 0; x < W; ++x) {
                const QRgb p = line[x];
                const float br = float(clampTrunc(planeR[row + size_t(x)] + 0.5f));
                const float bg = float(clampTrunc(planeG[row + size_t(x)] + 0.5f));
                const float bb = float(clampTrunc(planeB[row + size_t(x)] + 0.5f));
                const int outR = clampTrunc(br * intensity + float(qRed(p)) * keep + 0.5f);
                const int outG = clampTrunc(bg * intensity + float(qGreen(p)) * keep + 0.5f);
                const int outB = clampTrunc(bb * intensity + float(qBlue(p)) * keep + 0.5f);
                line[x] = (p & 0xff000000u) | (uint(outR) << 16) | (uint(outG) << 8) | uint(outB);
            }
        }
    });
}

void BeautyProcessor::smoothSkin(QImage &image, float intensity, const QList<QColor> &skinColors,
                                 float sharpness)
{
    if (image.isNull())
        return;
    ensureArgb32(image);
    const int W = image.width();
    const int H = image.height();
    const float eps = smoothSkinEpsilon(sharpness);
    const int r = smoothSkinRadius(W, H, intensity);
    qCDebug(LooksLog::beautyProcessor)
        << "smoothSkin" << W << "x" << H << "intensity=" << intensity << "sharpness=" << sharpness
        << "scaleFactor=" << scaleFactor(W, H) << "blurR=" << r << "eps=" << eps;

    CallScratch scratch(smoothScratch(), largeSmoothScratch(), W, H);
    float *mR = scratch.plane(0);
    float *sR = scratch.plane(1);
    float *mG = scratch.plane(2);
    float *sG = scratch.plane(3);
    float *mB = scratch.plane(4);
    float *sB = scratch.plane(5);
    const int rows = rowGrain(W);
    forBands(H, rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            const size_t row = size_t(y) * size_t(W);
            for (int x = 0; x < W; ++x) {
                const size_t i = row + size_t(x);
                const float r8 = float(qRed(line[x]));
                const float g8 = float(qGreen(line[x]));
                const float b8 = float(qBlue(line[x]));
                mR[i] = r8;
                sR[i] = r8 * r8;
                mG[i] = g8;
                sG[i] = g8 * g8;
                mB[i] = b8;
                sB[i] = b8 * b8;
            }
        }
    });
    boxBlur3Planes({mR, sR, mG, sG, mB, sB}, W, H, r);

    const QVector<Target> targets = prepareTargets(skinColors, 0.08f);
    constexpr float kSkinHueTolerance = 0.15f;
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    forBands(H, rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(bits + y * stride);
            const size_t row = size_t(y) * size_t(W);
            int x = 0;
#if defined(__SSE2__)
            // Four pixels at a time, lane by lane the same operations as below.
            const __m128 zero = _mm_setzero_ps();
            const __m128 top = _mm_set1_ps(255.0f);
            const __m128 half = _mm_set1_ps(0.5f);
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 third = _mm_set1_ps(0.33333334f);
            const __m128 epsilon = _mm_set1_ps(eps);
            const __m128i byte = _mm_set1_epi32(0xff);
            for (; x + 4 <= W; x += 4) {
                const size_t i = row + size_t(x);
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + x));
                const __m128 pr = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), byte));
                const __m128 pg = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), byte));
                const __m128 pb = _mm_cvtepi32_ps(_mm_and_si128(p, byte));
                const __m128 meanR = _mm_loadu_ps(mR + i);
                const __m128 meanG = _mm_loadu_ps(mG + i);
                const __m128 meanB = _mm_loadu_ps(mB + i);
                const __m128 varR =
                    _mm_max_ps(_mm_sub_ps(_mm_loadu_ps(sR + i), _mm_mul_ps(meanR, meanR)), zero);
                const __m128 varG =
                    _mm_max_ps(_mm_sub_ps(_mm_loadu_ps(sG + i), _mm_mul_ps(meanG, meanG)), zero);
                const __m128 varB =
                    _mm_max_ps(_mm_sub_ps(_mm_loadu_ps(sB + i), _mm_mul_ps(meanB, meanB)), zero);
                const __m128 var = _mm_mul_ps(_mm_add_ps(_mm_add_ps(varR, varG), varB), third);
                const __m128 gain = _mm_div_ps(_mm_max_ps(_mm_sub_ps(var, epsilon), zero),
                                               _mm_max_ps(var, epsilon));
                const __m128 fr = _mm_add_ps(meanR, _mm_mul_ps(_mm_sub_ps(pr, meanR), gain));
                const __m128 fg = _mm_add_ps(meanG, _mm_mul_ps(_mm_sub_ps(pg, meanG), gain));
                const __m128 fb = _mm_add_ps(meanB, _mm_mul_ps(_mm_sub_ps(pb, meanB), gain));
                __m128 w;
                if (targets.isEmpty()) {
                    w = _mm_set1_ps(intensity);
                } else {
                    float weights[4];
                    for (int k = 0; k < 4; ++k)
                        weights[k] = intensity
                                     * matchWeight(hueSatOfPixel(line[x + k]), targets,
                                                   kSkinHueTolerance);
                    w = _mm_loadu_ps(weights);
                }
                const __m128 keep = _mm_sub_ps(one, w);
                auto channel = [&](__m128 f, __m128 c) {
                    const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(f, w), _mm_mul_ps(c, keep)),
                                                half);
                    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, zero), top));
                };
                const __m128i out =
                    _mm_or_si128(_mm_or_si128(_mm_and_si128(p, _mm_set1_epi32(int(0xff000000u))),
                                              _mm_slli_epi32(channel(fr, pr), 16)),
                                 _mm_or_si128(_mm_slli_epi32(channel(fg, pg), 8), channel(fb, pb)));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x), out);
            }
#endif
            for (; x < W; ++x) {
                const size_t i = row + size_t(x);
                const QRgb p = line[x];
                const float meanR = mR[i];
                const float meanG = mG[i];
                const float meanB = mB[i];
                float varR = sR[i] - meanR * meanR;
                float varG = sG[i] - meanG * meanG;
                float varB = sB[i] - meanB * meanB;
                if (!(varR > 0.0f))
                    varR = 0.0f;
                if (!(varG > 0.0f))
                    varG = 0.0f;
                if (!(varB > 0.0f))
                    varB = 0.0f;
                const float var = (varR + varG + varB) * 0.33333334f;
                const float gain = std::max(var - eps, 0.0f) / std::max(eps, var);

                const float pr = float(qRed(p));
                const float pg = float(qGreen(p));
                const float pb = float(qBlue(p));
                const float fr = meanR + (pr - meanR) * gain;
                const float fg = meanG + (pg - meanG) * gain;
                const float fb = meanB + (pb - meanB) * gain;

                const float w =
                    targets.isEmpty()
                        ? intensity
                        : intensity * matchWeight(hueSatOfPixel(p), targets, kSkinHueTolerance);
                const float keep = 1.0f - w;
                const int outR = clampTrunc(fr * w + pr * keep + 0.5f);
                const int outG = clampTrunc(fg * w + pg * keep + 0.5f);
                const int outB = clampTrunc(fb * w + pb * keep + 0.5f);
                line[x] = (p & 0xff000000u) | (uint(outR) << 16) | (uint(outG) << 8) | uint(outB);
            }
        }
    });
}

void BeautyProcessor::applySmoothing(QImage &image, float intensity,
                                     const QList<QColor> &skinColors, float sharpness)
{
    if (!(intensity > kMinIntensity) || image.isNull())
        return;
    smoothSkin(image, intensity, skinColors, sharpness);
}

qint64 BeautyProcessor::scratchBytesOnThisThread()
{
    return blurScratch().bytes() + smoothScratch().bytes()
           + qint64(blockBuffer().capacity()) * qint64(sizeof(float));
}

qint64 BeautyProcessor::sharedScratchBytes()
{
    return largeBlurScratch().bytes() + largeSmoothScratch().bytes();
}
