// The text a result carries, whichever its side: the value, or the error's message.
#pragma once

#include "base/result.hpp"

#include <string>

namespace tramil {

inline std::string text_of(const Result<std::string>& result) {
    return result ? *result : result.error().message;
}

} // namespace tramil
