/*
 * Decides whether a running program can move to another by changing control values alone, and
 * builds or verifies the list of changes. Everything rests on same_topology: two programs must
 * agree in structure before any value is compared. After that, plan derives the updates from the
 * differences, check verifies updates supplied by a caller, updated_program applies updates to a
 * patch and recompiles it, and compare_targets tests an installed program against a continuation's
 * source. Values are compared by precision and bits, not by numeric equality.
 */
#include "orrin/synth/modular/compile/mapping/rebind_admission.hpp"

#include <algorithm>
#include <bit>
#include <set>
#include <tuple>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/compile/mapping/structure.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/tuning_json.hpp"

namespace orrin::synth::rebind_admission {

namespace {

using compile::CompiledPatch;
using compile::ExecutableMacro;
using compile::PlannedNode;

using Error = MappingContinuationError;

Error refused(Error::Kind kind) noexcept { return Error::of(kind); }

// Stricter than == in one way and looser in another: 0.0 and -0.0 differ, while a NaN matches a
// NaN with the same bits.
bool same_bits(double a, double b) noexcept {
    return orrin::bit_cast<std::uint64_t>(a) == orrin::bit_cast<std::uint64_t>(b);
}

// Equal in precision and bits.
bool same_value(MappingValue a, MappingValue b) noexcept {
    return a.precision() == b.precision() && same_bits(a.widened(), b.widened());
}

bool same_settings(const Patch& a, const Patch& b) noexcept {
    return a.control_precision == b.control_precision && a.signal_precision == b.signal_precision &&
           a.parameter_precision == b.parameter_precision && a.target_precision == b.target_precision &&
           a.mapping_precision == b.mapping_precision && a.voice_envelope_law == b.voice_envelope_law &&
           a.quality == b.quality;
}

// A binary search, so program.nodes must be sorted by ascending id. The result points into the
// program and lives no longer than it; an unknown id gives null.
const PlannedNode* find_node(const CompiledPatch& program, std::uint32_t id) noexcept {
    const auto it =
        std::lower_bound(program.nodes.begin(), program.nodes.end(), id,
                         [](const compile::ExecutableNode& n, std::uint32_t v) { return n.planned.id.value < v; });
    return it != program.nodes.end() && it->planned.id.value == id ? &it->planned : nullptr;
}

// Relies on program.macros being sorted by ascending id, as find_node does for nodes.
const ExecutableMacro* find_macro(const CompiledPatch& program, std::uint32_t id) noexcept {
    const auto it = std::lower_bound(program.macros.begin(), program.macros.end(), id,
                                     [](const ExecutableMacro& m, std::uint32_t v) { return m.id < v; });
    return it != program.macros.end() && it->id == id ? &*it : nullptr;
}

// The precision of the value picks the update type, so a receiver can tell a binary32 change from
// a binary64 one without looking at the number.
ControlUpdate parameter_update(std::uint32_t node, ParameterId parameter, MappingValue value) {
    const NodeParameterKey key{node, parameter};
    if (value.is_binary64()) return modular_update::Parameter64{key, value.binary64_value()};
    return modular_update::Parameter{key, value.binary32_value()};
}

ControlUpdate macro_update(std::uint32_t id, MappingValue value) {
    if (value.is_binary64()) return modular_update::Macro64{id, value.binary64_value()};
    return modular_update::Macro{id, value.binary32_value()};
}

// The target program's stored value at the key's position, when the key
// names a parameter of a node of the program.
std::optional<MappingValue> stored_value(const CompiledPatch& program, const NodeParameterKey& key) noexcept {
    const PlannedNode* node = find_node(program, key.node);
    if (node == nullptr) return std::nullopt;
    const auto position = parameter_catalog::position(parameter_catalog::key_of(node->kind), key.parameter);
    // The catalog position doubles as the index into the node's stored parameters; the bounds test
    // covers a store shorter than the catalog.
    if (!position || *position >= node->parameters.size()) return std::nullopt;
    return node->parameters.value_at(*position);
}

// Against a binary32 store, the same binary32 bits; against a binary64 store,
// the binary32 value widened.
bool narrow_fits(MappingValue stored, float value) noexcept {
    // Widening a float to double is exact, so comparing the widened bits is the same as comparing
    // the floats. Against a binary64 store, 0.5f fits a stored 0.5, but 0.1f does not fit a stored
    // 0.1, since it widens to about 0.100000001.
    if (!stored.is_binary64()) return same_bits(stored.widened(), static_cast<double>(value));
    return same_bits(stored.binary64_value(), static_cast<double>(value));
}

// A binary64 update never fits a binary32 store, even for a number such as 0.5 that both hold
// exactly.
bool wide_fits(MappingValue stored, double value) noexcept {
    return stored.is_binary64() && same_bits(stored.binary64_value(), value);
}

// Map keys of a node parameter: (node, code, member index).
using SeenKey = std::tuple<std::uint32_t, std::uint8_t, std::uint8_t>;
// The index is read only for indexed parameters; the others use 0, so repeated updates of one
// parameter give the same key.
SeenKey seen_key(const NodeParameterKey& key) noexcept {
    return {key.node, key.parameter.code_byte(), key.parameter.is_indexed() ? key.parameter.index() : 0};
}

// Accepts a list only if each update names something in the target, appears once, and already
// equals the value the target stores. Updates thus describe the target and cannot bring in values
// of their own. All parameter updates must come before the first macro update.
bool admit_updates(const CompiledPatch& target, std::span<const ControlUpdate> updates) {
    std::size_t capacity = target.macros.size();
    for (const compile::ExecutableNode& n : target.nodes) capacity += n.planned.parameters.size();
    // Without duplicates there cannot be more updates than parameters and macros. Two macros and
    // nodes with 3 and 4 parameters allow 9, so a list of 10 is refused before the sets are
    // filled.
    if (updates.size() > capacity) return false;

    std::set<SeenKey> nodes;
    std::set<std::uint32_t> macros;
    bool macro_seen = false;
    const auto admit_parameter = [&](const NodeParameterKey& key) -> std::optional<MappingValue> {
        // Fails on a parameter that follows a macro, and on a key whose insertion shows that it
        // was seen before.
        if (macro_seen || !nodes.insert(seen_key(key)).second) return std::nullopt;
        return stored_value(target, key);
    };
    const auto admit_macro = [&](std::uint32_t id) -> std::optional<MappingValue> {
        // Closes the parameter section: from now on admit_parameter refuses every key.
        macro_seen = true;
        const ExecutableMacro* macro = find_macro(target, id);
        if (macro == nullptr || !macros.insert(id).second) return std::nullopt;
        return macro->value;
    };
    for (const ControlUpdate& update : updates) {
        bool fits = false;
        if (const auto* p = std::get_if<modular_update::Parameter>(&update)) {
            const auto stored = admit_parameter(p->key);
            fits = stored && narrow_fits(*stored, p->value);
        } else if (const auto* p64 = std::get_if<modular_update::Parameter64>(&update)) {
            const auto stored = admit_parameter(p64->key);
            fits = stored && wide_fits(*stored, p64->value);
        } else if (const auto* m = std::get_if<modular_update::Macro>(&update)) {
            const auto stored = admit_macro(m->id);
            fits = stored && narrow_fits(*stored, m->value);
        } else if (const auto* m64 = std::get_if<modular_update::Macro64>(&update)) {
            const auto stored = admit_macro(m64->id);
            fits = stored && wide_fits(*stored, m64->value);
        }
        // One misfit rejects the whole list, including an update that matched none of the branches
        // and left fits false.
        if (!fits) return false;
    }
    return true;
}

// The wanted state must equal what the target's document projects. The base state may differ from
// it, but not in the inherited reference, compared by bits, nor in being polyphonic or not.
bool admit_controls(const ControlStatePair& controls, const Patch& target) {
    const auto& [base, wanted] = controls;
    if (!global_controls::validate(base) || !global_controls::validate(wanted)) return false;
    const GlobalControlState projection = global_controls::project_state(target);
    return global_controls::equals(wanted, projection) &&
           same_bits(base.inherited_reference, projection.inherited_reference) &&
           base.play_mode.is_polyphonic() == projection.play_mode.is_polyphonic();
}

}  // namespace

// Asks for equality of the values and also of their JSON text. A tuning that cannot be written as
// JSON counts as different, even from itself.
bool same_tuning(const TuningSpec& a, const TuningSpec& b) {
    if (a.index() != b.index() || !(a == b)) return false;
    const auto x = tuning_document_to_json(a);
    const auto y = tuning_document_to_json(b);
    return x && y && *x == *y;
}

bool same_transport(const std::optional<compile::SourceTransportPlan>& a,
                    const std::optional<compile::SourceTransportPlan>& b) noexcept {
    return a == b;
}

// Covers what a value change cannot alter: settings, tuning, prepared sources, evaluation orders,
// slots, transport, work and the wiring of nodes and macros. Parameter values, macro values and
// macro route depths are left out, so programs differing only in those still match. Of the play
// mode only polyphonic or not is compared here; other global controls travel in the continuation's
// control pair.
bool same_topology(const CompiledPatch& source, const CompiledPatch& target) {
    const Patch& a = source.document;
    const Patch& b = target.document;
    return same_settings(a, b) && a.play_mode.is_polyphonic() == b.play_mode.is_polyphonic() &&
           same_tuning(a.tuning, b.tuning) && compile::same_tuning_table(source.tuning_table, target.tuning_table) &&
           compile::prepared_layouts_equal(source.assets, target.assets) &&
           source.execution_order == target.execution_order && source.unit_delay_order == target.unit_delay_order &&
           source.output == target.output && source.slot_count == target.slot_count &&
           source.max_inputs == target.max_inputs && same_transport(source.transport, target.transport) &&
           source.work == target.work && compile::same_node_structure(source.nodes, target.nodes) &&
           compile::same_macro_structure(source.macros, target.macros);
}

// Compares the target's document with the source's compiled values and records an update for each
// difference, carrying the target's value. Identical programs succeed with no updates and no
// controls.
Result<MappingContinuation, MappingContinuationError> plan(const compile::CompiledPatchHandle& source,
                                                           const compile::CompiledPatchHandle& target) {
    if (!same_topology(*source, *target)) return std::unexpected(refused(Error::Kind::IncompatibleTopology));
    MappingContinuation continuation{std::nullopt, {}, source, target};
    for (const NodeSpec& node : target->document.nodes) {
        const PlannedNode* planned = find_node(*source, node.id.value);
        // Cannot fail for a target that passed same_topology, which matches node ids. The
        // qualifier keeps this apart from the check function of this namespace.
        orrin::check(planned != nullptr, "mapping topology contains every node");
        const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(node.kind));
        const bool wide = node.parameters.precision() == MapPrecision::Binary64;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ParameterDescriptor& row = rows[i];
            // A parameter the document leaves out takes its catalog default, in the precision of
            // the node's own map. With the other precision same_value would report a change even
            // for the same number.
            const MappingValue fallback = wide ? MappingValue::binary64(static_cast<double>(row.default_value))
                                               : MappingValue::binary32(row.default_value);
            const MappingValue wanted = node.parameters.get(row.parameter).value_or(fallback);
            orrin::check(i < planned->parameters.size(), "mapping topology contains every node");
            // Catalog row i and stored parameter i are the same parameter, an order stored_value
            // relies on too.
            if (!same_value(wanted, planned->parameters.value_at(i))) {
                continuation.updates.push_back(parameter_update(node.id.value, row.parameter, wanted));
            }
        }
    }
    // Macros follow all parameters, the order admit_updates demands, so a planned list can later
    // pass check.
    for (const MacroSpec& macro : target->document.macros) {
        const ExecutableMacro* was = find_macro(*source, macro.id);
        orrin::check(was != nullptr, "mapping topology contains every macro");
        if (!same_value(macro.value, was->value)) continuation.updates.push_back(macro_update(macro.id, macro.value));
    }
    GlobalControlState base = global_controls::project_state(source->document);
    GlobalControlState wanted = global_controls::project_state(target->document);
    // The pair is left empty when the global controls agree, so its presence alone means that
    // there is a change.
    if (!global_controls::equals(base, wanted)) continuation.controls.emplace(std::move(base), std::move(wanted));
    return continuation;
}

// Topology is tested first, so a structural mismatch is reported as such and not as bad controls.
// Absent controls are accepted without comparing the global state of the two programs.
Result<MappingContinuation, MappingContinuationError> check(const compile::CompiledPatchHandle& source,
                                                            const compile::CompiledPatchHandle& target,
                                                            std::span<const ControlUpdate> updates,
                                                            const std::optional<ControlStatePair>& controls) {
    if (!same_topology(*source, *target)) return std::unexpected(refused(Error::Kind::IncompatibleTopology));
    if (!admit_updates(*target, updates) || (controls && !admit_controls(*controls, target->document))) {
        return std::unexpected(refused(Error::Kind::InvalidControls));
    }
    // Copies the updates, so the caller's span need not outlive this call.
    return MappingContinuation{controls, {updates.begin(), updates.end()}, source, target};
}

// Edits a copy of the program's document and compiles it again; the given program stays as it was.
// An update whose node or macro id is not found changes nothing and raises no error.
Result<compile::CompiledPatchHandle, MappingContinuationError> updated_program(
    const compile::CompiledPatchHandle& program, std::span<const ControlUpdate> updates) {
    Patch patch = program->document;
    const auto set_parameter = [&](const NodeParameterKey& key, MappingValue value) {
        for (NodeSpec& node : patch.nodes) {
            if (node.id.value != key.node) continue;
            // A wide value would switch a narrow store to binary64 for good.
            if (value.is_binary64() && node.parameters.precision() != MapPrecision::Binary64) return;
            node.parameters.set(key.parameter, value);
            return;
        }
    };
    const auto set_macro = [&](std::uint32_t id, MappingValue value) {
        for (MacroSpec& macro : patch.macros) {
            if (macro.id != id) continue;
            // A binary64 macro keeps its precision and takes a binary32 value widened. A binary32
            // macro takes only binary32 values and ignores a wider one, so neither kind changes
            // precision here.
            if (macro.value.is_binary64()) {
                macro.value = MappingValue::binary64(value.widened());
            } else if (!value.is_binary64()) {
                macro.value = value;
            }
            return;
        }
    };
    for (const ControlUpdate& update : updates) {
        if (const auto* p = std::get_if<modular_update::Parameter>(&update)) {
            set_parameter(p->key, MappingValue::binary32(p->value));
        } else if (const auto* p64 = std::get_if<modular_update::Parameter64>(&update)) {
            set_parameter(p64->key, MappingValue::binary64(p64->value));
        } else if (const auto* m = std::get_if<modular_update::Macro>(&update)) {
            set_macro(m->id, MappingValue::binary32(m->value));
        } else if (const auto* m64 = std::get_if<modular_update::Macro64>(&update)) {
            set_macro(m64->id, MappingValue::binary64(m64->value));
        }
    }
    // The old program is offered as the pool, so its prepared sources can be lent if the streams
    // match. Any compile error, whatever its cause, is reported as invalid controls.
    auto compiled = compile::compile_patch(patch, &program.get(), nullptr);
    if (!compiled) return std::unexpected(refused(Error::Kind::InvalidControls));
    return std::move(*compiled);
}

// Goes further than same_topology: signal terms, modulation targets and macro route depths must
// match exactly as well. Parameter and macro values may still differ.
Status<MappingContinuationError> compare_targets(const MappingContinuation& continuation,
                                                 const compile::CompiledPatch& installed) {
    const CompiledPatch& source = *continuation.source;
    const auto wrong = std::unexpected(refused(Error::Kind::WrongSource));
    // Must come first: it proves that node, input and macro counts agree, which the parallel
    // indexing below depends on.
    if (!same_topology(installed, source)) return wrong;
    for (std::size_t i = 0; i < installed.nodes.size(); ++i) {
        const PlannedNode& a = installed.nodes[i].planned;
        const PlannedNode& b = source.nodes[i].planned;
        for (std::size_t p = 0; p < a.inputs.size(); ++p) {
            // The topology test compared these terms by source only; the exact mode repeats the
            // comparison in full.
            if (!compile::signal_terms_equal(a.inputs[p].terms, b.inputs[p].terms, compile::TargetComparison::Exact)) {
                return wrong;
            }
        }
        if (!compile::targets_equal(a.modulation, b.modulation, compile::TargetComparison::Exact)) return wrong;
    }
    for (std::size_t m = 0; m < installed.macros.size(); ++m) {
        const auto& x = installed.macros[m].routes;
        const auto& y = source.macros[m].routes;
        if (x.size() != y.size()) return wrong;
        for (std::size_t r = 0; r < x.size(); ++r) {
            // Depths are left out of the macro structure test, so this is where a changed depth is
            // caught.
            if (!same_value(x[r].depth, y[r].depth)) return wrong;
        }
    }
    return {};
}

}  // namespace orrin::synth::rebind_admission

namespace orrin::synth {

// Drops the reason for a refusal: an empty result means the topologies differ. A plan without any
// changes is still a value, so callers must not read an empty optional as nothing to do.
std::optional<MappingContinuation> mapping_plan_for_delta(const compile::CompiledPatchHandle& session,
                                                          const compile::CompiledPatchHandle& candidate) {
    auto planned = rebind_admission::plan(session, candidate);
    if (!planned) return std::nullopt;
    return std::move(planned).value();
}

}  // namespace orrin::synth
