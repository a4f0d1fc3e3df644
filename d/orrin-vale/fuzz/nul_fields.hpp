// Fuzz inputs cut into NUL-separated fields, and the stop on a broken check.
#pragma once

#include <cstdlib>
#include <string_view>

namespace orrin::vale::fuzz {

inline void require(bool holds) {
    if (!holds) std::abort();
}

// The text up to the next NUL (or the end), removed with its NUL.
inline std::string_view take_field(std::string_view& text) {
    const std::size_t end = text.find('\0');
    const std::string_view piece = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return piece;
}

}  // namespace orrin::vale::fuzz
