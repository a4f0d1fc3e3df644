/*
 * Formats floating-point numbers in two steps: std::to_chars finds the shortest digits, which are
 * kept apart from sign and exponent, and the layout code then places the point and zeros by
 * integer arithmetic alone. No step after the first can therefore change the value.
 */
#include "orrin/base/shortest_digits.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace orrin {

namespace {

template <class T>
ShortestDigits digits_of(T value) noexcept {
    ShortestDigits out;
    out.negative = std::signbit(value);
    // Shortest round-trip form: d[.ddd]e(+|-)xx
    char sci[32];
    // The sign was taken above, so fabs keeps "-" out of the digits. The overload follows T: 0.1f
    // gives "1e-01", while the same value widened to double would need many more digits.
    const char* end = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific).ptr;
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(end - sci)));
    for (const char* p = sci; p != e; ++p) {
        if (*p != '.') out.digits[out.count++] = *p;
    }
    // from_chars accepts "-" but no "+", so a plus sign is stepped over.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, out.exponent);
    return out;
}

NumberText text_of(const ShortestDigits& d, int min_plain, int max_plain) noexcept {
    NumberText out;
    char* o = out.data;
    if (d.exponent >= min_plain && d.exponent <= max_plain) {
        o = write_plain_decimal(d, o);
        // No digit fell behind the point: 32 has count 2 and exponent 1, and 2 <= 2 adds ".0".
        if (d.count <= d.exponent + 1) {
            *o++ = '.';
            *o++ = '0';
        }
    } else {
        if (d.negative) *o++ = '-';
        *o++ = d.digits[0];
        if (d.count > 1) {
            *o++ = '.';
            std::memcpy(o, d.digits + 1, static_cast<std::size_t>(d.count - 1));
            o += d.count - 1;
        }
        *o++ = 'e';
        *o++ = d.exponent < 0 ? '-' : '+';
        o = std::to_chars(o, out.data + sizeof out.data, d.exponent < 0 ? -d.exponent : d.exponent).ptr;
    }
    out.size = static_cast<std::uint8_t>(o - out.data);
    return out;
}

}  // namespace

ShortestDigits shortest_digits(float value) noexcept { return digits_of(value); }
ShortestDigits shortest_digits(double value) noexcept { return digits_of(value); }

std::size_t plain_decimal_size(const ShortestDigits& d) noexcept {
    const std::size_t magnitude = static_cast<std::size_t>(d.exponent < 0 ? -d.exponent : d.exponent);
    // An upper bound, with 2 for "0.": -0.00125 has 3 digits and exponent -3, giving 1 + 2 + 3 + 3
    // = 9 for 8 characters.
    return (d.negative ? 1 : 0) + 2 + d.count + magnitude;
}

char* write_plain_decimal(const ShortestDigits& d, char* o) noexcept {
    if (d.negative) *o++ = '-';
    const int n = d.count;
    const int point = d.exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        *o++ = '0';
        *o++ = '.';
        // 0.00125 has exponent -3, so point is -2 and two zeros precede "125".
        for (int i = point; i < 0; ++i) *o++ = '0';
        std::memcpy(o, d.digits, static_cast<std::size_t>(n));
        return o + n;
    }
    if (n <= point) {
        std::memcpy(o, d.digits, static_cast<std::size_t>(n));
        o += n;
        for (int i = n; i < point; ++i) *o++ = '0';
        return o;
    }
    // Here 0 < point < n: 12.5 has the digits "125" and point 2, so "12" goes before the point and
    // "5" after it.
    std::memcpy(o, d.digits, static_cast<std::size_t>(point));
    o += point;
    *o++ = '.';
    std::memcpy(o, d.digits + point, static_cast<std::size_t>(n - point));
    return o + (n - point);
}

NumberText number_text(float value) noexcept { return text_of(shortest_digits(value), -6, 12); }
NumberText number_text(double value) noexcept { return text_of(shortest_digits(value), -5, 15); }

}  // namespace orrin
