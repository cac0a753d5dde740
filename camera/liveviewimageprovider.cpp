/*
 * Keeps one latest frame behind a read-write lock for image requests, and a separately locked
 * handler that the destructor runs while the members still exist.
 */
#include "liveviewimageprovider.h"

#include <QReadLocker>
#include <QWriteLocker>

LiveViewImageProvider::LiveViewImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

LiveViewImageProvider::~LiveViewImageProvider()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        handler.swap(m_destroyedHandler);
    }
    // Called with m_handlerMutex released, so a handler that calls setDestroyedHandler() does not
    // deadlock.
    if (handler)
        handler();
}

void LiveViewImageProvider::setDestroyedHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_destroyedHandler = std::move(handler);
}

QImage LiveViewImageProvider::requestImage(const QString &id, QSize *size,
                                           const QSize &requestedSize)
{
    // Neither the id nor the requested size changes the result: a 1920x1080 frame asked for at
    // 640x360 comes back as 1920x1080.
    Q_UNUSED(id)
    Q_UNUSED(requestedSize)
    QReadLocker locker(&m_frameLock);
    if (m_latestFrame.isNull()) {
        if (size)
            *size = QSize(1, 1);
        // A transparent pixel: nothing to show yet.
        QImage placeholder(1, 1, QImage::Format_ARGB32);
        placeholder.fill(Qt::transparent);
        return placeholder;
    }
    if (size)
        *size = m_latestFrame.size();
    return m_latestFrame;
}

void LiveViewImageProvider::setFrame(const QImage &frame)
{
    QWriteLocker locker(&m_frameLock);
    m_latestFrame = frame;
}
