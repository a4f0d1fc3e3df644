#include "orrin/synth/modular/compile/plan/law_marker.hpp"

#include <initializer_list>
#include <optional>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth::compile {

namespace {

using Code = ParameterCode;

std::uint8_t requested(const PlannedNode& node) noexcept {
    return node.parameter_precision == ParameterPrecision::Binary64 ? 1 : 0;
}

std::uint8_t level(const PlannedNode& node) noexcept { return node.signal_precision == PrecisionLaw::Binary64 ? 1 : 0; }

bool law_applies(const PlannedNode& node) noexcept {
    switch (node.kind.code()) {
        case NodeKindCode::Performance:
        case NodeKindCode::Mixer:
        case NodeKindCode::Math:
        case NodeKindCode::Constant:
        case NodeKindCode::Output:
        case NodeKindCode::Vca:
        case NodeKindCode::SampleHold:
        case NodeKindCode::SampleHoldBank:
        case NodeKindCode::Slew:
        case NodeKindCode::SequentialSwitch:
        case NodeKindCode::UnitDelay: return true;
        case NodeKindCode::Oscillator: return static_cast<std::uint8_t>(node.oscillator_mode) >= 2;
        case NodeKindCode::FmOperator: return node.fm_numerics == FmNumerics::Binary64;
        case NodeKindCode::StateVariableFilter:
        case NodeKindCode::LadderFilter: return node.filter_numerics == FilterNumerics::Binary64;
        case NodeKindCode::FunctionGenerator: return node.function_numerics == Numerics::Binary64;
        default: return false;
    }
}

bool any_of(Code code, std::initializer_list<Code> codes) noexcept {
    for (Code c : codes) {
        if (c == code) return true;
    }
    return false;
}

// The parameter's class for a non-discrete parameter; none without a marker.
std::optional<std::uint8_t> parameter_class(const PlannedNode& node, Code code, std::uint8_t a) noexcept {
    switch (node.kind.code()) {
        case NodeKindCode::Performance:
        case NodeKindCode::Mixer:
        case NodeKindCode::Math:
        case NodeKindCode::Constant:
        case NodeKindCode::Output:
        case NodeKindCode::StateVariableFilter:
        case NodeKindCode::LadderFilter:
        case NodeKindCode::FunctionGenerator: return a;
        case NodeKindCode::Vca:
            if (any_of(code, {Code::Gain, Code::Bias})) return a;
            if (code == Code::Curve) return 1;
            return std::nullopt;
        case NodeKindCode::Slew:
            if (any_of(code, {Code::RiseTime, Code::FallTime, Code::RiseRate, Code::FallRate, Code::InitialValue})) {
                return 1;
            }
            if (any_of(code, {Code::Offset, Code::Gain})) return a;
            return std::nullopt;
        case NodeKindCode::SampleHold:
        case NodeKindCode::UnitDelay: return std::nullopt;
        case NodeKindCode::SampleHoldBank:
            if (any_of(code, {Code::CaptureThreshold, Code::CaptureHysteresis, Code::CaptureGain, Code::CaptureOffset,
                              Code::CaptureResetValue})) {
                return 1;
            }
            return std::nullopt;
        case NodeKindCode::SequentialSwitch:
            if (any_of(code, {Code::Threshold, Code::Hysteresis})) return 1;
            if (any_of(code, {Code::ChannelGain, Code::Offset, Code::Gain})) return a;
            return std::nullopt;
        case NodeKindCode::Oscillator:
            if (any_of(code, {Code::Ratio, Code::Coarse, Code::Fine, Code::Level, Code::PulseWidth})) return a;
            if (code == Code::Phase) return node.oscillator_mode == OscillatorMode::Binary64 ? a : 1;
            return std::nullopt;
        case NodeKindCode::FmOperator:
            if (any_of(code, {Code::Ratio, Code::Coarse, Code::Fine, Code::Level, Code::PhaseModDepth, Code::Phase})) {
                return a;
            }
            return std::nullopt;
        default: return 0;
    }
}

}  // namespace

NodeLawMarker node_law_marker(const PlannedNode& node) noexcept {
    NodeLawMarker marker;
    marker.level = level(node);
    if (requested(node) != 0) {
        marker.requested = 1;
        marker.applies = marker.applies_again = law_applies(node) ? 1 : 0;
        marker.effective_level = marker.applies != 0 ? marker.level : 0;
    }
    marker.oscillator_law = kNoLawMarker;
    if (node.kind.code() == NodeKindCode::Oscillator) {
        marker.oscillator_law = node.oscillator_mode == OscillatorMode::Binary64 ? 1 : 0;
    }
    return marker;
}

ParameterLawMarker parameter_law_marker(const PlannedNode& node, ParameterId parameter) noexcept {
    const ParameterDescriptor* descriptor =
        parameter_catalog::descriptor(parameter_catalog::key_of(node.kind), parameter);
    if (descriptor == nullptr) return {};
    const std::uint8_t level_bit = level(node) & 1;
    if (descriptor->scale == ParameterScale::Discrete) return {requested(node), level_bit, 3};
    const std::uint8_t a = node_law_marker(node).applies != 0 ? 2 : 0;
    const std::optional<std::uint8_t> cls = parameter_class(node, parameter.code(), a);
    if (!cls) return {};
    return {requested(node), level_bit, *cls};
}

}  // namespace orrin::synth::compile
