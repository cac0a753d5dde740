#pragma once

// Gives memory the program freed back to the system. The C library keeps freed heap memory for
// later allocations; after a visit's pictures (hundreds of megabytes decoded, composed and
// encoded on many threads) that is most of the program's resident size. Called once a visit's
// work has settled, not on a hot path.
namespace MemoryRelease {

// Sets the C library's allocator up for a program of large pictures made on many threads, once
// at start before the threads: blocks of 256 KiB and more are mapped on their own and go back
// to the system when freed (glibc otherwise raises that limit up to 32 MiB as such blocks are
// freed, and pictures of a few MiB then stay in the heap as freed memory the system does not
// get back), and two heap arenas instead of eight per core, which each kept their own freed
// memory. Measured with the guest-wait bench: 335 MiB resident after two visits instead of
// 576 MiB, the peak 741 MiB instead of 933 MiB. Nothing elsewhere than glibc.
void configureAllocator();

// Returns the free memory of every heap arena to the system (malloc_trim on glibc; nothing
// elsewhere). Any thread. Returns whether memory was released.
bool returnFreeMemory();

// How many times returnFreeMemory() has run in this process.
int releases();

} // namespace MemoryRelease
