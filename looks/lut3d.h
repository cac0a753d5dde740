#pragma once

#include <QString>

#include <vector>

// A 3D colour lookup table read from a ".cube" text file.
//
// A plain value: `size` grid points per axis and `size`^3 output colours in
// file order (red varies fastest, then green, then blue), so grid point
// (r, g, b) sits at r + g*size + b*size^2. The table always spans 0..1 on
// each input axis; DOMAIN_* keywords are not read. Output values are kept as
// read (not clamped). Once loaded a table is only read, so any number of
// threads may sample one table at the same time.
struct LUT3D
{
    struct Rgb
    {
        float r = 0.0f;
        float g = 0.0f;
        float b = 0.0f;
    };

    // Largest and smallest grid accepted by load().
    static constexpr int kMinSize = 2;
    static constexpr int kMaxSize = 200;
    // No valid table has more entries than this; reading stops beyond it so a
    // huge or hostile file cannot exhaust memory.
    static constexpr qint64 kMaxEntries = qint64(kMaxSize) * kMaxSize * kMaxSize;
    // A real line is a few dozen bytes; anything longer is not a cube file.
    static constexpr int kMaxLineBytes = 64 * 1024;

    int size = 0;
    std::vector<Rgb> data;

    // Reads a ".cube" file (local path). Resets the table first; true when a
    // valid table was read. Every failure logs one warning.
    bool load(const QString &path);

    // True when size >= 2 and data holds exactly size^3 entries.
    bool isValid() const;

    // Trilinear interpolation of the colour (r, g, b), each nominally 0..1.
    // Inputs outside 0..1 extrapolate from the edge cell. On an invalid table
    // the inputs are returned unchanged.
    void sample(float r, float g, float b, float &outR, float &outG, float &outB) const;

    // Memory held by the entries, in bytes (for the table cache's budget).
    qint64 byteSize() const { return qint64(data.size()) * qint64(sizeof(Rgb)); }

private:
    enum class LineResult { Continue, Fail };
    LineResult parseAsciiLine(const char *begin, const char *end, const QString &path);
    LineResult parseUnicodeLine(const QString &line, const QString &path);
    LineResult setSize(int value, const QString &path);
    bool appendEntry(float r, float g, float b, const QString &path);
};
