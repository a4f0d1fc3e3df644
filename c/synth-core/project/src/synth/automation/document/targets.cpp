/*
 * Connects automation targets to a concrete project. AutomationTargetIndex splits each track into
 * generations, one from the scene and one more per replacement that lists the track, and
 * timeline_slot finds the instrument behind a generation. resolve_target builds on that to find
 * the control in the instrument's patch, and the label, precision, span and lane checks build on
 * resolve_target. For starting values, value_at_generation_start reads the saved patch or replays
 * recorded updates through carried_value.
 */
#include "orrin/synth/automation/document/targets.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/automation/document/values.hpp"
#include "orrin/synth/automation/global/tracker.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"

namespace orrin::synth {
namespace {

constexpr std::uint32_t kPlayModeIndex = 6;

std::unexpected<AutomationError> unavailable() { return fail(AutomationError(AutomationError::TargetUnavailable)); }

MapPrecision precision_of(PrecisionLaw law) noexcept {
    return law == PrecisionLaw::Binary64 ? MapPrecision::Binary64 : MapPrecision::Binary32;
}

// Null for an instrument that is not modular, which the callers turn into an unavailable target or
// no value. The pointer borrows from the slot's program.
const Patch* modular_patch(const InstrumentSpec& slot) noexcept {
    const auto* modular = std::get_if<ModularInstrumentSpec>(&slot.settings);
    return modular == nullptr ? nullptr : &modular->program->document;
}

const NodeSpec* find_node(const Patch& patch, std::uint32_t id) noexcept {
    const auto it =
        std::find_if(patch.nodes.begin(), patch.nodes.end(), [&](const NodeSpec& n) { return n.id.value == id; });
    return it == patch.nodes.end() ? nullptr : &*it;
}

const MacroSpec* find_macro(const Patch& patch, std::uint32_t id) noexcept {
    const auto it =
        std::find_if(patch.macros.begin(), patch.macros.end(), [&](const MacroSpec& m) { return m.id == id; });
    return it == patch.macros.end() ? nullptr : &*it;
}

// The node's catalog row for the target's parameter bytes, or none.
const ParameterDescriptor* catalog_row(const NodeSpec& node, const AutomationTarget& target) noexcept {
    const auto id = ParameterId::from_bytes(target.kind, target.index);
    if (!id) return nullptr;
    // The position and the rows are looked up under the same key, so the position is valid for
    // these rows; the size test guards the access below.
    const auto key = parameter_catalog::key_of(node.kind);
    const auto rows = parameter_catalog::descriptors(key);
    const auto at = parameter_catalog::position(key, *id);
    if (rows.empty() || !at || *at >= rows.size()) return nullptr;
    return &rows[*at];
}

const ControlLaw* global_law(std::uint32_t index) noexcept {
    // Index 6 is treated as having no law, so it cannot be resolved as an automation target.
    if (index >= kGlobalControlCount || index == kPlayModeIndex) return nullptr;
    return &ControlLaw::of(static_cast<GlobalControl>(index));
}

// Rounds to the nearest float when the store is binary32, so 0.1 comes back from widened()
// slightly changed.
MappingValue held_as(double value, bool binary64) noexcept {
    return binary64 ? MappingValue::binary64(value) : MappingValue::binary32(static_cast<float>(value));
}

}  // namespace

// Builds the generations in entry order, which must be chronological for the spans to join up. A
// track replaced at frames 100 and 250 gets three: 0 to 100, 100 to 250, and one from 250 without
// an end. Generation numbers in targets are positions in this list.
AutomationTargetIndex::AutomationTargetIndex(const PerformanceProject& project)
    : project_(project), end_frame_(project.take().metadata().end_frame), rate_(project.scene().sample_rate) {
    const auto& tracks = project_.scene().description.tracks;
    generations_.resize(tracks.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) generations_[t].push_back(TrackGeneration{.position = t});
    const ReplacementBinding* binding = project_.replacements();
    if (binding == nullptr) return;
    // Each replacement that lists a track ends its generation and opens the next.
    for (std::size_t q = 0; q < binding->entries.size(); ++q) {
        const ReplacementEntry& entry = binding->entries[q];
        const auto listed = entry.program->tracks();
        for (std::size_t p = 0; p < listed.size(); ++p) {
            // A program may list a track the scene does not have; it has no generations to extend.
            if (listed[p] >= generations_.size()) continue;
            auto& gens = generations_[listed[p]];
            gens.back().has_end = true;
            gens.back().end_frame = entry.frame;
            // Here position means the track's place in the replacement's own list, while for a
            // generation from the scene it is the scene track number.
            gens.push_back({false, 0, true, q, entry.frame, p});
        }
    }
}

std::span<const TrackGeneration> AutomationTargetIndex::generations(std::size_t track) const noexcept {
    if (track >= generations_.size()) return {};
    return generations_[track];
}

// An unknown track yields an empty list, so the one comparison covers a bad track as well as a bad
// generation. The returned pointer refers into the project's scene or the replacement's snapshot
// and is not a copy.
Result<const InstrumentSpec*, AutomationError> AutomationTargetIndex::timeline_slot(std::uint8_t track,
                                                                                    std::uint64_t generation) const {
    const auto gens = generations(track);
    if (generation >= gens.size()) return unavailable();
    const TrackGeneration& g = gens[static_cast<std::size_t>(generation)];
    if (!g.from_replacement)
        return &project_.scene().description.tracks[static_cast<std::size_t>(g.position)].instrument;
    const ReplacementEntry& entry = project_.replacements()->entries[static_cast<std::size_t>(g.entry)];
    const SavedScene* scene = entry.program->track_source().scene();
    check(scene != nullptr && g.position < scene->description.tracks.size(), "indexed snapshot slot");
    return &scene->description.tracks[static_cast<std::size_t>(g.position)].instrument;
}

// Succeeds only for a modular instrument whose patch has the named node and parameter, the macro,
// or for a known global law. Other functions here call it first and then dereference lookups
// without testing them again.
Result<ControlDescriptor, AutomationError> resolve_target(const AutomationTargetIndex& index,
                                                          const AutomationTarget& target) {
    ORRIN_ASSIGN_OR_RETURN(auto slot, index.timeline_slot(target.track, target.generation));
    const Patch* patch = modular_patch(*slot);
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
        // The descriptor takes the macro's saved value, not a recorded one.
        return ControlDescriptor::macro(macro->value.widened());
    }
    const ControlLaw* law = target.is_global() ? global_law(target.id) : nullptr;
    if (law == nullptr) return unavailable();
    return ControlDescriptor::global(*law);
}

Result<MapPrecision, AutomationError> target_precision(const AutomationTargetIndex& index,
                                                       const AutomationTarget& target) {
    // Must come first: its success is what allows the slot and patch below to be dereferenced
    // unchecked, and a global id to be cast.
    ORRIN_TRY(resolve_target(index, target));
    if (target.is_global())
        return ControlLaw::of(static_cast<GlobalControl>(target.id)).binary64 ? MapPrecision::Binary64
                                                                              : MapPrecision::Binary32;
    const Patch& patch = *modular_patch(**index.timeline_slot(target.track, target.generation));
    // A patch holds two precision laws, and macros follow the mapping one while parameters follow
    // the target one.
    return precision_of(target.is_macro() ? patch.mapping_precision : patch.target_precision);
}

Result<std::string, AutomationError> target_display_label(const AutomationTargetIndex& index,
                                                          const AutomationTarget& target) {
    // Shows the name given in the patch, where the descriptor would answer "Macro value" for any
    // macro.
    if (target.is_macro()) {
        ORRIN_ASSIGN_OR_RETURN(auto slot, index.timeline_slot(target.track, target.generation));
        const Patch* patch = modular_patch(*slot);
        const MacroSpec* macro = patch == nullptr ? nullptr : find_macro(*patch, target.id);
        if (macro == nullptr) return unavailable();
        return macro->name;
    }
    ORRIN_ASSIGN_OR_RETURN(auto resolved, resolve_target(index, target));
    return std::string(resolved.label());
}

Result<GenerationSpan, AutomationError> generation_span(const AutomationTargetIndex& index,
                                                        const AutomationTarget& target) {
    // Resolving proves the generation number valid for the access below.
    ORRIN_TRY(resolve_target(index, target));
    const TrackGeneration& g = index.generations(target.track)[static_cast<std::size_t>(target.generation)];
    return GenerationSpan{g.has_end, g.end_frame, g.start_frame, index.end_frame()};
}

// Gives the number of the replacement entry that opened the generation, or none for the one the
// scene opened. An unknown generation breaks the precondition and trips the check.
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
        // A value stored in the node wins and is returned in its own precision. The catalog
        // default stands in when none is stored, converted to the patch's precision.
        if (auto stored = node->parameters.get(row->parameter)) return *stored;
        return held_as(row->default_value, patch->target_precision == PrecisionLaw::Binary64);
    }
    if (control.is_macro()) {
        const MacroSpec* macro = find_macro(*patch, control.id);
        if (macro == nullptr) return std::nullopt;
        return macro->value;
    }
    // Unlike global_law, this lets index 6 through, so its saved value can be read though it
    // cannot be a lane target.
    if (!control.is_global() || control.id >= kGlobalControlCount) return std::nullopt;
    const auto which = static_cast<GlobalControl>(control.id);
    return held_as(global_controls::value(global_controls::project_state(*patch), which),
                   ControlLaw::of(which).binary64);
}

// Gives the value the control would hold after being set to the argument, or none where the patch
// refuses it. Callers keep the previous value on a refusal.
std::optional<MappingValue> parameter_catalog_entry(const InstrumentSpec& slot, const AutomationTarget& control,
                                                    MappingValue value, float sample_rate) {
    const Patch* patch = modular_patch(slot);
    if (patch == nullptr) return std::nullopt;
    // A binary64 value never narrows into a binary32 store; binary32 widens.
    const auto in_precision = [&](PrecisionLaw law) -> std::optional<MappingValue> {
        const bool wide = law == PrecisionLaw::Binary64;
        if (value.is_binary64() && !wide) return std::nullopt;
        return wide ? MappingValue::binary64(value.widened()) : value;
    };
    if (control.is_parameter()) {
        const NodeSpec* node = find_node(*patch, control.id);
        const ParameterDescriptor* row = node == nullptr ? nullptr : catalog_row(*node, control);
        const auto v = in_precision(patch->target_precision);
        if (row == nullptr || !v) return std::nullopt;
        return row->resolve(*v, sample_rate);
    }
    if (control.is_macro()) {
        const MacroSpec* macro = find_macro(*patch, control.id);
        const auto v = in_precision(patch->mapping_precision);
        if (macro == nullptr || !v) return std::nullopt;
        double x = v->widened();
        // A NaN would pass through clamp unchanged, so non-finite input falls back to the macro's
        // saved value. Infinity therefore gives the saved value and not 1.0, while 1.4 is clamped
        // to 1.0.
        if (!std::isfinite(x)) x = macro->value.widened();
        x = std::clamp(x, 0.0, 1.0);
        return held_as(x, v->is_binary64());
    }
    const ControlLaw* law = control.is_global() ? global_law(control.id) : nullptr;
    // Globals need the exact precision of their law; a binary32 value is not widened here as it is
    // for parameters and macros.
    if (law == nullptr || value.is_binary64() != law->binary64 || !law->accepts(value.widened())) return std::nullopt;
    return value;
}

namespace {

// The value of a node parameter or macro when a generation opened by a
// modular replacement starts: carried from the scene through every recorded
// update and replacement of the track up to that entry.
std::optional<MappingValue> carried_value(const AutomationTargetIndex& index, const AutomationTarget& target,
                                          std::uint64_t last_entry) {
    const PerformanceProject& project = index.project();
    const auto& entries = project.replacements()->entries;
    const auto commands = project.take().commands();
    const auto rate = static_cast<float>(index.rate());
    // The replay starts from the scene's instrument whichever generation is asked for, because a
    // modular swap can hand a value on through several generations.
    const InstrumentSpec* in_force = &project.scene().description.tracks[target.track].instrument;
    std::optional<MappingValue> running = initial_control_value(*in_force, target, rate);
    // Matches track and control but not the generation, since the replay's position in the take
    // already says which generation is in force.
    const auto sets_control = [&](const EngineCommand& command) -> std::optional<MappingValue> {
        const auto recorded = control_update_target(command);
        if (!recorded || recorded->target.track != target.track ||
            AutomationTarget::cmp_control(recorded->target, target) != 0) {
            return std::nullopt;
        }
        return recorded->value;
    };
    // Kept across entries so that a command is applied once. With command indexes 5 and 9, the
    // first round takes commands 0 to 4 and the second 5 to 8.
    std::size_t from = 0;
    // Includes the entry that opens the generation, since its own updates count toward the
    // starting value.
    for (std::size_t q = 0; q <= last_entry; ++q) {
        const ReplacementEntry& entry = entries[q];
        const std::size_t to = static_cast<std::size_t>(std::min<std::uint64_t>(entry.command_index, commands.size()));
        for (; from < to; ++from) {
            const auto value = sets_control(commands[from].command);
            if (!value) continue;
            // Tested against the instrument in force at that moment, so this must run before
            // in_force changes below. A refused value leaves the running one as it was.
            if (auto stored = parameter_catalog_entry(*in_force, target, *value, rate)) running = stored;
        }
        const auto listed = entry.program->tracks();
        const auto at = std::find(listed.begin(), listed.end(), target.track);
        // The entry replaces other tracks; the commands before it have been applied and this
        // track's instrument stays.
        if (at == listed.end()) continue;
        const auto p = static_cast<std::size_t>(at - listed.begin());
        const ReplacementSource& source = entry.program->track_source();
        const SavedScene* scene = source.scene();
        check(scene != nullptr && p < scene->description.tracks.size(), "indexed snapshot slot");
        in_force = &scene->description.tracks[p].instrument;
        // A source of another kind starts afresh from its saved value, dropping whatever the
        // replay had gathered.
        if (source.kind() != SourceProgramKind::ModularSource) {
            running = initial_control_value(*in_force, target, rate);
            continue;
        }
        // A modular swap carries the value over unless the new patch lacks
        // the control; its own updates for the track come on top.
        if (!initial_control_value(*in_force, target, rate)) running.reset();
        // Without update records for this track, the carried value stands as it is.
        const auto* records = source.modular_records();
        if (records == nullptr || p >= records->size()) continue;
        for (const ModularUpdate& update : (*records)[p].updates) {
            // Wraps the recorded update as a command so that it passes the same matching as the
            // commands of the take.
            const auto value = sets_control(command::Params{target.track, InstrumentUpdate{update}});
            if (!value) continue;
            if (auto stored = parameter_catalog_entry(*in_force, target, *value, rate)) running = stored;
        }
    }
    return running;
}

}  // namespace

// Globals are answered from the state tracked up to the generation. Parameters and macros are
// replayed when a modular replacement opened the generation, and otherwise read from the slot's
// saved patch.
Result<MappingValue, AutomationError> value_at_generation_start(const AutomationTargetIndex& index,
                                                                const AutomationTarget& target) {
    // Left untested here because resolve_target makes the same lookup and returns its error, so
    // the dereference below is reached only with a valid slot.
    auto slot = index.timeline_slot(target.track, target.generation);
    ORRIN_TRY(resolve_target(index, target));
    if (target.is_global()) {
        ORRIN_ASSIGN_OR_RETURN(auto state, global_state_at_generation(index, target));
        const auto which = static_cast<GlobalControl>(target.id);
        return held_as(global_controls::value(state, which), ControlLaw::of(which).binary64);
    }
    const TrackGeneration& g = index.generations(target.track)[static_cast<std::size_t>(target.generation)];
    std::optional<MappingValue> value;
    if (g.from_replacement &&
        index.project().replacements()->entries[static_cast<std::size_t>(g.entry)].program->track_source().kind() ==
            SourceProgramKind::ModularSource) {
        value = carried_value(index, target, g.entry);
    } else {
        value = initial_control_value(**slot, target, static_cast<float>(index.rate()));
    }
    if (!value) return unavailable();
    return *value;
}

// Checks one lane against the project: generation, frame range, control, then values. Reads the
// first and last points as the extremes, so the points should already be in the order
// check_structure demands.
Status<AutomationError> check_lane(const AutomationTargetIndex& index, const AutomationLane& lane) {
    const AutomationTarget& t = lane.target;
    const auto gens = index.generations(t.track);
    if (t.generation >= gens.size()) return unavailable();
    const TrackGeneration& g = gens[static_cast<std::size_t>(t.generation)];
    if (!lane.points.empty()) {
        const std::uint64_t first = lane.points.front().frame;
        const std::uint64_t last = lane.points.back().frame;
        // Both ends are inclusive. In a generation from 100 to 250, a last point at 250 passes and
        // 251 fails, as does a first point at 99. The project's end frame limits open generations
        // as well.
        if (first < g.start_frame || last > index.end_frame() || (g.has_end && last > g.end_frame)) {
            return fail(AutomationError(AutomationError::FrameRange));
        }
    }
    ORRIN_ASSIGN_OR_RETURN(auto descriptor, resolve_target(index, t));
    ORRIN_ASSIGN_OR_RETURN(auto precision, target_precision(index, t));
    return check_lane_values(descriptor, precision, lane.points, index.rate());
}

}  // namespace orrin::synth
