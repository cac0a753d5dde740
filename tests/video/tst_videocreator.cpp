/*
 * Checks the pure helpers in VideoJobs by value, and VideoCreator by the encoder commands it
 * issues and the signals it emits. Most of the VideoCreator tests point it at a small bash script
 * that writes each run's arguments to a numbered file in a capture folder. A test starts a
 * request, waits in the event loop for a finished or error signal, then reads those files back by
 * run number. The script path is shared by the whole run, while the capture folder and FAKE_MODE
 * are reset before each test. The last test uses the real ffmpeg and measures the results with
 * ffprobe, or skips itself if either is absent.
 */
#include "videocreator.h"
#include "videojobs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace VideoJobs;

// A stand-in encoder: records its arguments (and any concat list it is given,
// since the work folder is gone afterwards), then behaves as FAKE_MODE says.
static const char *kWrapper = R"(#!/bin/bash
cap="$CAPTURE_DIR"
n=$(ls "$cap" | grep -c '^args_')
printf '%s\n' "$@" > "$cap/args_$n.txt"
prev=""
for a in "$@"; do
  if [ "$prev" = "-i" ] && [[ "$a" == *.txt ]]; then cp "$a" "$cap/list_$n.txt"; fi
  prev="$a"
done
[ "$1" = "-version" ] && exit 0
case "$FAKE_MODE" in
  fail) printf 'a%.0s' $(seq 400); printf 'b%.0s' $(seq 600); exit 1;;
  hang) exec sleep 30;;
  progress) echo "frame=   36 fps=0"; sleep 0.6; echo "frame=   80";;
esac
touch "${@: -1}"
exit 0
)";

// Qt Test calls the private slots as test functions and pairs each one with the slot of the same
// name plus "_data", which supplies its rows. Helpers must therefore stay outside the slots
// section, or they would be taken for tests.
class tst_VideoCreator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void frameSize_data();
    void frameSize();
    void evenRule_data();
    void evenRule();
    void filterGraph_data();
    void filterGraph();
    void timelapseFilter_data();
    void timelapseFilter();
    void concatQuoting();

    void rejectedRequests();
    void settersClamp();
    void slideshowArgumentsAndList();
    void slideshowProgress();
    void processArgumentsAndLists();
    void timelapseArgumentsAndNormalising_data();
    void timelapseArgumentsAndNormalising();
    void runnerFailureAndTimeout();
    void everyRequestReports();
    void ffmpegResolution();

    void realEncodes();

private:
    // Arguments of encoder run n within the current test, counted from 0. A run that never
    // happened gives an empty list, so a test can also prove that no further run took place.
    QStringList capturedArgs(int n) const;
    // Lines of the concat list that run n was given. The script copies it during the run because
    // the work folder no longer exists when the test looks.
    QStringList capturedList(int n) const;
    QString makeImage(const QString &path, const QSize &size, const QColor &color) const;
    void writeRecording(const QString &dir, const QList<qint64> &stamps, const QSize &size) const;

    // Holds the script and the capture folders for the whole test run; the folder is deleted along
    // with the test object.
    QTemporaryDir m_temp;
    QString m_wrapper;
    // Capture folder of the current test or data row. The script numbers a run by counting the
    // args_ files already here, so the numbers follow the start order only while runs do not
    // overlap.
    QString m_capture;
};

void tst_VideoCreator::initTestCase()
{
    // Written once and reused by the tests; what the script does is chosen per run through
    // environment variables, not by rewriting it.
    m_wrapper = m_temp.filePath("fake-ffmpeg");
    QFile script(m_wrapper);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(kWrapper);
    // Closed before use so that the buffered text is on disk when the script is first executed.
    script.close();
    // The script is started directly as a program, so the owner needs the execute bit as well as
    // read access.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs before each test function and again before each data row, so run numbers restart at 0 for
// every row.
void tst_VideoCreator::init()
{
    // Static, so that the number keeps growing between calls and no two rounds share a folder.
    static int round = 0;
    m_capture = m_temp.filePath(QStringLiteral("capture_%1").arg(++round));
    QDir().mkpath(m_capture);
    // The script learns its folder and mode from the environment, which child processes inherit
    // from this process when they start.
    qputenv("CAPTURE_DIR", m_capture.toUtf8());
    // Clears a mode left by an earlier test. With an empty mode the script just touches its last
    // argument and exits with 0.
    qputenv("FAKE_MODE", "");
}

QStringList tst_VideoCreator::capturedArgs(int n) const
{
    QFile file(QStringLiteral("%1/args_%2.txt").arg(m_capture).arg(n));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The script writes one argument per line. Empty parts are dropped to lose the final newline,
    // which also means that an empty argument would not show up here.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList tst_VideoCreator::capturedList(int n) const
{
    QFile file(QStringLiteral("%1/list_%2.txt").arg(m_capture).arg(n));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // Only the empty piece after the final newline is removed. Blank lines inside the list are
    // kept, so that an unexpected one makes the comparison fail.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Writes a JPEG of one colour with a white patch in the top left corner and returns the path, so
// that calls can be nested in argument lists. The format is fixed to JPG whatever the extension of
// the path says.
QString tst_VideoCreator::makeImage(const QString &path, const QSize &size,
                                    const QColor &color) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 4, size.height() / 4, Qt::white);
    // The painter must let go of the image before it is saved.
    painter.end();
    image.save(path, "JPG");
    return path;
}

// Builds a recording folder: one JPEG per stamp plus a manifest.txt with a line such as
// "frame_00001.jpg 2000" for each. The stamps are in milliseconds; their differences become the
// durations that the process video test expects. The manifest is flushed when the QFile goes out
// of scope at the end.
void tst_VideoCreator::writeRecording(const QString &dir, const QList<qint64> &stamps,
                                      const QSize &size) const
{
    QDir().mkpath(dir);
    QFile manifest(dir + "/manifest.txt");
    // In a helper, QVERIFY marks the test as failed but returns only from the helper, not from the
    // test that called it.
    QVERIFY(manifest.open(QIODevice::WriteOnly | QIODevice::Text));
    for (int i = 0; i < stamps.size(); ++i) {
        const QString name = QStringLiteral("frame_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        makeImage(dir + "/" + name, size, QColor::fromHsv((i * 40) % 360, 200, 200));
        manifest.write(QStringLiteral("%1 %2\n").arg(name).arg(stamps.at(i)).toUtf8());
    }
}

void tst_VideoCreator::frameSize_data()
{
    QTest::addColumn<QSize>("first");
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<int>("longEdge");
    QTest::addColumn<QSize>("expected");
    // The scale is 1920 / 6000 = 0.32, and 4000 × 0.32 = 1280. A frame width or height of 0 means
    // that the photo's own size is used.
    QTest::newRow("landscape limited") << QSize(6000, 4000) << 0 << 0 << 1920 << QSize(1920, 1280);
    // 4000 × 2560 / 6000 is 1706.67, which ends as the even number 1706.
    QTest::newRow("portrait limited") << QSize(4000, 6000) << 0 << 0 << 2560 << QSize(1706, 2560);
    QTest::newRow("odd, no limit") << QSize(3001, 2001) << 0 << 0 << 0 << QSize(3000, 2000);
    QTest::newRow("small stays") << QSize(800, 600) << 0 << 0 << 1920 << QSize(800, 600);
    // The configured width replaces only the photo's width, so the frame starts as 1280x3000 and
    // not in the photo's proportions. Limiting the long edge to 1920 gives a scale of 0.64, and
    // 1280 × 0.64 = 819.2 becomes the even 818.
    QTest::newRow("configured width") << QSize(4000, 3000) << 1280 << 0 << 1920 << QSize(818, 1920);
}

void tst_VideoCreator::frameSize()
{
    QFETCH(QSize, first);
    QFETCH(int, frameWidth);
    QFETCH(int, frameHeight);
    QFETCH(int, longEdge);
    QFETCH(QSize, expected);
    QCOMPARE(slideshowFrameSize(first, frameWidth, frameHeight, longEdge), expected);
}

// The rule under test: scale, drop to an even number, and never go below 2. Even sizes matter
// because yuv420p stores colour at half the width and height.
void tst_VideoCreator::evenRule_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("expected");
    // 100 × 1920 / 3600 is 53.3, which drops to 52.
    QTest::newRow("scaled down") << 100 << 1920.0 / 3600.0 << 52;
    QTest::newRow("zero raised") << 0 << 1.0 << 2;
    QTest::newRow("one raised") << 1 << 1.0 << 2;
    QTest::newRow("odd down") << 101 << 1.0 << 100;
    // 1920 / 3600 has no exact binary form, so this row makes sure that multiplying back by 3600
    // still gives 1920 and not 1918.
    QTest::newRow("canvas") << 3600 << 1920.0 / 3600.0 << 1920;
}

void tst_VideoCreator::evenRule()
{
    QFETCH(int, value);
    QFETCH(double, scale);
    QFETCH(int, expected);
    QCOMPARE(evenScaled(value, scale), expected);
}

// Input 0 is the canvas, input i + 1 is the clip of slot i, and the optional frame picture comes
// after the last clip. Each overlay feeds the next through a label t0, t1 and so on, and the final
// step must be named vout, whichever step that is. Only the position of a rect appears in the
// graph, not its size.
void tst_VideoCreator::filterGraph_data()
{
    QTest::addColumn<QList<QRect>>("rects");
    QTest::addColumn<bool>("withFrame");
    QTest::addColumn<QString>("expected");
    const QList<QRect> two{QRect(40, 60, 500, 500), QRect(40, 700, 500, 500)};
    QTest::newRow("two slots with frame")
        << two << true
        << "[0:v][1:v]overlay=40:60[t0];[t0][2:v]overlay=40:700[t1];"
           "[3:v]scale=1200:1800[fr];[t1][fr]overlay=0:0[vout]";
    QTest::newRow("two slots no frame")
        << two << false << "[0:v][1:v]overlay=40:60[t0];[t0][2:v]overlay=40:700[vout]";
    // With nothing to overlay, the null filter passes the canvas through, so that the vout label
    // still exists for the command to map.
    QTest::newRow("no clips no frame") << QList<QRect>() << false << "[0:v]null[vout]";
}

void tst_VideoCreator::filterGraph()
{
    QFETCH(QList<QRect>, rects);
    QFETCH(bool, withFrame);
    QFETCH(QString, expected);
    QCOMPARE(processFilterGraph(rects, 1200, 1800, withFrame), expected);
}

void tst_VideoCreator::timelapseFilter_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("longEdge");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no limit") << 24 << 0 << "fps=24";
    // The commas inside min() are escaped because a bare comma would end the scale filter and
    // start the next one. Taking the minimum with the input size keeps small frames from being
    // enlarged.
    QTest::newRow("limit")
        << 24 << 1920
        << "scale='min(iw\\,1920)':'min(ih\\,1920)':force_original_aspect_ratio=decrease:"
           "force_divisible_by=2,fps=24";
}

void tst_VideoCreator::timelapseFilter()
{
    QFETCH(int, fps);
    QFETCH(int, longEdge);
    QFETCH(QString, expected);
    // The namespace is spelled out because the test method of the same name hides the function
    // inside this class.
    QCOMPARE(VideoJobs::timelapseFilter(fps, longEdge), expected);
}

void tst_VideoCreator::concatQuoting()
{
    QCOMPARE(concatFileLine("/a/b.jpg"), QStringLiteral("file '/a/b.jpg'"));
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote is added, and the quoting is opened again.
    QCOMPARE(concatFileLine("/it's/b.jpg"), QStringLiteral("file '/it'\\''s/b.jpg'"));
}

// Requests with missing input must report an error and no start. The counts are read straight
// after the calls without running the event loop, so these errors have to be emitted before each
// call returns.
void tst_VideoCreator::rejectedRequests()
{
    VideoCreator creator;
    QSignalSpy started(&creator, &VideoCreator::videoCreationStarted);
    QSignalSpy error(&creator, &VideoCreator::videoCreationError);
    QSignalSpy tlStarted(&creator, &VideoCreator::timelapseCreationStarted);
    QSignalSpy tlError(&creator, &VideoCreator::timelapseCreationError);
    creator.createVideoFromImages({}, "/tmp/x.mp4");
    creator.createProcessVideo({}, 100, 100, {}, "", "", "/tmp/x.mp4");
    creator.createTimelapseVideo("/tmp", "", "/tmp/x.mp4");
    QCOMPARE(started.count(), 0);
    QCOMPARE(tlStarted.count(), 0);
    QCOMPARE(error.count(), 2);
    QCOMPARE(error.at(0).at(0).toString(), QStringLiteral("No images provided"));
    QCOMPARE(error.at(1).at(0).toString(), QStringLiteral("No slots provided for process video"));
    QCOMPARE(tlError.count(), 1);
    QCOMPARE(tlError.at(0).at(0).toString(),
             QStringLiteral("Missing timelapse frames directory or manifest"));
}

void tst_VideoCreator::settersClamp()
{
    VideoCreator creator;
    QCOMPARE(creator.getFfmpegPath(), QString());
    // The quality is an x264 CRF value kept within 0 to 51: -5 becomes 0 and 70 becomes 51.
    creator.setVideoQuality(-5);
    QCOMPARE(creator.crf(), 0);
    creator.setVideoQuality(70);
    QCOMPARE(creator.crf(), 51);
    creator.setFfmpegPath(m_wrapper);
    QCOMPARE(creator.getFfmpegPath(), m_wrapper);
    QCOMPARE(creator.resolveFfmpegPath(), m_wrapper);
    QVERIFY(creator.isFfmpegAvailable());
    QVERIFY(creator.isFfmpegAvailable());
    // A successful probe is remembered: the encoder ran once.
    QCOMPARE(capturedArgs(0), QStringList{"-version"});
    QVERIFY(capturedArgs(1).isEmpty());
}

void tst_VideoCreator::slideshowArgumentsAndList()
{
    VideoCreator creator;
    creator.setFfmpegPath(m_wrapper);
    QTemporaryDir dir;
    const QString a = makeImage(dir.filePath("a.jpg"), QSize(64, 48), Qt::red);
    const QString broken = dir.filePath("broken.jpg");
    // The temporary QFile closes at the end of the statement and leaves an empty file: it exists
    // but cannot be decoded as an image.
    QFile(broken).open(QIODevice::WriteOnly);
    const QString c = makeImage(dir.filePath("c.jpg"), QSize(64, 48), Qt::blue);
    const QString output = dir.filePath("out/video.mp4");
    QSignalSpy finished(&creator, &VideoCreator::videoCreationFinished);
    QSignalSpy progress(&creator, &VideoCreator::videoCreationProgress);
    creator.createVideoFromImages({a, broken, c}, output, 30, 1920);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.at(0).at(0).toString(), output);

    const QStringList args = capturedArgs(0);
    // Checked before the indexed access below, since a failed QCOMPARE leaves the test at once.
    QCOMPARE(args.size(), 20);
    const QString listPath = args.at(6);
    QVERIFY(listPath.endsWith("/concat_list.txt"));
    // The work folder has a generated name, so it is taken from the captured list path and then
    // used to build the expected values.
    const QString workDir = QFileInfo(listPath).absolutePath();
    QVERIFY(QFileInfo(workDir).fileName().startsWith("tmp_video_"));
    QVERIFY2(!QFileInfo::exists(workDir), "the work folder is removed after the job");
    const QStringList expected{"-y",       "-f",      "concat",    "-safe",      "0",
                               "-i",       listPath,  "-vf",       "fps=30",     "-vcodec",
                               "libx264",  "-crf",    "23",        "-preset",    "fast",
                               "-pix_fmt", "yuv420p", "-movflags", "+faststart", output};
    QCOMPARE(args, expected);

    const QString f0 = workDir + "/frame_0000.jpg";
    const QString f2 = workDir + "/frame_0002.jpg";
    const QStringList list = capturedList(0);
    // The photos are played through twice at 0.4 s each. The unreadable one is left out, yet the
    // others keep their numbers, hence frame_0002 after frame_0000. The last file is listed once
    // more without a duration, because the concat demuxer may otherwise not honour the final
    // duration.
    const QStringList expectedList{"file '" + f0 + "'", "duration 0.4",      "file '" + f2 + "'",
                                   "duration 0.4",      "file '" + f0 + "'", "duration 0.4",
                                   "file '" + f2 + "'", "duration 0.4",      "file '" + f2 + "'"};
    QCOMPARE(list, expectedList);

    QList<int> values;
    for (const auto &row : progress)
        values << row.at(0).toInt();
    // Preparing the photos moves progress from 5 to 30 in equal steps: 13, 21 and 30 for three
    // photos. The unreadable second photo emits nothing, so 21 is missing.
    QCOMPARE(values, (QList<int>{5, 13, 30, 35, 100}));
}

void tst_VideoCreator::slideshowProgress()
{
    qputenv("FAKE_MODE", "progress");
    VideoCreator creator;
    creator.setFfmpegPath(m_wrapper);
    VideoJobs::Limits limits;
    // Shorter than the script's 0.6 s pause between its two frame lines, so that the first can be
    // read and reported before the second arrives.
    limits.pollMs = 100;
    creator.setLimits(limits);
    QTemporaryDir dir;
    QStringList images;
    for (int i = 0; i < 3; ++i)
        images << makeImage(dir.filePath(QStringLiteral("%1.jpg").arg(i)), QSize(32, 32),
                            Qt::green);
    QSignalSpy finished(&creator, &VideoCreator::videoCreationFinished);
    QSignalSpy progress(&creator, &VideoCreator::videoCreationProgress);
    creator.createVideoFromImages(images, dir.filePath("v.mp4"), 30, 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QList<int> values;
    for (const auto &row : progress)
        values << row.at(0).toInt();
    // 3 photos at 30 fps: 72 frames expected; "frame= 36" gives 65, "frame= 80"
    // would give 101 and is not emitted.
    QCOMPARE(values, (QList<int>{5, 13, 21, 30, 35, 65, 100}));
}

void tst_VideoCreator::processArgumentsAndLists()
{
    VideoCreator creator;
    creator.setFfmpegPath(m_wrapper);
    QTemporaryDir dir;
    const QString base = dir.filePath("recordings");
    // Slot 0: 2.5 s recording, slot 1: 1.2 s, slot 2: one frame (unrecorded) with
    // a still photo, slot 3: nothing at all.
    writeRecording(base + "/slot_0", {1000, 2000, 3500}, QSize(32, 24));
    writeRecording(base + "/slot_1", {0, 600, 1200}, QSize(32, 24));
    writeRecording(base + "/slot_2", {5}, QSize(32, 24));
    const QString still = makeImage(dir.filePath("still.jpg"), QSize(32, 24), Qt::yellow);
    const QString frame = makeImage(dir.filePath("frame.png"), QSize(120, 180), Qt::black);
    QVariantList rects;
    for (const QRect &r : {QRect(0, 0, 50, 50), QRect(101, 60, 50, 50), QRect(10, 10, 30, 30),
                           QRect(60, 120, 40, 40)}) {
        rects << QVariantMap{{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
    }
    const QString output = dir.filePath("process.mp4");
    QSignalSpy finished(&creator, &VideoCreator::videoCreationFinished);
    QSignalSpy progress(&creator, &VideoCreator::videoCreationProgress);
    // Only three photo entries are passed for four rects, so slot 3 has neither a recording nor a
    // photo entry. The long edge of 0 leaves the canvas unscaled.
    creator.createProcessVideo(rects, 1200, 1800, {"", "", still}, frame, base, output, 30, 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);

    const QStringList clip0 = capturedArgs(0);
    const QString workDir = QFileInfo(clip0.last()).absolutePath();
    // The longest recording sets the length of every clip: slot 0 runs from 1000 to 3500 ms, so
    // all use 2.500 s and this one needs no padding.
    QCOMPARE(clip0,
             (QStringList{"-y",
                          "-f",
                          "concat",
                          "-safe",
                          "0",
                          "-i",
                          workDir + "/list_0.txt",
                          "-vf",
                          "scale=50:50:force_original_aspect_ratio=increase,crop=50:50,setsar=1,"
                          "tpad=stop_mode=clone:stop_duration=0.000,fps=30",
                          "-t",
                          "2.500",
                          "-vcodec",
                          "libx264",
                          "-pix_fmt",
                          "yuv420p",
                          "-crf",
                          "23",
                          "-preset",
                          "fast",
                          workDir + "/clip_0.mp4"}));
    // Slot 1 lasts 1.2 s, so its last picture is held for the remaining 1.3 s to reach 2.5 s.
    // Index 8 is the filter argument.
    QVERIFY(capturedArgs(1).at(8).contains("tpad=stop_mode=clone:stop_duration=1.300"));
    const QString slot0 = base + "/slot_0/";
    // Each duration is the gap to the next stamp: 1000 and 1500 ms. The last frame has no
    // successor and gets 0.1 s, then is listed again without a duration.
    QCOMPARE(capturedList(0), (QStringList{"file '" + slot0 + "frame_00000.jpg'", "duration 1.000",
                                           "file '" + slot0 + "frame_00001.jpg'", "duration 1.500",
                                           "file '" + slot0 + "frame_00002.jpg'", "duration 0.100",
                                           "file '" + slot0 + "frame_00002.jpg'"}));
    // A single frame does not count as a recording, so the still photo is looped for the full
    // length instead.
    QCOMPARE(capturedArgs(2),
             (QStringList{"-y", "-loop", "1", "-i", still, "-vf",
                          "scale=30:30:force_original_aspect_ratio=increase,crop=30:30,setsar=1,"
                          "fps=30",
                          "-t", "2.500", "-vcodec", "libx264", "-pix_fmt", "yuv420p", "-crf", "23",
                          "-preset", "fast", workDir + "/clip_2.mp4"}));
    // A slot with no material becomes a generated black clip, which keeps the input numbers of the
    // composite in step with the slots.
    QCOMPARE(capturedArgs(3),
             (QStringList{"-y", "-f", "lavfi", "-i", "color=black:s=40x40:d=2.500:r=30", "-vcodec",
                          "libx264", "-pix_fmt", "yuv420p", "-crf", "23", "-preset", "fast",
                          workDir + "/clip_3.mp4"}));
    // The four clips were runs 0 to 3, so the composite is run 4.
    const QStringList composite = capturedArgs(4);
    QStringList expected{"-y", "-f", "lavfi", "-i", "color=white:s=1200x1800:d=2.500:r=30"};
    for (int i = 0; i < 4; ++i)
        expected << "-i" << QStringLiteral("%1/clip_%2.mp4").arg(workDir).arg(i);
    // Positions follow the even rule too: x and y of 0 are raised to 2, and 101 drops to 100. The
    // frame is input 5, after the canvas and four clips, and is laid on top last.
    expected << "-i" << frame << "-filter_complex"
             << "[0:v][1:v]overlay=2:2[t0];[t0][2:v]overlay=100:60[t1];"
                "[t1][3:v]overlay=10:10[t2];[t2][4:v]overlay=60:120[t3];"
                "[5:v]scale=1200:1800[fr];[t3][fr]overlay=0:0[vout]"
             << "-map"
             << "[vout]"
             << "-t"
             << "2.500"
             << "-vcodec"
             << "libx264"
             << "-pix_fmt"
             << "yuv420p"
             << "-crf"
             << "23"
             << "-preset"
             << "fast"
             << "-movflags"
             << "+faststart" << output;
    QCOMPARE(composite, expected);
    QVERIFY(!QFileInfo::exists(workDir));

    QList<int> values;
    for (const auto &row : progress)
        values << row.at(0).toInt();
    // The clips take progress from 10 to 60 in four steps of 12.5, cut to whole numbers: 22, 35,
    // 47 and 60.
    QCOMPARE(values, (QList<int>{3, 10, 22, 35, 47, 60, 70, 100}));

    // An invalid canvas is refused before any work folder exists.
    QSignalSpy error(&creator, &VideoCreator::videoCreationError);
    creator.createProcessVideo(rects, 0, 1800, {}, "", base, output);
    QTRY_COMPARE_WITH_TIMEOUT(error.count(), 1, 20000);
    QCOMPARE(error.at(0).at(0).toString(), QStringLiteral("Invalid canvas size 0x1800"));
}

// The duration column is 1 / fps to four decimals after clamping, so 24 gives 0.0417. The fps is
// held to 1 to 60, a long edge of -1 means no limit, and 9000 is cut to 4320.
void tst_VideoCreator::timelapseArgumentsAndNormalising_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("longEdge");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("filter");
    QTest::newRow("24 fps, no limit") << 24 << 0 << "0.0417"
                                      << "fps=24";
    QTest::newRow("fps 0 clamps to 1") << 0 << -1 << "1.0000"
                                       << "fps=1";
    QTest::newRow("fps 120 clamps to 60, 500 stays")
        << 120 << 500 << "0.0167" << VideoJobs::timelapseFilter(60, 500);
    QTest::newRow("9000 clamps to 4320")
        << 30 << 9000 << "0.0333" << VideoJobs::timelapseFilter(30, 4320);
}

void tst_VideoCreator::timelapseArgumentsAndNormalising()
{
    QFETCH(int, fps);
    QFETCH(int, longEdge);
    QFETCH(QString, duration);
    QFETCH(QString, filter);
    VideoCreator creator;
    creator.setFfmpegPath(m_wrapper);
    QTemporaryDir dir;
    const QString frames = dir.filePath("frames");
    QDir().mkpath(frames);
    makeImage(frames + "/a b.jpg", QSize(16, 16), Qt::red);
    makeImage(frames + "/c.jpg", QSize(16, 16), Qt::red);
    QFile manifest(dir.filePath("manifest.txt"));
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    // Covers a name containing a space, a blank line, a file that does not exist and a line
    // without a stamp. Only the two existing images may reach the list, and the stamp of 100 has
    // no effect on the duration.
    manifest.write("a b.jpg 100\n\nmissing.jpg 200\nc.jpg\n");
    manifest.close();
    const QString output = dir.filePath("tl.mp4");
    QSignalSpy finished(&creator, &VideoCreator::timelapseCreationFinished);
    creator.createTimelapseVideo(frames, manifest.fileName(), output, fps, longEdge);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    const QStringList args = capturedArgs(0);
    QCOMPARE(args.size(), 20);
    // The clamped fps must reach the filter as well as the list durations, or the two would
    // disagree about the length of a frame.
    QCOMPARE(args.at(8), filter);
    QCOMPARE(args.at(16), QStringLiteral("yuv420p"));
    QCOMPARE(capturedList(0), (QStringList{"file '" + frames + "/a b.jpg'", "duration " + duration,
                                           "file '" + frames + "/c.jpg'", "duration " + duration,
                                           "file '" + frames + "/c.jpg'"}));
}

void tst_VideoCreator::runnerFailureAndTimeout()
{
    qputenv("FAKE_MODE", "fail");
    const QString failed = runFfmpeg(m_wrapper, {"x"}, VideoJobs::Limits());
    // The script prints 400 letters a and then 600 letters b. The message keeps only the last 600
    // characters, where an encoder normally puts the actual error.
    QCOMPARE(failed, QStringLiteral("ffmpeg failed (exit 1):\n") + QString(600, 'b'));

    qputenv("FAKE_MODE", "hang");
    VideoJobs::Limits limits;
    // Far below the script's 30 s sleep, so the time limit is what ends the run.
    limits.finishMs = 300;
    QCOMPARE(runFfmpeg(m_wrapper, {"x"}, limits), QStringLiteral("ffmpeg timed out"));
    QVERIFY(runFfmpeg(m_temp.filePath("no-such-ffmpeg"), {}, limits)
                .startsWith("Failed to start ffmpeg: "));

    // The slide show's own loop gives up after its rounds and kills the encoder.
    VideoCreator creator;
    creator.setFfmpegPath(m_wrapper);
    limits.pollMs = 50;
    // Four rounds of 50 ms make 200 ms, which is 0 in whole seconds, hence the "0s" in the
    // expected message. FAKE_MODE is still "hang" here.
    limits.pollRounds = 4;
    creator.setLimits(limits);
    QTemporaryDir dir;
    QSignalSpy error(&creator, &VideoCreator::videoCreationError);
    creator.createVideoFromImages({makeImage(dir.filePath("a.jpg"), QSize(8, 8), Qt::red)},
                                  dir.filePath("v.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(error.count(), 1, 20000);
    QCOMPARE(error.at(0).at(0).toString(),
             QStringLiteral("FFmpeg encoding timed out after 0s and was killed"));
}

// A second request made without waiting for the first must be neither dropped nor merged. Each
// reports its own output path, in the order of the requests.
void tst_VideoCreator::everyRequestReports()
{
    VideoCreator creator;
    creator.setFfmpegPath(m_wrapper);
    QTemporaryDir dir;
    const QString image = makeImage(dir.filePath("a.jpg"), QSize(8, 8), Qt::red);
    QSignalSpy finished(&creator, &VideoCreator::videoCreationFinished);
    creator.createVideoFromImages({image}, dir.filePath("first.mp4"));
    creator.createVideoFromImages({image}, dir.filePath("second.mp4"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
    QCOMPARE(finished.at(0).at(0).toString(), dir.filePath("first.mp4"));
    QCOMPARE(finished.at(1).at(0).toString(), dir.filePath("second.mp4"));
}

void tst_VideoCreator::ffmpegResolution()
{
    VideoCreator creator;
    // A configured path is used only if the file exists; this one does not, so it is passed over.
    creator.setFfmpegPath(m_temp.filePath("missing-ffmpeg"));
    // No encoder beside the test executable: the bare name is run from the search path.
    QCOMPARE(creator.resolveFfmpegPath(), kFfmpegName);
}

// Reads the first video stream's properties and the container's duration as JSON, blocking for up
// to 30 s. If ffprobe fails or prints no valid JSON the object is empty, and the caller's codec
// comparison then fails.
static QJsonObject probe(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=codec_name,pix_fmt,width,height,r_frame_rate:format=duration",
                              "-of", "json", path});
    ffprobe.waitForFinished(30000);
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

void tst_VideoCreator::realEncodes()
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()
        || QStandardPaths::findExecutable("ffprobe").isEmpty())
        QSKIP("ffmpeg is not installed");
    VideoCreator creator;
    QVERIFY(creator.isFfmpegAvailable());
    // A quote in a folder name must not break the concat lists.
    QTemporaryDir dir;
    const QString root = dir.filePath("it's a party");
    QDir().mkpath(root);
    QStringList images;
    // The odd size of 321x241 shows the even rule on a real encode, which must come out as
    // 320x240.
    for (int i = 0; i < 3; ++i)
        images << makeImage(QStringLiteral("%1/%2.jpg").arg(root).arg(i), QSize(321, 241),
                            QColor::fromHsv(i * 100, 255, 255));
    const QString base = root + "/recordings";
    writeRecording(base + "/slot_0", {0, 100, 200, 300, 400, 500}, QSize(64, 48));
    writeRecording(base + "/slot_1", {0, 250}, QSize(64, 48));
    const QString frames = root + "/timelapse";
    // The stamps are only 1 ms apart, but a timelapse gives each frame the same duration, so the
    // expected length is 12 / 24 = 0.5 s.
    writeRecording(frames, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, QSize(200, 100));

    QSignalSpy finished(&creator, &VideoCreator::videoCreationFinished);
    QSignalSpy errors(&creator, &VideoCreator::videoCreationError);
    QSignalSpy tlFinished(&creator, &VideoCreator::timelapseCreationFinished);
    QSignalSpy tlErrors(&creator, &VideoCreator::timelapseCreationError);
    const QString slideshow = root + "/out/slideshow.mp4";
    const QString process = root + "/out/process.mp4";
    const QString timelapse = root + "/out/timelapse.mp4";
    creator.createVideoFromImages(images, slideshow, 30, 0);
    QVariantList rects{QVariantMap{{"x", 10}, {"y", 10}, {"w", 100}, {"h", 80}},
                       QVariantMap{{"x", 10}, {"y", 100}, {"w", 100}, {"h", 80}}};
    creator.createProcessVideo(rects, 120, 200, {images.at(0), images.at(1)}, "", base, process, 30,
                               0);
    creator.createTimelapseVideo(frames, frames + "/manifest.txt", timelapse, 24, 0);
    // Errors count as outcomes too, so a failed job ends the wait at once and its message is
    // printed below before the checks stop the test.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + errors.count() == 2
                                 && tlFinished.count() + tlErrors.count() == 1,
                             120000);
    for (const auto &row : errors)
        qWarning() << "video error:" << row.at(0).toString();
    for (const auto &row : tlErrors)
        qWarning() << "timelapse error:" << row.at(0).toString();
    QVERIFY(errors.isEmpty());
    QVERIFY(tlErrors.isEmpty());

    struct Expect
    {
        QString path;
        int width;
        int height;
        QString rate;
        double duration;
    };
    const QList<Expect> expectations{
        {slideshow, 320, 240, "30/1", 2.4 + 0.4},
        {process, 120, 200, "30/1", 0.6},
        {timelapse, 200, 100, "24/1", 12 / 24.0},
    };
    for (const Expect &e : expectations) {
        const QJsonObject info = probe(e.path);
        const QJsonObject stream = info.value("streams").toArray().at(0).toObject();
        QCOMPARE(stream.value("codec_name").toString(), QStringLiteral("h264"));
        QCOMPARE(stream.value("pix_fmt").toString(), QStringLiteral("yuv420p"));
        QCOMPARE(stream.value("width").toInt(), e.width);
        QCOMPARE(stream.value("height").toInt(), e.height);
        QCOMPARE(stream.value("r_frame_rate").toString(), e.rate);
        const double duration =
            info.value("format").toObject().value("duration").toString().toDouble();
        // The concat demuxer's last entry and the encoder's frame rounding make
        // lengths differ by a few frames.
        QVERIFY2(qAbs(duration - e.duration) <= 0.45,
                 qPrintable(QStringLiteral("%1: %2 s").arg(e.path).arg(duration)));
    }
}

// The class is declared in a .cpp file, so the moc output has to be included after it; otherwise
// its meta-object code would be missing at link time.
QTEST_MAIN(tst_VideoCreator)
#include "tst_videocreator.moc"
