#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QVideoFrame>

#include <atomic>

class LiveViewImageProvider;
class QCamera;
class QMediaCaptureSession;
class QVideoSink;

// One opened webcam through Qt Multimedia: throttles its frames to the target rate, mirrors and
// scales them like the camera's live view, publishes them to the "live" provider and keeps the
// newest full-size frame for stills. Lives on the GUI thread; captureStill runs on a worker.
class WebcamLiveView : public QObject
{
    Q_OBJECT

public:
    explicit WebcamLiveView(QObject *parent = nullptr);
    ~WebcamLiveView() override;

    // Descriptions of the platform's video inputs in the platform's order.
    static QStringList availableDevices();
    // Index of the format with the largest area; the first of equal areas wins; -1 for none.
    static int largestFormatIndex(const QList<QSize> &resolutions);

    bool start(int deviceIndex);
    void stop();
    // Writes the newest frame as "WEBCAM_<time>.jpg" (quality 95) into folder (worker thread);
    // a still of the same millisecond gets "WEBCAM_<time>_<n>.jpg", so no still replaces another.
    bool captureStill(const QString &folder, QString &outPath);

    bool isActive() const { return m_active.load(); }
    int deviceIndex() const { return m_deviceIndex; }

    void setProvider(LiveViewImageProvider *provider) { m_provider = provider; }
    void setMirror(bool mirror) { m_mirror.store(mirror); }
    void setMaxWidth(int width) { m_maxWidth.store(width); }
    void setTargetFps(int fps) { m_targetFps.store(fps); }

signals:
    void frameReady();

public slots:
    void onVideoFrameChanged(const QVideoFrame &frame);

private:
    LiveViewImageProvider *m_provider = nullptr;
    std::atomic<bool> m_active{false};
    int m_deviceIndex = -1;
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_captureSession = nullptr;
    QVideoSink *m_videoSink = nullptr;
    std::atomic<bool> m_mirror{false};
    std::atomic<int> m_maxWidth{960};
    std::atomic<int> m_targetFps{30};
    std::atomic<qint64> m_lastFrameMs{0};
    QMutex m_frameMutex;
    QImage m_latestFrame;
};
