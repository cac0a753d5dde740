/*
 * Converts between a layout's JSON side file, the value object and the variant list, and keeps the
 * on-disk marks for pictures being replaced. Slot numbers pass through one strict check,
 * slotRect(), which fromJson() uses to skip bad entries and slotsLieInside() uses to reject the
 * whole object. load() chains the steps: read the object, find the picture's size, test the slots,
 * and only then fill the caller's value. Nothing is cached between calls, so what persists is in
 * the files.
 */
#include "layoutmetadata.h"

#include "apppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <climits>
#include <cmath>

namespace {

// A missing member or one that is not a number reads as 0, which the preset tests take as no
// preset.
double numberOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toDouble(0.0);
}

// A member that is a whole number of pixels within the int range.
bool wholePixels(const QJsonObject &object, const char *key, qint64 *out)
{
    // JSON numbers arrive as doubles, so 12.0 passes while 12.5 and the string "12" fail.
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The negated range test also turns away NaN, and it comes before the cast so that qint64()
    // gets a value it can hold.
    if (!(number >= double(INT_MIN) && number <= double(INT_MAX)) || number != std::floor(number))
        return false;
    *out = qint64(number);
    return true;
}

// The slot's rectangle when it is one of whole, positive sizes at
// non-negative coordinates whose far edges stay within the int range.
bool slotRect(const QJsonObject &slot, QRect *rect, QString *problem)
{
    qint64 x = 0;
    qint64 y = 0;
    qint64 width = 0;
    qint64 height = 0;
    if (!wholePixels(slot, "x", &x) || !wholePixels(slot, "y", &y)
        || !wholePixels(slot, "width", &width) || !wholePixels(slot, "height", &height)) {
        *problem = QStringLiteral("x, y, width or height is not a whole number");
        return false;
    }
    // The sums are 64-bit and cannot wrap: x 2147483647 with width 1 gives 2147483648 and is
    // refused. This keeps the int casts below within range.
    if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > INT_MAX || y + height > INT_MAX) {
        *problem = QStringLiteral("%1,%2 %3x%4 is not a rectangle on the picture")
                       .arg(x)
                       .arg(y)
                       .arg(width)
                       .arg(height);
        return false;
    }
    *rect = QRect(int(x), int(y), int(width), int(height));
    return true;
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
        // The id comes from the position in the list; an "id" stored in the side file is not read
        // back.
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
    // toInt() gives 0 for a missing, fractional or out-of-range number, and isValid() is then
    // false.
    meta.width = object.value(QLatin1String("width")).toInt(0);
    meta.height = object.value(QLatin1String("height")).toInt(0);
    const QJsonArray slotArray = object.value(QLatin1String("slots")).toArray();
    for (const QJsonValue &value : slotArray) {
        if (!value.isObject())
            continue;
        QRect rect;
        QString problem;
        // A skipped entry leaves no gap: when the second of three slots is bad, the third moves to
        // index 1 and is written with id 2 from then on.
        if (slotRect(value.toObject(), &rect, &problem))
            meta.slotRects.append(rect);
    }
    meta.qrDefault = object.value(QLatin1String("qrDefault")).toObject();
    meta.dateTimeDefault = object.value(QLatin1String("dateTimeDefault")).toObject();
    return meta;
}

bool LayoutMetadata::slotsLieInside(const QJsonObject &object, const QSize &picture,
                                    QString *problem)
{
    QString why;
    // A missing "slots" member, or one that is not an array, gives an empty array, so the result
    // is true whatever the picture size.
    const QJsonArray slotArray = object.value(QLatin1String("slots")).toArray();
    for (int i = 0; i < slotArray.size(); ++i) {
        QRect rect;
        if (!slotArray.at(i).isObject()) {
            why = QStringLiteral("slot %1 is not an object").arg(i + 1);
        } else if (!slotRect(slotArray.at(i).toObject(), &rect, &why)) {
            why = QStringLiteral("slot %1: %2").arg(i + 1).arg(why);
        } else if (!picture.isValid() || !QRect(QPoint(0, 0), picture).contains(rect)) {
            // contains() works on whole pixels: in a picture 1200 wide, x 1100 with width 100 ends
            // at column 1199 and fits, while width 101 ends up here. An invalid picture size
            // refuses every slot.
            why = QStringLiteral("slot %1 (%2,%3 %4x%5) is outside the %6x%7 picture")
                      .arg(i + 1)
                      .arg(rect.x())
                      .arg(rect.y())
                      .arg(rect.width())
                      .arg(rect.height())
                      .arg(picture.width())
                      .arg(picture.height());
        }
        // The text doubles as the failure flag; it stays empty until the first bad slot, which
        // ends the loop.
        if (!why.isEmpty()) {
            if (problem)
                *problem = why;
            return false;
        }
    }
    return true;
}

QSize LayoutMetadata::pictureSize(const QString &localLayoutPath)
{
    QImageReader reader(localLayoutPath);
    // The data decides the format, so a picture whose extension does not match its content can
    // still be measured.
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    // QSize counts a zero side as valid, so such sizes are turned into the invalid QSize() and
    // callers need to test isValid() only.
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

QJsonObject LayoutMetadata::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("width"), width);
    object.insert(QStringLiteral("height"), height);
    // Derived from the list at each write, so it cannot disagree with "slots"; fromJson() ignores
    // it.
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
    // With native separators the search for the end of the folder part needs to look for one
    // character only.
    const QString path = QDir::toNativeSeparators(localLayoutPath);
    // Only the file name's extension is replaced: a dot in a folder name
    // must not cut the path short.
    const int lastSeparator = path.lastIndexOf(QDir::separator());
    const int lastDot = path.lastIndexOf(QLatin1Char('.'));
    // For "/a.b/frame" the last dot lies in the folder name, so the result is "/a.b/frame.json";
    // "/a.b/frame.v2.png" becomes "/a.b/frame.v2.json". With neither dot nor separator both
    // indexes are -1 and the extension is appended too.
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
    // The picture itself outranks the size stored beside it, so slots left over from a larger
    // picture are refused.
    QSize picture = pictureSize(AppPaths::toLocalPath(layoutPath));
    if (!picture.isValid()) {
        const int width = object.value(QLatin1String("width")).toInt(0);
        const int height = object.value(QLatin1String("height")).toInt(0);
        // The product is taken in 64 bits because two int sides can overflow an int. A size over
        // the limit leaves the picture invalid, and then only an object without slots still loads.
        if (width > 0 && height > 0 && qint64(width) * height <= kMaxLayoutPixels)
            picture = QSize(width, height);
    }
    if (!slotsLieInside(object, picture))
        return false;
    if (out)
        *out = fromJson(object);
    return true;
}

bool LayoutMetadata::readObject(const QString &sideFilePath, QJsonObject *out, bool *isObject)
{
    // Cleared before the open, so the flag is false on every failing path.
    if (isObject)
        *isObject = false;
    QFile file(sideFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A JSON array parses without error but is not an object. In that case the function still
    // returns true and leaves *out alone, so callers must check the flag as well.
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        if (isObject)
            *isObject = true;
        if (out)
            *out = document.object();
    }
    return true;
}

QString LayoutMetadata::pendingMarkPath(const QString &localLayoutPath)
{
    // The absolute folder makes a relative and an absolute path to the same layout share one mark.
    const QFileInfo info(localLayoutPath);
    return info.absolutePath() + QStringLiteral("/.pending/") + info.fileName();
}

void LayoutMetadata::markPending(const QString &localLayoutPath)
{
    const QString mark = pendingMarkPath(localLayoutPath);
    // Only inside an existing layout folder: marking never creates that folder.
    QDir(QFileInfo(localLayoutPath).absolutePath()).mkdir(QStringLiteral(".pending"));
    // Opening for writing creates the mark or empties an existing one, so marking twice leaves a
    // single mark.
    QFile file(mark);
    file.open(QIODevice::WriteOnly); // its existence is the mark
}

void LayoutMetadata::clearPending(const QString &localLayoutPath)
{
    // Removing a mark that does not exist merely fails, so clearing an unmarked layout changes
    // nothing.
    QFile::remove(pendingMarkPath(localLayoutPath));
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
    // The result of write() is not needed here: QSaveFile remembers a write error, and commit()
    // then returns false and drops the temporary file.
    file.write(toIndentedJson(object));
    if (!file.commit()) {
        if (errorOut)
            *errorOut = file.errorString();
        return false;
    }
    return true;
}
