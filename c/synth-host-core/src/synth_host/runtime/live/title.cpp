/*
 * Formats the display titles of slots, joining an owner prefix and a label with a shared
 * separator, except for globals, which use their control law's label alone.
 */
#include "orrin/synth_host/runtime/live/title.hpp"

#include <fmt/format.h>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/laws/control.hpp"

namespace orrin::synth_host {

std::string parameter_slot_title(const ParameterKey& key) {
    return fmt::format("{}{}{}", key.node.value, kTitleSeparator, key.parameter.text().view());
}

std::string macro_slot_title(std::uint32_t id, std::string_view name) {
    // Titles count from one, so id 0 reads "Macro 1". Widening to 64 bits first keeps the largest
    // id from wrapping to 0.
    return fmt::format("Macro {}{}{}", std::uint64_t{id} + 1, kTitleSeparator, name);
}

std::string output_effect_slot_title(std::uint32_t node, std::string_view label) {
    return fmt::format("FX {}{}{}", node, kTitleSeparator, label);
}

std::string global_slot_title(std::uint8_t id) {
    const auto control = synth::global_control(id);
    check(control.has_value(), "global slot title of no global control");
    return std::string(synth::ControlLaw::of(*control).label);
}

}  // namespace orrin::synth_host
