#include "cachebudget.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace {

struct Attached
{
    std::function<qint64()> kept;
    std::function<void(qint64)> shed;
};

// Guards the attached functions and serialises settling; made once and never destroyed, as the
// caches themselves (pictures may go back to them while the program ends).
struct Shared
{
    QMutex mutex;
    std::array<Attached, CacheBudget::kCaches> caches;
};

Shared &shared()
{
    static Shared *const instance = new Shared;
    return *instance;
}

// Set while this thread settles the budget: a cache shedding hands memory to another cache
// (a dropped decode's buffer goes back to the pool), whose grew() is then taken up by the
// settling already running instead of locking again.
thread_local bool t_settling = false;
thread_local bool t_again = false;

} // namespace

CacheBudget::CacheBudget(qint64 total, const Bytes &floors)
    : m_total(total)
    , m_floors(floors)
{
}

CacheBudget::Bytes CacheBudget::shedding(Cache grew, const Bytes &kept) const
{
    Bytes out{};
    qint64 sum = 0;
    for (qint64 bytes : kept)
        sum += std::max<qint64>(bytes, 0);
    qint64 over = sum - m_total;
    if (over <= 0)
        return out;
    const auto aboveFloor = [&](int i) {
        return std::max<qint64>(
            std::max<qint64>(kept[size_t(i)], 0) - out[size_t(i)] - m_floors[size_t(i)], 0);
    };
    // The cache that grew, down to its floor.
    const qint64 first = std::min(over, aboveFloor(grew));
    out[size_t(grew)] += first;
    over -= first;
    // Then the others, the one furthest over its floor first.
    while (over > 0) {
        int furthest = -1;
        for (int i = 0; i < kCaches; ++i) {
            if (aboveFloor(i) > 0 && (furthest < 0 || aboveFloor(i) > aboveFloor(furthest)))
                furthest = i;
        }
        if (furthest < 0)
            break; // every cache at its floor: the floors themselves exceed the budget
        const qint64 take = std::min(over, aboveFloor(furthest));
        out[size_t(furthest)] += take;
        over -= take;
    }
    return out;
}

CacheBudget &CacheBudget::shared()
{
    static CacheBudget *const instance = new CacheBudget(kTotalBytes, kFloors);
    return *instance;
}

void CacheBudget::attach(Cache cache, std::function<qint64()> kept,
                         std::function<void(qint64)> shed)
{
    Shared &s = ::shared();
    QMutexLocker lock(&s.mutex);
    s.caches[size_t(cache)] = Attached{std::move(kept), std::move(shed)};
}

CacheBudget::Bytes CacheBudget::keptNow() const
{
    Shared &s = ::shared();
    QMutexLocker lock(&s.mutex);
    Bytes kept{};
    for (int i = 0; i < kCaches; ++i) {
        if (s.caches[size_t(i)].kept)
            kept[size_t(i)] = s.caches[size_t(i)].kept();
    }
    return kept;
}

void CacheBudget::grew(Cache cache)
{
    if (t_settling) {
        t_again = true;
        return;
    }
    Shared &s = ::shared();
    QMutexLocker lock(&s.mutex);
    t_settling = true;
    Cache grown = cache;
    do {
        t_again = false;
        Bytes kept{};
        for (int i = 0; i < kCaches; ++i) {
            if (s.caches[size_t(i)].kept)
                kept[size_t(i)] = s.caches[size_t(i)].kept();
        }
        const Bytes shed = shedding(grown, kept);
        for (int i = 0; i < kCaches; ++i) {
            if (shed[size_t(i)] > 0 && s.caches[size_t(i)].shed)
                s.caches[size_t(i)].shed(shed[size_t(i)]);
        }
        // Memory handed from one cache to another (a decode's buffer to the pool) is settled
        // again, the receiving cache first.
        grown = Buffers;
    } while (t_again);
    t_settling = false;
}
