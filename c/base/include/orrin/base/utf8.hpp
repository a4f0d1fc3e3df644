// UTF-8 as every reader of the system accepts it: no overlong forms, no
// surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orrin {

// Length of the well-formed sequence that starts at `p` (whose first byte is
// 0x80 or above, with p < end), or 0 when it is not one.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) noexcept;

// Length of the longest prefix of [p, end) made of whole well-formed
// sequences: end - p when all of it is, else where the first bad one starts.
// ASCII is passed over eight bytes at a time.
std::size_t utf8_valid_prefix(const unsigned char* p, const unsigned char* end) noexcept;

bool valid_utf8(std::string_view text) noexcept;
bool valid_utf8(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace orrin
