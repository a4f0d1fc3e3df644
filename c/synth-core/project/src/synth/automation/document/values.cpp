/*
 * Translates one engine command into the automation target it moves and the value it carries, or
 * into nothing when the command is no automatable control change. Node parameters, macros and
 * global controls each get their own target shape. The 64-bit update forms give binary64 values
 * and the plain ones binary32, while a global control takes the width its law names.
 */
#include "orrin/synth/automation/document/values.hpp"

#include <variant>

#include "orrin/synth/modular/laws/control.hpp"

namespace orrin::synth {
namespace {

AutomationTarget parameter_target(std::uint8_t track, const NodeParameterKey& key) noexcept {
    return {track, 0, key.node, key.parameter.code_byte(), key.parameter.index()};
}

AutomationTarget macro_target(std::uint8_t track, std::uint32_t id) noexcept {
    return {track, 0, id, kMacroTargetKind, 0};
}

}  // namespace

std::optional<RecordedControl> control_update_target(const EngineCommand& command) noexcept {
    const auto* params = std::get_if<command::Params>(&command);
    if (params == nullptr) return std::nullopt;
    const auto* update = std::get_if<ModularUpdate>(&params->params);
    if (update == nullptr) return std::nullopt;
    const std::uint8_t track = params->track;
    if (const auto* p = std::get_if<modular_update::Parameter>(update)) {
        return RecordedControl{parameter_target(track, p->key), MappingValue::binary32(p->value)};
    }
    if (const auto* p = std::get_if<modular_update::Parameter64>(update)) {
        return RecordedControl{parameter_target(track, p->key), MappingValue::binary64(p->value)};
    }
    if (const auto* m = std::get_if<modular_update::Macro>(update)) {
        return RecordedControl{macro_target(track, m->id), MappingValue::binary32(m->value)};
    }
    if (const auto* m = std::get_if<modular_update::Macro64>(update)) {
        return RecordedControl{macro_target(track, m->id), MappingValue::binary64(m->value)};
    }
    if (const auto* g = std::get_if<modular_update::GlobalControl>(update)) {
        const auto control = global_control(g->control);
        // An unknown control id and the play mode both give no target, so neither can end up in a
        // lane.
        if (!control || *control == GlobalControl::PlayMode) return std::nullopt;
        const ControlLaw& law = ControlLaw::of(*control);
        // The range check runs on the value as received, before the possible narrowing to float
        // below, so a refused value is dropped instead of clamped.
        if (!law.admits(g->value)) return std::nullopt;
        const MappingValue value =
            law.binary64 ? MappingValue::binary64(g->value) : MappingValue::binary32(static_cast<float>(g->value));
        return RecordedControl{{track, 0, g->control, kGlobalTargetKind, 0}, value};
    }
    return std::nullopt;
}

}  // namespace orrin::synth
