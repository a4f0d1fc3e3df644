// Correctly rounded conversion of JSON number text, shared by the reader, the
// mapping helpers, the writer and readers built on the library's tokens.
#pragma once

#include <cstddef>
#include <string_view>

namespace orrin::json {

// Decimal exponent of the first significant digit of a JSON number's text
// (0 for "1.5", -3 for "0.001", 13 for "1e13"), clamped to about +/-1e6;
// very small for zero.
long decimal_magnitude(std::string_view text) noexcept;

// Correctly rounded conversion of a valid JSON number; false when the value is
// too large for the type (underflow rounds to a signed zero).
bool to_float(std::string_view text, float& out) noexcept;
bool to_double(std::string_view text, double& out) noexcept;

}  // namespace orrin::json
