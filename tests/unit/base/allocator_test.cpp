#include "base/allocator.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tramil {
namespace {

#ifdef __GLIBC__
// Bytes held in blocks mapped on their own, while `bytes` more are allocated.
std::size_t mapped_while_holding(std::size_t bytes) {
    void* volatile block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    std::size_t mapped = mallinfo2().hblkhd;
    std::free(block);
    return mapped;
}

TEST(Allocator, LargeBlocksStayMappedOnTheirOwnAfterALargerOneIsFreed) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer brings an allocator of its own";
#endif
    return_large_blocks_to_the_system();
    // On a thread of its own, whose heap has nothing free yet that a block could be cut from (the
    // threshold only counts when the heap must grow), like the poller's.
    std::thread([] {
        std::size_t before = mallinfo2().hblkhd;
        // Freeing a 16 MiB block would otherwise raise the threshold to 16 MiB, and the 4 MiB
        // one after it would come from (and stay in) the heap.
        mapped_while_holding(16u << 20);
        EXPECT_GE(mapped_while_holding(4u << 20), before + (4u << 20));
    }).join();
}
#endif

} // namespace
} // namespace tramil
