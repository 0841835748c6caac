// How long one argument of a program started with exec may be.
#pragma once

#include <cstddef>
#include <optional>

namespace tramil::process {

// The most bytes one argument may hold, its terminating NUL included (Linux's MAX_ARG_STRLEN,
// 32 pages: 128 KiB with 4 KiB pages); nothing where only the total of the arguments and the
// environment is limited.
std::optional<std::size_t> single_argument_limit();

} // namespace tramil::process
