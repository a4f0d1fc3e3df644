/*
 * Turns JSON text into a flat array of nodes in document order, then answers queries by walking
 * that array through indices instead of pointers. The parser pushes a node when a value begins and
 * completes it when the value ends; a container then links to the node after its last descendant,
 * which lets readers step over whole subtrees. Nodes hold 32-bit offsets into the source, while
 * decoded strings and non-integer numbers sit in side stores of the document that a node's link
 * points into. The value queries at the end depend on this layout, so any change to what the
 * parser stores must be matched there.
 */
#include "orrin/json/document.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decimal.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/json/number.hpp"

namespace orrin::json {

namespace {

// The flags byte is read according to the node's kind, so a boolean's flag may share its bit with
// a flag for numbers or strings.
constexpr std::uint8_t kTrue = 1;  // boolean
constexpr std::uint8_t kInteger = detail::kIntegerNumber;
constexpr std::uint8_t kEscaped = detail::kEscapedString;

constexpr bool is_space(char c) noexcept { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Flags, in the high bit of each byte, the bytes of `v` that end a run of
// string text: quote, backslash and control characters. Bytes above a flagged
// one may be flagged falsely (borrows), so only the lowest flag is exact.
constexpr std::uint64_t run_enders(std::uint64_t v) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    // Sets the high bit of a byte that is zero; XOR with a repeated character first turns every
    // byte equal to that character into zero.
    auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    // The subtraction catches control characters: 0x1F - 0x20 wraps to 0xFF, whose high bit is
    // set, while 0x20 gives 0. The `& ~v` keeps bytes of 0x80 and above from being flagged, since
    // their own high bit is set.
    return (((v - 0x20 * ones) & ~v) | has_zero(v ^ ('"' * ones)) | has_zero(v ^ ('\\' * ones))) & highs;
}

// The one-byte form of the test in run_enders and in the SSE2 loop of skip_text; all three must
// agree, or where a string stops would depend on how many bytes are left.
constexpr bool ends_run(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

// The byte each one-character escape stands for, by the character after the
// backslash; 0 for the rest ("\u" included).
constexpr std::array<char, 256> kUnescaped = [] {
    // No escape decodes to a zero byte, so 0 can mean "not a one-character escape". skip_escape
    // validates with this table and unescape decodes with it, so an entry added here is accepted
    // and decoded together.
    std::array<char, 256> t{};
    t['"'] = '"';
    t['\\'] = '\\';
    t['/'] = '/';
    t['b'] = '\b';
    t['f'] = '\f';
    t['n'] = '\n';
    t['r'] = '\r';
    t['t'] = '\t';
    return t;
}();

#if !defined(__SSE2__)
bool eight_blanks(const char* p) noexcept {
    // Copied out with memcpy because `p` may be unaligned; all eight bytes compared are equal, so
    // byte order does not matter.
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v == 0x2020202020202020;
}
#endif

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits already checked.
std::uint32_t hex4_value(const char* p) noexcept {
    // Most significant digit first: "00e9" gives 0xE9. Unlike Parser::hex4 it tests nothing, and a
    // bad digit's -1 would silently spoil the sum.
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v * 16 + static_cast<std::uint32_t>(hex_value(p[i]));
    return v;
}

// Room the decoding of a string needs past its text's length.
constexpr std::size_t kUnescapeSlack = 16;

// Decodes string text [from, to) whose escapes are all checked into `out`,
// which has room for the text and kUnescapeSlack bytes (no escape decodes
// longer than it is written); bytes may be read up to `readable`. Returns the
// end of the decoded text.
char* unescape(const char* from, const char* const to, const char* const readable, char* out) noexcept {
    while (true) {
        const char* backslash;
#if defined(__SSE2__)
        // Sixteen bytes copied at a time up to the next backslash or the end.
        // The store may run past either, into the slack at most: the decoded
        // text never gets ahead of the source.
        if (readable - from >= 16) {
            // `readable` is the end of the whole document, not of this string, so the load may
            // take in the closing quote and the text behind it; the check against `left` below
            // discards those bytes.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
            const std::ptrdiff_t left = to - from;
            // The extra bit 16 stands in when no backslash is found, so the count is then exactly
            // 16 and never that of an empty mask.
            const int at = std::countr_zero(found | 0x10000u);
            // The string ends before any backslash of its own; one found at or past `to` belongs
            // to later text. Testing this before the backslash is used keeps the decoder inside
            // its string.
            if (at >= left) return out + left;
            // Only the bytes before the backslash count; what was stored after them is overwritten
            // by the next step.
            out += at;
            if (at == 16) {
                from += 16;
                continue;
            }
            backslash = from + at;
        } else
#endif
        {
            // Reached near the end of the document, where a sixteen-byte load would pass
            // `readable`, or without SSE2 for every run; here exactly the run's bytes are copied.
            backslash = static_cast<const char*>(std::memchr(from, '\\', static_cast<std::size_t>(to - from)));
            const char* const stop = backslash != nullptr ? backslash : to;
            std::memcpy(out, from, static_cast<std::size_t>(stop - from));
            out += stop - from;
            if (backslash == nullptr) return out;
        }
        const char e = backslash[1];
        from = backslash + 2;
        if (e != 'u') {
            *out++ = kUnescaped[static_cast<unsigned char>(e)];
            continue;
        }
        // `from` stands on the first hex digit, after the backslash and the `u`.
        std::uint32_t cp = hex4_value(from);
        from += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {  // a leading surrogate, its trailing one next
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4_value(from + 2) - 0xDC00);
            from += 6;
        }
        out = encode_utf8(out, cp);
    }
}

}  // namespace

// Recursive-descent reader over the owned source; nesting is bounded by
// kMaxDepth, so the recursion is too.
class Parser {
    // A count of nodes, not of bytes.
    static constexpr std::size_t kUpFrontNodes = std::size_t{1} << 20;

public:
    // Keeps raw pointers into the source and a reference to the document, so both must stay in
    // place until run() has returned.
    explicit Parser(Document& doc)
        : doc_(doc), begin_(doc.source_.data()), p_(begin_), end_(begin_ + doc.source_.size()) {}

    // Accepts exactly one value with optional blanks around it. Every parsing method that returns
    // false has set `error_` first, which is why it can be dereferenced here without a test.
    Status<Error> run() {
        // Room for a node per 16 bytes, at most 16 MiB up front: a large text
        // is mostly long strings (a patch's names), and the room is held
        // beside the decoded record; past it the nodes grow by doubling.
        const std::size_t estimate = std::min<std::size_t>(doc_.source_.size() / 16 + 4, kUpFrontNodes);
        doc_.nodes_.reserve(estimate);
        doc_.numbers_.reserve(estimate);
        if (!value(0)) return std::unexpected(std::move(*error_));
        skip_space();
        if (p_ != end_) {
            fail_at(p_, "trailing characters");
            return std::unexpected(std::move(*error_));
        }
        return {};
    }

private:
    // The narrowing loses nothing, because both parse entry points refuse texts of 2^32 - 1 bytes
    // or more.
    std::uint32_t offset(const char* p) const noexcept { return static_cast<std::uint32_t>(p - begin_); }

    // Returns false so that a caller can report and leave in one statement. The line and column
    // are worked out only here, by rescanning the source, so parsing itself keeps no line count.
    bool fail_at(const char* p, std::string_view text) {
        error_ = Error::syntax(std::string(text), doc_.position_of(offset(p)));
        return false;
    }
    bool fail_eof(std::string_view text) {
        Position at = doc_.position_of(doc_.source_.size());
        // For "[1" the end is column 3 and the report says column 2. After a final line feed the
        // column becomes 0 on the new line.
        if (at.column > 0) --at.column;  // the last byte read
        error_ = Error::eof(std::string(text), at);
        return false;
    }

    void skip_space() noexcept {
        // The wide steps are tried only after one blank has been seen, so compact text pays for a
        // single comparison. The outer loop then resumes, because the wide steps stop at line
        // feeds and tabs as well as at real text.
        while (p_ != end_ && is_space(*p_)) {
            ++p_;
            // Indentation of pretty documents, many blanks at a time.
#if defined(__SSE2__)
            const __m128i blank = _mm_set1_epi8(' ');
            while (end_ - p_ >= 16) {
                const auto others = static_cast<unsigned>(_mm_movemask_epi8(
                                        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p_)), blank))) ^
                                    0xFFFFu;
                // Each set bit marks a byte that is not a blank, the lowest being the first in the
                // text: four blanks and then a quote set bit 4, so `p_` moves by 4.
                if (others != 0) {
                    p_ += std::countr_zero(others);
                    break;
                }
                p_ += 16;
            }
#else
            while (end_ - p_ >= 8 && eight_blanks(p_)) p_ += 8;
#endif
        }
    }

    // Returns an index rather than a reference, since pushing children may move the array. The end
    // and link stay 0 until the value has been read.
    std::uint32_t push(Kind kind, const char* start) {
        std::vector<detail::Node>& nodes = doc_.nodes_;
        if (nodes.size() == nodes.capacity()) {
            // Every value but the first takes at least two bytes (itself and a
            // separator or bracket), which bounds the node count by the input.
            const std::size_t most = doc_.source_.size() / 2 + 2;
            // Doubling is clipped to that bound: a 1000-byte text asks for room for 66 nodes at
            // first, then 132, 264 and finally 502 instead of 528.
            nodes.reserve(std::min(std::max<std::size_t>(nodes.capacity() * 2, 64), most));
        }
        doc_.nodes_.push_back(detail::Node{offset(start), 0, 0, kind, 0});
        return static_cast<std::uint32_t>(doc_.nodes_.size() - 1);
    }
    // Must run after the value's last byte is consumed and all its descendants are pushed. In
    // `[1,[2]]` the nodes are 0 to 3 and both arrays link to 4; an empty container links to its
    // own index plus one. Other kinds are left alone because their link may already point into the
    // string pool or the number store.
    void finish(std::uint32_t index) noexcept {
        detail::Node& n = doc_.nodes_[index];
        n.end = offset(p_);
        if (n.kind == Kind::Array || n.kind == Kind::Object) n.link = static_cast<std::uint32_t>(doc_.nodes_.size());
    }

    // Chooses the reader by the first byte and leaves `p_` just past the value, with blanks after
    // it unread. `depth` counts the containers already open around the value.
    bool value(std::size_t depth) {
        skip_space();
        if (p_ == end_) return fail_eof("EOF while parsing a value");
        switch (*p_) {
            case '{': return object(depth);
            case '[': return array(depth);
            case '"': return string();
            case 't': return literal("true", Kind::Boolean, kTrue);
            case 'f': return literal("false", Kind::Boolean, 0);
            case 'n': return literal("null", Kind::Null, 0);
            default:
                if (*p_ == '-' || is_digit(*p_)) return number();
                return fail_at(p_, "expected value");
        }
    }

    // Stops at the first byte that differs, so "trux" is reported at the x. What follows the word
    // is not examined: in "truefalse" it is the caller that objects to the second word.
    bool literal(std::string_view word, Kind kind, std::uint8_t flags) {
        const std::uint32_t index = push(kind, p_);
        for (char c : word) {
            if (p_ == end_) return fail_eof("EOF while parsing a value");
            if (*p_ != c) return fail_at(p_, "expected ident");
            ++p_;
        }
        doc_.nodes_[index].flags = flags;
        finish(index);
        return true;
    }

    bool number() {
        // Checks the grammar and gathers the value together. "-12.50e3" ends with digits 1250, a
        // digit count of 4 and exponent -2 + 3 = 1.
        const char* start = p_;
        const std::uint32_t index = push(Kind::Number, start);
        bool integer = true;
        // The digits and the exponent are gathered on the way for the conversion.
        std::uint64_t digits = 0;
        std::size_t digit_count = 0;
        std::int64_t exponent = 0;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_) return fail_eof("EOF while parsing a value");
        const char* const first_digit = p_;
        if (*p_ == '0') {
            ++p_;
            // A leading zero must stand alone, so "01" is refused at the 1. The size comparison
            // further down relies on integers having no padding zeros.
            if (p_ != end_ && is_digit(*p_)) return fail_at(p_, "invalid number");
        } else if (is_digit(*p_)) {
            while (p_ != end_ && is_digit(*p_)) digits = 10 * digits + static_cast<std::uint64_t>(*p_++ - '0');
        } else {
            return fail_at(p_, "invalid number");
        }
        // Counts every digit written, leading zeros included, so "0.5" counts two. That can only
        // send a number to the conversion from text needlessly, never skip it when it is needed.
        digit_count = static_cast<std::size_t>(p_ - first_digit);
        if (p_ != end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_) return fail_eof("EOF while parsing a value");
            if (!is_digit(*p_)) return fail_at(p_, "invalid number");
            const char* const fraction = p_;
            while (end_ - p_ >= 8 && detail::eight_digits(p_)) {
                digits = digits * 100'000'000 + detail::eight_digit_value(p_);
                p_ += 8;
            }
            while (p_ != end_ && is_digit(*p_)) digits = 10 * digits + static_cast<std::uint64_t>(*p_++ - '0');
            digit_count += static_cast<std::size_t>(p_ - fraction);
            // Minus the number of fraction digits, since they were folded into `digits` as if
            // there were no point.
            exponent = fraction - p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            bool negative_exponent = false;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) negative_exponent = *p_++ == '-';
            if (p_ == end_) return fail_eof("EOF while parsing a value");
            if (!is_digit(*p_)) return fail_at(p_, "invalid number");
            // The cap keeps this far from 64-bit overflow while still dwarfing any fraction
            // length: capped values are at least 2^40, whereas the text has fewer than 2^32 bytes.
            std::int64_t e = 0;
            for (; p_ != end_ && is_digit(*p_); ++p_) {
                // Past this bound the value is zero or infinite whatever the digits.
                if (e < (std::int64_t{1} << 40)) e = 10 * e + (*p_ - '0');
            }
            exponent += negative_exponent ? -e : e;
        }
        const std::string_view text(start, static_cast<std::size_t>(p_ - start));
        if (integer) {
            // Fits a 64-bit integer of its sign; "-0" counts as a floating-point zero.
            const std::string_view magnitude = text.substr(negative ? 1 : 0);
            // An integer could not keep the sign, so this is stored as the binary64 value -0.0.
            if (negative && magnitude == "0") {
                integer = false;
            } else if (magnitude.size() > 20) {
                integer = false;
            } else if (magnitude.size() >= 19) {
                // Compare against 18446744073709551615 / 9223372036854775808 by text.
                const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
                // With equal lengths and no leading zeros, text order is numeric order. The limits
                // have 19 and 20 digits, so -9223372036854775809 fails by comparison and a
                // negative number of 20 digits fails by length; both become binary64 values.
                if (magnitude.size() > limit.size() || (magnitude.size() == limit.size() && magnitude > limit)) {
                    integer = false;
                }
            }
        }
        // Converted now, while the text is at hand: walking the tree again
        // later to convert would read the whole source a second time.
        if (!integer) {
            double value;
            auto rounding = detail::Rounding::Unsure;
            // Nineteen digits always fit 64 bits. With more, `digits` may have wrapped around and
            // must not be used, so the text itself is converted instead.
            if (digit_count <= 19) rounding = detail::digits_to_double(negative, digits, exponent, value);
            if (rounding == detail::Rounding::Unsure) {
                // to_double returns false only for values too large for the type, so false can be
                // read as overflow.
                rounding = to_double(text, value) ? detail::Rounding::Exact : detail::Rounding::Overflow;
            }
            if (rounding == detail::Rounding::Overflow) return fail_at(p_ - 1, "number out of range");
            // For a non-integer the link is its slot in the number store. Integers get no slot and
            // are converted from their text on demand by integer_number.
            doc_.nodes_[index].link = static_cast<std::uint32_t>(doc_.numbers_.size());
            doc_.numbers_.push_back(value);
        }
        doc_.nodes_[index].flags = integer ? kInteger : 0;
        finish(index);
        return true;
    }

    // Strings are checked in one pass that finds their end; only those with
    // escapes are then decoded into the pool, knowing their length.
    bool string() {
        // Also reads object keys, so a key gets a String node like any other string.
        const char* start = p_;
        const std::uint32_t index = push(Kind::String, start);
        ++p_;
        bool escaped = false;
        while (true) {
            const char* const run = p_;
            if (skip_text()) {
                // Checking run by run is enough: a run ends at an ASCII byte or at the end of the
                // text, and no valid multi-byte character can span an ASCII byte. Doing it before
                // the tests below means a bad byte is reported ahead of a missing quote that
                // follows it.
                const std::size_t valid = utf8_valid_prefix(reinterpret_cast<const unsigned char*>(run),
                                                            reinterpret_cast<const unsigned char*>(p_));
                if (run + valid != p_) return fail_at(run + valid, "invalid unicode code point");
            }
            if (p_ == end_) return fail_eof("EOF while parsing a string");
            if (*p_ == '"') break;
            if (*p_ != '\\') return fail_at(p_, "control character (\\u0000-\\u001F) found while parsing a string");
            if (!skip_escape()) return false;
            escaped = true;
        }
        ++p_;
        if (escaped) {
            std::string& pool = doc_.pool_;
            // A pool entry is a four-byte length and then the decoded text, and the node's link is
            // the offset of the length; pooled_string reads the same layout.
            const std::size_t pool_start = pool.size();
            const char* const text = start + 1;
            const char* const close = p_ - 1;
            // The lambda returns the size really used, which trims the slack. For the four source
            // bytes `a\nb` it asks for 4 + 4 + 16 bytes past the old end and keeps 4 + 3.
            pool.resize_and_overwrite(
                pool_start + 4 + static_cast<std::size_t>(close - text) + kUnescapeSlack, [&](char* data, std::size_t) {
                    return static_cast<std::size_t>(unescape(text, close, end_, data + pool_start + 4) - data);
                });
            // Links are 32 bits wide, so pool offsets have to fit them too.
            if (pool.size() >= std::numeric_limits<std::uint32_t>::max()) return fail_at(start, "document too large");
            const auto length = static_cast<std::uint32_t>(pool.size() - pool_start - 4);
            std::memcpy(pool.data() + pool_start, &length, 4);
            detail::Node& n = doc_.nodes_[index];
            n.flags = kEscaped;
            n.link = static_cast<std::uint32_t>(pool_start);
        }
        finish(index);
        return true;
    }

    // Past string text up to the next quote, backslash or control character
    // (or the end), sixteen or eight bytes at a time; returns whether any byte
    // of 0x80 or above was passed, whose UTF-8 the caller checks for the whole
    // run.
    bool skip_text() noexcept {
        std::uint64_t seen = 0;  // high bits: bytes of 0x80 or above passed
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        // SSE2 compares bytes only as signed, which would make 0x80 and above look smaller than
        // 0x20. Taking the unsigned maximum with 0x1F and testing for equality finds exactly the
        // bytes up to 0x1F.
        const __m128i control = _mm_set1_epi8(0x1F);
        while (end_ - p_ >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
            const __m128i enders = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                                _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
            const auto at_end = static_cast<unsigned>(_mm_movemask_epi8(enders));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (at_end != 0) {
                const int at = std::countr_zero(at_end);
                p_ += at;
                // The mask keeps only the bytes before the stopping one: with `at` 3 it is 0b111.
                // Later bytes belong to other text and must not trigger a UTF-8 check of this run.
                return seen != 0 || (high & ((1u << at) - 1)) != 0;
            }
            seen |= high;
            p_ += 16;
        }
#endif
        // With SSE2 this takes up what is left once fewer than sixteen bytes remain; without it,
        // it does the main work.
        while (end_ - p_ >= 8) {
            const std::uint64_t v = detail::load_eight(p_);
            const std::uint64_t enders = run_enders(v);
            if (enders != 0) {
                // load_eight puts the first text byte lowest on either byte order, so the lowest
                // flag, the only exact one, is the earliest stop. A flag in byte 2 is bit 23, and
                // 23 / 8 = 2.
                const int at = std::countr_zero(enders) / 8;
                p_ += at;
                return seen != 0 || (v & ((std::uint64_t{1} << (8 * at)) - 1) & 0x8080808080808080) != 0;
            }
            seen |= v & 0x8080808080808080;
            p_ += 8;
        }
        while (p_ != end_ && !ends_run(static_cast<unsigned char>(*p_))) seen |= *p_++ & 0x80;
        return seen != 0;
    }

    // Past the escape at the backslash at `p_`, checked; it is decoded once
    // the string's end is known.
    bool skip_escape() {
        // Accepting an escape here is what lets unescape decode without tests, so the two must
        // take the same forms. Surrogate errors are reported at the last byte consumed.
        ++p_;
        if (p_ == end_) return fail_eof("EOF while parsing a string");
        const char e = *p_++;
        if (kUnescaped[static_cast<unsigned char>(e)] != 0) return true;
        if (e != 'u') return fail_at(p_ - 1, "invalid escape");
        std::uint32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at(p_ - 1, "lone trailing surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                return fail_at(p_ - 1, "lone leading surrogate in hex escape");
            }
            p_ += 2;
            std::uint32_t low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail_at(p_ - 1, "lone leading surrogate in hex escape");
        }
        return true;
    }

    // Advances `p_` digit by digit, so text that ends early and a character that is no hex digit
    // are reported differently, each where it occurs.
    bool hex4(std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            if (p_ == end_) return fail_eof("EOF while parsing a string");
            const int h = hex_value(*p_);
            if (h < 0) return fail_at(p_, "invalid escape");
            out = out * 16 + static_cast<std::uint32_t>(h);
            ++p_;
        }
        return true;
    }

    bool array(std::size_t depth) {
        // Tested before the bracket is consumed, so the error points at the bracket that goes too
        // deep; up to kMaxDepth containers may be open at once.
        if (depth >= kMaxDepth) return fail_at(p_, "recursion limit exceeded");
        const std::uint32_t index = push(Kind::Array, p_);
        ++p_;
        skip_space();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            finish(index);
            return true;
        }
        while (true) {
            if (!value(depth + 1)) return false;
            skip_space();
            if (p_ == end_) return fail_eof("EOF while parsing a list");
            if (*p_ == ',') {
                ++p_;
                skip_space();
                // Caught here because value() would only say "expected value" at the bracket. Text
                // ending after the comma is left to value(), which reports the end of input.
                if (p_ != end_ && *p_ == ']') return fail_at(p_, "trailing comma");
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                break;
            }
            return fail_at(p_, "expected `,` or `]`");
        }
        finish(index);
        return true;
    }

    // Pushes each member as a key node followed directly by its value's subtree; size() relies on
    // that pairing. Repeated names are kept, not refused: find() takes the first and
    // first_repeated_member() detects them.
    bool object(std::size_t depth) {
        if (depth >= kMaxDepth) return fail_at(p_, "recursion limit exceeded");
        const std::uint32_t index = push(Kind::Object, p_);
        ++p_;
        skip_space();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            finish(index);
            return true;
        }
        while (true) {
            if (p_ == end_) return fail_eof("EOF while parsing an object");
            if (*p_ != '"') {
                // The empty object has already returned, so a brace seen here follows a comma, as
                // in `{"a":1,}`.
                if (*p_ == '}' && index + 1 != doc_.nodes_.size()) return fail_at(p_, "trailing comma");
                return fail_at(p_, "key must be a string");
            }
            if (!string()) return false;
            skip_space();
            if (p_ == end_) return fail_eof("EOF while parsing an object");
            if (*p_ != ':') return fail_at(p_, "expected `:`");
            ++p_;
            if (!value(depth + 1)) return false;
            skip_space();
            if (p_ == end_) return fail_eof("EOF while parsing an object");
            if (*p_ == ',') {
                ++p_;
                skip_space();
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                break;
            }
            return fail_at(p_, "expected `,` or `}`");
        }
        finish(index);
        return true;
    }

    Document& doc_;
    const char* begin_;
    const char* p_;
    const char* end_;
    // Set by fail_at and fail_eof before they return false; run() reads it only after such a
    // failure.
    std::optional<Error> error_;
};

std::string Error::message() const {
    if (!at_) return text_;
    return fmt::format("{} at line {} column {}", text_, at_->line, at_->column);
}

Result<Document, Error> Document::parse(std::string_view bytes) {
    // Node offsets are 32 bits, so longer texts are refused before anything is copied.
    if (bytes.size() >= std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(Error::too_large());
    }
    Document doc;
    doc.owned_ = std::make_unique_for_overwrite<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), doc.owned_.get());
    // Views the heap block and not the caller's bytes, so the caller may release its text once
    // this returns.
    doc.source_ = std::string_view(doc.owned_.get(), bytes.size());
    return read(std::move(doc));
}

// Makes no copy: nodes are offsets into the caller's bytes, which must stay alive and unchanged as
// long as the document or its values are used.
Result<Document, Error> Document::parse_borrowed(std::string_view bytes) {
    if (bytes.size() >= std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(Error::too_large());
    }
    Document doc;
    doc.source_ = bytes;
    return read(std::move(doc));
}

Result<Document, Error> Document::read(Document doc) {
    Parser parser(doc);
    ORRIN_TRY(parser.run());
    return doc;
}

Position Document::position_of(std::size_t offset) const noexcept {
    if (offset > source_.size()) offset = source_.size();
    std::uint32_t line = 1;
    std::size_t line_start = 0;
    const char* data = source_.data();
    // The search stops short of `offset`, so a line feed is itself placed on the line it ends.
    for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', offset - (p - data)))) != nullptr;) {
        ++line;
        ++p;
        line_start = static_cast<std::size_t>(p - data);
    }
    return Position{line, static_cast<std::uint32_t>(offset - line_start + 1)};
}

// ---- Value ---------------------------------------------------------------

bool Value::boolean() const {
    check(is_boolean(), "json: boolean() on a value of another kind");
    return (node().flags & kTrue) != 0;
}

// Only for strings that had escapes. Other strings have no pool entry and their link is no pool
// offset, yet just the kind is checked here, so the caller must have tested the flag. The view
// points into the document's pool.
std::string_view Value::pooled_string() const {
    const detail::Node& n = node();
    check(n.kind == Kind::String, "json: string() on a value of another kind");
    std::uint32_t length;
    std::memcpy(&length, doc_->pool_.data() + n.link, 4);
    return std::string_view(doc_->pool_).substr(n.link + 4, length);
}

std::size_t Value::size() const {
    const detail::Node& n = node();
    check(n.kind == Kind::Array || n.kind == Kind::Object, "json: size() on a value that is no container");
    std::size_t count = 0;
    const detail::Node* nodes = doc_->nodes_.data();
    const std::uint32_t step = n.kind == Kind::Object ? 2 : 1;  // objects: key, then value
    // Steps from child to child over whole subtrees, so the cost follows the direct children. For
    // `{"a":[1,2],"b":3}` the index goes 1, 5, 7 and the count is 2.
    for (std::uint32_t i = index_ + 1; i != n.link; ++count) {
        i = detail::next_index(nodes, i + step - 1);
    }
    return count;
}

// Converts the text again on each call and rounds to binary64, so integers beyond 2^53 may change:
// 9007199254740993 gives 9007199254740992.
double Value::integer_number() const {
    check(kind() == Kind::Number, "json: number() on a value of another kind");
    double d = 0;
    to_double(raw(), d);  // integers below 2^64 never overflow
    return d;
}

ElementRange Value::elements() const {
    check(is_array(), "json: elements() on a value that is no array");
    // The children lie between the container's own node and its link; for an empty array the two
    // ends coincide. The anchor is handed on so that errors about the elements keep pointing at
    // it.
    return ElementRange{ElementIterator(doc_, index_ + 1, anchor_), ElementIterator(doc_, node().link, anchor_)};
}

MemberRange Value::members() const {
    check(is_object(), "json: members() on a value that is no object");
    return MemberRange{MemberIterator(doc_, index_ + 1, anchor_), MemberIterator(doc_, node().link, anchor_)};
}

// Walks the members from the front on every call, so with repeated names the first wins, and many
// lookups in a large object cost a walk each.
std::optional<Value> Value::find(std::string_view name) const {
    for (const Member& m : members()) {
        if (m.name == name) return m.value;
    }
    return std::nullopt;
}

std::optional<Member> Value::first_repeated_member() const {
    // Descendants are contiguous, so a plain scan up to this index visits every nested object
    // without recursion.
    const std::uint32_t end = detail::next_index(doc_->nodes_.data(), index_);
    std::unordered_set<std::string_view> names;
    for (std::uint32_t i = index_; i < end; ++i) {
        if (doc_->nodes_[i].kind != Kind::Object) continue;
        // Names are compared within one object only; the same name in a nested or neighbouring
        // object is no repeat.
        names.clear();
        for (const Member& m : Value(doc_, i, anchor_).members()) {
            // Gives the second occurrence. An outer object is checked in full before those inside
            // it, so `{"a":{"x":1,"x":2},"a":3}` yields the second "a", not the "x" that comes
            // earlier in the text.
            if (!names.insert(m.name).second) return m;
        }
    }
    return std::nullopt;
}

Position Value::position() const {
    // A value with an anchor reports the anchor's place instead of its own. Either way it is the
    // last byte of the value, such as a container's closing bracket.
    const std::uint32_t at = anchor_ != detail::kNoAnchor ? anchor_ : index_;
    return doc_->position_of(doc_->nodes_[at].end - 1);
}

Error Value::error(std::string text) const { return Error::data(std::move(text), position()); }

}  // namespace orrin::json
