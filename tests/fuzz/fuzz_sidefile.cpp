// Layout side files: any JSON is read into slots without overflow, and slots the
// check lets through lie inside the picture.
#include "fuzzsupport.h"
#include "layoutmetadata.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Parsers warn on refused input, so the message handler is replaced before the first parse.
    FuzzSupport::quiet();
    // fromRawData() wraps the bytes without copying them, which holds here because data stays
    // valid until this function returns.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    const QJsonObject object = document.object();
    const LayoutMetadata meta = LayoutMetadata::fromJson(object);
    const QSize picture(1181, 1772);
    // These limits must hold for each parsed slot, even when the check against the picture below
    // refuses the layout.
    for (const QRect &slot : meta.slotRects) {
        if (slot.width() < 1 || slot.height() < 1 || slot.x() < 0 || slot.y() < 0)
            __builtin_trap();
    }
    if (LayoutMetadata::slotsLieInside(object, picture)) {
        for (const QRect &slot : meta.slotRects) {
            if (!QRect(QPoint(0, 0), picture).contains(slot))
                __builtin_trap();
        }
    }
    // Writing and reading back must give the same rectangles in the same order.
    const QJsonObject written = meta.toJson();
    if (LayoutMetadata::fromJson(written).slotRects != meta.slotRects)
        __builtin_trap();
    return 0;
}
