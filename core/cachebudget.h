#pragma once

#include <QtGlobal>

#include <array>
#include <functional>

// One memory budget for the caches of the print path together: the kept photo decodes
// (JpegSlotDecoder), the pool of large pixel buffers (PixelBufferPool) and the decoded layouts
// (ImageCompositor's layout cache). Each cache may grow into what the others leave unused; when
// the three together keep more than the budget, they give back memory until they fit: first the
// cache that just grew, down to its floor, then the others above their floors, the one furthest
// over its floor first. A floor is what one visit needs of that cache, so a cache is never
// emptied to make room for another.
//
// The rule itself (shedding()) is a pure function. The program's budget (shared()) calls each
// cache's own functions, registered once: what it keeps now, and "give up this many bytes,
// least recently used first". A cache calls grew() after it kept more, without holding its own
// lock; the budget calls back into the caches without holding any lock of theirs.
class CacheBudget
{
public:
    enum Cache { Decodes, Buffers, Layouts };
    static constexpr int kCaches = 3;
    using Bytes = std::array<qint64, kCaches>;

    // The program's figures: the four shots of a visit decoded for their windows (4 x 13.5 MiB),
    // the sheet, the print routine's page and the print strip's canvas (36.6, 27.4 and
    // 18.5 MiB), the layout at the print strip's size (18.5 MiB); and the budget, which leaves
    // room beside them for the next visit's first decodes.
    static constexpr qint64 kMiB = 1024 * 1024;
    static constexpr qint64 kTotalBytes = 192 * kMiB;
    static constexpr Bytes kFloors{56 * kMiB, 88 * kMiB, 20 * kMiB};

    CacheBudget(qint64 total, const Bytes &floors);

    // For caches keeping `kept`, the bytes each is to give up so that the total fits, the cache
    // `grew` first (see the class comment). Nothing when they fit.
    Bytes shedding(Cache grew, const Bytes &kept) const;

    qint64 total() const { return m_total; }

    // The program's budget (kTotalBytes, kFloors).
    static CacheBudget &shared();

    // A cache's part in the program's budget: what it keeps now, and how to give up bytes
    // (least recently used first; it may give up a little more, whole entries).
    void attach(Cache cache, std::function<qint64()> kept, std::function<void(qint64)> shed);
    // After `cache` kept more: settles the caches attached (those not attached count as empty).
    void grew(Cache cache);
    // What the attached caches keep now.
    Bytes keptNow() const;

private:
    qint64 m_total;
    Bytes m_floors;
};
