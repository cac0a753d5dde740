#pragma once

#include "videojobs.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>

template <typename T> class QFutureWatcher;

// Turns a finished session into MP4 videos with the outside ffmpeg encoder:
// the slide show, the process video and the timelapse. Jobs run one at a time
// on a private one-thread pool; each request reports its own outcome.
class VideoCreator : public QObject
{
    Q_OBJECT
public:
    explicit VideoCreator(QObject *parent = nullptr);
    ~VideoCreator() override;

    // Slide show of the images (0.4 s each, played twice).
    Q_INVOKABLE void createVideoFromImages(const QStringList &imagePaths, const QString &outputPath,
                                           int fps = 30, int maxLongEdge = 1920);
    // Each slot's live-view recording (or its still, or black) inside the layout.
    Q_INVOKABLE void createProcessVideo(const QVariantList &slotRects, int canvasW, int canvasH,
                                        const QStringList &stillPhotos, const QString &framePng,
                                        const QString &recordingBaseDir, const QString &outputPath,
                                        int fps = 30, int maxLongEdge = 1920);
    // Every recorded session frame as one video frame.
    Q_INVOKABLE void createTimelapseVideo(const QString &framesDir, const QString &manifestPath,
                                          const QString &outputPath, int outputFps = 24,
                                          int maxLongEdge = 1920);

    Q_INVOKABLE void setFfmpegPath(const QString &path);
    Q_INVOKABLE QString getFfmpegPath() const;
    // Runs the encoder with -version (up to 5 s); a success is remembered.
    Q_INVOKABLE bool isFfmpegAvailable();
    Q_INVOKABLE void setVideoQuality(int crf);
    Q_INVOKABLE void setVideoResolution(int width, int height);

    QString resolveFfmpegPath() const;
    // Tests shorten the encoder's time limits.
    void setLimits(const VideoJobs::Limits &limits) { m_settings.limits = limits; }
    int crf() const { return m_settings.crf; }

signals:
    void videoCreationStarted();
    void videoCreationProgress(int percentage);
    void videoCreationFinished(QString videoPath);
    void videoCreationError(QString error);
    void timelapseCreationStarted();
    void timelapseCreationProgress(int percentage);
    void timelapseCreationFinished(QString videoPath);
    void timelapseCreationError(QString error);

private:
    enum class Kind { Video, Timelapse };
    using Job = std::function<QString(const VideoJobs::Settings &)>;
    void submit(Kind kind, const QString &outputPath, Job job);
    void report(QFutureWatcher<QString> *watcher, Kind kind);

    QThreadPool m_encodePool;
    VideoJobs::Settings m_settings;
    QString m_availableFfmpeg; // the resolved path whose probe succeeded
};
