#include "orrin/base/utf8.hpp"

namespace orrin {

std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) noexcept {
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

bool valid_utf8(std::span<const std::uint8_t> bytes) noexcept {
    const unsigned char* p = bytes.data();
    const unsigned char* end = p + bytes.size();
    while (p != end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t len = utf8_sequence(p, end);
        if (len == 0) return false;
        p += len;
    }
    return true;
}

bool valid_utf8(std::string_view text) noexcept {
    return valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace orrin
