// Handing the memory of a large state document back to the system once a poller cycle is done
// with it: the allocator keeps freed blocks of the body and of the records read from it for its
// own later use, so one large library would otherwise keep the process large until a restart.
#pragma once

#include <cstddef>

namespace tramil {

// Documents at least this large are followed by a release.
inline constexpr std::size_t LARGE_DOCUMENT_BYTES = 1024 * 1024;

// Returns the allocator's free memory to the system after a cycle that read `document_bytes`;
// nothing for smaller documents, or where the allocator offers no way to do it.
void return_freed_memory(std::size_t document_bytes);

} // namespace tramil
