#pragma once

#include <QImage>
#include <QSize>

// Large pixel buffers of the print path, kept for the next sheet (within CacheBudget, the
// budget it shares with the kept decodes and layouts). A sheet touches tens of
// megabytes of fresh memory (the decoded photos, the strip, the 2480 x 3688 sheet); memory
// from the system costs a page fault per page at its first touch, about a fifth of a sheet's
// CPU time beside the photo decodes. Buffers handed back are kept up to kMaxKeptBytes and
// given out again for a picture of a close size.
//
// Thread-safe: any thread takes a picture, the last copy of it going (on any thread) hands its
// buffer back.
namespace PixelBufferPool {

// Kept at most, in all; a buffer larger than kMaxBufferBytes (the digital strip) goes back to
// the system at once.
constexpr qint64 kMaxKeptBytes = 160LL * 1024 * 1024;
constexpr qint64 kMaxBufferBytes = 48LL * 1024 * 1024;

// A picture of this size and format whose pixels are undefined (fill it or paint all of it),
// on a kept buffer when one fits; a null image when the size is invalid or there is no memory.
// Its buffer comes back to the pool when the last copy of the picture goes.
QImage image(const QSize &size, QImage::Format format);

// Bytes of buffers kept and not in use.
qint64 keptBytes();
// Gives every kept buffer back to the system.
void clear();

} // namespace PixelBufferPool
