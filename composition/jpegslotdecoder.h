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
namespace JpegSlotDecoder {

// The picture at the smallest DCT scale whose both sides are at least `least` (the full size
// when no smaller one covers it); a null image when the file is no JPEG libjpeg decodes
// (CMYK, broken, missing): the caller then takes Qt's reader. Fills *fullSize with the size
// the header gives, when it could be read.
QImage decodeCovering(const QString &path, const QSize &least, QSize *fullSize = nullptr);

} // namespace JpegSlotDecoder
