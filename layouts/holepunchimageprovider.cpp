/*
 * Keeps one picture behind a read-write lock, so that a request gets either the old image or the
 * new one, whole.
 */
#include "holepunchimageprovider.h"

#include <QReadLocker>
#include <QWriteLocker>

HolePunchImageProvider::HolePunchImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage HolePunchImageProvider::requestImage(const QString &id, QSize *size,
                                            const QSize &requestedSize)
{
    Q_UNUSED(id)
    Q_UNUSED(requestedSize)
    QImage result;
    {
        QReadLocker locker(&m_lock);
        result = m_image; // shallow copy
    }
    // Built outside the lock, as result is already a private handle; the size reported is then 1 x
    // 1.
    if (result.isNull()) {
        result = QImage(1, 1, QImage::Format_ARGB32);
        result.fill(Qt::transparent);
    }
    if (size)
        *size = result.size();
    return result;
}

void HolePunchImageProvider::setImage(const QImage &image)
{
    QImage incoming = image;
    {
        QWriteLocker locker(&m_lock);
        m_image.swap(incoming);
    }
    // The previous preview is released here, outside the lock.
}

QImage HolePunchImageProvider::image() const
{
    QReadLocker locker(&m_lock);
    // The returned handle is made before the locker unlocks.
    return m_image;
}
