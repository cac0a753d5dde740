#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

// The encode jobs of VideoCreator as plain functions of their inputs. Each runs
// on the video creator's one pool thread and returns "" on success or the error
// text to report.
namespace VideoJobs {

#ifdef Q_OS_WIN
inline const QString kFfmpegName = QStringLiteral("ffmpeg.exe");
#else
inline const QString kFfmpegName = QStringLiteral("ffmpeg");
#endif

// Time limits of the encoder runs; tests shorten them.
struct Limits
{
    int startMs = 10000;
    int finishMs = 300000;
    int probeMs = 5000;
    int pollMs = 500;
    int pollRounds = 600;
};

// A consistent copy of the creator's settings, taken when a job is queued.
struct Settings
{
    QString ffmpegPath; // as configured; may be empty
    int crf = 23;
    int frameWidth = 0;
    int frameHeight = 0;
    Limits limits;
};

using Progress = std::function<void(int)>;

QString resolveFfmpegPath(const QString &configuredPath);
QString runFfmpeg(const QString &program, const QStringList &arguments, const Limits &limits);
void removeTempDir(const QString &path);
// One line of a concat list: file '<path>' with quotes escaped the way the
// concat demuxer reads them, so a quote in a folder name cannot break the list.
QString concatFileLine(const QString &path);

// Frame size of the slide show: settings, then the long-edge limit, then even.
QSize slideshowFrameSize(const QSize &firstImage, int frameWidth, int frameHeight, int longEdge);
// The even rule of the process video: scale, truncate, round down to even, at least 2.
int evenScaled(int value, double scale);
QString processFilterGraph(const QList<QRect> &slotRects, int canvasW, int canvasH, bool withFrame);
QString timelapseFilter(int fps, int longEdge);

QString encodeSlideshow(const QStringList &imagePaths, const QString &outputPath, int fps,
                        int longEdge, const Settings &settings, const Progress &progress);
QString encodeProcessVideo(const QVariantList &slotRects, int canvasW, int canvasH,
                           const QStringList &stillPhotos, const QString &framePng,
                           const QString &recordingBaseDir, const QString &outputPath, int fps,
                           int longEdge, const Settings &settings, const Progress &progress);
QString encodeTimelapse(const QString &framesDir, const QString &manifestPath,
                        const QString &outputPath, int fps, int longEdge, const Settings &settings,
                        const Progress &progress);

} // namespace VideoJobs
