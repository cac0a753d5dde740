#pragma once

#include <QByteArray>
#include <QImage>

// The per-frame work of the live-view decode thread, apart from its hand-off and pacing, so that
// it can be measured on its own.
namespace LiveViewDecoder {

// Decodes one JPEG frame; a null image when the bytes are not a JPEG picture.
QImage decode(const QByteArray &jpeg);

// The frame as published: scaled down to maxWidth (aspect kept, height rounded down,
// nearest-pixel) when it is wider and maxWidth is at least 1, then flipped left to right when
// mirror is set.
QImage prepare(const QImage &frame, int maxWidth, bool mirror);

} // namespace LiveViewDecoder
