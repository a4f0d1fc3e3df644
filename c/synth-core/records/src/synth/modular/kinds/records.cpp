#include "synth/modular/kinds/records.hpp"

#include <array>

#include "synth/modular/kinds/parameter_tables.hpp"
#include "synth/modular/kinds/port_lists.hpp"
#include "synth/modular/kinds/settings.hpp"

namespace orrin::synth::kinds {

namespace {

using C = NodeKindCode;
using E = node_catalog::KindError;
using B = NodeSettingsBody;

template <const auto& List>
Ports fixed(const NodeKind&) noexcept {
    return List;
}
Ports no_ports(const NodeKind&) noexcept { return {}; }

template <const CountedList& List>
Ports counted_ports(const NodeKind& kind) noexcept {
    return take(List, kind);
}

template <const auto& Rows>
Parameters rows(std::uint32_t) noexcept {
    return Rows;
}
Parameters no_rows(std::uint32_t) noexcept { return {}; }

Ports comb_inputs(const NodeKind& kind) noexcept {
    if (kind.comb_mode() == CombMode::Feedback) return kCombResonatorInputsFeedback;
    return kCombResonatorInputsDecay;
}
Ports slew_inputs(const NodeKind& kind) noexcept {
    if (kind.slew_mode() == SlewMode::Linear) return kSlewInputsLinear;
    return kSlewInputsExponential;
}
Parameters comb_rows(std::uint32_t mode) noexcept {
    if (mode == 0) return kCombFeedback;
    return kCombDecay;
}
// The low bit of the slew mode picks the time-constant law.
Parameters slew_rows(std::uint32_t mode) noexcept {
    if ((mode & 1) == 0) return kSlewRate;
    return kSlewTime;
}

constexpr CountedParameters counted(std::size_t head, std::size_t group, std::uint8_t first_family, Parameters all,
                                    bool per_count = false) {
    return {head, group, first_family, all, per_count};
}

// clang-format off
constexpr NodeKindRecord kRecords[] = {
    {C::Performance, {"performance", "Performance", B::None}, {}, no_ports, fixed<kPerformanceOutputs>, no_rows, {}},
    {C::Oscillator, {"oscillator", "Oscillator", B::Fields, kWaveformFields}, {},
     fixed<kOscillatorInputs>, fixed<kAudioOutput>, rows<kOscillator>, {}},
    {C::SyncOscillator, {"sync_oscillator", "SyncOscillator", B::Fields, kWaveformFields}, {},
     fixed<kSyncOscillatorInputs>, fixed<kSyncOscillatorOutputs>, rows<kSyncOscillator>, {}},
    {C::MultiWaveOscillator, {"multi_wave_oscillator", "MultiWaveOscillator", B::Empty}, {},
     fixed<kMultiWaveOscillatorInputs>, fixed<kMultiWaveOscillatorOutputs>, rows<kMultiWaveOscillator>, {}},
    {C::Wavefolder, {"wavefolder", "Wavefolder", B::Empty}, {},
     fixed<kWavefolderInputs>, fixed<kWavefolderOutputs>, rows<kWavefolder>, {}},
    {C::CombResonator, {"comb_resonator", "CombResonator", B::Fields, kCombFields}, {},
     comb_inputs, fixed<kCombResonatorOutputs>, comb_rows, {}},
    {C::Unison, {"unison", "Unison", B::Fields, kUnisonFields, 16}, E::UnisonOscillators,
     fixed<kUnisonInputs>, counted_ports<kUnisonOutputList>, no_rows, counted(11, 6, 185, kUnison)},
    {C::FmOperator, {"fm_operator", "FmOperator", B::None}, {},
     fixed<kFmOperatorInputs>, fixed<kAudioOutput>, rows<kFmOperator>, {}},
    {C::Additive, {"additive", "Additive", B::Fields, kPartialsFields, 64}, E::AdditivePartials,
     fixed<kAdditiveInputs>, fixed<kAudioOutput>, no_rows, counted(7, 14, 171, kAdditive)},
    {C::Wavetable, {"wavetable", "Wavetable", B::Fields, kBankFields}, {},
     fixed<kWavetableInputs>, fixed<kAudioOutput>, rows<kWavetable>, {}},
    {C::Lfo, {"lfo", "Lfo", B::Fields, kShapeFields}, {}, no_ports, fixed<kLfoOutputs>, rows<kLfo>, {}},
    {C::Envelope, {"envelope", "Envelope", B::None}, {},
     fixed<kNoteGateInput>, fixed<kEnvelopeOutput>, rows<kEnvelope>, {}},
    {C::Filter, {"filter", "Filter", B::Fields, kFilterFields}, {},
     fixed<kFilterInputs>, fixed<kAudioOutput>, rows<kFilter>, {}},
    {C::StateVariableFilter, {"state_variable_filter", "StateVariableFilter", B::None}, {},
     fixed<kStateVariableFilterInputs>, fixed<kStateVariableFilterOutputs>, rows<kStateVariableFilter>, {}},
    {C::LadderFilter, {"ladder_filter", "LadderFilter", B::Fields, kLadderFields}, {},
     fixed<kLadderFilterInputs>, fixed<kLadderFilterOutputs>, rows<kLadderFilter>, {}},
    {C::FilterBank, {"filter_bank", "FilterBank", B::None}, {},
     fixed<kFilterBankInputs>, fixed<kFilterBankOutputs>, rows<kFilterBank>, {}},
    {C::Mixer, {"mixer", "Mixer", B::None}, {}, fixed<kMixerInputs>, fixed<kValueOutput>, rows<kMixer>, {}},
    {C::Vca, {"vca", "Vca", B::None}, {}, fixed<kVcaInputs>, fixed<kAudioOutput>, rows<kVca>, {}},
    {C::Math, {"math", "Math", B::Fields, kMathFields}, {}, fixed<kMathInputs>, fixed<kValueOutput>, rows<kMath>, {}},
    {C::Noise, {"noise", "Noise", B::None}, {}, no_ports, fixed<kAudioOutput>, rows<kNoise>, {}},
    {C::ColoredNoise, {"colored_noise", "ColoredNoise", B::Fields, kSectionsFields, 32}, E::NoiseSections,
     fixed<kColoredNoiseInputs>, fixed<kColoredNoiseOutputs>, rows<kColoredNoise>, {}},
    {C::PhysicalNoise, {"physical_noise", "PhysicalNoise", B::Fields, kSectionsFields, 32}, E::NoiseSections,
     fixed<kColoredNoiseInputs>, fixed<kColoredNoiseOutputs>, rows<kPhysicalNoise>, {}},
    {C::SampleHold, {"sample_hold", "SampleHold", B::None}, {},
     fixed<kSampleHoldInputs>, fixed<kValueOutput>, no_rows, {}},
    {C::SampleHoldBank, {"sample_hold_bank", "SampleHoldBank", B::Fields, kChannelsFields, 32},
     E::SampleHoldBankChannels, counted_ports<kSampleHoldBankInputList>, counted_ports<kSampleHoldBankOutputList>,
     no_rows, counted(1, 6, 207, kSampleHoldBank)},
    {C::TriggerDelay, {"trigger_delay", "TriggerDelay", B::Fields, kChannelsFields, 32}, E::TriggerDelayChannels,
     counted_ports<kTriggerDelayInputList>, counted_ports<kTriggerDelayOutputList>, no_rows,
     counted(2, 6, 201, kTriggerDelay)},
    {C::Slew, {"slew", "Slew", B::Fields, kSlewFields}, {}, slew_inputs, fixed<kSlewOutputs>, slew_rows, {}},
    {C::StepSequencer, {"step_sequencer", "StepSequencer", B::None}, {},
     fixed<kStepSequencerInputs>, fixed<kStepSequencerOutputs>, rows<kStepSequencer>, {}},
    {C::MusicalClock, {"musical_clock", "MusicalClock", B::None}, {},
     no_ports, fixed<kMusicalClockOutputs>, rows<kMusicalClock>, {}},
    {C::SequentialSwitch, {"sequential_switch", "SequentialSwitch", B::Fields, kChannelsFields, 16},
     E::SequentialSwitchChannels, counted_ports<kSequentialSwitchInputList>,
     counted_ports<kSequentialSwitchOutputList>, no_rows, counted(8, 1, 194, kSequentialSwitch, true)},
    {C::ControlSequencer, {"control_sequencer", "ControlSequencer", B::Fields, kStepsFields, 32},
     E::ControlSequencerSteps, counted_ports<kControlSequencerInputList>,
     counted_ports<kControlSequencerOutputList>, no_rows, counted(14, 6, 195, kControlSequencer, true)},
    {C::UnitDelay, {"unit_delay", "UnitDelay", B::None}, {},
     fixed<kUnitDelayInputs>, fixed<kValueOutput>, no_rows, {}},
    {C::Constant, {"constant", "Constant", B::None}, {}, no_ports, fixed<kValueOutput>, rows<kConstant>, {}},
    {C::Output, {"output", "Output", B::None}, {}, fixed<kOutputInputs>, fixed<kStereoOutputs>, rows<kOutput>, {}},
    {C::ContourEnvelope, {"contour_envelope", "ContourEnvelope", B::None}, {},
     fixed<kNoteGateInput>, fixed<kEnvelopeOutput>, rows<kContourEnvelope>, {}},
    {C::FunctionGenerator, {"function_generator", "FunctionGenerator", B::Fields, kFunctionFields, 64},
     E::FunctionGeneratorSegments, fixed<kFunctionGeneratorInputs>, fixed<kFunctionGeneratorOutputs>, no_rows,
     counted(10, 3, 191, kFunctionGenerator, true)},
    {C::SpectralMorph, {"spectral_morph", "SpectralMorph", B::Fields, kMorphFields, 64}, E::AdditivePartials,
     fixed<kSpectralMorphInputs>, fixed<kAudioOutput>, no_rows, counted(11, 14, 171, kSpectralMorph)},
    {C::SamplePlayer, {"sample_player", "SamplePlayer", B::Fields, kSampleFields}, {},
     fixed<kSamplePlayerInputs>, fixed<kSamplePlayerOutputs>, rows<kSamplePlayer>, {}},
    {C::Granular, {"granular", "Granular", B::Fields, kGranularFields, 64}, E::GranularGrains,
     fixed<kGranularInputs>, fixed<kGranularOutputs>, rows<kGranular>, {}},
};
// clang-format on

// Every kind code has exactly one record, at its own position.
constexpr bool covers_every_kind() {
    if (std::size(kRecords) != kNodeKindCount) return false;
    for (std::size_t i = 0; i < kNodeKindCount; ++i) {
        if (static_cast<std::size_t>(kRecords[i].code) != i) return false;
        // A counted kind has a limit and its refusal; no other kind has either.
        if ((kRecords[i].layout.count_maximum != 0) != kRecords[i].count_error.has_value()) return false;
    }
    return true;
}
static_assert(covers_every_kind(), "one node kind record per kind code, in code order");

constexpr std::array<std::string_view, kNodeKindCount> kTags = [] {
    std::array<std::string_view, kNodeKindCount> out{};
    for (std::size_t i = 0; i < kNodeKindCount; ++i) out[i] = kRecords[i].layout.tag;
    return out;
}();

}  // namespace

const NodeKindRecord& record(NodeKindCode code) noexcept { return kRecords[static_cast<std::size_t>(code)]; }

std::span<const std::string_view> tags() noexcept { return kTags; }

}  // namespace orrin::synth::kinds
