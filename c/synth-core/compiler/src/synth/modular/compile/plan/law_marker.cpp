/*
 * Condenses a planned node's precision settings into small numeric markers, one for the node and
 * one for a single parameter. The kind's record says which setting decides whether the wide law
 * applies, and the node supplies that setting. The parameter marker builds on the node marker,
 * then lets the kind's record choose the parameter's class.
 */
#include "orrin/synth/modular/compile/plan/law_marker.hpp"

#include <optional>

#include "orrin/synth/modular/kinds/records.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth::compile {

namespace {

std::uint8_t requested(const PlannedNode& node) noexcept {
    return node.parameter_precision == ParameterPrecision::Binary64 ? 1 : 0;
}

std::uint8_t level(const PlannedNode& node) noexcept { return node.signal_precision == PrecisionLaw::Binary64 ? 1 : 0; }

bool law_applies(const PlannedNode& node) noexcept {
    using Wide = kinds::WideLaw;
    switch (kinds::record(node.kind.code()).wide_law) {
        case Wide::Never: return false;
        case Wide::Always: return true;
        // This compares the enumerator's underlying number, so reordering OscillatorMode would
        // change which modes count as wide.
        case Wide::OscillatorMode: return static_cast<std::uint8_t>(node.oscillator_mode) >= 2;
        case Wide::FmNumerics: return node.fm_numerics == FmNumerics::Binary64;
        case Wide::FilterNumerics: return node.filter_numerics == FilterNumerics::Binary64;
        case Wide::FunctionNumerics: return node.function_numerics == Numerics::Binary64;
    }
    return false;
}

}  // namespace

NodeLawMarker node_law_marker(const PlannedNode& node) noexcept {
    NodeLawMarker marker;
    marker.level = level(node);
    // Without a binary64 parameter request, applies and effective_level keep the marker's initial
    // values, whatever the kind's law says.
    if (requested(node) != 0) {
        marker.requested = 1;
        marker.applies = marker.applies_again = law_applies(node) ? 1 : 0;
        marker.effective_level = marker.applies != 0 ? marker.level : 0;
    }
    // Kinds whose wide law is not the oscillator mode keep this value, which sets them apart from
    // a plain 0 for an oscillator in another mode.
    marker.oscillator_law = kNoLawMarker;
    if (kinds::record(node.kind.code()).wide_law == kinds::WideLaw::OscillatorMode) {
        marker.oscillator_law = node.oscillator_mode == OscillatorMode::Binary64 ? 1 : 0;
    }
    return marker;
}

ParameterLawMarker parameter_law_marker(const PlannedNode& node, ParameterId parameter) noexcept {
    const ParameterDescriptor* descriptor =
        parameter_catalog::descriptor(parameter_catalog::key_of(node.kind), parameter);
    if (descriptor == nullptr) return {};
    const std::uint8_t level_bit = level(node) & 1;
    // Discrete parameters get class 3 at once, without asking the kind's record.
    if (descriptor->scale == ParameterScale::Discrete) return {requested(node), level_bit, 3};
    // The value 2 needs both a binary64 parameter request and an applicable law, since
    // node_law_marker sets applies under that request alone.
    const std::uint8_t a = node_law_marker(node).applies != 0 ? 2 : 0;
    const std::optional<std::uint8_t> cls =
        kinds::record(node.kind.code())
            .parameter_law(parameter.code(), a, node.oscillator_mode == OscillatorMode::Binary64);
    if (!cls) return {};
    return {requested(node), level_bit, *cls};
}

}  // namespace orrin::synth::compile
