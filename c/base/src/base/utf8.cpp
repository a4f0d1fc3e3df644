#include "orrin/base/utf8.hpp"

#include <bit>
#include <cstring>

namespace orrin {

namespace {

// Kept inline here so that the run validator pays no call per character.
inline std::size_t sequence_at(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned char c = p[0];
    std::size_t len;
    // The second byte's range rules out overlong forms (E0, F0), surrogates
    // (ED) and values past U+10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < len) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (std::size_t i = 2; i < len; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    }
    return len;
}

}  // namespace

std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) noexcept { return sequence_at(p, end); }

std::size_t utf8_valid_prefix(const unsigned char* const begin, const unsigned char* const end) noexcept {
    constexpr std::uint64_t highs = 0x8080808080808080;
    const unsigned char* p = begin;
    while (p != end) {
        if (*p < 0x80) {
            if (end - p < 8) {
                ++p;
                continue;
            }
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
            const std::uint64_t high = v & highs;
            if (high == 0) {
                p += 8;
                continue;
            }
            p += std::countr_zero(high) / 8;  // to the first byte of 0x80 or above
        }
        // Characters past ASCII follow each other in most texts that have them.
        const std::size_t len = sequence_at(p, end);
        if (len == 0) break;
        p += len;
    }
    return static_cast<std::size_t>(p - begin);
}

bool valid_utf8(std::span<const std::uint8_t> bytes) noexcept {
    const unsigned char* p = bytes.data();
    return utf8_valid_prefix(p, p + bytes.size()) == bytes.size();
}

bool valid_utf8(std::string_view text) noexcept {
    return valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace orrin
