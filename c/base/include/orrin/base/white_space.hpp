// Unicode White_Space in UTF-8 text: the ASCII spaces and controls 9 to 13,
// U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F
// and U+3000.
#pragma once

#include <cstddef>
#include <string_view>

namespace orrin {

// Length in bytes of the White_Space character at the start of `text`, or 0.
std::size_t white_space_at(std::string_view text) noexcept;

// `text` without White_Space at either end.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace orrin
