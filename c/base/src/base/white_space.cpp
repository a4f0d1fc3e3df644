/*
 * Recognises one White_Space character in UTF-8 at the front of a text and strips runs of them
 * from both ends. The trimmer asks the same recogniser at both ends, so the set of characters is
 * kept in one place.
 */
#include "orrin/base/white_space.hpp"

namespace orrin {

std::size_t white_space_at(std::string_view s) noexcept {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (s.size() >= 2 && c == 0xC2) {
        const auto d = static_cast<unsigned char>(s[1]);
        if (d == 0x85 || d == 0xA0) return 2;
    }
    if (s.size() >= 3) {
        const auto d = static_cast<unsigned char>(s[1]);
        const auto e = static_cast<unsigned char>(s[2]);
        if (c == 0xE1 && d == 0x9A && e == 0x80) return 3;  // U+1680
        if (c == 0xE2 && d == 0x80 && (e <= 0x8A || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3;
        if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3;  // U+205F
        if (c == 0xE3 && d == 0x80 && e == 0x80) return 3;  // U+3000
    }
    return 0;
}

std::string_view trim_white_space(std::string_view s) noexcept {
    while (std::size_t n = white_space_at(s)) s.remove_prefix(n);
    // A character at the end is one of the last three bytes that reads as
    // White_Space of exactly that length.
    for (bool trimmed = true; trimmed && !s.empty();) {
        trimmed = false;
        // The match has to fill the whole suffix. For "a" followed by C2 A0, n = 1 sees only A0
        // and gets 0, then n = 2 gets 2 and both bytes go.
        for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
            if (white_space_at(s.substr(s.size() - n)) == n) {
                s.remove_suffix(n);
                trimmed = true;
                break;
            }
        }
    }
    return s;
}

}  // namespace orrin
