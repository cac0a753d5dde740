#include "beautyprocessor.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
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

// One set of float planes per thread and per operation.
struct ScratchSet
{
    std::vector<Plane> planes;
    Plane lineSums; // one row of running sums for vertical passes

    explicit ScratchSet(int count) : planes(size_t(count)) {}

    void resize(int width, int height)
    {
        const size_t pixels = size_t(width) * size_t(height);
        for (auto &plane : planes)
            plane.ensure(pixels);
        lineSums.ensure(size_t(width));
    }
    void releaseIfLarge(int width, int height)
    {
        if (qint64(width) * height <= BeautyProcessor::kKeepScratchPixels)
            return;
        for (auto &plane : planes)
            plane.release();
        lineSums.release();
    }
    qint64 bytes() const
    {
        qint64 total = qint64(lineSums.capacity()) * qint64(sizeof(float));
        for (const auto &plane : planes)
            total += qint64(plane.capacity()) * qint64(sizeof(float));
        return total;
    }
};

ScratchSet &blurScratch()
{
    thread_local ScratchSet set(4); // red, green, blue, scratch
    return set;
}

ScratchSet &smoothScratch()
{
    thread_local ScratchSet set(7); // R, R², G, G², B, B², scratch
    return set;
}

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

// Per-thread memo of QColor's HSV conversion for 24-bit pixels: photos
// repeat colours a lot, and the conversion is the costly part of matching.
class HueSatMemo
{
public:
    HueSat lookup(QRgb pixel)
    {
        const quint32 rgb = pixel & 0x00ffffffu;
        const quint32 slot = (rgb * 2654435761u) >> (32 - kBits);
        Slot &s = m_slots[slot];
        if (s.key != rgb + 1) { // key 0 marks an empty slot
            s.value = hueSatOf(QColor::fromRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)));
            s.key = rgb + 1;
        }
        return s.value;
    }

private:
    static constexpr int kBits = 15;
    struct Slot
    {
        quint32 key = 0;
        HueSat value;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(size_t(1) << kBits);
};

HueSatMemo &hueSatMemo()
{
    thread_local HueSatMemo memo;
    return memo;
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
// rows side by side so the additions of different rows run in parallel.
constexpr int kRows = 8;

void horizontalPass(const float *src, float *dst, int width, int height, int r, float inv,
                    std::vector<float> &block)
{
    const int last = width - 1;
    int y = 0;
    block.resize(size_t(width) * kRows * 2);
    float *in = block.data();
    float *out = block.data() + size_t(width) * kRows;
    for (; y + kRows <= height; y += kRows) {
        for (int k = 0; k < kRows; ++k) {
            const float *row = src + size_t(y + k) * size_t(width);
            for (int x = 0; x < width; ++x)
                in[size_t(x) * kRows + size_t(k)] = row[x];
        }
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
        for (int k = 0; k < kRows; ++k) {
            float *row = dst + size_t(y + k) * size_t(width);
            for (int x = 0; x < width; ++x)
                row[x] = out[size_t(x) * kRows + size_t(k)];
        }
    }
    for (; y < height; ++y) {
        const size_t offset = size_t(y) * size_t(width);
        boxLine(src + offset, 1, dst + offset, 1, width, r, inv);
    }
}

// Vertical pass over all columns at once, one row of sums.
void verticalPass(const float *src, float *dst, int width, int height, int r, float inv,
                  float *sums)
{
    const int last = height - 1;
    const size_t w = size_t(width);
    for (size_t x = 0; x < w; ++x)
        sums[x] = src[x] * float(r);
    for (int j = 0; j <= r; ++j) {
        const float *row = src + size_t(std::min(j, last)) * w;
        for (size_t x = 0; x < w; ++x)
            sums[x] += row[x];
    }
    for (int i = -r; i <= height - r - 1; ++i) {
        float *o = dst + size_t(i + r) * w;
        const float *sub = src + size_t(std::max(i, 0)) * w;
        const float *add = src + size_t(std::min(i + 2 * r + 1, last)) * w;
        for (size_t x = 0; x < w; ++x) {
            o[x] = inv * sums[x];
            sums[x] -= sub[x];
            sums[x] += add[x];
        }
    }
}

void boxBlur3With(float *plane, float *scratch, int width, int height, int radius,
                  float *sums, std::vector<float> &block)
{
    if (width <= 0 || height <= 0)
        return;
    const float inv = 1.0f / float(2 * radius + 1);
    for (int round = 0; round < 3; ++round) {
        horizontalPass(plane, scratch, width, height, radius, inv, block);
        verticalPass(scratch, plane, width, height, radius, inv, sums);
    }
}

std::vector<float> &blockBuffer()
{
    thread_local std::vector<float> block;
    return block;
}

void adjustMatching(QImage &image, float strength, const QList<QColor> &colors,
                    float tolerance, bool whiten)
{
    if (strength < BeautyProcessor::kMinIntensity || colors.isEmpty())
        return;
    const QVector<Target> targets = prepareTargets(colors, 0.05f);
    const float hueTolerance = tolerance * 0.5f;
    ensureArgb32(image);
    HueSatMemo &memo = hueSatMemo();
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const float w = matchWeight(memo.lookup(p), targets, hueTolerance);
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

float BeautyProcessor::colorMatchWeight(QRgb pixel, const QList<QColor> &targets,
                                        float tolerance)
{
    if (targets.isEmpty())
        return 0.0f;
    const HueSat hs = hueSatOf(QColor::fromRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)));
    return matchWeight(hs, prepareTargets(targets, 0.05f), tolerance);
}

void BeautyProcessor::boxBlur3(float *plane, float *scratch, int width, int height, int radius)
{
    std::vector<float> sums(size_t(std::max(width, 0)));
    boxBlur3With(plane, scratch, width, height, radius, sums.data(), blockBuffer());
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
    qDebug() << "[BeautyProcessor] skinBlur" << W << "x" << H << "intensity=" << intensity
             << "scaleFactor=" << scale << "blurR=" << r;

    ScratchSet &scratch = blurScratch();
    scratch.resize(W, H);
    float *planeR = scratch.planes[0].data();
    float *planeG = scratch.planes[1].data();
    float *planeB = scratch.planes[2].data();
    float *temp = scratch.planes[3].data();
    for (int y = 0; y < H; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const size_t row = size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x) {
            planeR[row + size_t(x)] = float(qRed(line[x]));
            planeG[row + size_t(x)] = float(qGreen(line[x]));
            planeB[row + size_t(x)] = float(qBlue(line[x]));
        }
    }
    std::vector<float> &block = blockBuffer();
    float *sums = scratch.lineSums.data();
    boxBlur3With(planeR, temp, W, H, r, sums, block);
    boxBlur3With(planeG, temp, W, H, r, sums, block);
    boxBlur3With(planeB, temp, W, H, r, sums, block);

    const float keep = 1.0f - intensity;
    for (int y = 0; y < H; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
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
    scratch.releaseIfLarge(W, H);
    if (qint64(W) * H > kKeepScratchPixels) {
        block.clear();
        block.shrink_to_fit();
    }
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
    qDebug() << "[BeautyProcessor] smoothSkin" << W << "x" << H << "intensity=" << intensity
             << "sharpness=" << sharpness << "scaleFactor=" << scaleFactor(W, H)
             << "blurR=" << r << "eps=" << eps;

    ScratchSet &scratch = smoothScratch();
    scratch.resize(W, H);
    float *mR = scratch.planes[0].data();
    float *sR = scratch.planes[1].data();
    float *mG = scratch.planes[2].data();
    float *sG = scratch.planes[3].data();
    float *mB = scratch.planes[4].data();
    float *sB = scratch.planes[5].data();
    float *temp = scratch.planes[6].data();
    for (int y = 0; y < H; ++y) {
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
    std::vector<float> &block = blockBuffer();
    float *sums = scratch.lineSums.data();
    for (float *plane : {mR, sR, mG, sG, mB, sB})
        boxBlur3With(plane, temp, W, H, r, sums, block);

    const QVector<Target> targets = prepareTargets(skinColors, 0.08f);
    constexpr float kSkinHueTolerance = 0.15f;
    HueSatMemo &memo = hueSatMemo();
    for (int y = 0; y < H; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const size_t row = size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x) {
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

            const float w = targets.isEmpty()
                                ? intensity
                                : intensity * matchWeight(memo.lookup(p), targets,
                                                          kSkinHueTolerance);
            const float keep = 1.0f - w;
            const int outR = clampTrunc(fr * w + pr * keep + 0.5f);
            const int outG = clampTrunc(fg * w + pg * keep + 0.5f);
            const int outB = clampTrunc(fb * w + pb * keep + 0.5f);
            line[x] = (p & 0xff000000u) | (uint(outR) << 16) | (uint(outG) << 8) | uint(outB);
        }
    }
    scratch.releaseIfLarge(W, H);
    if (qint64(W) * H > kKeepScratchPixels) {
        block.clear();
        block.shrink_to_fit();
    }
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
