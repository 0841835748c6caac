#include "base/allocator.hpp"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tramil {

void return_large_blocks_to_the_system() {
#ifdef __GLIBC__
    // The library's own starting value; setting it explicitly keeps it from moving.
    constexpr int LARGE_BLOCK_BYTES = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK_BYTES);
#endif
}

void keep_threads_in_one_heap() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace tramil
