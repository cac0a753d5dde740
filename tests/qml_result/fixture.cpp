#include "fixture.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QUrl>

QString Fixture::makePhoto(const QString &name, int width, int height, const QString &color,
                           const QString &label)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(color));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(color).darker(180), qMax(2, width / 40)));
    painter.drawRect(image.rect().adjusted(1, 1, -2, -2));
    QFont font;
    font.setPixelSize(qMax(8, height / 3));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, label);
    painter.end();
    const QString path = m_dir.filePath(name);
    return image.save(path) ? path : QString();
}

QString Fixture::makeLayout(const QString &folder, const QString &name, int width, int height,
                            const QVariantList &slotRects, bool withSize)
{
    QDir().mkpath(folder);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(QStringLiteral("#f4e3c1")));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(QStringLiteral("#8a5a2b")), 6));
    painter.drawRect(image.rect().adjusted(3, 3, -4, -4));
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    QJsonArray slotArray;
    int id = 1;
    for (const QVariant &v : slotRects) {
        const QVariantMap m = v.toMap();
        const QRect r(m.value(QStringLiteral("x")).toInt(), m.value(QStringLiteral("y")).toInt(),
                      m.value(QStringLiteral("width")).toInt(),
                      m.value(QStringLiteral("height")).toInt());
        painter.fillRect(r, Qt::transparent);
        slotArray.append(QJsonObject{{QStringLiteral("id"), id++},
                                     {QStringLiteral("x"), r.x()},
                                     {QStringLiteral("y"), r.y()},
                                     {QStringLiteral("width"), r.width()},
                                     {QStringLiteral("height"), r.height()}});
    }
    painter.end();
    const QString png = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!image.save(png))
        return QString();
    QJsonObject side{{QStringLiteral("slot_count"), slotArray.size()},
                     {QStringLiteral("slots"), slotArray}};
    if (withSize) {
        side.insert(QStringLiteral("width"), width);
        side.insert(QStringLiteral("height"), height);
    }
    QFile json(QDir(folder).filePath(name + QStringLiteral(".json")));
    if (!json.open(QIODevice::WriteOnly))
        return QString();
    json.write(QJsonDocument(side).toJson());
    return png;
}

bool Fixture::fileExists(const QString &path) const
{
    const QString local = path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile()
                                                                   : path;
    return QFileInfo::exists(local);
}
