#pragma once

#include <QString>
#include <QVariantList>

// Burns text items (TextOverlayItem maps: "text", "fontFamily", "fontSize",
// "colorHex", "xNorm", "yNorm", "rotDeg", "bold", "italic") into a finished
// strip and writes "<base>_txt.<suffix>".
class TextOverlay
{
public:
    // Returns the new file's URL, or stripPath unchanged when nothing was
    // written.
    static QString apply(const QString &stripPath, const QVariantList &texts);

    static constexpr int kMinPixelSize = 8;
};
