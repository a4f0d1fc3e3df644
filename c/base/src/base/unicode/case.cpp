/*
 * Maps UTF-8 text to lower or upper case one code point at a time, by binary search in sorted
 * tables. Lower-casing decodes the whole text first, because a capital sigma depends on the
 * letters around it; upper-casing needs no context and decodes as it goes. Bytes that are not
 * UTF-8 travel through as points with a length of 0 and are copied out raw.
 */
#include "orrin/base/unicode/case.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "orrin/base/utf8.hpp"

namespace orrin::unicode {

namespace {

// Tables of this type and of LongMapping must be sorted by `from`, or the searches in
// `append_mapped` miss entries.
struct CaseMapping {
    char32_t from;
    char32_t to;
};

// A mapping to two or three code points; unused places are 0.
struct LongMapping {
    char32_t from;
    std::array<char32_t, 3> to;
};

// Both ends are included. `in_ranges` needs its table sorted and free of overlaps, as it tests a
// single candidate range.
struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "case_tables.inc"

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;
constexpr char32_t kSmallSigma = 0x03C3;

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
    // The mask strips the length bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t c = *p & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (p[k] & 0x3F);
    return {c, n};
}

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t c) noexcept {
    const auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                     [](char32_t v, const CodeRange& r) { return v < r.first; });
    // The search finds the first range that starts after `c`, so only the one before it can hold
    // `c`; at the table's start there is none.
    return it != std::begin(ranges) && c <= std::prev(it)->last;
}

// Appends the mapping of `c` from a single-point table and its longer
// companion; a point in neither maps to itself.
template <std::size_t N, std::size_t M>
void append_mapped(std::string& out, char32_t c, const CaseMapping (&single)[N], const LongMapping (&longer)[M]) {
    const auto it = std::lower_bound(std::begin(single), std::end(single), c,
                                     [](const CaseMapping& m, char32_t v) { return m.from < v; });
    if (it != std::end(single) && it->from == c) {
        append_utf8(out, it->to);
        return;
    }
    const auto lit = std::lower_bound(std::begin(longer), std::end(longer), c,
                                      [](const LongMapping& m, char32_t v) { return m.from < v; });
    if (lit != std::end(longer) && lit->from == c) {
        for (const char32_t p : lit->to) {
            // Zero is padding here; written out, it would put NUL bytes into the text.
            if (p != 0) append_utf8(out, p);
        }
        return;
    }
    append_utf8(out, c);
}

std::vector<Decoded> decode(std::string_view text) {
    std::vector<Decoded> points;
    points.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_at(text, i);
        points.push_back(d);
        // A bad byte has length 0 but must still advance by one, or the loop would never end.
        i += d.bytes == 0 ? 1 : d.bytes;
    }
    return points;
}

// Final_Sigma: a cased letter before (case-ignorables between) and none after.
bool ends_word(const std::vector<Decoded>& points, std::size_t at) noexcept {
    // Looks at the source points, not at the output. In "ΟΔΟΣ" the sigma at 3 has a cased letter
    // before it and the end after it, so it is final; a sigma standing alone stops at i == 0 and
    // stays the ordinary small one.
    std::size_t i = at;
    while (i > 0 && in_ranges(kCaseIgnorable, points[i - 1].point)) --i;
    if (i == 0 || !in_ranges(kCased, points[i - 1].point)) return false;
    std::size_t j = at + 1;
    while (j < points.size() && in_ranges(kCaseIgnorable, points[j].point)) ++j;
    return j == points.size() || !in_ranges(kCased, points[j].point);
}

}  // namespace

std::string lower_case(std::string_view text) {
    // ASCII text (most names and searches) maps within ASCII, letter by letter.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    const std::vector<Decoded> points = decode(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const Decoded d = points[k];
        if (d.bytes == 0) {
            // Pushed as a byte: append_utf8 would turn a stray 0xFF into the two bytes of U+00FF.
            out.push_back(static_cast<char>(d.point));
        } else if (d.point == kCapitalSigma) {
            append_utf8(out, ends_word(points, k) ? kFinalSigma : kSmallSigma);
        } else {
            append_mapped(out, d.point, kLowerMappings, kLowerLonger);
        }
    }
    return out;
}

std::string upper_case(std::string_view text) {
    std::string out;
    // Only a first guess, as a mapping may take more bytes than its source; the string grows when
    // needed.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_at(text, i);
        if (d.bytes == 0) {
            out.push_back(static_cast<char>(d.point));
            ++i;
            continue;
        }
        append_mapped(out, d.point, kUpperMappings, kUpperLonger);
        i += d.bytes;
    }
    return out;
}

}  // namespace orrin::unicode
