#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Decodes a camera JPEG for a print slot with libjpeg-turbo: scaled in the decoder's DCT to the
// smallest of its sizes (n/8 of the full size) that still covers the size asked for, straight
// into QImage::Format_RGB32, the format the compositor paints with.
//
// The file is read in small chunks as the decoder asks for its bytes, and the pixel buffer
// comes from PixelBufferPool, so decoding sheet after sheet neither allocates nor page-faults
// for each photo.
//
// Recent decodes are kept, each with the size and times its file had: a shot decoded while the
// guest still shoots, the arrangement page's pre-render and the tap's sheet decode a photo
// once between them. A file written since is decoded again. A kept picture is shared: a caller
// that paints on it gets its own copy (QImage copies on write).
namespace JpegSlotDecoder {

// Kept at most, in all, the least recently used going first: ten 24 MP shots decoded at 3/8.
// Together with the pixel pool and the layouts the decodes keep no more than CacheBudget.
constexpr qint64 kMaxKeptBytes = 160LL * 1024 * 1024;
// A larger decode (the 40 MP digital strip's, made once after the print) is not kept.
constexpr qint64 kMaxKeptPicture = 32LL * 1024 * 1024;

// The picture at the smallest DCT scale whose both sides are at least `least` (the full size
// when no smaller one covers it); a null image when the file is no JPEG libjpeg decodes
// (CMYK, broken, missing): the caller then takes Qt's reader. Fills *fullSize with the size
// the header gives, when it could be read.
QImage decodeCovering(const QString &path, const QSize &least, QSize *fullSize = nullptr);

// The smallest kept decode of the file as it is now whose both sides are at least `least` (of
// any scale); a null image when none is kept. Fills *fullSize as decodeCovering does.
QImage keptCovering(const QString &path, const QSize &least, QSize *fullSize = nullptr);

// Drops every kept decode (their buffers go back to PixelBufferPool).
void forgetDecodes();
// Bytes of the kept decodes.
qint64 keptDecodeBytes();

} // namespace JpegSlotDecoder
