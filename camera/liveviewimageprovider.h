#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QReadWriteLock>

// The "live" image provider: hands the newest published live-view frame to any image element
// whose source starts with "image://live/". Writers (decode thread, webcam frame handler) take
// the lock for writing only to assign the implicitly shared image; readers get shared copies.
class LiveViewImageProvider : public QQuickImageProvider
{
public:
    LiveViewImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Replaces the published frame (any thread).
    void setFrame(const QImage &frame);

private:
    QImage m_latestFrame;
    QReadWriteLock m_frameLock;
};
