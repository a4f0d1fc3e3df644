// Numbers as text: the shortest decimal digits that read back as the same
// binary value, and their layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orrin {

// value = (negative ? -1 : 1) x d.ddd x 10^exponent, with `count` digits and
// no trailing zero; zero is the single digit "0" with exponent 0.
struct ShortestDigits {
    char digits[17] = {};
    std::uint8_t count = 0;
    bool negative = false;  // also for -0
    int exponent = 0;
};

// For finite values only.
ShortestDigits shortest_digits(float value) noexcept;
ShortestDigits shortest_digits(double value) noexcept;

// Room write_plain_decimal needs for `d`.
std::size_t plain_decimal_size(const ShortestDigits& d) noexcept;

// Writes `d` without an exponent ("-0.00125", "1500", "12.5", "0") and
// returns the end of what it wrote.
char* write_plain_decimal(const ShortestDigits& d, char* out) noexcept;

// Shortest-form text of a number, formatted without allocation.
struct NumberText {
    char data[32];
    std::uint8_t size = 0;
    std::string_view view() const noexcept { return {data, size}; }
};

// The number form of the documents and debug texts: plain while the exponent
// lies in [-6, 12] (binary32) or [-5, 15] (binary64), an integer keeping ".0"
// ("32.0", "-0.0"), else d.ddde+x ("1e+13", "-1.5e-7"). For finite values only.
NumberText number_text(float value) noexcept;
NumberText number_text(double value) noexcept;

}  // namespace orrin
