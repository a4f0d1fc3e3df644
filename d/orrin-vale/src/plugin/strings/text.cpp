/*
 * Converts between UTF-8 and the host's fixed text fields. The writers zero the whole field first
 * and keep the last unit free, so the text is always terminated and overlong text is cut;
 * read_tchar refuses malformed text instead of repairing it.
 */
#include "orrin/plugin/strings/text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "orrin/base/utf8.hpp"

namespace orrin::plugin {

namespace {

// The code point of the well-formed sequence of `length` bytes at `p`.
char32_t decode(const unsigned char* p, std::size_t length) noexcept {
    if (length == 1) return p[0];
    // The mask strips the length marker. For E2 82 AC it is 0x0F: 2, then 0x82, then 0x20AC.
    char32_t cp = p[0] & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3Fu);
    return cp;
}

}  // namespace

void write_tchar(std::string_view text, std::span<vst::TChar> out) noexcept {
    std::fill(out.begin(), out.end(), vst::TChar{0});
    if (out.empty()) return;
    const std::size_t limit = out.size() - 1;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    std::size_t units = 0;
    while (p < end) {
        const std::size_t length = *p < 0x80 ? 1 : utf8_sequence(p, end);
        // A malformed sequence ends the text; what came before it stays.
        if (length == 0) return;
        const char32_t cp = decode(p, length);
        const std::size_t need = cp < 0x10000 ? 1 : 2;
        // A surrogate pair is written whole or not at all. U+1F600 becomes D83D DE00.
        if (units + need > limit) return;
        if (need == 1) {
            out[units] = static_cast<vst::TChar>(cp);
        } else {
            const char32_t v = cp - 0x10000;
            out[units] = static_cast<vst::TChar>(0xD800 + (v >> 10));
            out[units + 1] = static_cast<vst::TChar>(0xDC00 + (v & 0x3FF));
        }
        units += need;
        p += length;
    }
}

void write_char8(std::string_view text, std::span<vst::char8> out) noexcept {
    std::fill(out.begin(), out.end(), vst::char8{0});
    if (out.empty()) return;
    const std::size_t n = std::min(out.size() - 1, text.size());
    std::memcpy(out.data(), text.data(), n);
}

std::optional<std::string> read_tchar(const vst::TChar* text) {
    if (text == nullptr) return std::nullopt;
    std::size_t length = 0;
    while (length < vst::kString128Units && text[length] != 0) ++length;
    // No terminator within the field, so the text is refused.
    if (length == vst::kString128Units) return std::nullopt;
    std::string out;
    // Three bytes a unit is enough: a surrogate pair needs four for two units.
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The end test comes first, so a high surrogate in last place is refused without
            // reading on.
            if (i + 1 == length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

}  // namespace orrin::plugin
