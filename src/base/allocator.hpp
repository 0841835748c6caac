// How the C library's allocator treats large blocks, set once at start-up.
#pragma once

namespace tramil {

// Large blocks (the body of a big panel answer, a parsed document) are mapped on their own and
// go back to the system when freed. The C library otherwise raises its threshold for that after
// the first large block is freed, and from then on keeps up to twice as much in its heaps for
// the life of the process: one 80 MiB answer left the process 37 MiB larger for good.
void return_large_blocks_to_the_system();

// Every thread allocates from the one heap. The C library otherwise gives each thread that
// allocates a heap of its own (the poller's, the watchdog's, the probes', the workers'), each
// keeping its own free and partly used pages; these threads allocate little and seldom, so they
// would rarely wait for one another. Set before the first thread starts.
void keep_threads_in_one_heap();

} // namespace tramil
