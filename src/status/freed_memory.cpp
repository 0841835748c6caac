#include "status/freed_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tramil {

void return_freed_memory(std::size_t document_bytes) {
    if (document_bytes < LARGE_DOCUMENT_BYTES) {
        return;
    }
#if defined(__GLIBC__)
    // Every arena, the poller thread's own included, gives back its free pages.
    malloc_trim(0);
#endif
}

} // namespace tramil
