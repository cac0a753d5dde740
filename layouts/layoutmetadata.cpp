#include "layoutmetadata.h"

#include "apppaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

namespace {

double numberOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toDouble(0.0);
}

} // namespace

bool LayoutMetadata::hasQrPreset() const
{
    return qrSize() > 0.0;
}

double LayoutMetadata::qrX() const
{
    return numberOf(qrDefault, "x");
}
double LayoutMetadata::qrY() const
{
    return numberOf(qrDefault, "y");
}
double LayoutMetadata::qrSize() const
{
    return numberOf(qrDefault, "size");
}

bool LayoutMetadata::hasDateTimePreset() const
{
    return dateTimeFontSize() > 0.0;
}

double LayoutMetadata::dateTimeX() const
{
    return numberOf(dateTimeDefault, "x");
}
double LayoutMetadata::dateTimeY() const
{
    return numberOf(dateTimeDefault, "y");
}
double LayoutMetadata::dateTimeFontSize() const
{
    return numberOf(dateTimeDefault, "fontSize");
}

QString LayoutMetadata::dateTimeColor() const
{
    return dateTimeDefault.value(QLatin1String("color")).toString();
}

QVariantList LayoutMetadata::slotsVariantList() const
{
    QVariantList list;
    list.reserve(slotRects.size());
    for (int i = 0; i < slotRects.size(); ++i) {
        const QRect &r = slotRects.at(i);
        QVariantMap slot;
        slot.insert(QStringLiteral("id"), i + 1);
        slot.insert(QStringLiteral("x"), r.x());
        slot.insert(QStringLiteral("y"), r.y());
        slot.insert(QStringLiteral("width"), r.width());
        slot.insert(QStringLiteral("height"), r.height());
        list.append(slot);
    }
    return list;
}

LayoutMetadata LayoutMetadata::fromJson(const QJsonObject &object)
{
    LayoutMetadata meta;
    meta.width = object.value(QLatin1String("width")).toInt(0);
    meta.height = object.value(QLatin1String("height")).toInt(0);
    const QJsonArray slotArray = object.value(QLatin1String("slots")).toArray();
    for (const QJsonValue &value : slotArray) {
        if (!value.isObject())
            continue;
        const QJsonObject s = value.toObject();
        meta.slotRects.append(QRect(
            s.value(QLatin1String("x")).toInt(0), s.value(QLatin1String("y")).toInt(0),
            s.value(QLatin1String("width")).toInt(0), s.value(QLatin1String("height")).toInt(0)));
    }
    meta.qrDefault = object.value(QLatin1String("qrDefault")).toObject();
    meta.dateTimeDefault = object.value(QLatin1String("dateTimeDefault")).toObject();
    return meta;
}

QJsonObject LayoutMetadata::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("width"), width);
    object.insert(QStringLiteral("height"), height);
    object.insert(QStringLiteral("slot_count"), int(slotRects.size()));
    QJsonArray slotArray;
    for (int i = 0; i < slotRects.size(); ++i) {
        const QRect &r = slotRects.at(i);
        QJsonObject slot;
        slot.insert(QStringLiteral("id"), i + 1);
        slot.insert(QStringLiteral("x"), r.x());
        slot.insert(QStringLiteral("y"), r.y());
        slot.insert(QStringLiteral("width"), r.width());
        slot.insert(QStringLiteral("height"), r.height());
        slotArray.append(slot);
    }
    object.insert(QStringLiteral("slots"), slotArray);
    if (!qrDefault.isEmpty())
        object.insert(QStringLiteral("qrDefault"), qrDefault);
    if (!dateTimeDefault.isEmpty())
        object.insert(QStringLiteral("dateTimeDefault"), dateTimeDefault);
    return object;
}

QString LayoutMetadata::sideFilePath(const QString &layoutPath)
{
    return sideFilePathForLocal(AppPaths::toLocalPath(layoutPath));
}

QString LayoutMetadata::sideFilePathForLocal(const QString &localLayoutPath)
{
    const QString path = QDir::toNativeSeparators(localLayoutPath);
    // Only the file name's extension is replaced: a dot in a folder name
    // must not cut the path short.
    const int lastSeparator = path.lastIndexOf(QDir::separator());
    const int lastDot = path.lastIndexOf(QLatin1Char('.'));
    if (lastDot <= lastSeparator)
        return path + QStringLiteral(".json");
    return path.left(lastDot) + QStringLiteral(".json");
}

bool LayoutMetadata::load(const QString &layoutPath, LayoutMetadata *out)
{
    QJsonObject object;
    bool isObject = false;
    if (!readObject(sideFilePath(layoutPath), &object, &isObject) || !isObject)
        return false;
    if (out)
        *out = fromJson(object);
    return true;
}

bool LayoutMetadata::readObject(const QString &sideFilePath, QJsonObject *out, bool *isObject)
{
    if (isObject)
        *isObject = false;
    QFile file(sideFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        if (isObject)
            *isObject = true;
        if (out)
            *out = document.object();
    }
    return true;
}

QByteArray LayoutMetadata::toIndentedJson(const QJsonObject &object)
{
    // QJsonObject keeps its members sorted by name, and the indented form
    // uses four spaces, ": " and a final line break.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool LayoutMetadata::writeObject(const QString &sideFilePath, const QJsonObject &object,
                                 QString *errorOut)
{
    QSaveFile file(sideFilePath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorOut)
            *errorOut = file.errorString();
        return false;
    }
    file.write(toIndentedJson(object));
    if (!file.commit()) {
        if (errorOut)
            *errorOut = file.errorString();
        return false;
    }
    return true;
}
