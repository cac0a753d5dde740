#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QReadWriteLock>

// The "holepunch" image provider: serves the current hole-punch preview to
// the UI engine, whatever id or size is asked for (the editor maps taps with
// the frame's full pixel size). The GUI thread publishes, the engine may read
// on its loader thread; the lock is held only to swap or copy the shared
// image handle, never while pixels are rendered or copied.
class HolePunchImageProvider : public QQuickImageProvider
{
public:
    HolePunchImageProvider();

    // The stored preview, or a 1 x 1 ARGB32 placeholder while there is none.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Replaces the stored preview (a null image clears it).
    void setImage(const QImage &image);
    void clear() { setImage(QImage()); }
    QImage image() const;

private:
    mutable QReadWriteLock m_lock;
    QImage m_image; // guarded by m_lock
};
