// Parameter and macro writes of the modular instrument.
#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/host/instrument/build.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {

MappingValue ModularInstrument::base_value(std::size_t node, std::size_t slot) const noexcept {
    check(node < base_values_.size() && slot < base_values_[node].size(), "index out of bounds");
    return base_values_[node].value_at(slot);
}

MappingValue ModularInstrument::effective_value(std::size_t node, std::size_t slot) const noexcept {
    check(node < effective_values_.size() && slot < effective_values_[node].size(), "index out of bounds");
    return effective_values_[node].value_at(slot);
}

// Writes a base value and lets refresh work out what the voices hear, so macro routes on the same
// slot stay in force. Returns false for an unknown key or a value of too high a precision, before
// anything is written.
bool ModularInstrument::set_parameter(const NodeParameterKey& key, MappingValue value) noexcept {
    const bool binary64 = program_->document.target_precision == PrecisionLaw::Binary64;
    // A binary64 value is not narrowed silently, while a binary32 value is widened for a binary64
    // program.
    if (value.is_binary64() && !binary64) return false;
    const auto slot = parameter_slot(*program_, key);
    if (!slot) return false;
    const MappingValue in_precision =
        binary64 ? MappingValue::binary64(value.widened()) : MappingValue::binary32(value.binary32_value());
    const auto rows =
        parameter_catalog::descriptors(parameter_catalog::key_of(program_->nodes[slot->node].planned.kind));
    check(slot->parameter < rows.size(), "index out of bounds");
    // The descriptor resolves the value before it is stored, so base_value may return something
    // other than what was passed in.
    base_values_[slot->node].set_at(slot->parameter, rows[slot->parameter].resolve(in_precision, recipe_.sample_rate));
    refresh(slot->node, slot->parameter);
    return true;
}

bool ModularInstrument::set_macro(std::uint32_t id, MappingValue value) noexcept {
    if (value.is_binary64() && !macros_.binary64()) return false;
    const auto& macros = program_->macros;
    // Relies on the macros being sorted by id; the comparison below rejects a search that stops at
    // the next higher id.
    const auto it = std::lower_bound(macros.begin(), macros.end(), id,
                                     [](const compile::ExecutableMacro& m, std::uint32_t v) { return m.id < v; });
    if (it == macros.end() || it->id != id) return false;
    double v = value.widened();
    // A non-finite value takes the macro's authored value.
    if (!std::isfinite(v)) v = it->value.widened();
    // Non-finite input is replaced first because clamping would let NaN through. After that, 1.4
    // becomes 1.0 and -0.2 becomes 0.0.
    v = std::clamp(v, 0.0, 1.0);
    const std::size_t index = static_cast<std::size_t>(it - macros.begin());
    macros_.write(index,
                  macros_.binary64() ? MappingValue::binary64(v) : MappingValue::binary32(static_cast<float>(v)));
    // The new value must already be in macros_, as refresh reads it from there.
    for (const compile::PlannedMacroRoute& route : it->routes) refresh(route.node, route.parameter);
    return true;
}

}  // namespace orrin::synth
