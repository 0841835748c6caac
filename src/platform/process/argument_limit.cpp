#include "platform/process/argument_limit.hpp"

#include <unistd.h>

namespace tramil::process {

std::optional<std::size_t> single_argument_limit() {
#ifdef __linux__
    // The kernel refuses a longer one with E2BIG ("Argument list too long").
    constexpr std::size_t PAGES_PER_ARGUMENT = 32;
    long page = ::sysconf(_SC_PAGESIZE);
    return PAGES_PER_ARGUMENT * static_cast<std::size_t>(page > 0 ? page : 4096);
#else
    return std::nullopt;
#endif
}

} // namespace tramil::process
