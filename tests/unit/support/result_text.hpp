// The text a result carries, whichever its side: the value, or the error's message.
#pragma once

#include "base/result.hpp"

#include <string>

namespace tramil {

inline std::string text_of(const Result<std::string>& result) {
    return result ? *result : result.error().message;
}

// The error's message; empty for a success.
template <class T> std::string error_text(const Result<T>& result) {
    return result ? std::string() : result.error().message;
}

} // namespace tramil
