#include "orrin/sound_design/preset/document/metadata.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "orrin/base/utf8.hpp"
#include "orrin/base/white_space.hpp"

namespace orrin::sound_design {

namespace {

struct LowerMapping {
    char32_t from;
    char32_t to;
};

struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "lower_case_tables.inc"

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kDottedCapitalI = 0x0130;  // lowers to i and a combining dot

// A decoded code point; `bytes` 0 marks a byte that is not UTF-8, kept as is.
struct Decoded {
    char32_t point;
    std::size_t bytes;
};

Decoded decode_at(std::string_view text, std::size_t i) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
    if (*p < 0x80) return {*p, 1};
    const std::size_t n = utf8_sequence(p, reinterpret_cast<const unsigned char*>(text.data()) + text.size());
    if (n == 0) return {*p, 0};
    char32_t c = *p & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (p[k] & 0x3F);
    return {c, n};
}

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t c) noexcept {
    const auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                     [](char32_t v, const CodeRange& r) { return v < r.first; });
    return it != std::begin(ranges) && c <= std::prev(it)->last;
}

char32_t lower_point(char32_t c) noexcept {
    const auto it = std::lower_bound(std::begin(kLowerMappings), std::end(kLowerMappings), c,
                                     [](const LowerMapping& m, char32_t v) { return m.from < v; });
    return it != std::end(kLowerMappings) && it->from == c ? it->to : c;
}

// Final_Sigma: a cased letter before (case-ignorables between) and none after.
bool ends_word(const std::vector<char32_t>& points, std::size_t at) noexcept {
    std::size_t i = at;
    while (i > 0 && in_ranges(kCaseIgnorable, points[i - 1])) --i;
    if (i == 0 || !in_ranges(kCased, points[i - 1])) return false;
    std::size_t j = at + 1;
    while (j < points.size() && in_ranges(kCaseIgnorable, points[j])) ++j;
    return j == points.size() || !in_ranges(kCased, points[j]);
}

bool only_white_space(std::string_view text) noexcept { return trim_white_space(text).empty(); }

// Category Cc: U+0000..U+001F and U+007F..U+009F.
bool has_control(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

}  // namespace

std::string lower_case(std::string_view text) {
    std::vector<char32_t> points;
    std::vector<std::size_t> widths;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_at(text, i);
        points.push_back(d.point);
        widths.push_back(d.bytes);
        i += d.bytes == 0 ? 1 : d.bytes;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const char32_t c = points[k];
        if (widths[k] == 0) {
            out.push_back(static_cast<char>(c));
        } else if (c == kCapitalSigma) {
            append_utf8(out, ends_word(points, k) ? kFinalSigma : kSmallSigma);
        } else if (c == kDottedCapitalI) {
            append_utf8(out, U'i');
            append_utf8(out, 0x0307);
        } else {
            append_utf8(out, lower_point(c));
        }
    }
    return out;
}

Status<PresetError> validate_metadata(const Metadata& metadata) {
    if (metadata.title.empty() || only_white_space(metadata.title) || metadata.title.size() > kMaxTitleBytes) {
        return fail(PresetError::message("title must be nonempty and at most 512 UTF-8 bytes"));
    }
    if (metadata.description.size() > kMaxDescriptionBytes || metadata.tags.size() > kMaxTags) {
        return fail(PresetError::message("description or tag count exceeds its limit"));
    }
    std::unordered_set<std::string> seen;
    for (const std::string& tag : metadata.tags) {
        if (tag.empty() || only_white_space(tag) || tag.size() > kMaxTagBytes || !seen.insert(lower_case(tag)).second) {
            return fail(
                PresetError::message("tags must be nonempty, unique ignoring case, and at most 128 UTF-8 bytes"));
        }
    }
    if (has_control(metadata.title) || std::any_of(metadata.tags.begin(), metadata.tags.end(), has_control)) {
        return fail(PresetError::message("title and tags cannot contain control characters"));
    }
    return {};
}

}  // namespace orrin::sound_design
