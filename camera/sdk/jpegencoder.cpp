/*
 * Turns RGB pixels into a baseline JPEG in memory. The constructor prepares what depends only on
 * size and quality: Huffman codes, scaled quantisers and the header bytes. Pixels then go through
 * colour conversion, DCT, quantisation and entropy coding, and each interval of MCUs lands in its
 * own cached buffer; assemble() joins header, buffers and restart markers. Every interval starts
 * on a byte boundary with zeroed DC predictors, so one can be replaced without touching its
 * neighbours, which encodeRegion() relies on. Encoding writes to that cache, so concurrent encodes
 * on one object need outside locking.
 */
#include "jpegencoder.h"

#include <algorithm>
#include <cmath>

namespace CameraApp {

namespace {

// Restart interval in MCUs: small enough that a changed digit box re-encodes little.
constexpr int kIntervalMcus = 8;

// Maps a scan position to the row-major index v * 8 + u: position 2 gives 8, the first coefficient
// of the second row. The quantiser tables below are row-major, so the header and encodeBlock()
// both go through this map.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const uint8_t kLumaQuant[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};

const uint8_t kChromaQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Entry i counts the codes that are i + 1 bits long; the counts add up to the 12 entries of
// kDcValues.
const uint8_t kDcLumaBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcChromaBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

const uint8_t kAcLumaBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
// Each value packs (zero run << 4) | bit length, the same form encodeBlock() builds as its symbol.
// 0x00 ends a block and 0xF0 stands for sixteen zeros.
const uint8_t kAcLumaValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

const uint8_t kAcChromaBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChromaValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Canonical Huffman codes from the bit-length counts (annex C of the JPEG standard).
void buildCodes(const uint8_t *bits, const uint8_t *values, uint16_t *codes, uint8_t *sizes)
{
    uint16_t code = 0;
    int k = 0;
    // Codes of one length count upwards and the shift moves on to the next length, so no code is a
    // prefix of another. With kDcLumaBits there is no 1-bit code, the single 2-bit code is 00, and
    // the five 3-bit codes run from 010 to 110.
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < bits[length - 1]; ++i) {
            codes[values[k]] = code;
            sizes[values[k]] = static_cast<uint8_t>(length);
            ++code;
            ++k;
        }
        code = static_cast<uint16_t>(code << 1);
    }
}

struct DctTable
{
    float c[8][8];
    DctTable()
    {
        const double pi = 3.14159265358979323846;
        for (int u = 0; u < 8; ++u) {
            // The smaller factor for frequency 0 makes the basis orthonormal. After both passes a
            // flat block of value s has the DC coefficient 8 * s, the scale that JPEG quantisers
            // expect.
            const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
            for (int x = 0; x < 8; ++x)
                c[u][x] = static_cast<float>(0.5 * cu * std::cos((2 * x + 1) * u * pi / 16.0));
        }
    }
};

const DctTable &dctTable()
{
    // Built on the first call, once even if threads race for it; afterwards it is only read.
    static const DctTable table;
    return table;
}

void putWord(std::vector<uint8_t> &out, int value)
{
    // JPEG stores its 16-bit fields high byte first.
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

void putHuffmanTable(std::vector<uint8_t> &out, int tableClassAndId, const uint8_t *bits,
                     const uint8_t *values, int valueCount)
{
    out.push_back(0xFF);
    out.push_back(0xC4);
    // The length counts itself, the id byte, the 16 counts and the values, but not the marker: 31
    // for a DC table, 181 for an AC table.
    putWord(out, 2 + 1 + 16 + valueCount);
    out.push_back(static_cast<uint8_t>(tableClassAndId));
    out.insert(out.end(), bits, bits + 16);
    out.insert(out.end(), values, values + valueCount);
}

// The number of bits the magnitude needs, which JPEG codes ahead of the value: 0 for 0, 3 for both
// 5 and -5.
int bitLength(int value)
{
    int magnitude = value < 0 ? -value : value;
    int length = 0;
    while (magnitude) {
        ++length;
        magnitude >>= 1;
    }
    return length;
}

} // namespace

// Packs codes into bytes, most significant bit first. Fewer than 8 bits wait in the buffer between
// calls, so a 16-bit code still fits into its 32 bits. The output vector is held by reference and
// must outlive the writer.
struct JpegBitWriter
{
    std::vector<uint8_t> &out;
    uint32_t buffer = 0;
    int count = 0;

    void put(uint32_t bits, int length)
    {
        buffer = (buffer << length) | (bits & ((1u << length) - 1));
        count += length;
        while (count >= 8) {
            const uint8_t byte = static_cast<uint8_t>(buffer >> (count - 8));
            out.push_back(byte);
            // 0xFF introduces a marker inside a scan, so a stuffed zero byte tells the decoder
            // that this one is data.
            if (byte == 0xFF)
                out.push_back(0x00);
            count -= 8;
        }
        buffer &= (1u << count) - 1;
    }

    void flush()
    {
        // A marker must start on a byte boundary. At most seven bits are missing here, which 0x7F
        // covers.
        if (count > 0)
            put(0x7F, 8 - count); // pad with one-bits
    }
};

// A size below 1 is raised to 1. With 4:4:4 sampling an MCU covers 8x8 pixels, so a width of 20
// needs (20 + 7) / 8 = 3 columns. The column and row counts read m_width and m_height, so those
// must stay declared first in the class.
JpegEncoder::JpegEncoder(int width, int height, int quality)
    : m_width(std::max(1, width))
    , m_height(std::max(1, height))
    , m_mcuColumns((m_width + 7) / 8)
    , m_mcuRows((m_height + 7) / 8)
{
    // Rounds up: 9 MCUs make 2 intervals, the second holding a single MCU. There is at least one
    // interval, which encodeRegion() needs for front().
    m_intervalCount = (m_mcuColumns * m_mcuRows + kIntervalMcus - 1) / kIntervalMcus;
    m_intervals.resize(static_cast<size_t>(m_intervalCount));
    // buildCodes() writes just the symbols in its value list; the other entries keep size 0.
    std::fill(std::begin(m_dcLumaSizes), std::end(m_dcLumaSizes), 0);
    std::fill(std::begin(m_acLumaSizes), std::end(m_acLumaSizes), 0);
    std::fill(std::begin(m_dcChromaSizes), std::end(m_dcChromaSizes), 0);
    std::fill(std::begin(m_acChromaSizes), std::end(m_acChromaSizes), 0);
    buildCodes(kDcLumaBits, kDcValues, m_dcLumaCodes, m_dcLumaSizes);
    buildCodes(kDcChromaBits, kDcValues, m_dcChromaCodes, m_dcChromaSizes);
    buildCodes(kAcLumaBits, kAcLumaValues, m_acLumaCodes, m_acLumaSizes);
    buildCodes(kAcChromaBits, kAcChromaValues, m_acChromaCodes, m_acChromaSizes);
    buildHeader(std::clamp(quality, 1, 100));
}

void JpegEncoder::buildHeader(int quality)
{
    // Quality 50 gives 100 and leaves the tables as they are. 85 gives 30, so the first luma step
    // becomes (16 * 30 + 50) / 100 = 5. At 100 the scale is 0, and the lower clamp keeps the steps
    // at 1, since encodeBlock() divides by them.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    uint8_t luma[64];
    uint8_t chroma[64];
    for (int i = 0; i < 64; ++i) {
        luma[i] = static_cast<uint8_t>(std::clamp((kLumaQuant[i] * scale + 50) / 100, 1, 255));
        chroma[i] = static_cast<uint8_t>(std::clamp((kChromaQuant[i] * scale + 50) / 100, 1, 255));
        m_lumaQuant[i] = static_cast<float>(luma[i]);
        m_chromaQuant[i] = static_cast<float>(chroma[i]);
    }

    std::vector<uint8_t> &h = m_header;
    h = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
         0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    for (int table = 0; table < 2; ++table) {
        const uint8_t *values = table == 0 ? luma : chroma;
        h.push_back(0xFF);
        h.push_back(0xDB);
        // 67 is the length field, the table id and 64 one-byte steps, which go out in zigzag
        // order.
        putWord(h, 67);
        h.push_back(static_cast<uint8_t>(table));
        for (int i = 0; i < 64; ++i)
            h.push_back(values[kZigzag[i]]);
    }
    h.push_back(0xFF);
    h.push_back(0xC0);
    putWord(h, 17);
    h.push_back(8);
    putWord(h, m_height);
    putWord(h, m_width);
    h.push_back(3);
    for (int component = 1; component <= 3; ++component) {
        h.push_back(static_cast<uint8_t>(component));
        // Equal sampling factors mean no chroma subsampling, which is why encodeInterval() writes
        // one block each of Y, Cb and Cr per MCU.
        h.push_back(0x11);
        h.push_back(component == 1 ? 0 : 1);
    }
    putHuffmanTable(h, 0x00, kDcLumaBits, kDcValues, 12);
    putHuffmanTable(h, 0x10, kAcLumaBits, kAcLumaValues, 162);
    putHuffmanTable(h, 0x01, kDcChromaBits, kDcValues, 12);
    putHuffmanTable(h, 0x11, kAcChromaBits, kAcChromaValues, 162);
    // Announces the restart interval. It must match the number of MCUs encodeInterval() puts into
    // one buffer, or the decoder looks for markers in the wrong places.
    h.push_back(0xFF);
    h.push_back(0xDD);
    putWord(h, 4);
    putWord(h, kIntervalMcus);
    // Assigns the Huffman tables to the components by the ids written above. This segment has to
    // come last, because the coded data follows it directly.
    h.insert(h.end(),
             {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});
}

// Codes one block. The DCT is done on rows and then on columns, which takes 1024 multiplications
// where the direct form takes 4096. dcPredictor is both read and updated, so the blocks of a
// component must be coded in order.
void JpegEncoder::encodeBlock(const float *samples, const float *quant, int &dcPredictor,
                              const uint16_t *dcCodes, const uint8_t *dcSizes,
                              const uint16_t *acCodes, const uint8_t *acSizes,
                              JpegBitWriter &writer) const
{
    const DctTable &t = dctTable();
    float rows[64];
    for (int y = 0; y < 8; ++y) {
        for (int u = 0; u < 8; ++u) {
            float sum = 0.0f;
            for (int x = 0; x < 8; ++x)
                sum += t.c[u][x] * samples[y * 8 + x];
            rows[y * 8 + u] = sum;
        }
    }
    int coefficients[64];
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            float sum = 0.0f;
            for (int y = 0; y < 8; ++y)
                sum += t.c[v][y] * rows[y * 8 + u];
            const int index = v * 8 + u;
            coefficients[index] = static_cast<int>(std::lround(sum / quant[index]));
        }
    }

    const int diff = coefficients[0] - dcPredictor;
    dcPredictor = coefficients[0];
    const int dcLength = bitLength(diff);
    writer.put(dcCodes[dcLength], dcSizes[dcLength]);
    // A negative value is sent as the low bits of value - 1. For -5 that is -6, whose low three
    // bits are 010; put() masks off the rest. A difference of 0 needs no extra bits.
    if (dcLength)
        writer.put(static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), dcLength);

    int run = 0;
    for (int i = 1; i < 64; ++i) {
        const int value = coefficients[kZigzag[i]];
        if (value == 0) {
            ++run;
            continue;
        }
        // A symbol has four bits for the run, so 20 zeros go out as one 0xF0 and a remaining run
        // of 4. Doing this only ahead of a non-zero value leaves trailing zeros to the shorter
        // end-of-block code.
        while (run > 15) {
            writer.put(acCodes[0xF0], acSizes[0xF0]);
            run -= 16;
        }
        // The AC tables hold lengths up to 10, so the cap keeps the lookup within them.
        const int length = std::min(bitLength(value), 10);
        const int symbol = (run << 4) | length;
        writer.put(acCodes[symbol], acSizes[symbol]);
        writer.put(static_cast<uint32_t>(value < 0 ? value - 1 : value), length);
        run = 0;
    }
    // A block whose last coefficient is non-zero gets no end code: the decoder has already counted
    // 64.
    if (run > 0)
        writer.put(acCodes[0x00], acSizes[0x00]);
}

void JpegEncoder::encodeInterval(const uint8_t *rgb, int index, std::vector<uint8_t> &out) const
{
    out.clear();
    JpegBitWriter writer{out};
    // A decoder zeroes its predictors at each restart marker, so the encoder has to start every
    // interval the same way.
    int predictors[3] = {0, 0, 0};
    const int first = index * kIntervalMcus;
    const int last = std::min(first + kIntervalMcus, m_mcuColumns * m_mcuRows);
    float y[64];
    float cb[64];
    float cr[64];
    for (int mcu = first; mcu < last; ++mcu) {
        // With 3 columns, MCU 4 is in column 1 of row 1, so its block starts at pixel (8, 8).
        const int left = (mcu % m_mcuColumns) * 8;
        const int top = (mcu / m_mcuColumns) * 8;
        for (int row = 0; row < 8; ++row) {
            // Blocks that overhang the image repeat its last row or column: at width 20, columns
            // 20 to 23 read pixel 19.
            const int py = std::min(top + row, m_height - 1);
            for (int column = 0; column < 8; ++column) {
                const int px = std::min(left + column, m_width - 1);
                const uint8_t *p = rgb + (static_cast<size_t>(py) * m_width + px) * 3;
                const float r = p[0];
                const float g = p[1];
                const float b = p[2];
                const int i = row * 8 + column;
                // The DCT works on samples centred on zero. Luma is shifted by 128 for that; the
                // chroma formulas simply leave out their usual offset of 128.
                y[i] = 0.299f * r + 0.587f * g + 0.114f * b - 128.0f;
                cb[i] = -0.168736f * r - 0.331264f * g + 0.5f * b;
                cr[i] = 0.5f * r - 0.418688f * g - 0.081312f * b;
            }
        }
        encodeBlock(y, m_lumaQuant, predictors[0], m_dcLumaCodes, m_dcLumaSizes, m_acLumaCodes,
                    m_acLumaSizes, writer);
        encodeBlock(cb, m_chromaQuant, predictors[1], m_dcChromaCodes, m_dcChromaSizes,
                    m_acChromaCodes, m_acChromaSizes, writer);
        encodeBlock(cr, m_chromaQuant, predictors[2], m_dcChromaCodes, m_dcChromaSizes,
                    m_acChromaCodes, m_acChromaSizes, writer);
    }
    writer.flush();
}

void JpegEncoder::assemble(std::vector<uint8_t> &out) const
{
    size_t total = m_header.size() + 2;
    for (const auto &interval : m_intervals)
        total += interval.size() + 2;
    out.clear();
    out.reserve(total);
    out.insert(out.end(), m_header.begin(), m_header.end());
    for (int i = 0; i < m_intervalCount; ++i) {
        const auto &interval = m_intervals[static_cast<size_t>(i)];
        out.insert(out.end(), interval.begin(), interval.end());
        // Restart markers cycle through 0xD0 to 0xD7 and stand only between intervals; the
        // end-of-image marker follows the last one.
        if (i + 1 < m_intervalCount) {
            out.push_back(0xFF);
            out.push_back(static_cast<uint8_t>(0xD0 + (i % 8)));
        }
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
}

std::vector<uint8_t> JpegEncoder::encode(const uint8_t *rgb)
{
    for (int i = 0; i < m_intervalCount; ++i)
        encodeInterval(rgb, i, m_intervals[static_cast<size_t>(i)]);
    std::vector<uint8_t> out;
    assemble(out);
    return out;
}

// `rgb` is the full image, not a cut-out. Pixels outside the region must equal those of the
// previous call, or outdated intervals remain in the result.
void JpegEncoder::encodeRegion(const uint8_t *rgb, int left, int top, int right, int bottom,
                               std::vector<uint8_t> &out)
{
    // A coded interval is never empty, so this means that nothing has been encoded yet and there
    // is no cache to build on.
    if (m_intervals.front().empty()) {
        out = encode(rgb);
        return;
    }
    const int mcuLeft = std::max(0, left / 8);
    // The right and bottom edges are exclusive: right = 16 ends at pixel 15, which is MCU column
    // 1.
    const int mcuRight = std::min(m_mcuColumns - 1, (right - 1) / 8);
    const int mcuTop = std::max(0, top / 8);
    const int mcuBottom = std::min(m_mcuRows - 1, (bottom - 1) / 8);
    // In an image narrower than 8 MCUs one interval spans several rows. With 3 columns, rows 0 and
    // 1 both start in interval 0, and lastDone keeps it from being encoded twice.
    int lastDone = -1;
    for (int row = mcuTop; row <= mcuBottom; ++row) {
        const int firstInterval = (row * m_mcuColumns + mcuLeft) / kIntervalMcus;
        const int lastInterval = (row * m_mcuColumns + mcuRight) / kIntervalMcus;
        for (int i = std::max(firstInterval, lastDone + 1); i <= lastInterval; ++i) {
            encodeInterval(rgb, i, m_intervals[static_cast<size_t>(i)]);
            lastDone = i;
        }
    }
    assemble(out);
}

} // namespace CameraApp
