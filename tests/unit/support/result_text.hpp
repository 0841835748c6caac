// The text a result carries, whichever its side: the value, or the error's message.
#pragma once

#include "base/result.hpp"

#include <optional>
#include <string>

namespace tramil {

inline std::string text_of(const Result<std::string>& result) {
    return result ? *result : result.error().message;
}

// The error's message; empty for a success.
template <class T> std::string error_text(const Result<T>& result) {
    return result ? std::string() : result.error().message;
}

// Nothing for a success, else the error's message.
inline std::optional<std::string> failure_text(const Result<void>& result) {
    return result ? std::nullopt : std::optional<std::string>(result.error().message);
}

// The outcome that `failure` describes: a success for nothing, else an error of kind Other.
inline Result<void> outcome_of(const std::optional<std::string>& failure) {
    if (failure) {
        return Error{ErrorKind::Other, *failure};
    }
    return {};
}

} // namespace tramil
