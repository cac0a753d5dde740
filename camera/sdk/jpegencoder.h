#pragma once

#include <cstdint>
#include <vector>

namespace CameraApp {

struct JpegBitWriter;

// A small baseline JPEG encoder (8-bit YCbCr 4:4:4, the example tables of the JPEG standard's
// annex K) used by the simulated camera. The scan is cut into restart intervals of a few MCUs;
// each interval is encoded on its own and cached, so a frame in which only a small area changed
// (the live-view frame counter) re-encodes only the intervals that touch that area.
class JpegEncoder
{
public:
    JpegEncoder(int width, int height, int quality = 85);

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Encodes a whole RGB image (width * height * 3 bytes) and fills the interval cache.
    std::vector<uint8_t> encode(const uint8_t *rgb);

    // Like encode(), but re-encodes only the intervals that touch rows [top, bottom) and
    // columns [left, right); the others come from the cache of the previous call.
    void encodeRegion(const uint8_t *rgb, int left, int top, int right, int bottom,
                      std::vector<uint8_t> &out);

private:
    void buildHeader(int quality);
    void encodeInterval(const uint8_t *rgb, int index, std::vector<uint8_t> &out) const;
    void encodeBlock(const float *samples, const float *quant, int &dcPredictor,
                     const uint16_t *dcCodes, const uint8_t *dcSizes, const uint16_t *acCodes,
                     const uint8_t *acSizes, JpegBitWriter &writer) const;
    void assemble(std::vector<uint8_t> &out) const;

    int m_width;
    int m_height;
    int m_mcuColumns;
    int m_mcuRows;
    int m_intervalCount;
    std::vector<uint8_t> m_header;
    float m_lumaQuant[64];
    float m_chromaQuant[64];
    uint16_t m_dcLumaCodes[12];
    uint8_t m_dcLumaSizes[12];
    uint16_t m_dcChromaCodes[12];
    uint8_t m_dcChromaSizes[12];
    uint16_t m_acLumaCodes[256];
    uint8_t m_acLumaSizes[256];
    uint16_t m_acChromaCodes[256];
    uint8_t m_acChromaSizes[256];
    std::vector<std::vector<uint8_t>> m_intervals;
};

} // namespace CameraApp
