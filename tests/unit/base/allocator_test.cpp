#include "base/allocator.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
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

// How many heaps the allocator has once a new thread has allocated and ended.
int heaps_after_a_thread_allocates() {
    std::thread([] {
        void* volatile block = std::malloc(64);
        std::free(block);
    }).join();
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    std::string report(text, size);
    std::free(text);
    int heaps = 0;
    for (std::size_t at = report.find("<heap nr="); at != std::string::npos;
         at = report.find("<heap nr=", at + 1)) {
        ++heaps;
    }
    return heaps;
}

// Each in a fresh process (the death-test style re-runs the test binary): this one's threads
// may already have heaps of their own.
TEST(Allocator, AThreadAllocatesFromTheOneHeap) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer brings an allocator of its own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            keep_threads_in_one_heap();
            std::_Exit(heaps_after_a_thread_allocates());
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(Allocator, WithoutItAThreadGetsAHeapOfItsOwn) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer brings an allocator of its own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(heaps_after_a_thread_allocates()), ::testing::ExitedWithCode(2), "");
}
#endif

} // namespace
} // namespace tramil
