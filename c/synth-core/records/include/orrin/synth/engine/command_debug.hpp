// The debug text of engine commands. Acceptance artifacts store it, so its
// layout is fixed: names as the records name them, unnamed fields in
// parentheses, named fields in braces, and numbers in the debug float form.
#pragma once

#include <string>

#include "orrin/synth/engine/command.hpp"

namespace orrin::synth {

// Non-finite values are NaN, inf and -inf. A finite value is its shortest
// read-back digits: plain with at least one decimal ("0.0", "-0.0", "440.0")
// when it is zero or its magnitude lies in [0.0001, 10^16) in its own type,
// else in exponent form without plus sign or padding ("1e-5", "1.5e16").
void append_debug_number(std::string& out, float value);
void append_debug_number(std::string& out, double value);

std::string debug_text(const EngineCommand& command);

}  // namespace orrin::synth
