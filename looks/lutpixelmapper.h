#pragma once

#include "lut3d.h"

#include <QRgb>

#include <array>

// Recolours 32-bit ARGB scan lines through a LUT3D at a given intensity.
//
// Per pixel, with c the 8-bit channel value and o the table output for
// (R/255, G/255, B/255): v = trunc(((o * 255) * i) + (c * (1 - i)) + 0.5),
// clamped to 0..255; alpha is kept. Everything that depends on one 8-bit
// channel value alone (grid index, fraction, the original's share) is worked
// out once per value in the constructor; the per-pixel arithmetic is then the
// same single-precision sequence as LUT3D::sample, so results match it bit
// for bit. The table must outlive the mapper; mapping is read-only and may
// run on several threads at once.
class LutPixelMapper
{
public:
    LutPixelMapper(const LUT3D &table, float intensity);

    void mapRow(QRgb *pixels, int width) const;

private:
    const LUT3D &m_table;
    float m_intensity;
    bool m_valid;
    // Indexed by an 8-bit channel value.
    std::array<int, 256> m_index{};        // lower grid index along an axis
    std::array<float, 256> m_fraction{};   // f = x - i0
    std::array<float, 256> m_complement{}; // 1 - f
    std::array<float, 256> m_keep{};       // c * (1 - i)
};
