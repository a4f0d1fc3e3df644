/*
 * Turns JSON number text into binary32 or binary64, trying a fast conversion first and going to
 * std::from_chars when that one cannot settle the rounding. from_chars reports overflow and
 * underflow with the same error, so the decimal magnitude of the text then tells them apart.
 * Underflow succeeds as a signed zero, while overflow returns false.
 */
#include "orrin/json/number.hpp"

#include <charconv>
#include <system_error>
#include <type_traits>

#include "decimal.hpp"

namespace orrin::json {

using detail::fast_to_double;
using detail::fast_to_float;
using detail::Rounding;

// Returns the power of ten of the first significant digit: 123.4e2 gives 2 + 2 = 4, and 0.05 gives
// -2.
long decimal_magnitude(std::string_view text) noexcept {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && text[i] == '-') {
        ++i;
    }
    long integer_digits = 0;  // significant digits before the point
    long leading_zeros = 0;   // zeros after the point before the first significant digit
    bool seen_significant = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (seen_significant || text[i] != '0') {
            seen_significant = true;
            ++integer_digits;
        }
    }
    if (i < n && text[i] == '.') {
        for (++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (!seen_significant) {
                if (text[i] == '0') {
                    ++leading_zeros;
                } else {
                    seen_significant = true;
                }
            }
        }
    }
    long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
        for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
            // Stops growing at eight significant digits, so an endless exponent cannot overflow
            // long.
            if (exponent < 10'000'000) {
                exponent = exponent * 10 + (text[i] - '0');
            }
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    // A zero has no first significant digit; 0e999 must still count as tiny, whatever its
    // exponent.
    if (!seen_significant) {
        return -100'000'000;
    }
    const long first = integer_digits > 0 ? integer_digits - 1 : -(leading_zeros + 1);
    return first + exponent;
}

namespace {

template <class T>
bool convert(std::string_view text, T& out) noexcept {
    Rounding rounding;
    if constexpr (std::is_same_v<T, float>) {
        rounding = fast_to_float(text, out);
    } else {
        rounding = fast_to_double(text, out);
    }
    // A settled answer is final, whether it is a success or a refusal.
    if (rounding != Rounding::Unsure) return rounding == Rounding::Exact;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    (void)ptr;
    if (ec == std::errc()) {
        return true;
    }
    // Out of range: tiny magnitudes round to zero, the rest overflow.
    if (decimal_magnitude(text) < 0) {
        // from_chars leaves out untouched on a range error, so it is set here; -1e-400 becomes
        // -0.0.
        out = text.front() == '-' ? -T(0) : T(0);
        return true;
    }
    return false;
}

}  // namespace

bool to_float(std::string_view text, float& out) noexcept { return convert(text, out); }
bool to_double(std::string_view text, double& out) noexcept { return convert(text, out); }

}  // namespace orrin::json
