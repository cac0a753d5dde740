#pragma once

#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The side file beside every layout PNG: one indented JSON object with the
// PNG's pixel size, its photo windows ("slots") in reading order, and the
// operator's optional default placements of the QR code and the date-time
// stamp. Everything that places photos or overlays into a layout reads this
// file instead of analysing the PNG again.
//
// Member names on disk: "width", "height", "slot_count", "slots" (objects with
// "id", "x", "y", "width", "height"), "qrDefault" ("x", "y", "size") and
// "dateTimeDefault" ("x", "y", "fontSize", optional "color").
//
// A plain value type; every function may run on any thread.
class LayoutMetadata
{
public:
    int width = 0;
    int height = 0;
    // Slot rectangles in reading order; slot id n is slotRects[n - 1].
    QList<QRect> slotRects;
    // Stored exactly as read so that a rewrite keeps them unchanged; empty
    // when the file holds no such member.
    QJsonObject qrDefault;
    QJsonObject dateTimeDefault;

    int slotCount() const { return int(slotRects.size()); }
    bool isValid() const { return width > 0 && height > 0 && !slotRects.isEmpty(); }

    // Presets count only when their size is above 0.
    bool hasQrPreset() const;
    double qrX() const;
    double qrY() const;
    double qrSize() const;
    bool hasDateTimePreset() const;
    double dateTimeX() const;
    double dateTimeY() const;
    double dateTimeFontSize() const;
    // "#rrggbb", or empty when no colour is stored.
    QString dateTimeColor() const;

    // The "slots" list as the composition and UI code take it: maps with the
    // integer keys "id", "x", "y", "width", "height".
    QVariantList slotsVariantList() const;

    // Reads the members above from a side-file object; missing members stay
    // at their defaults, slots that are not objects or not a rectangle of whole,
    // positive pixel sizes at non-negative coordinates are skipped.
    static LayoutMetadata fromJson(const QJsonObject &object);

    // Largest layout picture, in pixels: more than any printable sheet needs
    // at 600 dpi.
    static constexpr qint64 kMaxLayoutPixels = 60'000'000;
    // True when every entry of the object's "slots" (when it has any) is an
    // object whose "x", "y", "width" and "height" are whole numbers giving a
    // non-empty rectangle inside a picture of this size. Otherwise *problem
    // (when given) describes the first entry that is not.
    static bool slotsLieInside(const QJsonObject &object, const QSize &picture,
                               QString *problem = nullptr);
    // The pixel size of a layout picture, read from the file's header only;
    // invalid when the file cannot be read.
    static QSize pictureSize(const QString &localLayoutPath);
    // The object a normalisation writes: size, "slot_count", "slots" with ids
    // 1..n, plus the two default placements when present.
    QJsonObject toJson() const;

    // The side-file path of a layout: a "file:" URL becomes a local path, the
    // separators become native and the file name's last extension is
    // replaced by ".json" (appended when the file name has none).
    static QString sideFilePath(const QString &layoutPath);
    // The same for an already-local path (no URL handling).
    static QString sideFilePathForLocal(const QString &localLayoutPath);

    // Loads the side file of a layout. False when it cannot be opened, does
    // not hold a JSON object or its slots do not lie inside the layout picture
    // (its own "width" and "height" when the picture cannot be read); *out is
    // then left untouched.
    static bool load(const QString &layoutPath, LayoutMetadata *out);
    // Opens and parses a side file. Returns false when it cannot be opened;
    // *isObject tells whether it held a JSON object (then *out is set).
    static bool readObject(const QString &sideFilePath, QJsonObject *out, bool *isObject = nullptr);
    // The indented form every writer uses: four spaces per level, members in
    // name order, a line break at the end.
    static QByteArray toIndentedJson(const QJsonObject &object);
    // A layout whose picture is being replaced is marked on disk until the side
    // file for the new picture is written: the file "<folder>/.pending/<file name>".
    // A mark found at start-up is work that a stop interrupted; the picture is
    // then processed again (LayoutLibrary::finishInterruptedWork).
    static QString pendingMarkPath(const QString &localLayoutPath);
    static void markPending(const QString &localLayoutPath);
    static void clearPending(const QString &localLayoutPath);

    // Replaces the whole file through a temporary file and a rename, so a
    // failed write leaves the previous file intact.
    static bool writeObject(const QString &sideFilePath, const QJsonObject &object,
                            QString *errorOut = nullptr);
};
