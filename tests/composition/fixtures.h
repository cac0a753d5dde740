/*
 * Draws pictures with known colours and rectangles, writes them to a folder and returns their
 * paths, so that a test can tell exactly what a composition should contain. writeLayout passes one
 * list of rectangles both to layoutImage, which cuts the holes, and to slotMaps, which fills the
 * side file, so picture and side file agree. near and describe serve the checking end: one
 * compares a pixel with a colour, the other words it for a failure message.
 */
#pragma once

// Generated inputs for the composition tests: layouts with transparent photo
// windows and their side files, solid-colour and split-colour photos.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdlib>

namespace fixtures {

// Ids count from 1 in list order: a first rectangle QRect(50, 50, 500, 700) becomes id 1, x 50, y
// 50, width 500, height 700.
inline QVariantList slotMaps(const QList<QRect> &rects)
{
    QVariantList list;
    int id = 1;
    for (const QRect &r : rects) {
        QVariantMap map;
        map.insert(QStringLiteral("id"), id++);
        map.insert(QStringLiteral("x"), r.x());
        map.insert(QStringLiteral("y"), r.y());
        map.insert(QStringLiteral("width"), r.width());
        map.insert(QStringLiteral("height"), r.height());
        list.append(map);
    }
    return list;
}

// An opaque frame of the given colour with fully transparent windows.
inline QImage layoutImage(const QSize &size, const QList<QRect> &windows,
                          const QColor &frame = QColor(20, 40, 160))
{
    // The format needs an alpha channel, or the windows could not be transparent.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(frame);
    for (const QRect &w : windows) {
        // QRect's bottom and right are inclusive, hence <=: QRect(50, 50, 500, 700) clears x 50 to
        // 549 and y 50 to 749. Clamping keeps setPixel inside the image when a window sticks out.
        for (int y = std::max(0, w.top()); y <= std::min(size.height() - 1, w.bottom()); ++y)
            for (int x = std::max(0, w.left()); x <= std::min(size.width() - 1, w.right()); ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    return image;
}

// Writes "<dir>/<name>.png" and its side file "<dir>/<name>.json".
inline QString writeLayout(const QString &dir, const QString &name, const QSize &size,
                           const QList<QRect> &windows, bool withSideFile = true,
                           const QColor &frame = QColor(20, 40, 160))
{
    const QString png = QDir(dir).filePath(name + QStringLiteral(".png"));
    layoutImage(size, windows, frame).save(png, "PNG");
    if (withSideFile) {
        QJsonObject root;
        root.insert(QStringLiteral("width"), size.width());
        root.insert(QStringLiteral("height"), size.height());
        root.insert(QStringLiteral("slots"), QJsonArray::fromVariantList(slotMaps(windows)));
        // The file closes at the end of this block, which flushes the JSON before the path is
        // returned.
        QFile file(QDir(dir).filePath(name + QStringLiteral(".json")));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(root).toJson());
    }
    return png;
}

// Unlike in writeLayout, the name includes its extension; the encoding follows the format
// argument.
inline QString writeSolid(const QString &dir, const QString &name, const QSize &size,
                          const QColor &colour, const char *format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(dir).filePath(name);
    image.save(path, format, 100);
    return path;
}

// Left half `left`, right half `right` (or top/bottom when vertical).
inline QString writeSplit(const QString &dir, const QString &name, const QSize &size,
                          const QColor &left, const QColor &right, bool vertical = false)
{
    QImage image(size, QImage::Format_RGB32);
    // The second colour is painted over this fill and takes the odd pixel: a width of 5 gives 2
    // left and 3 right.
    image.fill(left);
    QPainter p(&image);
    if (vertical)
        p.fillRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2, right);
    else
        p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    p.end();
    const QString path = QDir(dir).filePath(name);
    image.save(path, "PNG");
    return path;
}

// Each channel may differ by the tolerance itself: against 255, a value of 243 passes and 242
// fails. Alpha is not compared.
inline bool near(QRgb a, const QColor &b, int tolerance = 12)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
           && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

inline QString describe(QRgb c)
{
    return QStringLiteral("rgb(%1,%2,%3,a%4)")
        .arg(qRed(c))
        .arg(qGreen(c))
        .arg(qBlue(c))
        .arg(qAlpha(c));
}

} // namespace fixtures
