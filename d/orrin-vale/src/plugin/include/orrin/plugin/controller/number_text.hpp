// The number texts the host is shown and types: fixed notation with 6 or 9
// decimals (correctly rounded, never an exponent), the shortest text that
// reads back to the same binary64, and the readers of typed numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orrin::plugin::controller {

// Fixed notation with exactly `decimals` digits after the point; for finite
// values only.
std::string fixed_text(double value, int decimals);
inline std::string fixed6(double value) { return fixed_text(value, 6); }
inline std::string fixed9(double value) { return fixed_text(value, 9); }
// The shortest digits, never in exponent form; integral values without a
// fractional part (440 -> "440"). For finite values only.
std::string shortest_text(double value);

// The whole of `text` as a binary64: optional sign, decimal digits with an
// optional point and exponent, or "inf", "infinity", "nan" in any letter
// case; a magnitude past binary64's range reads as infinity, one below it as
// zero. None for anything else.
std::optional<double> read_number(std::string_view text) noexcept;

// The first word of `text`, words separated by Unicode White_Space; empty
// when the text is blank.
std::string_view first_word(std::string_view text) noexcept;

// ASCII letters lower-cased, other bytes unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace orrin::plugin::controller
