#pragma once

#include <QQuickImageProvider>

// The "qrgen" image provider: "image://qrgen/<percent-encoded text>" shows
// the text as a QR code. Stateless, so the engine may call it on any thread.
class QrImageProvider : public QQuickImageProvider
{
public:
    QrImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    static constexpr int kDefaultSide = 512;
};
