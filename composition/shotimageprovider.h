#pragma once

#include <QObject>
#include <QQuickImageProvider>
#include <QString>

// The "shot" image provider: a camera shot shown on the session pages, from the decode the
// print already keeps of it (JpegSlotDecoder) when one covers the size asked for, else decoded
// by libjpeg-turbo at the smallest DCT scale covering that size; scaled to cover the size asked
// for, as Qt's own reader gives a picture with a source size. A shot the guest has just taken
// is then shown for the cost of a scale, not of a 24 MP decode on the image thread the next
// page waits for. Anything libjpeg cannot decode goes through Qt's reader.
//
// "image://shot/<percent-encoded local path>" (ShotImages::source makes it). Stateless: the
// engine calls it on its image thread.
class ShotImageProvider : public QQuickImageProvider
{
public:
    ShotImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    static QString sourceFor(const QString &pathOrUrl);
};

// What the pages ask for a shot's image source ("shotImages" in the root context, beside the
// provider).
class ShotImages : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QString source(const QString &pathOrUrl) const;
};
