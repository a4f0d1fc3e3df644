#include "orrin/synth/automation/document/targets.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/synth/automation/global/tracker.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"

namespace orrin::synth {
namespace {

constexpr std::uint32_t kPlayModeIndex = 6;

std::unexpected<AutomationError> unavailable() { return fail(AutomationError(AutomationError::TargetUnavailable)); }

MapPrecision precision_of(PrecisionLaw law) noexcept {
    return law == PrecisionLaw::Binary64 ? MapPrecision::Binary64 : MapPrecision::Binary32;
}

const Patch* modular_patch(const InstrumentSpec& slot) noexcept {
    const auto* modular = std::get_if<ModularInstrumentSpec>(&slot.settings);
    return modular == nullptr ? nullptr : &modular->program->document;
}

const NodeSpec* find_node(const Patch& patch, std::uint32_t id) noexcept {
    const auto it = std::find_if(patch.nodes.begin(), patch.nodes.end(), [&](const NodeSpec& n) { return n.id.value == id; });
    return it == patch.nodes.end() ? nullptr : &*it;
}

const MacroSpec* find_macro(const Patch& patch, std::uint32_t id) noexcept {
    const auto it = std::find_if(patch.macros.begin(), patch.macros.end(), [&](const MacroSpec& m) { return m.id == id; });
    return it == patch.macros.end() ? nullptr : &*it;
}

// The node's catalog row for the target's parameter bytes, or none.
const ParameterDescriptor* catalog_row(const NodeSpec& node, const AutomationTarget& target) noexcept {
    const auto id = ParameterId::from_bytes(target.kind, target.index);
    if (!id) return nullptr;
    const auto key = parameter_catalog::key_of(node.kind);
    const auto rows = parameter_catalog::descriptors(key);
    const auto at = parameter_catalog::position(key, *id);
    if (rows.empty() || !at || *at >= rows.size()) return nullptr;
    return &rows[*at];
}

const ControlLaw* global_law(std::uint32_t index) noexcept {
    if (index >= kGlobalControlCount || index == kPlayModeIndex) return nullptr;
    return &ControlLaw::of(static_cast<GlobalControl>(index));
}

MappingValue held_as(double value, bool binary64) noexcept {
    return binary64 ? MappingValue::binary64(value) : MappingValue::binary32(static_cast<float>(value));
}

}  // namespace

AutomationTargetIndex::AutomationTargetIndex(const PerformanceProject& project)
    : project_(project),
      end_frame_(project.take().metadata().end_frame),
      rate_(project.scene().sample_rate),
      replacements_unread_(project.replacements() != nullptr) {
    const auto& tracks = project_.scene().description.tracks;
    generations_.resize(tracks.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) generations_[t].push_back(TrackGeneration{.position = t});
}

std::span<const TrackGeneration> AutomationTargetIndex::generations(std::size_t track) const noexcept {
    if (track >= generations_.size()) return {};
    return generations_[track];
}

Result<const InstrumentSpec*, AutomationError> AutomationTargetIndex::timeline_slot(std::uint8_t track,
                                                                                   std::uint64_t generation) const {
    const auto gens = generations(track);
    if (generation >= gens.size() || replacements_unread_) return unavailable();
    const TrackGeneration& g = gens[static_cast<std::size_t>(generation)];
    check(!g.from_replacement, "indexed snapshot slot");
    return &project_.scene().description.tracks[static_cast<std::size_t>(g.position)].instrument;
}

Result<ControlDescriptor, AutomationError> resolve_target(const AutomationTargetIndex& index,
                                                          const AutomationTarget& target) {
    auto slot = index.timeline_slot(target.track, target.generation);
    if (!slot) return fail(std::move(slot.error()));
    const Patch* patch = modular_patch(**slot);
    if (patch == nullptr) return unavailable();
    if (target.is_parameter()) {
        const NodeSpec* node = find_node(*patch, target.id);
        const ParameterDescriptor* row = node == nullptr ? nullptr : catalog_row(*node, target);
        if (row == nullptr) return unavailable();
        return ControlDescriptor::parameter(*row);
    }
    if (target.is_macro()) {
        const MacroSpec* macro = find_macro(*patch, target.id);
        if (macro == nullptr) return unavailable();
        return ControlDescriptor::macro(macro->value.widened());
    }
    const ControlLaw* law = target.is_global() ? global_law(target.id) : nullptr;
    if (law == nullptr) return unavailable();
    return ControlDescriptor::global(*law);
}

Result<MapPrecision, AutomationError> target_precision(const AutomationTargetIndex& index,
                                                       const AutomationTarget& target) {
    if (auto resolved = resolve_target(index, target); !resolved) return fail(std::move(resolved.error()));
    if (target.is_global()) return ControlLaw::of(static_cast<GlobalControl>(target.id)).binary64
                                       ? MapPrecision::Binary64
                                       : MapPrecision::Binary32;
    const Patch& patch = *modular_patch(**index.timeline_slot(target.track, target.generation));
    return precision_of(target.is_macro() ? patch.mapping_precision : patch.target_precision);
}

Result<std::string, AutomationError> target_display_label(const AutomationTargetIndex& index,
                                                          const AutomationTarget& target) {
    if (target.is_macro()) {
        auto slot = index.timeline_slot(target.track, target.generation);
        if (!slot) return fail(std::move(slot.error()));
        const Patch* patch = modular_patch(**slot);
        const MacroSpec* macro = patch == nullptr ? nullptr : find_macro(*patch, target.id);
        if (macro == nullptr) return unavailable();
        return macro->name;
    }
    auto resolved = resolve_target(index, target);
    if (!resolved) return fail(std::move(resolved.error()));
    return std::string(resolved->label());
}

Result<GenerationSpan, AutomationError> generation_span(const AutomationTargetIndex& index,
                                                        const AutomationTarget& target) {
    if (auto resolved = resolve_target(index, target); !resolved) return fail(std::move(resolved.error()));
    const TrackGeneration& g = index.generations(target.track)[static_cast<std::size_t>(target.generation)];
    return GenerationSpan{g.has_end, g.end_frame, g.start_frame, index.end_frame()};
}

std::optional<std::uint64_t> generation_origin(const AutomationTargetIndex& index, const AutomationTarget& target) {
    const auto gens = index.generations(target.track);
    check(target.generation < gens.size(), "validated target");
    const TrackGeneration& g = gens[static_cast<std::size_t>(target.generation)];
    if (!g.from_replacement) return std::nullopt;
    return g.entry;
}

std::optional<MappingValue> initial_control_value(const InstrumentSpec& slot, const AutomationTarget& control,
                                                  float sample_rate) {
    (void)sample_rate;
    const Patch* patch = modular_patch(slot);
    if (patch == nullptr) return std::nullopt;
    if (control.is_parameter()) {
        const NodeSpec* node = find_node(*patch, control.id);
        const ParameterDescriptor* row = node == nullptr ? nullptr : catalog_row(*node, control);
        if (row == nullptr) return std::nullopt;
        if (auto stored = node->parameters.get(row->parameter)) return *stored;
        return held_as(row->default_value, patch->target_precision == PrecisionLaw::Binary64);
    }
    if (control.is_macro()) {
        const MacroSpec* macro = find_macro(*patch, control.id);
        if (macro == nullptr) return std::nullopt;
        return macro->value;
    }
    if (!control.is_global() || control.id >= kGlobalControlCount) return std::nullopt;
    const auto which = static_cast<GlobalControl>(control.id);
    return held_as(global_controls::value(global_controls::project_state(*patch), which), ControlLaw::of(which).binary64);
}

Result<MappingValue, AutomationError> value_at_generation_start(const AutomationTargetIndex& index,
                                                                const AutomationTarget& target) {
    if (auto resolved = resolve_target(index, target); !resolved) return fail(std::move(resolved.error()));
    if (target.is_global()) {
        auto state = global_state_at_generation(index, target);
        if (!state) return fail(std::move(state.error()));
        const auto which = static_cast<GlobalControl>(target.id);
        return held_as(global_controls::value(*state, which), ControlLaw::of(which).binary64);
    }
    // Only scene generations resolve (see timeline_slot), so the slot's own
    // value is the one in force when the generation starts.
    const InstrumentSpec& slot = **index.timeline_slot(target.track, target.generation);
    auto value = initial_control_value(slot, target, static_cast<float>(index.rate()));
    if (!value) return unavailable();
    return *value;
}

Status<AutomationError> check_lane(const AutomationTargetIndex& index, const AutomationLane& lane) {
    const AutomationTarget& t = lane.target;
    const auto gens = index.generations(t.track);
    if (t.generation >= gens.size()) return unavailable();
    const TrackGeneration& g = gens[static_cast<std::size_t>(t.generation)];
    if (!lane.points.empty()) {
        const std::uint64_t first = lane.points.front().frame;
        const std::uint64_t last = lane.points.back().frame;
        if (first < g.start_frame || last > index.end_frame() || (g.has_end && last > g.end_frame)) {
            return fail(AutomationError(AutomationError::FrameRange));
        }
    }
    auto descriptor = resolve_target(index, t);
    if (!descriptor) return fail(std::move(descriptor.error()));
    auto precision = target_precision(index, t);
    if (!precision) return fail(std::move(precision.error()));
    return check_lane_values(*descriptor, *precision, lane.points, index.rate());
}

}  // namespace orrin::synth
