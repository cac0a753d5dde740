#pragma once

#include <QByteArray>
#include <QImage>

// The per-frame work of the live-view decode thread, apart from its hand-off and pacing, so that
// it can be measured on its own.
//
// Frames come out of a small per-thread set of pixel buffers that are written again only once
// nobody else holds them (the provider, the scene, a recording queue), so a steady live view
// neither allocates nor page-faults per frame, and a frame that was handed out never changes.
namespace LiveViewDecoder {

// Decodes one JPEG frame to Format_RGB32; a null image when the bytes are not a JPEG picture.
QImage decode(const QByteArray &jpeg);

// True when the bytes begin a JPEG picture whose header reads; decodes no pixels. Tells a
// frame from garbage when nobody watches and the frame is not decoded.
bool hasPictureHeader(const QByteArray &jpeg);

// The frame as published: scaled down to maxWidth (aspect kept, height rounded down,
// nearest-pixel) when it is wider and maxWidth is at least 1, then flipped left to right when
// mirror is set.
QImage prepare(const QImage &frame, int maxWidth, bool mirror);

// decode() and prepare() in one step, for a frame that is only shown: the decoder scales in
// its DCT when that still gives at least the shown size, the rest is the nearest-pixel scale.
// The published size is the one prepare(decode(jpeg), maxWidth, mirror) gives.
QImage decodeForView(const QByteArray &jpeg, int maxWidth, bool mirror);

} // namespace LiveViewDecoder
