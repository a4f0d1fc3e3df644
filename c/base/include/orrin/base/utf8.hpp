// UTF-8 as every reader of the system accepts it: no overlong forms, no
// surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

// Writes the UTF-8 form of `cp` (at most U+10FFFF, no surrogate) at `out`
// and returns the end of what it wrote: one to four bytes.
inline char* encode_utf8(char* out, char32_t cp) noexcept {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

inline void append_utf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, encode_utf8(bytes, cp));
}

}  // namespace orrin
