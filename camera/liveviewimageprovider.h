#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QReadWriteLock>

#include <functional>
#include <mutex>

// The "live" image provider: hands the newest published live-view frame to any image element
// whose source starts with "image://live/". Writers (decode thread, webcam frame handler) take
// the lock for writing only to assign the implicitly shared image; readers get shared copies.
class LiveViewImageProvider : public QQuickImageProvider
{
public:
    LiveViewImageProvider();
    // The UI engine deletes its providers when it goes, possibly while live view still runs:
    // the publisher is told first, and waits for a frame it is publishing.
    ~LiveViewImageProvider() override;

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Replaces the published frame (any thread).
    void setFrame(const QImage &frame);

    // Called once from the destructor (GUI thread); empty to remove.
    void setDestroyedHandler(std::function<void()> handler);

private:
    std::mutex m_handlerMutex;
    std::function<void()> m_destroyedHandler;
    QImage m_latestFrame;
    QReadWriteLock m_frameLock;
};
