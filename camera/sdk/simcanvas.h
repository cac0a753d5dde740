#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CameraApp {

// An RGB raster the simulated camera paints its pictures on: a colour gradient, filled
// rectangles, an asymmetric corner marker and numbers in a 5x7 digit font.
class SimCanvas
{
public:
    SimCanvas(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const uint8_t *data() const { return m_rgb.data(); }

    void paintGradient();
    void fillRect(int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b);
    // A filled right triangle in the top-left corner plus a bar along the top edge, so that a
    // mirrored or rotated frame is obvious.
    void paintMarker();
    // Draws the decimal digits of text (other characters leave a gap) with the top-left corner
    // at (x, y), each font pixel scale x scale; returns the drawn width.
    int drawDigits(const std::string &text, int x, int y, int scale, uint8_t r, uint8_t g,
                   uint8_t b);
    static int digitsWidth(const std::string &text, int scale);

private:
    void setPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b);

    int m_width;
    int m_height;
    std::vector<uint8_t> m_rgb;
};

} // namespace CameraApp
