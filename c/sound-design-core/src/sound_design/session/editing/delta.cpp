/*
 * Works out what must change to turn a running sound into an edited one, separately for the effect
 * graph and the synth patch. Both sides compare structure first, then list the parameters whose
 * values differ in bits, with descriptor defaults standing in for values a node does not store. An
 * effect graph with a changed structure yields no list. A patch has a middle way: a rebind plan is
 * tried when mappings or structure differ, and a rebuild carrying the updated patch is the last
 * resort.
 */
#include "orrin/sound_design/session/editing/delta.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <span>

#include "orrin/base/same_bits.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::sound_design {

namespace {

using orrin::same_bits;
using synth::MappingValue;
using synth::NodeSpec;
using synth::Patch;

// Same precision and the same bits: a changed sign of zero or NaN payload counts.
bool same_bits(const MappingValue& a, const MappingValue& b) noexcept {
    // Precision is settled first, since the accessor is picked from `a` alone and then used on
    // both values.
    if (a.precision() != b.precision()) return false;
    if (a.is_binary64()) return same_bits(a.binary64_value(), b.binary64_value());
    return same_bits(a.binary32_value(), b.binary32_value());
}

// Parameter values are left to the caller. Gains count as wiring and are compared by bits, so a
// step from 0.0 to -0.0 already rules out a parameter-only change.
bool same_wiring(const fx::EffectNodeSpec& a, const fx::EffectNodeSpec& b) noexcept {
    if (a.id != b.id || !(a.kind == b.kind) || a.inputs.size() != b.inputs.size()) return false;
    return std::ranges::equal(a.inputs, b.inputs, [](const fx::EffectConnection& x, const fx::EffectConnection& y) {
        return x.source == y.source && same_bits(x.gain, y.gain);
    });
}

double effect_value(const fx::EffectNodeSpec& node, const fx::EffectParameterDescriptor& descriptor) {
    const auto stored = node.parameters.find(descriptor.parameter);
    return stored == node.parameters.end() ? descriptor.default_value : stored->second;
}

// A node without its own identity falls back on its id, so node 7 with none set equals node 7 with
// identity 7 written out.
std::uint32_t effective_identity(const NodeSpec& node) noexcept {
    return node.stochastic_identity.value_or(node.id.value);
}

// Parameter values are absent because value_changes() compares them. A new structural field must
// join this list, or a change to it would pass for a plain value update and be lost.
bool same_node_structure(const NodeSpec& a, const NodeSpec& b) noexcept {
    return a.id == b.id && a.kind == b.kind && a.sync_filter == b.sync_filter &&
           a.phase_source_law == b.phase_source_law && a.lfo_phase_law == b.lfo_phase_law &&
           a.oscillator_phase_law == b.oscillator_phase_law && a.oscillator_tuning_law == b.oscillator_tuning_law &&
           a.oscillator_precision == b.oscillator_precision && a.envelope_law == b.envelope_law &&
           a.filter_numerics == b.filter_numerics && a.function_numerics == b.function_numerics &&
           a.fm_numerics == b.fm_numerics && effective_identity(a) == effective_identity(b);
}

bool same_precisions(const Patch& a, const Patch& b) noexcept {
    return a.signal_precision == b.signal_precision && a.parameter_precision == b.parameter_precision &&
           a.target_precision == b.target_precision && a.mapping_precision == b.mapping_precision;
}

// True when the common prefixes of the two lists differ somewhere.
template <typename T>
bool prefixes_differ(std::span<const T> a, std::span<const T> b) {
    // Extra entries at the end go unnoticed: 3 cables against the same 3 plus a fourth give common
    // = 3 and no difference. The shorter length also keeps the iterator over b in range.
    const std::size_t common = std::min(a.size(), b.size());
    return !std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
}

// The quick scan: cables, modulations, then the routes of each macro both patches have.
bool mappings_differ_early(const Patch& a, const Patch& b) {
    if (prefixes_differ<synth::Cable>(a.cables, b.cables)) return true;
    if (prefixes_differ<synth::ParameterModulation>(a.modulations, b.modulations)) return true;
    const std::size_t macros = std::min(a.macros.size(), b.macros.size());
    for (std::size_t i = 0; i < macros; ++i) {
        if (prefixes_differ<synth::MacroRoute>(a.macros[i].routes, b.macros[i].routes)) return true;
    }
    return false;
}

bool same_structure(const Patch& a, const Patch& b) {
    if (a.nodes.size() != b.nodes.size()) return false;
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        if (!same_node_structure(a.nodes[i], b.nodes[i])) return false;
    }
    if (a.macros.size() != b.macros.size()) return false;
    for (std::size_t i = 0; i < a.macros.size(); ++i) {
        // Macro values are skipped here, because value_changes() can send them as single changes.
        if (a.macros[i].id != b.macros[i].id || a.macros[i].routes != b.macros[i].routes) return false;
    }
    // For mono play just its presence is compared, so switching it on or off is structural, while
    // a change within it does not fail this test.
    return a.cables == b.cables && a.modulations == b.modulations && a.output == b.output && a.quality == b.quality &&
           a.voice_envelope_law == b.voice_envelope_law && a.control_precision == b.control_precision &&
           same_precisions(a, b) && a.wavetables == b.wavetables && a.spectra == b.spectra && a.samples == b.samples &&
           synth::rebind_admission::same_tuning(a.tuning, b.tuning) &&
           a.play_mode.mono.has_value() == b.play_mode.mono.has_value();
}

// The fallback is widened when the node's store is binary64. Otherwise a stored binary64 value
// equal to the default would look changed, because same_bits() rejects mixed precisions.
MappingValue node_value(const NodeSpec& node, const synth::ParameterDescriptor& descriptor) noexcept {
    if (const auto stored = node.parameters.get(descriptor.parameter)) return *stored;
    const MappingValue fallback = MappingValue::binary32(descriptor.default_value);
    return fallback.in_precision(node.parameters.precision() == synth::MapPrecision::Binary64);
}

ParameterChange node_change(const NodeSpec& node, synth::ParameterId parameter, const MappingValue& value) {
    const synth::NodeParameterKey key{node.id.value, parameter};
    if (value.is_binary64()) return synth::modular_update::Parameter64{key, value.binary64_value()};
    return synth::modular_update::Parameter{key, value.binary32_value()};
}

ParameterChange macro_change(const synth::MacroSpec& macro) {
    if (macro.value.is_binary64()) return synth::modular_update::Macro64{macro.id, macro.value.binary64_value()};
    return synth::modular_update::Macro{macro.id, macro.value.binary32_value()};
}

// Needs same_structure() to have passed: b's indexes are used on a's nodes and macros unchecked,
// and one descriptor list serves both sides because their kinds match. Changes come out as nodes
// in patch order, then macros, then the global controls as one whole state, and they hold new
// values, not differences.
patch_deltas::Parameters value_changes(const Patch& a, const Patch& b) {
    patch_deltas::Parameters delta;
    for (std::size_t i = 0; i < b.nodes.size(); ++i) {
        const NodeSpec& before = a.nodes[i];
        const NodeSpec& after = b.nodes[i];
        for (const synth::ParameterDescriptor& d :
             synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(after.kind))) {
            const MappingValue updated = node_value(after, d);
            if (!same_bits(node_value(before, d), updated))
                delta.changes.push_back(node_change(after, d.parameter, updated));
        }
    }
    for (std::size_t i = 0; i < b.macros.size(); ++i) {
        if (!same_bits(a.macros[i].value, b.macros[i].value)) delta.changes.push_back(macro_change(b.macros[i]));
    }
    const synth::GlobalControlState before = synth::global_controls::project_state(a);
    synth::GlobalControlState after = synth::global_controls::project_state(b);
    if (!synth::global_controls::equals(before, after)) delta.changes.emplace_back(std::move(after));
    return delta;
}

}  // namespace

// Returns nullopt when the edit cannot be expressed as parameter values, and an empty list when
// nothing differs; callers must keep the two apart.
std::optional<std::vector<EffectParameterChange>> effect_parameter_delta(const fx::EffectDocument& running,
                                                                         const fx::EffectDocument& updated) {
    if (running.schema_version != updated.schema_version || running.output != updated.output ||
        running.nodes.size() != updated.nodes.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < updated.nodes.size(); ++i) {
        if (!same_wiring(running.nodes[i], updated.nodes[i])) return std::nullopt;
    }
    std::vector<EffectParameterChange> changes;
    for (std::size_t i = 0; i < updated.nodes.size(); ++i) {
        const fx::EffectNodeSpec& before = running.nodes[i];
        const fx::EffectNodeSpec& after = updated.nodes[i];
        // Nodes without stored values on either side keep their defaults.
        if (before.parameters.empty() && after.parameters.empty()) continue;
        for (const fx::EffectParameterDescriptor& d : fx::effect_parameter_descriptors(after.kind)) {
            // With a default of 0.5, going from no stored value to 0.7 gives one change holding
            // 0.7, and removing a stored 0.7 gives one holding 0.5.
            const double value = effect_value(after, d);
            if (!same_bits(effect_value(before, d), value)) changes.push_back({after.id, d.parameter, value});
        }
    }
    return changes;
}

PatchDelta patch_parameter_delta(const SoundDocument& running, const SoundDocument& updated) {
    const Patch& a = running.patch()->document;
    const Patch& b = updated.patch()->document;
    if (!same_precisions(a, b)) return patch_deltas::Rebuild{updated.patch()};
    const auto continuation = [&]() { return synth::rebind_admission::plan(running.patch(), updated.patch()); };
    bool checked = false;
    // A mapping difference found early is tried as a rebind before the full comparison. If that
    // plan fails, same_structure() fails too, since it compares the same lists in full, and
    // control falls through to the rebuild without planning twice.
    if (mappings_differ_early(a, b)) {
        auto plan = continuation();
        if (plan) return std::move(plan).value();
        checked = true;
    }
    if (same_structure(a, b)) return value_changes(a, b);
    // Still unplanned when the early scan saw nothing, as with one appended cable or an extra
    // node.
    if (!checked) {
        auto plan = continuation();
        if (plan) return std::move(plan).value();
    }
    return patch_deltas::Rebuild{updated.patch()};
}

}  // namespace orrin::sound_design
