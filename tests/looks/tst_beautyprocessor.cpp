/*
 * Checks BeautyProcessor's smoothing, blur, colour matching, lightening and whitening, along with
 * its threading and scratch memory. Seeded pictures go through the real code and are compared with
 * a slow reference written here, with hand-worked values, or with a second run under other
 * conditions. Radius and epsilon are not returned by the calls, so they are read from the log
 * through a LogCapture that lives as long as the test object and is emptied before each test. Some
 * tests resize the global thread pool and set it back when done, because the other tests use the
 * same pool.
 */
#include "beautyprocessor.h"
#include "logcapture.h"

#include <QImage>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Skin-like gradient with noise, hard edges, a blue block, grey and
// transparent corners: something every operation has work to do on.
QImage portrait(int width, int height, quint32 seed = 7)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red falls from 200 at the top and green from 150 at the left; in a 160 x 120 picture
            // they end at 141 and 111. This keeps the hue in the skin range while giving each area
            // a slightly different colour.
            int r = 200 - (y * 60) / height, g = 150 - (x * 40) / width, b = 120;
            if (x > width / 2 && y > height / 2) { // blue block
                r = 40;
                g = 60;
                b = 200;
            }
            if (x < width / 8 && y < height / 8) { // grey corner
                r = g = b = 128;
            }
            // One draw per pixel, -15 to 15, added equally to all three channels. The grey corner
            // therefore stays grey and the blue block keeps its hue. Drawing for some pixels only
            // would shift the noise of all that follow and change the picture a seed stands for.
            const int noise = int(rng.bounded(31)) - 15;
            const int a = (x > width - width / 10 && y < height / 10) ? 0 : 255;
            image.setPixel(x, y,
                           qRgba(qBound(0, r + noise, 255), qBound(0, g + noise, 255),
                                 qBound(0, b + noise, 255), a));
        }
    return image;
}

// Largest gap in any channel, alpha included; 0 means identical. The loop follows the size of a,
// so b must be at least as large.
int maxDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// Independent double-precision smoothing: box means by direct summation over
// the clamped window, three rounds each way, then the variance gain and the
// skin weight as documented.
std::vector<double> naiveBlur(std::vector<double> plane, int w, int h, int r)
{
    // Each pass reads one buffer and writes the other, so a sum never sees values averaged in the
    // same pass. Past an edge the border pixel repeats: with r = 1 and a row 0, 3, 6, the first
    // mean is (0 + 0 + 3) / 3 = 1.
    std::vector<double> tmp(plane.size());
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int k = -r; k <= r; ++k)
                    s += plane[size_t(y * w + std::clamp(x + k, 0, w - 1))];
                tmp[size_t(y * w + x)] = s / (2 * r + 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int k = -r; k <= r; ++k)
                    s += tmp[size_t(std::clamp(y + k, 0, h - 1) * w + x)];
                plane[size_t(y * w + x)] = s / (2 * r + 1);
            }
    }
    return plane;
}

double naiveSkinWeight(QRgb p, const QList<QColor> &colors)
{
    float ph, ps, pv;
    QColor::fromRgb(qRed(p), qGreen(p), qBlue(p)).getHsvF(&ph, &ps, &pv);
    // QColor reports hue -1 for greys; they count as hue 0, which is red, and it is the saturation
    // limit below that keeps grey pixels out.
    if (ph < 0)
        ph = 0;
    double best = 0;
    for (const QColor &c : colors) {
        float th, ts, tv;
        c.getHsvF(&th, &ts, &tv);
        if (th < 0)
            th = 0;
        // A pixel needs at least 30 % of the target's saturation, and never less than 0.08. This
        // floor and the 0.15 hue tolerance belong to smoothing; the colorMatchWeight tests further
        // down use a floor of 0.05 and pass their own tolerance.
        const double sMin = std::max(0.3 * ts, 0.08);
        double d = std::fabs(double(ph) - th);
        // Hue is a circle from 0 to 1, so 0.95 and 0.05 are 0.1 apart, not 0.9.
        if (d > 0.5)
            d = 1 - d;
        if (ps < sMin || d > 0.15)
            continue;
        // The weight falls with the square of the distance: 1 at the same hue, (1 - 1/3)² = 0.44
        // at a distance of 0.05, and 0 at 0.15.
        best = std::max(best, (1 - d / 0.15) * (1 - d / 0.15));
    }
    return best;
}

QImage naiveSmooth(const QImage &source, double intensity, const QList<QColor> &colors,
                   double sharpness)
{
    const int w = source.width(), h = source.height();
    // Sharpness sets how much variance still counts as noise: 0 gives 10² = 100, 0.35 gives 24² =
    // 576 and 1 gives 50² = 2500. As it is at least 100 for sharpness from 0 up, the division for
    // the gain has no zero case.
    const double eps = (sharpness * 40 + 10) * (sharpness * 40 + 10);
    // The radius grows with the shorter side once that passes 1200 pixels. At intensity 0.7 on a
    // small picture it is 0.7 * 9 + 4 = 10.3, cut to 10.
    const double scale = std::max(std::min(w, h) / 1200.0, 1.0);
    const int r = std::max(int((intensity * 9 + 4) * scale), 4);
    std::vector<double> planes[6];
    for (auto &p : planes)
        p.resize(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = source.pixel(x, y);
            const double c[3] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
            for (int k = 0; k < 3; ++k) {
                // Even planes hold a channel, odd planes its square. Once both are blurred, the
                // mean of the squares minus the square of the mean is the local variance.
                planes[2 * k][size_t(y * w + x)] = c[k];
                planes[2 * k + 1][size_t(y * w + x)] = c[k] * c[k];
            }
        }
    for (auto &p : planes)
        p = naiveBlur(p, w, h, r);
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            const QRgb p = source.pixel(x, y);
            double var = 0;
            // Rounding can push the variance of a flat area just below zero, hence the floor at 0.
            // Averaging over the channels gives one gain for all three, so the filter keeps grey
            // pixels grey.
            for (int k = 0; k < 3; ++k)
                var += std::max(planes[2 * k + 1][i] - planes[2 * k][i] * planes[2 * k][i], 0.0);
            var /= 3;
            // Variance up to eps gives gain 0 and the pixel becomes the local mean. Above it,
            // detail comes back by degrees: variance 900 with eps 576 gives 324 / 900 = 0.36, so
            // 36 % of the difference from the mean is kept.
            const double gain = std::max(var - eps, 0.0) / std::max(eps, var);
            // Without colours the whole photo is smoothed at the plain intensity. With colours, a
            // pixel that matches none of them gets weight 0 and keeps its exact value.
            const double weight = colors.isEmpty() ? intensity
                                                   : intensity * naiveSkinWeight(p, colors);
            const double c[3] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
            int o[3];
            for (int k = 0; k < 3; ++k) {
                const double m = planes[2 * k][i];
                const double f = m + (c[k] - m) * gain;
                o[k] = std::clamp(int(f * weight + c[k] * (1 - weight) + 0.5), 0, 255);
            }
            out.setPixel(x, y, qRgba(o[0], o[1], o[2], qAlpha(p)));
        }
    return out;
}

QColor hsv(float h, float s, float v)
{
    return QColor::fromHsvF(h, s, v);
}

} // namespace

class tst_BeautyProcessor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_log = std::make_unique<LogCapture>(); }
    void init() { LogCapture::clear(); }

    void radiusAndEpsilon_data();
    void radiusAndEpsilon();
    void guards_data();
    void guards();
    void colourMatch_data();
    void colourMatch();
    void labRoundTrip();
    void lightenAndWhitenOnlySkin();
    void boxBlurIsTheRunningSum();
    void invariants();
    void smoothingMatchesReference_data();
    void smoothingMatchesReference();
    void threadsMatchSerial();
    void sameResultOnAnyThreadCount();
    void jobsOnASmallPoolFinish();
    void hueAndSaturationAsQColorGivesThem();
    void largeScratchReleased();

private:
    // While this exists Qt messages go to its list and not to the test output, so a failing log
    // check has to print the captured lines itself.
    std::unique_ptr<LogCapture> m_log;
};

void tst_BeautyProcessor::radiusAndEpsilon_data()
{
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("intensity");
    QTest::addColumn<float>("sharpness");
    QTest::addColumn<QString>("log");
    // The expected blur radii fit (intensity * 12 + 4) * scale, cut to a whole number: 12.4 gives
    // 12, 16 * 2 gives 32 and 5.2 gives 5. The scale is the shorter side over 1200 but at least 1,
    // so 600 x 900 still counts as 1.
    QTest::newRow("blur 1200x1800 at 0.7")
        << false << 1200 << 1800 << 0.7f << 0.0f
        << "[BeautyProcessor] skinBlur 1200 x 1800 intensity= 0.7 scaleFactor= 1 blurR= 12";
    QTest::newRow("blur 2400x3600 at 1")
        << false << 2400 << 3600 << 1.0f << 0.0f << "scaleFactor= 2 blurR= 32";
    QTest::newRow("blur 600x900 at 0.1")
        << false << 600 << 900 << 0.1f << 0.0f << "scaleFactor= 1 blurR= 5";
    // Smoothing uses the formulas of naiveSmooth: 10.3 gives radius 10 with eps 30² = 900, and 4.9
    // gives 4 with 10² = 100. In the last row the shorter side is 1800, so the scale is 1.5 and 13
    // * 1.5 = 19.5 gives 19.
    QTest::newRow("smooth 1200x1800 at 0.7")
        << true << 1200 << 1800 << 0.7f << 0.5f << "blurR= 10 eps= 900";
    QTest::newRow("smooth 600x900 at 0.1, sharpness 0")
        << true << 600 << 900 << 0.1f << 0.0f << "blurR= 4 eps= 100";
    QTest::newRow("smooth 3000x1800 at 1, sharpness 1")
        << true << 3000 << 1800 << 1.0f << 1.0f << "scaleFactor= 1.5 blurR= 19 eps= 2500";
}

void tst_BeautyProcessor::radiusAndEpsilon()
{
    QFETCH(bool, smooth);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(float, intensity);
    QFETCH(float, sharpness);
    QFETCH(QString, log);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgb(180, 120, 100));
    if (smooth)
        BeautyProcessor::smoothSkin(image, intensity, {}, sharpness);
    else
        BeautyProcessor::skinBlur(image, intensity);
    QVERIFY2(LogCapture::contains(log), qPrintable(LogCapture::lines().join('\n')));
    // A flat image stays flat.
    QCOMPARE(image.pixel(width / 2, height / 2), qRgb(180, 120, 100));
}

void tst_BeautyProcessor::guards_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<float>("amount");
    QTest::addColumn<bool>("changes");
    // 0 skinBlur, 1 applySmoothing, 2 lighten, 3 whiten
    QTest::newRow("blur at 0.005") << 0 << 0.005f << false;
    QTest::newRow("blur at 0.0051") << 0 << 0.0051f << true;
    QTest::newRow("smoothing at 0.005") << 1 << 0.005f << false;
    QTest::newRow("smoothing at NaN") << 1 << std::nanf("") << false;
    QTest::newRow("smoothing at 0.006") << 1 << 0.006f << true;
    QTest::newRow("lighten at 0.0049") << 2 << 0.0049f << false;
    QTest::newRow("lighten at 0.005") << 2 << 0.005f << true;
    QTest::newRow("whiten at 0.005") << 3 << 0.005f << true;
}

void tst_BeautyProcessor::guards()
{
    // Stopped by its guard, an operation leaves the image bit for bit,
    // format included; past it, the image comes back as ARGB32.
    QFETCH(int, operation);
    QFETCH(float, amount);
    QFETCH(bool, changes);
    // Starting from a format other than ARGB32 makes a conversion visible, so a guard placed after
    // the conversion would fail this test.
    QImage image = portrait(90, 60).convertToFormat(QImage::Format_RGB888);
    const QImage original = image;
    const QList<QColor> skin{QColor(200, 140, 120)};
    switch (operation) {
    case 0:
        BeautyProcessor::skinBlur(image, amount);
        break;
    case 1:
        BeautyProcessor::applySmoothing(image, amount, skin, 0.5f);
        break;
    case 2:
        BeautyProcessor::lightenMatchingColors(image, amount, skin, 0.35f);
        break;
    default:
        BeautyProcessor::whitenMatchingColors(image, amount, skin, 0.35f);
        break;
    }
    if (!changes) {
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QVERIFY(image == original);
    } else {
        // At such small amounts rounding may leave the pixels as they were, so the format is the
        // sign that the guard was passed.
        QCOMPARE(image.format(), QImage::Format_ARGB32);
    }
    // Nothing to match: lighten and whiten never touch the image.
    QImage other = original;
    BeautyProcessor::lightenMatchingColors(other, 1.0f, {}, 0.35f);
    BeautyProcessor::whitenMatchingColors(other, 1.0f, {}, 0.35f);
    QVERIFY(other == original);
}

void tst_BeautyProcessor::colourMatch_data()
{
    QTest::addColumn<QColor>("target");
    QTest::addColumn<QColor>("pixel");
    QTest::addColumn<float>("tolerance");
    QTest::addColumn<double>("expected");
    QTest::newRow("same colour") << hsv(0.05f, 0.6f, 0.8f) << hsv(0.05f, 0.6f, 0.8f) << 0.15f
                                 << 1.0;
    QTest::newRow("wraps around red")
        << hsv(0.05f, 1, 1) << hsv(0.95f, 1, 1) << 0.15f << (1 - 0.1 / 0.15) * (1 - 0.1 / 0.15);
    QTest::newRow("beyond tolerance") << hsv(0.05f, 1, 1) << hsv(0.3f, 1, 1) << 0.175f << 0.0;
    // A target of saturation 1 asks for at least 0.3 of the pixel, and this one has 0.2, so it
    // gets 0 although the hue is the same.
    QTest::newRow("pixel too pale") << hsv(0.05f, 1, 1) << hsv(0.05f, 0.2f, 1) << 0.175f << 0.0;
    QTest::newRow("grey target, grey pixel")
        << QColor(128, 128, 128) << QColor(100, 100, 100) << 0.175f << 0.0;
    // The grey target takes hue 0, and its zero saturation leaves just the floor of 0.05 to pass.
    // A red pixel with saturation 0.5 therefore matches fully, while the grey pixel in the row
    // above has saturation 0 and fails.
    QTest::newRow("grey target counts as red")
        << QColor(128, 128, 128) << hsv(0.0f, 0.5f, 1) << 0.175f << 1.0;
}

void tst_BeautyProcessor::colourMatch()
{
    QFETCH(QColor, target);
    QFETCH(QColor, pixel);
    QFETCH(float, tolerance);
    QFETCH(double, expected);
    const float weight = BeautyProcessor::colorMatchWeight(pixel.rgb(), {target}, tolerance);
    // The pixel is quantised to 8 bits, so its hue moves by up to ~0.003.
    QVERIFY2(std::fabs(weight - expected) < 0.03,
             qPrintable(QStringLiteral("%1 vs %2").arg(weight).arg(expected)));
    QCOMPARE(BeautyProcessor::colorMatchWeight(pixel.rgb(), {}, tolerance), 0.0f);
    // The best of several targets counts.
    QCOMPARE(BeautyProcessor::colorMatchWeight(pixel.rgb(), {QColor(Qt::blue), target}, tolerance),
             weight);
}

void tst_BeautyProcessor::labRoundTrip()
{
    float L, a, b;
    BeautyProcessor::rgbToLab(qRgb(255, 255, 255), L, a, b);
    QVERIFY(std::fabs(L - 100) < 0.1f && std::fabs(a) < 0.5f && std::fabs(b) < 0.5f);
    BeautyProcessor::rgbToLab(qRgb(0, 0, 0), L, a, b);
    QVERIFY(std::fabs(L) < 0.01f);
    int worst = 0;
    // Steps of 15 reach both 0 and 255, which makes 18 values per channel and 5832 colours. The
    // alpha of 77 has to pass through unchanged, and one level of rounding is allowed.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int bl = 0; bl < 256; bl += 15) {
                const QRgb p = qRgba(r, g, bl, 77);
                BeautyProcessor::rgbToLab(p, L, a, b);
                const QRgb back = BeautyProcessor::labToRgb(L, a, b, 77);
                QCOMPARE(qAlpha(back), 77);
                worst = std::max({worst, std::abs(qRed(back) - r), std::abs(qGreen(back) - g),
                                  std::abs(qBlue(back) - bl)});
            }
    QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
    // Out-of-gamut values are clamped, not wrapped.
    const QRgb bright = BeautyProcessor::labToRgb(150, 0, 0, 255);
    QCOMPARE(bright, qRgb(255, 255, 255));
    QCOMPARE(BeautyProcessor::labToRgb(-20, 0, 0, 255), qRgb(0, 0, 0));
}

void tst_BeautyProcessor::lightenAndWhitenOnlySkin()
{
    const QImage original = portrait(80, 80);
    const QList<QColor> skin{QColor(200, 140, 110)};
    for (bool whiten : {false, true}) {
        QImage image = original;
        if (whiten)
            BeautyProcessor::whitenMatchingColors(image, 1.0f, skin, 0.35f);
        else
            BeautyProcessor::lightenMatchingColors(image, 1.0f, skin, 0.35f);
        int lighter = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                const QRgb before = original.pixel(x, y);
                const QRgb after = image.pixel(x, y);
                QCOMPARE(qAlpha(after), qAlpha(before));
                // These bounds repeat those in portrait() for 80 x 80 and must change with them.
                // The blue block's hue of about 0.65 lies 0.41 round the circle from the skin
                // colour's 0.06, and the grey corner has no saturation, so neither may match.
                if ((x > 40 && y > 40) || (x < 10 && y < 10)) {
                    QCOMPARE(after, before); // blue block and grey corner untouched
                } else if (qGray(after) > qGray(before)) {
                    ++lighter;
                }
            }
        // Outside the blue block (39 x 39) and the grey corner (10 x 10) there are 4779 pixels;
        // more than 1000 of them must get lighter. The rest may match too weakly to move.
        QVERIFY(lighter > 1000);
    }
}

void tst_BeautyProcessor::boxBlurIsTheRunningSum()
{
    // The blocked passes give exactly the one-line running sum, line by line.
    auto pass = [](const float *in, int stride, float *out, int n, int r) {
        const float inv = 1.0f / float(2 * r + 1);
        // The first window reaches r samples past the start, and these repeat in[0]. With r = 1
        // and 0, 3, 6 the sum starts at 0 + 0 + 3 = 3.
        float sum = in[0] * float(r);
        for (int j = 0; j <= r; ++j)
            sum += in[std::min(j, n - 1) * stride];
        // Here i is the sample that leaves and i + 2r + 1 the one that enters, both held inside
        // the line. The example goes on with sums 3, 9, 15 and writes 1, 3, 5. Subtracting before
        // adding matters: another order can round differently, and the result is compared exactly.
        for (int i = -r; i <= n - r - 1; ++i) {
            out[(i + r) * stride] = inv * sum;
            sum -= in[std::max(i, 0) * stride];
            sum += in[std::min(i + 2 * r + 1, n - 1) * stride];
        }
    };
    // Width, height and radius. In the second case a window of 81 is wider than both sides, and in
    // the third the radius exceeds the width, so windows run past both ends at once.
    for (auto [w, h, r] : {std::tuple{37, 29, 4}, std::tuple{64, 9, 40}, std::tuple{5, 70, 6}}) {
        std::vector<float> plane(size_t(w * h)), scratch(plane.size());
        QRandomGenerator rng(uint(w * h));
        for (float &v : plane)
            v = float(rng.bounded(256));
        std::vector<float> expected = plane, tmp(plane.size());
        for (int round = 0; round < 3; ++round) {
            // Rows go from expected to tmp and columns back again, with a stride of w, so after
            // each round the result is in expected, ready for the next.
            for (int y = 0; y < h; ++y)
                pass(&expected[size_t(y * w)], 1, &tmp[size_t(y * w)], w, r);
            for (int x = 0; x < w; ++x)
                pass(&tmp[size_t(x)], w, &expected[size_t(x)], h, r);
        }
        BeautyProcessor::boxBlur3(plane.data(), scratch.data(), w, h, r);
        QVERIFY(plane == expected);
    }
}

void tst_BeautyProcessor::invariants()
{
    // Grey stays grey; a flat image stays flat; alpha is never touched.
    QImage grey(200, 150, QImage::Format_ARGB32);
    QRandomGenerator rng(3);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const int v = int(rng.bounded(256));
            grey.setPixel(x, y, qRgba(v, v, v, int(rng.bounded(256))));
        }
    for (int op = 0; op < 2; ++op) {
        QImage image = grey;
        if (op == 0)
            BeautyProcessor::skinBlur(image, 0.8f);
        else
            BeautyProcessor::smoothSkin(image, 1.0f, {}, 0.2f);
        // Without this check, an operation that did nothing would pass all the comparisons below.
        QVERIFY(image != grey);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
                QCOMPARE(qAlpha(p), qAlpha(grey.pixel(x, y)));
            }
    }
    // Grey pixels never match a skin colour: smoothing restricted to skin
    // leaves a grey image alone.
    QImage image = grey;
    BeautyProcessor::smoothSkin(image, 1.0f, {QColor(200, 140, 110)}, 0.5f);
    QVERIFY(image == grey);
}

void tst_BeautyProcessor::smoothingMatchesReference_data()
{
    QTest::addColumn<float>("intensity");
    QTest::addColumn<float>("sharpness");
    QTest::addColumn<bool>("withSkin");
    QTest::newRow("whole photo, 0.7, 0.35") << 0.7f << 0.35f << false;
    QTest::newRow("whole photo, 1, 0") << 1.0f << 0.0f << false;
    QTest::newRow("skin only, 0.8, 0.5") << 0.8f << 0.5f << true;
}

void tst_BeautyProcessor::smoothingMatchesReference()
{
    // Golden cases against the double-precision reference above; tolerance
    // one level (single against double precision rounding near .5).
    QFETCH(float, intensity);
    QFETCH(float, sharpness);
    QFETCH(bool, withSkin);
    const QImage source = portrait(160, 120);
    // The second colour is pure red with hue 0, close to the first one's 0.046, so many pixels
    // match both and the better weight has to win. In the 160 x 120 picture the scale is 1, and
    // the three rows give radii 10, 13 and 11.
    const QList<QColor> skin = withSkin ? QList<QColor>{QColor(205, 140, 115), QColor(250, 0, 0)}
                                        : QList<QColor>{};
    QImage ours = source;
    BeautyProcessor::smoothSkin(ours, intensity, skin, sharpness);
    const QImage reference = naiveSmooth(source, intensity, skin, sharpness);
    QVERIFY(maxDifference(ours, reference) <= 1);
    QVERIFY(maxDifference(ours, source) > 5); // it did smooth
}

void tst_BeautyProcessor::threadsMatchSerial()
{
    // Both pictures have 60000 pixels but different row lengths, so working memory mixed up
    // between the two threads would show in the result.
    const QImage a = portrait(300, 200, 1);
    const QImage b = portrait(200, 300, 2);
    const QList<QColor> skin{QColor(200, 140, 110)};
    // The picture is taken by value and detaches on the first write, so the originals stay as they
    // were and can be used again in each round.
    auto work = [&skin](QImage image) {
        BeautyProcessor::smoothSkin(image, 0.9f, skin, 0.4f);
        BeautyProcessor::skinBlur(image, 0.3f);
        BeautyProcessor::lightenMatchingColors(image, 0.5f, skin, 0.35f);
        return image;
    };
    const QImage serialA = work(a);
    const QImage serialB = work(b);
    for (int round = 0; round < 3; ++round) {
        QImage outA, outB;
        // New threads in each round begin without scratch memory from the round before. Both must
        // have finished before outA and outB are read, and before the QThread objects are
        // destroyed.
        std::unique_ptr<QThread> t1(QThread::create([&] { outA = work(a); }));
        std::unique_ptr<QThread> t2(QThread::create([&] { outB = work(b); }));
        t1->start();
        t2->start();
        QVERIFY(t1->wait(60000));
        QVERIFY(t2->wait(60000));
        QVERIFY(outA == serialA);
        QVERIFY(outB == serialB);
    }
}

void tst_BeautyProcessor::sameResultOnAnyThreadCount()
{
    // The work is cut into bands of rows and of columns on the global pool;
    // the pixels must not depend on how many threads take the bands.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int savedThreads = pool->maxThreadCount();
    const QImage source = portrait(900, 1300, 4); // several bands each way
    const QList<QColor> skin{QColor(200, 140, 110)};
    std::vector<float> plane(size_t(source.width()) * size_t(source.height()));
    QRandomGenerator rng(9);
    for (float &v : plane)
        v = float(rng.bounded(256));
    struct Result
    {
        QImage skinOnly, whole, blurred;
        std::vector<float> plane;
    };
    auto run = [&](int threads) {
        pool->setMaxThreadCount(threads);
        // The images share their pixels with source until the first write, and the vector is
        // copied, so each thread count starts from the same input.
        Result r{source, source, source, plane};
        BeautyProcessor::smoothSkin(r.skinOnly, 0.9f, skin, 0.4f);
        BeautyProcessor::smoothSkin(r.whole, 0.7f, {}, 0.2f);
        BeautyProcessor::skinBlur(r.blurred, 0.6f);
        std::vector<float> scratch(plane.size());
        BeautyProcessor::boxBlur3(r.plane.data(), scratch.data(), source.width(), source.height(),
                                  23);
        return r;
    };
    const Result serial = run(1);
    QVERIFY(maxDifference(serial.whole, source) > 5);
    // The comparison is exact, for the floats as well: splitting the work differently must not
    // change the order in which a line is summed.
    for (int threads : {2, 4, 7}) {
        const Result parallel = run(threads);
        QVERIFY2(parallel.skinOnly == serial.skinOnly, qPrintable(QString::number(threads)));
        QVERIFY2(parallel.whole == serial.whole, qPrintable(QString::number(threads)));
        QVERIFY2(parallel.blurred == serial.blurred, qPrintable(QString::number(threads)));
        QVERIFY2(parallel.plane == serial.plane, qPrintable(QString::number(threads)));
    }
    pool->setMaxThreadCount(savedThreads);
}

void tst_BeautyProcessor::jobsOnASmallPoolFinish()
{
    // Beauty jobs run on the global pool and cut their own work into bands on it.
    // On a two-thread pool (a two-core booth) two jobs at once must still finish:
    // neither may wait for bands that sit queued behind the other job.
    QThreadPool *pool = QThreadPool::globalInstance();
    // The limit belongs to the whole process, so the old value goes back once the jobs are done.
    const int savedThreads = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    const QImage source = portrait(900, 1300, 5); // several bands each way
    const QList<QColor> skin{QColor(200, 140, 110)};
    QSemaphore finished;
    QImage outA = source, outB = source;
    for (QImage *out : {&outA, &outB}) {
        // The two jobs take both threads of the pool, so no thread is left to pick up their bands
        // and each job must be able to do its own. The pointer is captured by value because the
        // loop variable changes for the second job.
        pool->start([out, &skin, &finished] {
            BeautyProcessor::smoothSkin(*out, 0.9f, skin, 0.4f);
            BeautyProcessor::skinBlur(*out, 0.6f);
            finished.release();
        });
    }
    const bool done = finished.tryAcquire(2, 120000);
    // Aborting is deliberate here: the jobs hold references to skin, finished and both images, and
    // returning while they still run would destroy these under them.
    if (!done)
        qFatal("two beauty jobs on a two-thread pool did not finish: they wait on each other");
    pool->setMaxThreadCount(savedThreads);
    QVERIFY(outA == outB);
    QVERIFY(maxDifference(outA, source) > 5);
}

void tst_BeautyProcessor::hueAndSaturationAsQColorGivesThem()
{
    // Matching reads a pixel's hue and saturation as QColor's HSV gives them
    // (the data model), though it no longer builds a QColor per pixel.
    const QList<QColor> targets{QColor(205, 140, 115), QColor(250, 0, 0), QColor(30, 90, 240),
                                QColor(128, 128, 128)};
    const float tolerance = 0.175f;
    int checked = 0;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3) {
                float ph, ps, pv;
                QColor::fromRgb(r, g, b).getHsvF(&ph, &ps, &pv);
                // Grey pixels and grey targets take hue 0 here too, as in the reference weight
                // above.
                ph = ph < 0.0f ? 0.0f : ph;
                float expected = 0.0f;
                for (const QColor &t : targets) {
                    float th, ts, tv;
                    t.getHsvF(&th, &ts, &tv);
                    th = th < 0.0f ? 0.0f : th;
                    float sMin = 0.3f * ts;
                    // For the skin target, saturation 0.44 gives a minimum of 0.13; the grey
                    // target has saturation 0 and falls back to 0.05.
                    if (!(sMin > 0.05f))
                        sMin = 0.05f;
                    float d = std::fabs(ph - th);
                    if (d > 0.5f)
                        d = 1.0f - d;
                    float w = 0.0f;
                    // Both limits are inclusive: a pixel exactly at the minimum saturation or at
                    // the tolerance is not rejected, though at the tolerance its weight is 0
                    // anyway.
                    if (!(sMin > ps) && !(d > tolerance)) {
                        const float k = 1.0f - d / tolerance;
                        w = k * k;
                    }
                    expected = std::max(expected, w);
                }
                const float weight = BeautyProcessor::colorMatchWeight(qRgb(r, g, b), targets,
                                                                       tolerance);
                // The floats are compared directly because QCOMPARE accepts nearly equal ones. The
                // sum above has to stay in single precision and in this order to give the same
                // bits.
                if (weight != expected)
                    QFAIL(qPrintable(QStringLiteral("%1,%2,%3: %4 instead of %5")
                                         .arg(r)
                                         .arg(g)
                                         .arg(b)
                                         .arg(weight)
                                         .arg(expected)));
                ++checked;
            }
    // Steps of 3 from 0 to 255 are 86 values per channel, so 636056 colours in all.
    QVERIFY(checked > 600000);
}

void tst_BeautyProcessor::largeScratchReleased()
{
    // Planes for small images stay on the thread; planes for an image above
    // the threshold never land on a thread: one set per operation is kept
    // for the next call of the same size, and replaced (not grown) by a call
    // of another size. Results do not depend on any of it.
    const QImage small = portrait(400, 300);
    QImage first = small;
    BeautyProcessor::smoothSkin(first, 0.7f, {}, 0.5f);
    // Smoothing needs six float planes, three channels and their squares: 6 * 120000 * 4 = 2880000
    // bytes. It is a lower bound, since earlier tests on this thread may have left more.
    QVERIFY(BeautyProcessor::scratchBytesOnThisThread() >= 6LL * 400 * 300 * 4);
    const qint64 threadBytes = BeautyProcessor::scratchBytesOnThisThread();

    QImage large(2100, 2100, QImage::Format_ARGB32);
    large.fill(qRgb(90, 60, 50));
    QImage largeAgain = large;
    BeautyProcessor::smoothSkin(large, 0.7f, {}, 0.5f);
    BeautyProcessor::skinBlur(large, 0.7f);
    const qint64 planes = 2100LL * 2100 * 4;
    // One large plane is 17640000 bytes, so a single one kept on this thread would break the
    // allowance of 1 MiB.
    QVERIFY2(BeautyProcessor::scratchBytesOnThisThread() < threadBytes + 1024 * 1024,
             qPrintable(QString::number(BeautyProcessor::scratchBytesOnThisThread())));
    // Smoothing keeps its six planes and blur its three, side by side, so the second call does not
    // take over the set of the first.
    QCOMPARE(BeautyProcessor::sharedScratchBytes(), (6 + 3) * planes);
    BeautyProcessor::smoothSkin(largeAgain, 0.7f, {}, 0.5f);
    BeautyProcessor::skinBlur(largeAgain, 0.7f);
    // The second run finds the kept planes still full of old values, and these must not leak into
    // the result; the byte count must not grow either.
    QCOMPARE(largeAgain, large);
    QCOMPARE(BeautyProcessor::sharedScratchBytes(), (6 + 3) * planes);

    // This picture has 4400000 pixels against 4410000 before. A buffer that merely grew when
    // needed would keep its old size, so the exact count shows that the six planes were replaced.
    // Blur was not called again and still holds its three old ones.
    QImage other(2000, 2200, QImage::Format_ARGB32);
    other.fill(qRgb(90, 60, 50));
    BeautyProcessor::smoothSkin(other, 0.7f, {}, 0.5f);
    QCOMPARE(BeautyProcessor::sharedScratchBytes(), 6 * 2000LL * 2200 * 4 + 3 * planes);

    // Back to the small size: after the large calls the planes on the thread must give the same
    // picture as at the start.
    QImage second = small;
    BeautyProcessor::smoothSkin(second, 0.7f, {}, 0.5f);
    QVERIFY(second == first);
}

QTEST_GUILESS_MAIN(tst_BeautyProcessor)
#include "tst_beautyprocessor.moc"
