/*
 * Checks the path of a cube table from text to pixels: parsing, interpolation, the fast row
 * mapper, the JPEG-writing strip function and the file cache. Tables come either from generated
 * text that goes through LUT3D::load, or directly from makeTable, so that the arithmetic can be
 * tested apart from the parser. Expected colours come from a plainly written formula, from maps
 * with known results and, where it is installed, from ffmpeg. Tests share one temporary folder and
 * reuse file names in it, so each one writes its input before loading it.
 */
#include "filtermanager.h"
#include "logcapture.h"
#include "lut3d.h"
#include "lutcache.h"
#include "lutpixelmapper.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using ColourFn = std::function<void(double, double, double, double &, double &, double &)>;

// Data lines of an N-point table built from fn, red fastest.
QByteArray tableLines(int n, const ColourFn &fn, const char *separator = " ")
{
    // The step is 1 / (n - 1), so n has to be at least 2. Nine significant digits are enough to
    // bring a float back unchanged.
    QByteArray out;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                double oR, oG, oB;
                fn(r / double(n - 1), g / double(n - 1), b / double(n - 1), oR, oG, oB);
                out += QByteArray::number(oR, 'g', 9) + separator + QByteArray::number(oG, 'g', 9)
                       + separator + QByteArray::number(oB, 'g', 9) + "\n";
            }
    return out;
}

// This function and invert() are linear, so a table with just two points per axis already
// represents them without interpolation error.
void identity(double r, double g, double b, double &oR, double &oG, double &oB)
{
    oR = r;
    oG = g;
    oB = b;
}

void invert(double r, double g, double b, double &oR, double &oG, double &oB)
{
    oR = 1 - r;
    oG = 1 - g;
    oB = 1 - b;
}

// Builds a table without the parser. Entries are stored in file order, so the entry for (r, g, b)
// sits at r + g * n + b * n * n, the index that sampleInterpolates() uses.
LUT3D makeTable(int n, const ColourFn &fn)
{
    LUT3D table;
    table.size = n;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                double oR, oG, oB;
                fn(r / double(n - 1), g / double(n - 1), b / double(n - 1), oR, oG, oB);
                table.data.push_back(LUT3D::Rgb{float(oR), float(oG), float(oB)});
            }
    return table;
}

// The recolouring formula written out plainly on top of LUT3D::sample.
QRgb referencePixel(const LUT3D &table, QRgb p, float intensity)
{
    // The steps stay in float and in this order because mapperMatchesFormula() expects equal
    // results, not just close ones. A different grouping could round differently near a whole
    // number.
    const float R = float(qRed(p)), G = float(qGreen(p)), B = float(qBlue(p));
    float o[3];
    table.sample(R / 255.0f, G / 255.0f, B / 255.0f, o[0], o[1], o[2]);
    const float c[3] = {R, G, B};
    int v[3];
    for (int k = 0; k < 3; ++k) {
        // Intensity weighs the table colour against the original one. Above 1 the original gets a
        // negative weight: at 1.4 it counts -0.4 times, so results can leave the byte range.
        const float t = ((o[k] * 255.0f) * intensity) + (c[k] * (1.0f - intensity)) + 0.5f;
        // Adding 0.5 above makes the cast round to nearest. The tests clamp first, and a NaN fails
        // both comparisons and ends as 0.
        v[k] = t >= 255.0f ? 255 : (t > 0.0f ? int(t) : 0);
    }
    return qRgba(v[0], v[1], v[2], qAlpha(p));
}

// Every 8-bit colour on a 16-step grid plus grey and primary ramps, with
// varying alpha: 64 x 80 pixels.
QImage testImage()
{
    // The format is not premultiplied, so colours under a low alpha keep their exact values and
    // alpha can be checked separately.
    QImage image(64, 80, QImage::Format_ARGB32);
    int i = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x, ++i) {
            QRgb p;
            if (i < 4096) {
                // The first 4096 pixels count through 16 levels per channel. The step of 17
                // reaches 255 at level 15, so both ends of the range are included.
                p = qRgba((i % 16) * 17, ((i / 16) % 16) * 17, (i / 256) * 17, (i * 7) % 256);
            } else {
                const int v = i % 256;
                // The remaining 1024 pixels form four runs of 256. At i = 4096 the quotient is 16,
                // so the first run is the grey ramp.
                const int ramp = (i / 256) % 4;
                p = ramp == 0   ? qRgb(v, v, v)
                    : ramp == 1 ? qRgb(v, 0, 255 - v)
                    : ramp == 2 ? qRgb(0, v, 0)
                                : qRgb(255, 255 - v, v);
            }
            image.setPixel(x, y, p);
        }
    return image;
}

} // namespace

// The log is captured once for the whole run and emptied before each data row, so a message found
// by a test belongs to that row.
class tst_LUT3D : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }
    void init() { LogCapture::clear(); }

    void parse_data();
    void parse();
    void parseValues();
    void asciiAndUnicodeLinesAgree();
    void largestTable();
    void missingFile();
    void hugeLineAndGarbage_data();
    void hugeLineAndGarbage();
    void sampleInterpolates();
    void sampleEdgesAndInvalid();
    void mapperMatchesFormula_data();
    void mapperMatchesFormula();
    void knownPixelValues_data();
    void knownPixelValues();
    void applyLutToStripWritesJpeg();
    void applyLutToStripFailures();
    void matchesFfmpeg();
    void cacheByPathAndStamp();

private:
    std::unique_ptr<LogCapture> m_log;
    // Lives as long as the test object, so files stay between tests until they are overwritten or
    // the run ends.
    QTemporaryDir m_dir;
    // Returns the path so that a call can be nested in load(). Failure aborts the run, since a
    // test macro cannot leave a function that returns a value.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write test file");
        file.write(content);
        return path;
    }
};

void tst_LUT3D::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("log");
    // A count of -1 means that the number of entries is not checked, and an empty log text means
    // that no particular message is expected.
    auto addRow = [](const char *name, const QByteArray &content, bool ok, int size, int count,
                     const char *log) {
        QTest::newRow(name) << content << ok << size << count << QString::fromUtf8(log);
    };

    const QByteArray id2 = tableLines(2, identity);
    const QByteArray id3 = tableLines(3, identity);
    const QByteArray size2 = "LUT_3D_SIZE 2\n";
    addRow("size 2, 8 lines", size2 + id2, true, 2, 8, "");
    // Eight entries are collected although no size is known. The mismatch shows up in the final
    // check, not while reading.
    addRow("size line missing", id2, false, 0, 8, "[LUT3D] Invalid LUT: size= 0 data= 8");
    // A bad size line ends reading at once, so the data line after it is not counted.
    addRow("size 1", "LUT_3D_SIZE 1\n0 0 0\n", false, 0, 0, "[LUT3D] Invalid LUT_3D_SIZE: 1 in");
    addRow("size 0", "LUT_3D_SIZE 0\n" + id2, false, 0, 0, "Invalid LUT_3D_SIZE: 0");
    addRow("size 201", "LUT_3D_SIZE 201\n" + id2, false, 0, 0, "Invalid LUT_3D_SIZE: 201");
    addRow("size not a number", "LUT_3D_SIZE 2.0\n" + id2, false, 0, 0, "Invalid LUT_3D_SIZE: 0");
    // This number is 2^32 + 2. Cut to 32 bits it would become 2 and match the eight data lines, so
    // it has to be refused while it is being converted.
    addRow("size beyond 32 bits", "LUT_3D_SIZE 4294967298\n" + id2, false, 0, 0,
           "Invalid LUT_3D_SIZE: 0");
    addRow("lower-case keyword", "lut_3d_size 2\n" + id2, true, 2, 8, "");
    addRow("blanks around the value", "LUT_3D_SIZE    3  \n" + id3, true, 3, 27, "");
    // The keyword has to be followed by a space; with a tab no value is found and the size reads
    // as 0.
    addRow("tab after keyword", "LUT_3D_SIZE\t2\n" + id2, false, 0, 0, "Invalid LUT_3D_SIZE: 0");
    addRow("size without value", "LUT_3D_SIZE\n" + id2, false, 0, 0, "Invalid LUT_3D_SIZE: 0");
    // Other keyword lines are skipped, including the one-dimensional size, which must not replace
    // the real one.
    addRow("comments, title and domain",
           "# made by hand\nTITLE \"Warm look\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n"
           "LUT_1D_SIZE 5\n\n   \nLUT_3D_SIZE 2\n# mid comment\n"
               + id2,
           true, 2, 8, "");
    addRow("CR LF line ends", QByteArray(size2 + id2).replace("\n", "\r\n"), true, 2, 8, "");
    addRow("no final line break", size2 + id2.chopped(1), true, 2, 8, "");
    // The number of entries is compared with the size after the whole file has been read, so the
    // order of the two does not matter.
    addRow("data before the size line", id2 + size2, true, 2, 8, "");
    // The first size would need 27 entries. The last one counts, and its 8 match.
    addRow("later size line replaces N", "LUT_3D_SIZE 3\n" + id2 + size2, true, 2, 8, "");
    // Fields after the third are ignored.
    addRow("extra numbers on a line", size2 + QByteArray(id2).replace("\n", " 9 9\n"), true, 2, 8,
           "");
    // Fields are split at spaces, so a line with tabs alone is one field, too few for an entry,
    // and is dropped.
    addRow("tab-separated data", size2 + tableLines(2, identity, "\t"), false, 2, 0,
           "Invalid LUT: size= 2 data= 0");
    // The first data line is 0 0 0 with its line break, six bytes, so mid(6) removes exactly one
    // entry. The short line that takes its place is dropped, which leaves seven.
    addRow("line with two numbers", size2 + "0 0\n" + id2.mid(6), false, 2, 7, "data= 7");
    // The first character decides whether a line is data, and a dot does not qualify. As a later
    // field .5 is read normally, as parseValues() shows.
    addRow("leading dot is a keyword line", size2 + ".5 .5 .5\n" + id2.mid(6), false, 2, 7,
           "data= 7");
    addRow("wrong count: one short", size2 + id2.mid(6), false, 2, 7,
           "[LUT3D] Invalid LUT: size= 2 data= 7");
    addRow("wrong count: one extra", size2 + id2 + "1 1 1\n", false, 2, 9, "data= 9");
    // The cut is made by bytes and may split a line, so the entry count is left unchecked.
    addRow("truncated 33-point file", "LUT_3D_SIZE 33\n" + tableLines(33, identity).left(5000),
           false, 33, -1, "size= 33");
    addRow("non-ASCII title",
           QByteArray("TITLE \"\xe1\xba\xa2nh c\xc6\xb0\xe1\xbb\x9bi\"\n") + size2 + id2, true, 2,
           8, "");
    // The mark stands directly before the size keyword and would hide it if it were not skipped.
    addRow("byte-order mark", "\xEF\xBB\xBF" + size2 + id2, true, 2, 8, "");
    addRow("empty file", QByteArray(), false, 0, 0, "Invalid LUT: size= 0");
}

void tst_LUT3D::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(int, size);
    QFETCH(int, count);
    QFETCH(QString, log);

    const QString path = write(QStringLiteral("case.cube"), content);
    LUT3D table;
    // Neither 7 nor 5 is expected in a row, so values left over from before the load would be
    // noticed.
    table.size = 7; // load() must reset what was there
    table.data.resize(5);
    QCOMPARE(table.load(path), ok);
    // Size and count are compared for failed loads too: the table keeps what was read, and
    // isValid() is what tells callers not to use it.
    QCOMPARE(table.size, size);
    if (count >= 0)
        QCOMPARE(int(table.data.size()), count);
    QCOMPARE(table.isValid(), ok);
    if (!log.isEmpty())
        QVERIFY2(LogCapture::contains(log), qPrintable(LogCapture::lines().join('\n')));
    if (ok)
        QVERIFY(LogCapture::contains(QStringLiteral("[LUT3D] Loaded")));
}

void tst_LUT3D::parseValues()
{
    // Signs, exponents, bad numbers (read as 0) and Unicode lines.
    const QByteArray content = "LUT_3D_SIZE 2\n"
                               "+0.5 -0.25 1e-1\n"
                               "0 abc 0.75\n"
                               "1.5x nan inf\n"
                               "0.125\t 0.5 1E+0\n"
                               "1e39 -2 .5\n"
                               "0 0 0\n0 0 0\n"
                               "0,5 0.5 0.5\n";
    LUT3D table;
    QVERIFY(table.load(write(QStringLiteral("values.cube"), content)));
    auto check = [&](int i, float r, float g, float b) {
        QCOMPARE(table.data[size_t(i)].r, r);
        QCOMPARE(table.data[size_t(i)].g, g);
        QCOMPARE(table.data[size_t(i)].b, b);
    };
    // A leading plus sign is accepted at the start of a data line, and values outside 0 to 1 are
    // kept as they are.
    check(0, 0.5f, -0.25f, 0.1f);
    check(1, 0.0f, 0.0f, 0.75f);
    check(2, 0.0f, 0.0f, 0.0f);
    check(3, 0.125f, 0.5f, 1.0f); // the tab stays inside the first field and is trimmed
    check(4, 0.0f, -2.0f, 0.5f);  // beyond float range reads as 0
    // A comma is not a decimal point here, so 0,5 is a bad number and gives 0.
    check(7, 0.0f, 0.5f, 0.5f);
}

void tst_LUT3D::asciiAndUnicodeLinesAgree()
{
    // Pure ASCII lines take a byte-level path, other lines go through QString.
    // The same three fields must give the same numbers either way: here each
    // line is written once plainly and once with a fourth, non-ASCII field.
    const QList<QByteArray> fields = {"0",     "-0",     "+0.5",   "-.25", "5.",
                                      "1e5",   "1E-3",   "2.5e+1", "0.1",  "0.333333333333",
                                      "1e-50", "3.5e38", "1e400",  "nan",  "inf",
                                      "-inf",  "0x10",   "1_0",    "1e",   "e5",
                                      "+-1",   "--1",    ".",      "+",    "12345678901234567890",
                                      "0.1\t", "\v0.7",  "7\x01",  "1,5",  "1.5.2"};
    QByteArray plain = "LUT_3D_SIZE 10\n";
    QByteArray unicode = plain;
    // The fixed seed gives the same 1000 lines in each run, so a failure can be repeated. Ten
    // points per axis need exactly that many lines.
    QRandomGenerator rng(11);
    for (int i = 0; i < 1000; ++i) {
        QByteArray line = "0.5"; // a line must start with a digit to count as data
        for (int k = 0; k < 2; ++k)
            line += " " + fields.at(int(rng.bounded(fields.size())));
        plain += line + "\n";
        // The extra field is ignored as a value, but its non-ASCII bytes send the whole line down
        // the other path.
        unicode += line + " \xc3\xa9\n";
    }
    LUT3D a, b;
    QVERIFY(a.load(write(QStringLiteral("plain.cube"), plain)));
    QVERIFY(b.load(write(QStringLiteral("unicode.cube"), unicode)));
    // Red is 0.5 on each line, so only green and blue carry test data. They must also be finite,
    // since a NaN or infinity would spread through interpolation.
    for (size_t i = 0; i < a.data.size(); ++i) {
        QCOMPARE(a.data[i].g, b.data[i].g);
        QCOMPARE(a.data[i].b, b.data[i].b);
        QVERIFY(std::isfinite(a.data[i].g) && std::isfinite(a.data[i].b));
    }
}

void tst_LUT3D::largestTable()
{
    // 200 points per axis: 8,000,000 data lines.
    QByteArray content = "LUT_3D_SIZE 200\n";
    // Each line takes six bytes, so about 48 MB are reserved up front to avoid repeated copying
    // while the text grows.
    content.reserve(8000000 * 6 + 20);
    for (int i = 0; i < 8000000; ++i)
        content += "0 1 0\n";
    LUT3D table;
    QVERIFY(table.load(write(QStringLiteral("big.cube"), content)));
    QCOMPARE(table.size, 200);
    QCOMPARE(qint64(table.data.size()), LUT3D::kMaxEntries);
    float r, g, b;
    table.sample(0.3f, 0.6f, 0.9f, r, g, b);
    // The entries are identical, so green is 1 wherever the table is sampled.
    QCOMPARE(g, 1.0f);

    // One more line can never make a valid table: reading stops with a warning.
    content += "0 1 0\n";
    QVERIFY(!table.load(write(QStringLiteral("big.cube"), content)));
    QVERIFY(LogCapture::contains(QStringLiteral("more than 8000000 data lines")));
    // Frees the disk space early, as the shared folder would otherwise keep this file until the
    // end of the run.
    QFile::remove(m_dir.filePath(QStringLiteral("big.cube")));
}

void tst_LUT3D::missingFile()
{
    LUT3D table;
    QVERIFY(!table.load(m_dir.filePath(QStringLiteral("absent.cube"))));
    QVERIFY(LogCapture::contains(QStringLiteral("[LUT3D] Cannot open:")));
    QVERIFY(!table.isValid());
}

void tst_LUT3D::hugeLineAndGarbage_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("log");
    QByteArray garbage(3 * 1024 * 1024, '\0');
    // A fixed seed keeps the random bytes the same from run to run.
    QRandomGenerator rng(42);
    for (char &c : garbage)
        c = char(rng.bounded(256));
    QTest::newRow("random bytes") << garbage << "[LUT3D] Invalid LUT";
    // These 204800 digits have no line break, so a reader without a length limit would take in the
    // whole file as one line.
    QTest::newRow("one endless line") << QByteArray(200 * 1024, '7') << "is longer than 65536";
    // The size line and eight data lines come first, so the long line is number 10. The table is
    // already complete by then, and the load must still fail.
    QTest::newRow("long line mid-file")
        << "LUT_3D_SIZE 2\n" + tableLines(2, identity) + QByteArray(70000, ' ') + "1 1 1\n"
        << "line 10 is longer than";
}

void tst_LUT3D::hugeLineAndGarbage()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, log);
    LUT3D table;
    QVERIFY(!table.load(write(QStringLiteral("garbage.cube"), content)));
    QVERIFY(!table.isValid());
    // The log is cut to 2000 characters in the failure message, to keep a report on garbage input
    // readable.
    QVERIFY2(LogCapture::contains(log), qPrintable(LogCapture::lines().join('\n').left(2000)));
}

void tst_LUT3D::sampleInterpolates()
{
    // A table of an affine colour map is reproduced exactly by trilinear
    // interpolation anywhere inside the cube.
    const ColourFn affine = [](double r, double g, double b, double &oR, double &oG, double &oB) {
        oR = 0.1 + 0.5 * r + 0.2 * g;
        oG = 0.3 * b + 0.6 * g;
        oB = 0.9 - 0.4 * r + 0.1 * b;
    };
    // Two points test a single cell, while 5 and 17 also test that the right cell is picked.
    for (int n : {2, 5, 17}) {
        const LUT3D table = makeTable(n, affine);
        QRandomGenerator rng(n);
        for (int i = 0; i < 500; ++i) {
            const float r = float(rng.generateDouble());
            const float g = float(rng.generateDouble());
            const float b = float(rng.generateDouble());
            float oR, oG, oB;
            table.sample(r, g, b, oR, oG, oB);
            double eR, eG, eB;
            affine(r, g, b, eR, eG, eB);
            // The table holds floats while the expected value is computed in double, so a small
            // rounding difference is allowed.
            QVERIFY(std::fabs(oR - eR) < 1e-5);
            QVERIFY(std::fabs(oG - eG) < 1e-5);
            QVERIFY(std::fabs(oB - eB) < 1e-5);
        }
    }

    // Between known points of a non-linear table: the cell centre is the
    // mean of its eight corners; a grid point returns its entry.
    LUT3D table = makeTable(3,
                            [](double r, double g, double b, double &oR, double &oG, double &oB) {
                                oR = r * r;
                                oG = g * b;
                                oB = std::sqrt(b);
                            });
    float oR, oG, oB;
    // With three points, 0.25 lies at grid position 0.5 and 0.75 at 1.5. That is the centre of the
    // cell spanning red 0 to 1, green 0 to 1 and blue 1 to 2.
    table.sample(0.25f, 0.25f, 0.75f, oR, oG, oB);
    double mean[3] = {0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the corner number choose the low or high side per axis; blue starts at
        // 1 because the cell is the upper one.
        const int r = corner & 1, g = (corner >> 1) & 1, b = 1 + ((corner >> 2) & 1);
        const LUT3D::Rgb &e = table.data[size_t(r + g * 3 + b * 9)];
        mean[0] += e.r / 8.0;
        mean[1] += e.g / 8.0;
        mean[2] += e.b / 8.0;
    }
    QVERIFY(std::fabs(oR - mean[0]) < 1e-6);
    QVERIFY(std::fabs(oG - mean[1]) < 1e-6);
    QVERIFY(std::fabs(oB - mean[2]) < 1e-6);
    // These inputs fall on grid point (1, 2, 1), which is entry 1 + 6 + 9 = 16, so no neighbour
    // may leak into the result.
    table.sample(0.5f, 1.0f, 0.5f, oR, oG, oB);
    QCOMPARE(oR, table.data[1 + 2 * 3 + 1 * 9].r);
    QCOMPARE(oG, table.data[1 + 2 * 3 + 1 * 9].g);
    QCOMPARE(oB, table.data[1 + 2 * 3 + 1 * 9].b);
}

void tst_LUT3D::sampleEdgesAndInvalid()
{
    const LUT3D table = makeTable(3, identity);
    float r, g, b;
    // 1.0 selects the last grid point; beyond the cube the edge cell extrapolates.
    table.sample(1.0f, 0.0f, 1.0f, r, g, b);
    QCOMPARE(r, 1.0f);
    QCOMPARE(b, 1.0f);
    // At 1.5 the grid position is 3, two steps past the start of the last cell, which gives 0.5 +
    // 2 x 0.5 = 1.5. Below zero the first cell is extended in the same way to -0.5.
    table.sample(1.5f, -0.5f, 0.5f, r, g, b);
    QVERIFY(std::fabs(r - 1.5f) < 1e-6f);
    QVERIFY(std::fabs(g + 0.5f) < 1e-6f);

    // With 26 of 27 entries the table is invalid, and sample() then returns its input instead of
    // reading past the end.
    LUT3D broken = table;
    broken.data.pop_back();
    broken.sample(0.2f, 0.4f, 0.6f, r, g, b);
    QCOMPARE(r, 0.2f);
    QCOMPARE(g, 0.4f);
    QCOMPARE(b, 0.6f);
}

void tst_LUT3D::mapperMatchesFormula_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<float>("intensity");
    // The sizes are combined with no effect, a partial mix, full effect and an intensity above 1,
    // where the mix overshoots.
    for (int n : {2, 7, 33})
        for (float i : {0.0f, 0.35f, 1.0f, 1.4f})
            QTest::newRow(qPrintable(QStringLiteral("N=%1 i=%2").arg(n).arg(i))) << n << i;
}

void tst_LUT3D::mapperMatchesFormula()
{
    // The fast row mapper gives bit for bit what the plain formula gives.
    QFETCH(int, size);
    QFETCH(float, intensity);
    const LUT3D table =
        makeTable(size, [](double r, double g, double b, double &oR, double &oG, double &oB) {
            // The map is curved and mixes channels, so swapped axes would show. Green runs from
            // -0.02 to 1.03, which exercises clamping at both ends.
            oR = std::pow(r, 0.8) * 0.9 + 0.1 * b;
            oG = 1.05 * g - 0.02;
            oB = 0.5 * b + 0.5 * r * g;
        });
    QImage image = testImage();
    // The two images share their pixels until scanLine() detaches the working copy, so the
    // original stays unchanged for the comparison.
    const QImage original = image;
    const LutPixelMapper mapper(table, intensity);
    // Rows are changed in place as 32-bit pixels, which is why the image has to be in a format
    // like ARGB32.
    for (int y = 0; y < image.height(); ++y)
        mapper.mapRow(reinterpret_cast<QRgb *>(image.scanLine(y)), image.width());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), referencePixel(table, original.pixel(x, y), intensity));
}

void tst_LUT3D::knownPixelValues_data()
{
    QTest::addColumn<bool>("inverting");
    QTest::addColumn<float>("intensity");
    QTest::newRow("identity at 0") << false << 0.0f;
    QTest::newRow("identity at 0.5") << false << 0.5f;
    QTest::newRow("identity at 1") << false << 1.0f;
    QTest::newRow("inverting at 0") << true << 0.0f;
    QTest::newRow("inverting at 0.5") << true << 0.5f;
    QTest::newRow("inverting at 1") << true << 1.0f;
}

void tst_LUT3D::knownPixelValues()
{
    // An identity table changes nothing at any intensity; intensity 0
    // changes nothing with any table; an inverting N=2 table at 1 gives
    // 255 - c; at 0.5 every channel lands on 127 or 128. Alpha is kept.
    QFETCH(bool, inverting);
    QFETCH(float, intensity);
    const LUT3D table = makeTable(2, inverting ? ColourFn(invert) : ColourFn(identity));
    QImage image = testImage();
    const QImage original = image;
    const LutPixelMapper mapper(table, intensity);
    for (int y = 0; y < image.height(); ++y)
        mapper.mapRow(reinterpret_cast<QRgb *>(image.scanLine(y)), image.width());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb in = original.pixel(x, y);
            const QRgb out = image.pixel(x, y);
            QCOMPARE(qAlpha(out), qAlpha(in));
            const int c[3] = {qRed(in), qGreen(in), qBlue(in)};
            const int o[3] = {qRed(out), qGreen(out), qBlue(out)};
            for (int k = 0; k < 3; ++k) {
                // Unlike mapperMatchesFormula(), this compares with values worked out by hand, so
                // an error shared by mapper and formula would still show.
                if (!inverting || intensity == 0.0f)
                    QCOMPARE(o[k], c[k]);
                else if (intensity == 1.0f)
                    QCOMPARE(o[k], 255 - c[k]);
                else
                    QVERIFY2(o[k] == 127 || o[k] == 128, qPrintable(QString::number(o[k])));
            }
        }
}

void tst_LUT3D::applyLutToStripWritesJpeg()
{
    // Flat colour fields survive JPEG within a level or two.
    QImage strip(64, 32, QImage::Format_RGB888);
    strip.fill(QColor(200, 100, 30));
    const QString input = m_dir.filePath(QStringLiteral("strip.png"));
    QVERIFY(strip.save(input));
    const QString output = m_dir.filePath(QStringLiteral("out.jpg"));
    // Puts a file in the way first, so the test also shows that an existing output is replaced.
    QVERIFY(write(QStringLiteral("out.jpg"), "old content") == output);

    const LUT3D table = makeTable(2, invert);
    // Success is reported by returning the output path; failures return an empty string, as the
    // next test checks.
    QCOMPARE(FilterManager::applyLutToStrip(input, table, 1.0f, output), output);
    QImage result(output);
    QCOMPARE(QImageReader(output).format(), QByteArray("jpeg"));
    QCOMPARE(result.size(), strip.size());
    const QColor centre = result.pixelColor(32, 16);
    // Inverting (200, 100, 30) gives (55, 155, 225).
    QVERIFY(std::abs(centre.red() - 55) <= 2);
    QVERIFY(std::abs(centre.green() - 155) <= 2);
    QVERIFY(std::abs(centre.blue() - 225) <= 2);
}

void tst_LUT3D::applyLutToStripFailures()
{
    const LUT3D table = makeTable(2, identity);
    const QString output = m_dir.filePath(QStringLiteral("never.jpg"));
    QCOMPARE(FilterManager::applyLutToStrip(m_dir.filePath(QStringLiteral("nope.png")), table, 1.0f,
                                            output),
             QString());
    QVERIFY(LogCapture::contains(QStringLiteral("applyLutToStrip: cannot load")));
    // A failed load must not create the output or leave an empty file in its place.
    QVERIFY(!QFile::exists(output));

    // A folder in the way of the output: the save fails and says so.
    QImage strip(8, 8, QImage::Format_RGB32);
    strip.fill(Qt::red);
    const QString input = m_dir.filePath(QStringLiteral("small.png"));
    QVERIFY(strip.save(input));
    // The parent folder does not exist and saving an image does not create it, so the input loads
    // but the write fails.
    const QString blocked = m_dir.filePath(QStringLiteral("missing-folder/out.jpg"));
    QCOMPARE(FilterManager::applyLutToStrip(input, table, 1.0f, blocked), QString());
    QVERIFY(LogCapture::contains(QStringLiteral("applyLutToStrip: cannot save to")));
}

void tst_LUT3D::matchesFfmpeg()
{
    // A table made by an independent tool, applied by ffmpeg's lut3d filter
    // (trilinear) and by us: the same colours within one level (ffmpeg
    // truncates where we round).
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // The comparison is optional: without the tool the test counts as skipped, not as failed.
    if (ffmpeg.isEmpty())
        QSKIP("ffmpeg is not installed");
    const QString cube = QStringLiteral(BOOTH_TEST_DATA_DIR "/looks/warm17.cube");
    LUT3D table;
    QVERIFY(table.load(cube));

    // Alpha is dropped before the image is stored, so both sides start from the same opaque
    // colours.
    QImage image = testImage().convertToFormat(QImage::Format_RGB888);
    const QString input = m_dir.filePath(QStringLiteral("ff_in.png"));
    const QString output = m_dir.filePath(QStringLiteral("ff_out.png"));
    QVERIFY(image.save(input));
    QProcess process;
    // Only errors are printed, so the text shown on failure is useful. Interpolation is set
    // explicitly because it has to match the method used here, and rgb24 keeps the result in 8-bit
    // RGB.
    process.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                           QStringLiteral("-i"), input, QStringLiteral("-vf"),
                           QStringLiteral("lut3d=file=%1:interp=trilinear").arg(cube),
                           QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), output});
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    const QImage theirs = QImage(output).convertToFormat(QImage::Format_ARGB32);
    // Equal sizes are required before the loop below reads both images at the same coordinates.
    QCOMPARE(theirs.size(), image.size());

    QImage ours = image.convertToFormat(QImage::Format_ARGB32);
    const LutPixelMapper mapper(table, 1.0f);
    for (int y = 0; y < ours.height(); ++y)
        mapper.mapRow(reinterpret_cast<QRgb *>(ours.scanLine(y)), ours.width());
    int worst = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y);
            const QRgb b = theirs.pixel(x, y);
            // Keeps the largest channel difference of the whole image, so a failure reports how
            // far apart the results are and not just the first mismatch.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    QVERIFY2(worst <= 1, qPrintable(QStringLiteral("largest difference %1").arg(worst)));
}

void tst_LUT3D::cacheByPathAndStamp()
{
    // A local cache is used in place of the shared one, so its hit count starts fresh and other
    // tests cannot affect it.
    LutCache cache;
    const QString path = write(QStringLiteral("cached.cube"),
                               "LUT_3D_SIZE 2\n" + tableLines(2, identity));
    const auto first = cache.load(path);
    QVERIFY(first);
    const auto second = cache.load(path);
    // The same pointer means that the table was handed out again and not parsed a second time.
    QCOMPARE(second.get(), first.get());
    QCOMPARE(cache.hitCount(), 1);

    // Replaced content is read again, and gives the new table.
    QTest::qWait(20);
    write(QStringLiteral("cached.cube"), "LUT_3D_SIZE 2\n" + tableLines(2, invert));
    const auto third = cache.load(path);
    QVERIFY(third);
    // The first table is still held here, so its address cannot have been reused and different
    // pointers do mean different tables.
    QVERIFY(third.get() != first.get());
    // The first entry belongs to black, which the inverting table turns into 1.
    QCOMPARE(third->data[0].r, 1.0f);

    // A broken file is never served from the cache.
    write(QStringLiteral("cached.cube"), "LUT_3D_SIZE 2\n0 0 0\n");
    // The previous good table for this path must not be returned in its place; a failed load gives
    // a null result.
    QVERIFY(!cache.load(path));
    QVERIFY(LogCapture::contains(QStringLiteral("Invalid LUT: size= 2 data= 1")));
    QVERIFY(!cache.load(m_dir.filePath(QStringLiteral("none.cube"))));
}

QTEST_GUILESS_MAIN(tst_LUT3D)
#include "tst_lut3d.moc"
