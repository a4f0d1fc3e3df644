/*
 * Writes doubles as decimal text and reads typed text back, with std::to_chars and
 * std::from_chars, so the C locale plays no part. One writer prints a given number of decimals,
 * the other the digits shortest_digits finds. On the way in, first_word cuts off a unit before
 * read_number, which refuses text with anything left over.
 */
#include "orrin/plugin/controller/number_text.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "orrin/base/assert.hpp"
#include "orrin/base/shortest_digits.hpp"
#include "orrin/base/white_space.hpp"

namespace orrin::plugin::controller {

std::string fixed_text(double value, int decimals) {
    // The largest finite binary64 has 309 integral digits.
    std::array<char, 400> buffer;
    // Infinity and NaN come out as words, not as an error. A sign, 309 digits and the point leave
    // 89 characters for decimals.
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    check(error == std::errc(), "fixed number text fits its buffer");
    return std::string(buffer.data(), end);
}

std::string shortest_text(double value) {
    const ShortestDigits digits = shortest_digits(value);
    // The size only has to be large enough: the string is cut back to where the writer stopped.
    std::string out(plain_decimal_size(digits), '\0');
    char* end = write_plain_decimal(digits, out.data());
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

// Infinity and NaN words are read as such, so a caller that needs a finite number tests for it.
std::optional<double> read_number(std::string_view text) noexcept {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // from_chars takes its own sign only as '-', and would take "nan(...)".
    if (body.empty() || body.front() == '+' || body.front() == '-' || body.find('(') != std::string_view::npos) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // "12dB" ends here. The end is tested before the error because an out-of-range number still
    // moves it past the digits.
    if (end != body.data() + body.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Past binary64's range the nearest value is infinity, below it zero;
        // only an exponent reaches either within a host's 127 units.
        const std::size_t e = body.find_first_of("eE");
        value = e != std::string_view::npos && body.substr(e + 1).starts_with('-')
                    ? 0.0
                    : std::numeric_limits<double>::infinity();
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// "  12.5 dB" gives "12.5"; blank text gives an empty view, which read_number refuses. The result
// points into the caller's text.
std::string_view first_word(std::string_view text) noexcept {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t space = white_space_at(text.substr(start));
        if (space == 0) break;
        start += space;
    }
    std::size_t end = start;
    while (end < text.size() && white_space_at(text.substr(end)) == 0) ++end;
    return text.substr(start, end - start);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only the bytes A to Z change, so multi-byte UTF-8 passes through whole.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace orrin::plugin::controller
