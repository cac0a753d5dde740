#pragma once

// Live-view test frames: a grey picture with a red marker near the top-left corner, so a
// mirrored frame shows the marker near the top-right corner.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace TestFrames {

constexpr int kMarkerX = 40;
constexpr int kMarkerY = 40;
constexpr int kMarkerSize = 100;

inline QByteArray jpegFrame(int width = 1024, int height = 680)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    painter.fillRect(kMarkerX, kMarkerY, kMarkerSize, kMarkerSize, Qt::red);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

inline bool isRed(const QColor &color)
{
    return color.red() > 200 && color.green() < 80 && color.blue() < 80;
}

// Whether the marker sits at the left (or, mirrored, at the right) of an image that was scaled
// from the given source width.
inline bool markerAt(const QImage &image, bool mirrored, int sourceWidth = 1024)
{
    const double scale = double(image.width()) / sourceWidth;
    const int centre = int((kMarkerX + kMarkerSize / 2) * scale);
    const int y = int((kMarkerY + kMarkerSize / 2) * scale);
    const int x = mirrored ? image.width() - 1 - centre : centre;
    const int otherX = mirrored ? centre : image.width() - 1 - centre;
    return isRed(image.pixelColor(x, y)) && !isRed(image.pixelColor(otherX, y));
}

} // namespace TestFrames
