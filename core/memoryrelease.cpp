/*
 * Tunes glibc's allocator and trims its free memory, keeping an atomic count of the requests.
 */
#include "memoryrelease.h"

#include <atomic>
#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::atomic<int> g_releases{0};

} // namespace

namespace MemoryRelease {

void configureAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif
}

bool returnFreeMemory()
{
    // Counted on other C libraries too, where nothing is released.
    ++g_releases;
#if defined(__GLIBC__)
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

int releases()
{
    return g_releases.load();
}

} // namespace MemoryRelease
