#pragma once

#include <QString>
#include <QVariantList>

// Burns stickers (StickerPlacement maps: "path", "xNorm", "yNorm", "wNorm",
// "rotDeg") into a finished strip and writes "<base>_stk.<suffix>".
class StickerOverlay
{
public:
    // Returns the new file's URL, or stripPath unchanged when nothing was
    // written.
    static QString apply(const QString &stripPath, const QVariantList &stickers);
};
