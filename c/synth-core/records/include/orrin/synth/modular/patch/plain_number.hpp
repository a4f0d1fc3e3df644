// Numbers in messages and Scala texts: the shortest digits that read back as
// the same value, written out without exponent (1e20 as 100000000000000000000,
// 1e-7 as 0.0000001); "NaN", "inf" and "-inf" when not finite.
#pragma once

#include <string>
#include <string_view>

namespace orrin::synth {

std::string plain_number_text(float value);
std::string plain_number_text(double value);

// A text inside a debug form: between double quotes, with quotes,
// backslashes and control characters escaped.
std::string debug_quoted(std::string_view text);

}  // namespace orrin::synth
