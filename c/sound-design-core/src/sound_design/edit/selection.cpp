/*
 * Applies precision choices to a patch and its nodes while keeping the settings that depend on one
 * another in step. Turning a choice on also turns on what it rests on and raises the schema
 * version; turning one off takes back what rested on it, but never lowers the version. Patch-wide
 * choices go through select_precision, while per-node ones are set on a copy of the node, passed
 * through one of the check functions, and stored once that succeeds. The check functions can also
 * be called directly for a node that already carries its choice.
 */
#include "orrin/sound_design/edit/selection.hpp"

#include <algorithm>
#include <string_view>

#include "orrin/synth/modular/patch/schema_gate.hpp"

namespace orrin::sound_design {

namespace {

using synth::NodeKindCode;

// Works in both directions, so it must be called whenever target_precision changes to keep the
// stored values matching the setting.
void convert_stored_values(synth::Patch& patch, bool binary64) {
    for (synth::NodeSpec& node : patch.nodes) node.parameters.convert_precision(binary64);
}

// Signal and parameter precision on: what every binary64 node choice needs.
void binary64_signal_and_parameters(synth::Patch& patch) noexcept {
    patch.signal_precision = synth::PrecisionLaw::Binary64;
    patch.parameter_precision = synth::ParameterPrecision::Binary64;
}

// Needed when signal or parameter precision goes off, since the binary64 numerics of a node need
// both. The oscillator's phase and tuning laws are not reset.
void clear_node_numerics(synth::Patch& patch) noexcept {
    for (synth::NodeSpec& node : patch.nodes) {
        node.oscillator_precision = synth::Numerics::Original;
        node.filter_numerics = synth::FilterNumerics::Original;
        node.function_numerics = synth::Numerics::Original;
        node.fm_numerics = synth::FmNumerics::Original;
    }
}

// Turning a precision off that binary64 values rest on: they go back to
// binary32 and the mappings with them.
void values_and_mappings_off(synth::Patch& patch) {
    patch.target_precision = synth::PrecisionLaw::LegacyF32;
    convert_stored_values(patch, false);
    patch.set_mapping_precision(false);
}

// Each case sets its own field and then repairs the others. For instance, turning Signal off also
// turns off parameter, target and mapping precision and the node numerics, but leaves control
// precision and the voice envelope law alone.
void select_precision(synth::Patch& patch, edits::PrecisionChoice which, std::uint8_t choice) {
    using edits::PrecisionChoice;
    const bool on = choice != 0;
    switch (which) {
        case PrecisionChoice::VoiceEnvelopeLaw:
            patch.voice_envelope_law = on ? synth::AccuracyLaw::Accurate : synth::AccuracyLaw::LegacyF32;
            // Computed after the law is stored, so that the required version takes the new choice
            // into account.
            if (on) raise_schema(patch, synth::required_schema(patch));
            return;
        case PrecisionChoice::Control:
            patch.control_precision = on ? synth::ControlPrecision::Precise : synth::ControlPrecision::LegacyF32;
            // Target and mapping precision both demand precise control when they are turned on, so
            // neither may outlive it. Signal and parameter precision do not depend on it and stay.
            if (!on) values_and_mappings_off(patch);
            return;
        case PrecisionChoice::Signal:
            patch.signal_precision = on ? synth::PrecisionLaw::Binary64 : synth::PrecisionLaw::LegacyF32;
            if (on) {
                raise_schema(patch, synth::required_schema(patch));
                return;
            }
            patch.parameter_precision = synth::ParameterPrecision::LegacyF32;
            values_and_mappings_off(patch);
            clear_node_numerics(patch);
            return;
        case PrecisionChoice::Parameter:
            patch.parameter_precision = on ? synth::ParameterPrecision::Binary64 : synth::ParameterPrecision::LegacyF32;
            if (on) {
                // Parameter precision rests on signal precision, so choosing it brings signal
                // along; turning it off again leaves signal on.
                patch.signal_precision = synth::PrecisionLaw::Binary64;
                raise_schema(patch, kParameterPrecisionSchema);
                return;
            }
            values_and_mappings_off(patch);
            clear_node_numerics(patch);
            return;
        case PrecisionChoice::Target: {
            // Only 1 is on: any other byte would name no precision at all.
            const bool binary64 = choice == 1;
            // A choice of 2 counts as on for the other cases but lands on the legacy setting here,
            // and the stored values then go back to binary32.
            patch.target_precision = binary64 ? synth::PrecisionLaw::Binary64 : synth::PrecisionLaw::LegacyF32;
            if (binary64) {
                patch.control_precision = synth::ControlPrecision::Precise;
                binary64_signal_and_parameters(patch);
                raise_schema(patch, kTargetPrecisionSchema);
            }
            // Sits outside the branch because stored values have to be converted when the choice
            // goes off, too.
            convert_stored_values(patch, binary64);
            return;
        }
        case PrecisionChoice::Mapping:
            // Turning mappings off undoes just the mapping precision; the control, signal and
            // parameter precision that turning it on brought in remain.
            patch.set_mapping_precision(on);
            if (on) {
                patch.control_precision = synth::ControlPrecision::Precise;
                binary64_signal_and_parameters(patch);
                raise_schema(patch, kMappingPrecisionSchema);
            }
            return;
    }
}

// What a numeric-law selection needs of its node and what it sets.
struct LawRow {
    // The views point at string literals, which live for the whole program, so a row can be copied
    // and returned freely.
    std::string_view unknown;
    std::string_view wrong_kind;
    // Takes the patch and the node as mutable, because a check may adjust both while it enforces
    // the rule.
    Status<AuthoringError> (*check)(synth::Patch&, synth::NodeSpec&);
};

// Has to accept the same kinds as the check function that law_row names for the law, so that both
// agree on which nodes may carry it.
bool fits(edits::NumericLaw law, NodeKindCode code) noexcept {
    switch (law) {
        case edits::NumericLaw::Filter: return is_filter_with_numerics(code);
        case edits::NumericLaw::Function: return code == NodeKindCode::FunctionGenerator;
        case edits::NumericLaw::Oscillator: return code == NodeKindCode::Oscillator;
        case edits::NumericLaw::Fm: return code == NodeKindCode::FmOperator;
    }
    // Reached just for a value outside the enumerators. False makes apply_numeric_law_selection
    // stop before it would call a check.
    return false;
}

LawRow law_row(edits::NumericLaw law) noexcept {
    switch (law) {
        case edits::NumericLaw::Filter:
            return {"unknown filter node", "filter numerics belongs only to Ladder or physical-Q StateVariable filters",
                    check_binary64_filter_numerics};
        case edits::NumericLaw::Function:
            return {"unknown function node", "function numerics belongs only to FunctionGenerator",
                    check_binary64_function_numerics};
        case edits::NumericLaw::Oscillator:
            return {"unknown oscillator node", "oscillator precision belongs only to an ordinary Oscillator",
                    check_binary64_oscillator_precision};
        case edits::NumericLaw::Fm:
            return {"unknown FM node", "FM numerics belongs only to FmOperator", check_binary64_fm_numerics};
    }
    // This empty row has a null check pointer; it is never called, because fits answers false for
    // the same values.
    return {};
}

// Writes the node's field without testing anything, so the caller must have matched the kind first
// and must run the check afterwards.
void set_law(synth::NodeSpec& node, edits::NumericLaw law, bool on) noexcept {
    switch (law) {
        case edits::NumericLaw::Filter:
            node.filter_numerics = on ? synth::FilterNumerics::Binary64 : synth::FilterNumerics::Original;
            return;
        case edits::NumericLaw::Function:
            node.function_numerics = on ? synth::Numerics::Binary64 : synth::Numerics::Original;
            return;
        case edits::NumericLaw::Oscillator:
            node.oscillator_precision = on ? synth::Numerics::Binary64 : synth::Numerics::Original;
            return;
        case edits::NumericLaw::Fm: node.fm_numerics = on ? synth::FmNumerics::Binary64 : synth::FmNumerics::Original;
    }
}

// The shared shape of the four node rules: nothing when the choice is off, the
// kind before any change, then signal and parameter precision and the floor.
Status<AuthoringError> binary64_rule(synth::Patch& patch, bool chosen, bool kind_fits, std::string_view message,
                                     std::uint32_t floor) {
    // Comes before the kind test, so a node of another kind passes as long as its choice is off.
    if (!chosen) return {};
    if (!kind_fits) return fail(AuthoringError::message(message));
    binary64_signal_and_parameters(patch);
    raise_schema(patch, floor);
    return {};
}

}  // namespace

// Shared by the selection rules here and by both ways of creating nodes, so a change to this set
// reaches all of them.
bool is_filter_with_numerics(NodeKindCode code) noexcept {
    return code == NodeKindCode::StateVariableFilter || code == NodeKindCode::LadderFilter;
}

// Keeps the larger of the two, so calls can be made in any order: version 7 with floor 5 stays 7,
// and with floor 9 becomes 9.
void raise_schema(synth::Patch& patch, std::uint32_t floor) noexcept {
    patch.schema_version = std::max(patch.schema_version, floor);
}

// Accepts the general edit type and picks out its own alternative; another kind of edit is refused
// before the patch is touched.
Status<AuthoringError> apply_precision_selection(synth::Patch& patch, const SoundEdit& edit) {
    const auto* selection = std::get_if<edits::SelectPrecision>(&edit);
    if (selection == nullptr) return fail(AuthoringError::message("edit is not a precision selection"));
    select_precision(patch, selection->which, selection->choice);
    return {};
}

Status<AuthoringError> apply_numeric_law_selection(synth::Patch& patch, const SoundEdit& edit) {
    const auto* selection = std::get_if<edits::SelectNumericLaw>(&edit);
    if (selection == nullptr) return fail(AuthoringError::message("edit is not a numeric-law selection"));
    const LawRow row = law_row(selection->which);
    const auto found =
        std::ranges::find_if(patch.nodes, [&](const synth::NodeSpec& n) { return n.id == selection->node; });
    // An unknown node and a node of the wrong kind get separate messages, and both are found
    // before the patch changes.
    if (found == patch.nodes.end()) return fail(AuthoringError::message(row.unknown));
    if (!fits(selection->which, found->kind.code())) return fail(AuthoringError::message(row.wrong_kind));
    // The check can fail or alter further fields of the node, so it gets a copy and the stored
    // node keeps its old state on failure.
    synth::NodeSpec copy = *found;
    set_law(copy, selection->which, selection->choice != 0);
    // Checks change precisions and the schema version but not the node list, so `found` is still
    // valid for the store below. With the choice off the check returns at once, and the patch
    // keeps the precisions that an earlier choice turned on.
    ORRIN_TRY(row.check(patch, copy));
    *found = std::move(copy);
    return {};
}

// The node is read here and not changed; it is mutable to fit the signature that LawRow stores.
Status<AuthoringError> check_binary64_filter_numerics(synth::Patch& patch, synth::NodeSpec& node) {
    return binary64_rule(
        patch, node.filter_numerics != synth::FilterNumerics::Original, is_filter_with_numerics(node.kind.code()),
        "binary64 filter numerics belongs only to Ladder or physical-Q StateVariable filters", kFilterNumericsSchema);
}

Status<AuthoringError> check_binary64_function_numerics(synth::Patch& patch, synth::NodeSpec& node) {
    return binary64_rule(patch, node.function_numerics != synth::Numerics::Original,
                         node.kind.code() == NodeKindCode::FunctionGenerator,
                         "binary64 function numerics belongs only to FunctionGenerator", kFunctionNumericsSchema);
}

// The one check that also changes its node: binary64 precision implies both finer oscillator laws.
Status<AuthoringError> check_binary64_oscillator_precision(synth::Patch& patch, synth::NodeSpec& node) {
    const bool chosen = node.oscillator_precision != synth::Numerics::Original;
    ORRIN_TRY(binary64_rule(patch, chosen, node.kind.code() == NodeKindCode::Oscillator,
                            "binary64 oscillator precision belongs only to an ordinary Oscillator",
                            kOscillatorPrecisionSchema));
    // Done after the rule has passed, so a node of the wrong kind is refused with its laws
    // untouched. When the choice is off, the laws stay as the node has them.
    if (chosen) {
        node.oscillator_phase_law = synth::AccuracyLaw::Accurate;
        node.oscillator_tuning_law = synth::PrecisionLaw::Binary64;
    }
    return {};
}

Status<AuthoringError> check_binary64_fm_numerics(synth::Patch& patch, synth::NodeSpec& node) {
    return binary64_rule(patch, node.fm_numerics != synth::FmNumerics::Original,
                         node.kind.code() == NodeKindCode::FmOperator,
                         "binary64 FM numerics belongs only to FmOperator", kFmNumericsSchema);
}

// Refuses one of the four combinations: a binary64 value for a patch whose mappings are not
// binary64, where converting would silently lose digits. In the others the value comes back in the
// patch's mapping precision, so a binary32 value is widened when that is binary64.
Result<synth::MappingValue, AuthoringError> convert_mapping_input(const synth::Patch& patch,
                                                                  synth::MappingValue value) {
    const bool binary64 = patch.mapping_precision == synth::PrecisionLaw::Binary64;
    if (value.is_binary64() && !binary64)
        return fail(AuthoringError::message("binary64 mapping input requires an explicit mapping precision choice"));
    return value.in_precision(binary64);
}

}  // namespace orrin::sound_design
