// The host title of a bound slot, made once when the binding is made (it
// allocates; never on the audio thread). The separator is " · " (U+00B7).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orrin/synth_host/runtime/live/target.hpp"

namespace orrin::synth_host {

inline constexpr std::string_view kTitleSeparator = " \u00b7 ";

// "{node} · {canonical parameter name}".
std::string parameter_slot_title(const ParameterKey& key);
// "Macro {id + 1} · {name}".
std::string macro_slot_title(std::uint32_t id, std::string_view name);
// "FX {node} · {effect parameter label}".
std::string output_effect_slot_title(std::uint32_t node, std::string_view label);
// The global control's label ("Attack", "Reference frequency"); a byte that is
// no global control stops the process.
std::string global_slot_title(std::uint8_t id);

}  // namespace orrin::synth_host
