/*
 * Maps each pixel by weighting the eight table entries around its colour and blending the result
 * with the original channels. The constructor prepares grid positions and weights for all 256
 * channel values, and mapRow combines three such lookups per pixel, rewriting the row in place.
 * Validity is decided once, at construction, so the table must keep its size for as long as the
 * mapper is used.
 */
#include "lutpixelmapper.h"

namespace {

// Callers add 0.5 first, so truncation rounds to nearest: 127.6 arrives as 128.1 and gives 128.
// The range tests must precede the cast, because converting an out-of-range float to int is
// undefined.
int toChannel(float value)
{
    // trunc, then clamp to 0..255 (NaN reads as 0).
    if (value >= 255.0f)
        return 255;
    if (value > 0.0f)
        return int(value);
    return 0;
}

} // namespace

LutPixelMapper::LutPixelMapper(const LUT3D &table, float intensity)
    : m_table(table)
    , m_intensity(intensity)
    , m_valid(table.isValid())
{
    const float keepShare = 1.0f - intensity;
    const int n = m_valid ? table.size : 2;
    const float m = float(n - 1);
    for (int v = 0; v < 256; ++v) {
        const float c = float(v) / 255.0f;
        const float x = c * m;
        int i0;
        // The top value joins the last cell with fraction 1, since a cell starting at n - 1 would
        // have neighbours outside the table. With n = 33, v = 255 gives x = 32, i0 = 31, f = 1; v
        // = 128 gives x = 16.06, i0 = 16.
        if (x >= float(n - 1))
            i0 = n - 2;
        else if (x > -1.0f)
            i0 = int(x);
        else
            i0 = 0;
        const float f = x - float(i0);
        m_index[size_t(v)] = i0;
        m_fraction[size_t(v)] = f;
        m_complement[size_t(v)] = 1.0f - f;
        m_keep[size_t(v)] = float(v) * keepShare;
    }
}

void LutPixelMapper::mapRow(QRgb *pixels, int width) const
{
    const float intensity = m_intensity;
    if (!m_valid) {
        // An invalid table returns its input; keep the exact arithmetic anyway.
        for (int x = 0; x < width; ++x) {
            const QRgb p = pixels[x];
            const int rgb[3] = {qRed(p), qGreen(p), qBlue(p)};
            int out[3];
            for (int k = 0; k < 3; ++k) {
                const float o = float(rgb[k]) / 255.0f;
                out[k] = toChannel(((o * 255.0f) * intensity) + m_keep[size_t(rgb[k])] + 0.5f);
            }
            pixels[x] = qRgba(out[0], out[1], out[2], qAlpha(p));
        }
        return;
    }

    const int n = m_table.size;
    const int nn = n * n;
    const LUT3D::Rgb *data = m_table.data.data();
    for (int x = 0; x < width; ++x) {
        const QRgb p = pixels[x];
        const int R = qRed(p);
        const int G = qGreen(p);
        const int B = qBlue(p);
        const float fr = m_fraction[size_t(R)];
        const float fg = m_fraction[size_t(G)];
        const float fb = m_fraction[size_t(B)];
        const float cr = m_complement[size_t(R)];
        const float cg = m_complement[size_t(G)];
        const float cb = m_complement[size_t(B)];

        // The low corner of the cell: +1 steps along red, +n along green, +nn along blue. Indices
        // reach n - 2 at most, so the farthest corner is at most entry n^3 - 1.
        const LUT3D::Rgb *base =
            data + (m_index[size_t(R)] + m_index[size_t(G)] * n + m_index[size_t(B)] * nn);
        const LUT3D::Rgb &c1 = base[0];
        const LUT3D::Rgb &c2 = base[nn];
        const LUT3D::Rgb &c3 = base[n];
        const LUT3D::Rgb &c4 = base[n + nn];
        const LUT3D::Rgb &c5 = base[1];
        const LUT3D::Rgb &c6 = base[1 + nn];
        const LUT3D::Rgb &c7 = base[1 + n];
        const LUT3D::Rgb &c8 = base[1 + n + nn];

        // The weights sum to 1 apart from rounding. Regrouping these products or the sums below
        // could change the last bit of a result.
        const float w1 = (cr * cg) * cb;
        const float w2 = (cr * cg) * fb;
        const float w3 = (cr * fg) * cb;
        const float w4 = (cr * fg) * fb;
        const float w5 = (cg * fr) * cb;
        const float w6 = (cg * fr) * fb;
        const float w7 = (fr * fg) * cb;
        const float w8 = (fr * fg) * fb;

        const float oR = c1.r * w1 + c2.r * w2 + c3.r * w3 + c4.r * w4 + c5.r * w5 + c6.r * w6
                         + c7.r * w7 + c8.r * w8;
        const float oG = c1.g * w1 + c2.g * w2 + c3.g * w3 + c4.g * w4 + c5.g * w5 + c6.g * w6
                         + c7.g * w7 + c8.g * w8;
        const float oB = c1.b * w1 + c2.b * w2 + c3.b * w3 + c4.b * w4 + c5.b * w5 + c6.b * w6
                         + c7.b * w7 + c8.b * w8;

        // At intensity 0.25, a channel of 200 whose table output is 100 gives 25 + 150 + 0.5,
        // stored as 175.
        const int outR = toChannel(((oR * 255.0f) * intensity) + m_keep[size_t(R)] + 0.5f);
        const int outG = toChannel(((oG * 255.0f) * intensity) + m_keep[size_t(G)] + 0.5f);
        const int outB = toChannel(((oB * 255.0f) * intensity) + m_keep[size_t(B)] + 0.5f);
        pixels[x] = (p & 0xff000000u) | (uint(outR) << 16) | (uint(outG) << 8) | uint(outB);
    }
}
