#include "lut3d.h"

#include "lookslog.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// The reader follows the subset of the ".cube" format the booth accepts:
//  - lines are trimmed; empty lines and lines starting with "#" are skipped;
//  - "LUT_3D_SIZE <n>" (any letter case) sets the grid size, 2..200;
//  - a line holding a space that does not start with a digit, "-" or "+" is
//    another keyword (TITLE, DOMAIN_MIN, ...) and is skipped;
//  - any other line split on single spaces (tabs are not separators) with at
//    least three fields adds one entry from its first three numbers; a field
//    that is not a number reads as 0.
// Pure ASCII lines take a byte-level fast path; any other line is handled with
// QString, whose rules (Unicode white space and digits) the fast path mirrors.

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void trimAscii(const char *&begin, const char *&end)
{
    while (begin < end && isAsciiSpace(*begin))
        ++begin;
    while (end > begin && isAsciiSpace(end[-1]))
        --end;
}

// QString::toFloat semantics on a field, with anything that is not a finite
// single-precision number reading as 0.
float floatFromQString(const QString &field)
{
    bool ok = false;
    const float value = field.toFloat(&ok);
    return ok && std::isfinite(value) ? value : 0.0f;
}

// Fast form of floatFromQString for ASCII: plain decimal numbers are parsed
// here (to double, then to float, as Qt does); anything unusual falls back.
float floatFromAscii(const char *begin, const char *end)
{
    trimAscii(begin, end);
    const char *p = begin;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char *digitsStart = p;
    int mantissaDigits = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        ++p;
        ++mantissaDigits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && *p >= '0' && *p <= '9') {
            ++p;
            ++mantissaDigits;
        }
    }
    bool plain = mantissaDigits > 0;
    if (plain && p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        int exponentDigits = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            ++p;
            ++exponentDigits;
        }
        plain = exponentDigits > 0;
    }
    if (plain && p == end) {
        double value = 0.0;
        // from_chars takes no leading "+"; a "-" it reads itself.
        const char *start = (*begin == '+') ? digitsStart : begin;
        const auto result = std::from_chars(start, end, value, std::chars_format::general);
        if (result.ec == std::errc() && result.ptr == end) {
            if (std::fabs(value) > double(std::numeric_limits<float>::max()))
                return 0.0f;
            return float(value);
        }
    }
    return floatFromQString(QString::fromLatin1(begin, int(end - begin)));
}

} // namespace

bool LUT3D::isValid() const
{
    return size >= kMinSize && qint64(data.size()) == qint64(size) * size * size;
}

LUT3D::LineResult LUT3D::setSize(int value, const QString &path)
{
    if (value < kMinSize || value > kMaxSize) {
        qCWarning(LooksLog::lut3d) << "Invalid LUT_3D_SIZE:" << value << "in" << path;
        size = 0;
        return LineResult::Fail;
    }
    size = value;
    data.reserve(size_t(value) * size_t(value) * size_t(value));
    return LineResult::Continue;
}

bool LUT3D::appendEntry(float r, float g, float b, const QString &path)
{
    if (qint64(data.size()) >= kMaxEntries) {
        qCWarning(LooksLog::lut3d)
            << "Invalid LUT: more than" << kMaxEntries << "data lines in" << path;
        return false;
    }
    data.push_back(Rgb{r, g, b});
    return true;
}

LUT3D::LineResult LUT3D::parseAsciiLine(const char *begin, const char *end, const QString &path)
{
    trimAscii(begin, end);
    if (begin == end || *begin == '#')
        return LineResult::Continue;

    static const char kSizeKeyword[] = "LUT_3D_SIZE";
    const int keywordLength = int(sizeof(kSizeKeyword)) - 1;
    if (end - begin >= keywordLength && qstrnicmp(begin, kSizeKeyword, uint(keywordLength)) == 0) {
        const char *space = static_cast<const char *>(std::memchr(begin, ' ', size_t(end - begin)));
        int value = 0;
        if (space) {
            bool ok = false;
            value = QByteArray(space + 1, int(end - space - 1)).toInt(&ok, 10);
            if (!ok)
                value = 0;
        }
        return setSize(value, path);
    }

    const bool hasSpace = std::memchr(begin, ' ', size_t(end - begin)) != nullptr;
    const char first = *begin;
    const bool numberStart = (first >= '0' && first <= '9') || first == '-' || first == '+';
    if (hasSpace && !numberStart)
        return LineResult::Continue; // another keyword line

    // Split on ' ', dropping empty fields; only the first three matter.
    const char *fields[3][2];
    int count = 0;
    const char *p = begin;
    while (p < end && count < 3) {
        while (p < end && *p == ' ')
            ++p;
        if (p == end)
            break;
        const char *fieldEnd = p;
        while (fieldEnd < end && *fieldEnd != ' ')
            ++fieldEnd;
        fields[count][0] = p;
        fields[count][1] = fieldEnd;
        ++count;
        p = fieldEnd;
    }
    if (count < 3)
        return LineResult::Continue;
    const float r = floatFromAscii(fields[0][0], fields[0][1]);
    const float g = floatFromAscii(fields[1][0], fields[1][1]);
    const float b = floatFromAscii(fields[2][0], fields[2][1]);
    return appendEntry(r, g, b, path) ? LineResult::Continue : LineResult::Fail;
}

LUT3D::LineResult LUT3D::parseUnicodeLine(const QString &rawLine, const QString &path)
{
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return LineResult::Continue;

    if (line.startsWith(QLatin1String("LUT_3D_SIZE"), Qt::CaseInsensitive)) {
        const int space = line.indexOf(QLatin1Char(' '));
        int value = 0;
        if (space >= 0) {
            bool ok = false;
            value = line.mid(space + 1).toInt(&ok, 10);
            if (!ok)
                value = 0;
        }
        return setSize(value, path);
    }

    const QChar first = line.at(0);
    const bool numberStart = first.isDigit() || first == QLatin1Char('-')
                             || first == QLatin1Char('+');
    if (line.contains(QLatin1Char(' ')) && !numberStart)
        return LineResult::Continue;

    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 3)
        return LineResult::Continue;
    const bool added = appendEntry(floatFromQString(fields.at(0)), floatFromQString(fields.at(1)),
                                   floatFromQString(fields.at(2)), path);
    return added ? LineResult::Continue : LineResult::Fail;
}

bool LUT3D::load(const QString &path)
{
    size = 0;
    data.clear();
    data.shrink_to_fit();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(LooksLog::lut3d) << "Cannot open:" << path;
        return false;
    }

    // Read in blocks and split lines ourselves: a binary file without line
    // breaks must not become one giant line in memory.
    constexpr qint64 kBlockBytes = 1 << 20;
    std::vector<char> block(static_cast<size_t>(kBlockBytes));
    QByteArray carry; // start of a line that continues in the next block
    qint64 lineNumber = 0;

    auto handleLine = [&](const char *begin, const char *end) {
        ++lineNumber;
        if (end - begin > kMaxLineBytes) {
            qCWarning(LooksLog::lut3d) << "Invalid LUT: line" << lineNumber << "is longer than"
                                       << kMaxLineBytes << "bytes in" << path;
            return LineResult::Fail;
        }
        for (const char *p = begin; p < end; ++p) {
            if (static_cast<unsigned char>(*p) >= 0x80)
                return parseUnicodeLine(QString::fromUtf8(begin, int(end - begin)), path);
        }
        return parseAsciiLine(begin, end, path);
    };

    for (;;) {
        const qint64 got = file.read(block.data(), kBlockBytes);
        if (got < 0) {
            qCWarning(LooksLog::lut3d) << "Cannot read:" << path << file.errorString();
            size = 0;
            return false;
        }
        if (got == 0)
            break;
        const char *p = block.data();
        const char *blockEnd = p + got;
        // A UTF-8 byte-order mark at the start of the file is not text.
        if (lineNumber == 0 && carry.isEmpty() && got >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0
            && file.pos() == got) {
            p += 3;
        }
        while (p < blockEnd) {
            const char *newline =
                static_cast<const char *>(std::memchr(p, '\n', size_t(blockEnd - p)));
            if (!newline) {
                if (carry.size() + (blockEnd - p) > kMaxLineBytes) {
                    qCWarning(LooksLog::lut3d)
                        << "Invalid LUT: line" << lineNumber + 1 << "is longer than"
                        << kMaxLineBytes << "bytes in" << path;
                    size = 0;
                    return false;
                }
                carry.append(p, int(blockEnd - p));
                break;
            }
            LineResult result;
            if (carry.isEmpty()) {
                result = handleLine(p, newline);
            } else {
                carry.append(p, int(newline - p));
                result = handleLine(carry.constData(), carry.constData() + carry.size());
                carry.clear();
            }
            if (result == LineResult::Fail) {
                size = 0; // whatever was read stays, but the table is invalid
                return false;
            }
            p = newline + 1;
        }
    }
    if (!carry.isEmpty()
        && handleLine(carry.constData(), carry.constData() + carry.size()) == LineResult::Fail) {
        size = 0;
        return false;
    }

    if (!isValid()) {
        qCWarning(LooksLog::lut3d)
            << "Invalid LUT: size=" << size << "data=" << qint64(data.size());
        return false;
    }
    qCDebug(LooksLog::lut3d) << "Loaded" << size << "^3 LUT from" << path;
    return true;
}

void LUT3D::sample(float r, float g, float b, float &outR, float &outG, float &outB) const
{
    if (!isValid()) {
        outR = r;
        outG = g;
        outB = b;
        return;
    }
    const int n = size;
    const float m = float(n - 1);
    // Lower grid index and fraction along one axis; the fraction is not
    // clamped, so values outside 0..1 extrapolate from the edge cell.
    auto axis = [n, m](float c, int &i0, float &f) {
        const float x = c * m;
        if (x >= float(n - 1))
            i0 = n - 2;
        else if (x > -1.0f)
            i0 = int(x); // trunc toward zero
        else
            i0 = 0;
        f = x - float(i0);
    };
    int r0, g0, b0;
    float fr, fg, fb;
    axis(r, r0, fr);
    axis(g, g0, fg);
    axis(b, b0, fb);
    const int r1 = r0 + 1; // i0 <= n - 2, so the upper index never passes n - 1
    const int g1 = g0 + 1;
    const int b1 = b0 + 1;
    const int nn = n * n;

    const Rgb &c1 = data[size_t(r0 + g0 * n + b0 * nn)];
    const Rgb &c2 = data[size_t(r0 + g0 * n + b1 * nn)];
    const Rgb &c3 = data[size_t(r0 + g1 * n + b0 * nn)];
    const Rgb &c4 = data[size_t(r0 + g1 * n + b1 * nn)];
    const Rgb &c5 = data[size_t(r1 + g0 * n + b0 * nn)];
    const Rgb &c6 = data[size_t(r1 + g0 * n + b1 * nn)];
    const Rgb &c7 = data[size_t(r1 + g1 * n + b0 * nn)];
    const Rgb &c8 = data[size_t(r1 + g1 * n + b1 * nn)];

    const float w1 = ((1.0f - fr) * (1.0f - fg)) * (1.0f - fb);
    const float w2 = ((1.0f - fr) * (1.0f - fg)) * fb;
    const float w3 = ((1.0f - fr) * fg) * (1.0f - fb);
    const float w4 = ((1.0f - fr) * fg) * fb;
    const float w5 = ((1.0f - fg) * fr) * (1.0f - fb);
    const float w6 = ((1.0f - fg) * fr) * fb;
    const float w7 = (fr * fg) * (1.0f - fb);
    const float w8 = (fr * fg) * fb;

    outR = c1.r * w1 + c2.r * w2 + c3.r * w3 + c4.r * w4 + c5.r * w5 + c6.r * w6 + c7.r * w7
           + c8.r * w8;
    outG = c1.g * w1 + c2.g * w2 + c3.g * w3 + c4.g * w4 + c5.g * w5 + c6.g * w6 + c7.g * w7
           + c8.g * w8;
    outB = c1.b * w1 + c2.b * w2 + c3.b * w3 + c4.b * w4 + c5.b * w5 + c6.b * w6 + c7.b * w7
           + c8.b * w8;
}
