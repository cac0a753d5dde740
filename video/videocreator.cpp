/*
 * Accepts requests for slide shows, process videos and timelapses, and runs them in the background
 * with ffmpeg. Each request is checked and its sizes clamped on the caller's thread, then wrapped
 * in a job that submit() queues with a copy of the current settings. The job returns an error
 * text, empty on success, which report() turns into the finished or error signal of its kind once
 * the event loop delivers it. Setters therefore affect only requests made after them.
 */
#include "videocreator.h"

#include "videolog.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QProcess>
#include <QtConcurrent>

#include <algorithm>

using namespace VideoJobs;

VideoCreator::VideoCreator(QObject *parent)
    : QObject(parent)
{
    // With a single thread a new request waits behind the earlier ones, so two encodes never
    // compete for the processor.
    m_encodePool.setMaxThreadCount(1);
}

// Blocks until the queue is drained. Those last jobs get no finished or error signal: report()
// needs the event loop, and the watchers are deleted as children of this object.
VideoCreator::~VideoCreator()
{
    // Jobs emit progress through this object: none may outlive it.
    m_encodePool.waitForDone();
}

// Zero or a negative value gives 0, and anything else is forced into minimum..4320. With a minimum
// of 1080, 500 becomes 1080, 8000 becomes 4320 and -1 becomes 0.
static int clampLongEdge(int value, int minimum)
{
    return value > 0 ? std::clamp(value, minimum, 4320) : 0;
}

void VideoCreator::createVideoFromImages(const QStringList &imagePaths, const QString &outputPath,
                                         int fps, int maxLongEdge)
{
    // This refusal is emitted within the call, without a started signal, and can arrive before the
    // outcomes of jobs queued earlier.
    if (imagePaths.isEmpty()) {
        emit videoCreationError(QStringLiteral("No images provided"));
        return;
    }
    const int longEdge = clampLongEdge(maxLongEdge, 1080);
    // Marks the request as accepted; the encode itself may still wait for its turn in the pool.
    emit videoCreationStarted();
    qCDebug(VideoLog::videoCreator) << "Queuing FFmpeg encode —" << imagePaths.size() << "photos ->"
                                    << outputPath << "| maxLongEdge:" << longEdge;
    submit(Kind::Video, outputPath,
           [this, imagePaths, outputPath, fps, longEdge](const Settings &s) {
               // The job runs on the pool thread, so it works on captured copies and uses this
               // object only to emit progress.
               return encodeSlideshow(imagePaths, outputPath, fps, longEdge, s,
                                      [this](int p) { emit videoCreationProgress(p); });
           });
}

void VideoCreator::createProcessVideo(const QVariantList &slotRects, int canvasW, int canvasH,
                                      const QStringList &stillPhotos, const QString &framePng,
                                      const QString &recordingBaseDir, const QString &outputPath,
                                      int fps, int maxLongEdge)
{
    if (slotRects.isEmpty()) {
        emit videoCreationError(QStringLiteral("No slots provided for process video"));
        return;
    }
    const int longEdge = clampLongEdge(maxLongEdge, 720);
    emit videoCreationStarted();
    qCDebug(VideoLog::videoCreator)
        << "Queuing PROCESS video —" << slotRects.size() << "slots, canvas" << canvasW << "x"
        << canvasH << "-> " << outputPath << "| maxLongEdge:" << longEdge;
    submit(Kind::Video, outputPath,
           [this, slotRects, canvasW, canvasH, stillPhotos, framePng, recordingBaseDir, outputPath,
            fps, longEdge](const Settings &s) {
               return encodeProcessVideo(slotRects, canvasW, canvasH, stillPhotos, framePng,
                                         recordingBaseDir, outputPath, fps, longEdge, s,
                                         [this](int p) { emit videoCreationProgress(p); });
           });
}

void VideoCreator::createTimelapseVideo(const QString &framesDir, const QString &manifestPath,
                                        const QString &outputPath, int outputFps, int maxLongEdge)
{
    if (framesDir.isEmpty() || manifestPath.isEmpty()) {
        emit timelapseCreationError(
            QStringLiteral("Missing timelapse frames directory or manifest"));
        return;
    }
    const int longEdge = clampLongEdge(maxLongEdge, 480);
    // Keeps the rate usable whatever the caller passes: 0 becomes 1 and 120 becomes 60.
    const int fps = std::clamp(outputFps, 1, 60);
    emit timelapseCreationStarted();
    qCDebug(VideoLog::videoCreator)
        << "Queuing TIMELAPSE encode from" << framesDir << "->" << outputPath
        << "| outputFps:" << fps << "| maxLongEdge:" << longEdge;
    submit(Kind::Timelapse, outputPath,
           [this, framesDir, manifestPath, outputPath, fps, longEdge](const Settings &s) {
               return encodeTimelapse(framesDir, manifestPath, outputPath, fps, longEdge, s,
                                      [this](int p) { emit timelapseCreationProgress(p); });
           });
}

void VideoCreator::submit(Kind kind, const QString &outputPath, Job job)
{
    // One watcher per job, so that a later request never silences an earlier
    // one: each result carries its own output path.
    auto *watcher = new QFutureWatcher<QString>(this);
    watcher->setProperty("outputPath", outputPath);
    // Connected before setFuture(), so that even a job that ends at once is reported.
    connect(watcher, &QFutureWatcher<QString>::finished, this,
            [this, watcher, kind] { report(watcher, kind); });
    const Settings settings = m_settings; // the job's consistent copy
    watcher->setFuture(QtConcurrent::run(&m_encodePool, [job, settings] { return job(settings); }));
}

void VideoCreator::report(QFutureWatcher<QString> *watcher, Kind kind)
{
    // Does not block, because the watcher has already signalled that the job finished.
    const QString error = watcher->result();
    const QString outputPath = watcher->property("outputPath").toString();
    // The watcher is the sender of the signal being handled, so it is deleted later rather than
    // here.
    watcher->deleteLater();
    if (kind == Kind::Video) {
        if (!error.isEmpty()) {
            qCCritical(VideoLog::videoCreator) << "Error:" << error;
            emit videoCreationError(error);
        } else {
            qCDebug(VideoLog::videoCreator) << "Done:" << outputPath;
            emit videoCreationFinished(outputPath);
        }
    } else {
        if (!error.isEmpty()) {
            qCCritical(VideoLog::videoCreator) << "Timelapse error:" << error;
            emit timelapseCreationError(error);
        } else {
            qCDebug(VideoLog::videoCreator) << "Timelapse done:" << outputPath;
            emit timelapseCreationFinished(outputPath);
        }
    }
}

void VideoCreator::setFfmpegPath(const QString &path)
{
    m_settings.ffmpegPath = path;
}

QString VideoCreator::getFfmpegPath() const
{
    return m_settings.ffmpegPath;
}

QString VideoCreator::resolveFfmpegPath() const
{
    return VideoJobs::resolveFfmpegPath(m_settings.ffmpegPath);
}

// Blocks the caller while the encoder is probed. Success is remembered for the resolved path only,
// so another path is probed afresh, and a failure is tried again on the next call.
bool VideoCreator::isFfmpegAvailable()
{
    const QString program = resolveFfmpegPath();
    if (!m_availableFfmpeg.isEmpty() && m_availableFfmpeg == program)
        return true;
    QProcess process;
    process.start(program, {QStringLiteral("-version")});
    if (!process.waitForStarted(m_settings.limits.probeMs))
        return false;
    bool available = true; // still running after the limit counts as available
    // waitForFinished() also returns false when the process has already ended, hence the extra
    // state check before its exit code is read.
    if (process.waitForFinished(m_settings.limits.probeMs)
        || process.state() == QProcess::NotRunning) {
        available = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    } else {
        // Ends the process before the local QProcess goes out of scope.
        process.kill();
        process.waitForFinished(1000);
    }
    if (available)
        m_availableFfmpeg = program;
    return available;
}

// Out-of-range values are pulled to the nearest limit, so 60 is stored as 51.
void VideoCreator::setVideoQuality(int crf)
{
    m_settings.crf = std::clamp(crf, 0, 51);
}

void VideoCreator::setVideoResolution(int width, int height)
{
    m_settings.frameWidth = width;
    m_settings.frameHeight = height;
}
