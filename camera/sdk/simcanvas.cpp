/*
 * Paints test pictures into one zero-initialised RGB buffer, three bytes per pixel, rows from top
 * to bottom. The marker and the digits are built from filled rectangles and single pixels, and
 * these go through one bounds check, so shapes may hang over an edge. The gradient overwrites the
 * whole raster and therefore has to be painted before anything that should stay visible.
 */
#include "simcanvas.h"

#include <algorithm>

namespace CameraApp {

namespace {

// 5x7 digit glyphs, one byte per row, bit 4 is the leftmost pixel.
const uint8_t kDigitFont[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};

constexpr int kGlyphAdvance = 6; // five pixels and one of spacing

} // namespace

// Sizes below 1 become 1. The buffer's size is taken from the clamped members, which works because
// they are declared before it.
SimCanvas::SimCanvas(int width, int height)
    : m_width(std::max(1, width))
    , m_height(std::max(1, height))
    , m_rgb(static_cast<size_t>(m_width) * m_height * 3, 0)
{
}

void SimCanvas::setPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    uint8_t *p = &m_rgb[(static_cast<size_t>(y) * m_width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

void SimCanvas::paintGradient()
{
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            // Writes directly, as the loops stay in bounds. Integer division keeps the channels
            // within a byte: at width 1024, red runs from 40 to 199 and blue from 200 down to 61.
            uint8_t *p = &m_rgb[(static_cast<size_t>(y) * m_width + x) * 3];
            p[0] = static_cast<uint8_t>(40 + 160 * x / m_width);
            p[1] = static_cast<uint8_t>(60 + 120 * y / m_height);
            p[2] = static_cast<uint8_t>(200 - 140 * x / m_width);
        }
    }
}

void SimCanvas::fillRect(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    // Clips to the canvas: x = -3 with width 10 fills columns 0 to 6. A zero or negative size
    // fills nothing.
    const int x0 = std::max(0, x);
    const int y0 = std::max(0, y);
    const int x1 = std::min(m_width, x + width);
    const int y1 = std::min(m_height, y + height);
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px)
            setPixel(px, py, r, g, b);
}

void SimCanvas::paintMarker()
{
    // For 1024x680 the triangle's legs are 680 / 6 = 113 pixels, and the bar starts at x = 141,
    // 113 wide and 14 high.
    const int size = std::max(8, std::min(m_width, m_height) / 6);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size - y; ++x)
            setPixel(x, y, 230, 30, 30);
    fillRect(size + size / 4, 0, size, std::max(2, size / 8), 250, 250, 250);
}

int SimCanvas::digitsWidth(const std::string &text, int scale)
{
    // Counts the spacing after the last character too, matching what drawDigits returns: "12" at
    // scale 2 gives 24.
    return static_cast<int>(text.size()) * kGlyphAdvance * scale;
}

int SimCanvas::drawDigits(const std::string &text, int x, int y, int scale, uint8_t r, uint8_t g,
                          uint8_t b)
{
    int penX = x;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Bit 4 is column 0, so a row of 0x0E lights columns 1 to 3.
            const uint8_t *glyph = kDigitFont[c - '0'];
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if (glyph[row] & (0x10 >> column))
                        fillRect(penX + column * scale, y + row * scale, scale, scale, r, g, b);
        }
        penX += kGlyphAdvance * scale;
    }
    return penX - x;
}

} // namespace CameraApp
