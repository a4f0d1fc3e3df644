/*
 * Builds the constant table that describes the node kinds: tag and name, ports, parameter rows,
 * timing, numeric law, asset and work cost. A row mixes plain data with function pointers, and the
 * small functions and templates ahead of the table supply those pointers, turning a list or a
 * number into a function of the signature the field needs. A lookup goes from kind code to row by
 * direct indexing, and the row's functions then take the node's kind, mode or settings to give the
 * answer for that one node. Compile-time checks tie a row's position to its code, which is what
 * makes the indexing valid. Nothing here changes at run time; the work functions add into counters
 * owned by the caller.
 */
#include "orrin/synth/modular/kinds/records.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>

#include "synth/modular/kinds/parameter_tables.hpp"
#include "synth/modular/kinds/port_lists.hpp"
#include "synth/modular/kinds/settings.hpp"

namespace orrin::synth::kinds {

namespace {

using C = NodeKindCode;
using E = node_catalog::KindError;
using B = NodeSettingsBody;
using D = WorkDimension;
using T = NodeTiming;
using W = WideLaw;
using A = NodeAsset;
using P = ParameterCode;

// The list is a template argument, so each list yields its own plain function and the table can
// store its address without a capture or an extra field. A reference argument must name an object
// with static storage, so a local list cannot be used here.
template <const auto& List>
Ports fixed(const NodeKind&) noexcept {
    return List;
}
// Kinds without inputs, such as the LFO or the musical clock, name this function, so the port
// field of their row still holds something callable.
Ports no_ports(const NodeKind&) noexcept { return {}; }

// Unlike the fixed variant, this passes the kind on, so the ports can depend on the settings of
// the node and not just on its code.
template <const CountedList& List>
Ports counted_ports(const NodeKind& kind) noexcept {
    return take(List, kind);
}

// The unnamed argument is the mode number that the comb and slew variants read. Kinds with one
// table ignore it.
template <const auto& Rows>
Parameters rows(std::uint32_t) noexcept {
    return Rows;
}
// Used by kinds without parameters, and also by kinds such as unison or additive, whose table is
// given through counted() in the next field of the row instead.
Parameters no_rows(std::uint32_t) noexcept { return {}; }

// The ports are chosen from the typed mode and the parameter rows from the raw mode number in
// comb_rows. Both must pick the same variant, or a node would get the inputs of one mode with the
// parameters of the other.
Ports comb_inputs(const NodeKind& kind) noexcept {
    if (kind.comb_mode() == CombMode::Feedback) return kCombResonatorInputsFeedback;
    return kCombResonatorInputsDecay;
}
// Any mode other than Linear gets the exponential inputs. The matching parameter rows come from
// slew_rows.
Ports slew_inputs(const NodeKind& kind) noexcept {
    if (kind.slew_mode() == SlewMode::Linear) return kSlewInputsLinear;
    return kSlewInputsExponential;
}
// Zero selects the feedback rows and any other number the decay rows, so an unknown mode is not
// reported here.
Parameters comb_rows(std::uint32_t mode) noexcept {
    if (mode == 0) return kCombFeedback;
    return kCombDecay;
}
// The low bit of the slew mode picks the time-constant law.
Parameters slew_rows(std::uint32_t mode) noexcept {
    // Modes 0 and 2 give the rate rows, modes 1 and 3 the time rows. The higher bits do not affect
    // the choice.
    if ((mode & 1) == 0) return kSlewRate;
    return kSlewTime;
}

// What one node adds to the work counters: fixed steps, steps per counted
// member, and the extra of the laws that cost more.
constexpr std::uint64_t kSyncFilterEvaluations = 18;
// A full amount that replaces the ordinary one and is not added to it: a cubic sync oscillator
// counts 34, not 18 + 34.
constexpr std::uint64_t kCubicSyncFilterEvaluations = 34;
constexpr std::uint64_t kMultiWaveFilterEvaluations = 57;
constexpr std::uint64_t kCubicMultiWaveFilterEvaluations = 121;
constexpr std::uint64_t kReconstructedFmSteps = 32;
constexpr std::uint64_t kReconstructedFmEvaluations = 3878;
// Both of these are summed per node like any other work, so two wavetable nodes under the moment
// law add 32770 to the candidate dimension.
constexpr std::uint64_t kMomentCandidateLimit = 16385;
constexpr std::uint64_t kMomentComponentLimit = 81921;

// Saturating addition, through which the work functions below change the counters. A total that
// stuck at the maximum still compares as too large, where a wrapped one would look small.
void add(WorkCounts& counts, D dimension, std::uint64_t amount) noexcept {
    std::uint64_t& c = counts[dimension];
    // The builtin stores the wrapped sum in c even when it reports overflow, so the maximum has to
    // be written afterwards. With c at the maximum minus 1 and an amount of 5, c ends at the
    // maximum and stays there on later additions.
    if (__builtin_add_overflow(c, amount, &c)) c = std::numeric_limits<std::uint64_t>::max();
}

// A kind without a count yields 0, so a per-member cost collapses to its fixed part instead of
// failing.
std::uint64_t count_of(const NodeSpec& node) noexcept { return node.kind.count().value_or(0); }
bool cubic_sync(const NodeSpec& node) noexcept { return node.sync_filter == SyncFilter::Cubic; }

// Kinds that add nothing still need a function, because covers_every_kind refuses a row whose work
// pointer is null.
void no_work(const NodeSpec&, WorkCounts&) noexcept {}

// `fixed` steps of `dimension`.
template <D Dimension, std::uint64_t Fixed>
void steps(const NodeSpec&, WorkCounts& counts) noexcept {
    add(counts, Dimension, Fixed);
}

// `per` steps of `dimension` per counted member, plus `fixed`.
template <D Dimension, std::uint64_t Per, std::uint64_t Fixed = 0>
void counted_steps(const NodeSpec& node, WorkCounts& counts) noexcept {
    // Trigger delay uses 5 per channel plus 32, so 4 channels add 5 * 4 + 32 = 52. Colored noise
    // with 8 sections adds 9 and physical noise 17. The product is ordinary 64-bit arithmetic; the
    // saturation applies to the final addition.
    add(counts, Dimension, Per * count_of(node) + Fixed);
}

// Counted steps in several dimensions at once.
template <D... Dimensions>
void per_member(const NodeSpec& node, WorkCounts& counts) noexcept {
    (add(counts, Dimensions, count_of(node)), ...);
}

// The two laws are charged independently: an accurate phase with binary64 tuning adds 2, either
// one alone adds 1, and neither leaves the counter as it was.
void oscillator_work(const NodeSpec& node, WorkCounts& counts) noexcept {
    add(counts, D::NodeEvaluations,
        (node.oscillator_phase_law == AccuracyLaw::Accurate ? 1 : 0) +
            (node.oscillator_tuning_law == PrecisionLaw::Binary64 ? 1 : 0));
}
void sync_oscillator_work(const NodeSpec& node, WorkCounts& counts) noexcept {
    add(counts, D::NodeEvaluations, cubic_sync(node) ? kCubicSyncFilterEvaluations : kSyncFilterEvaluations);
}
// Reads the same sync filter setting as the sync oscillator, with its own pair of amounts.
void multi_wave_work(const NodeSpec& node, WorkCounts& counts) noexcept {
    add(counts, D::NodeEvaluations, cubic_sync(node) ? kCubicMultiWaveFilterEvaluations : kMultiWaveFilterEvaluations);
}
void fm_work(const NodeSpec& node, WorkCounts& counts) noexcept {
    // The reconstructed law is charged in two dimensions, 32 FM steps and 3878 evaluations. Any
    // other source law costs a single FM step and no evaluations.
    if (node.phase_source_law == PhaseSourceLaw::Reconstructed20) {
        add(counts, D::FmSteps, kReconstructedFmSteps);
        add(counts, D::NodeEvaluations, kReconstructedFmEvaluations);
    } else {
        add(counts, D::FmSteps, 1);
    }
}
void wavetable_work(const NodeSpec& node, WorkCounts& counts) noexcept {
    // The moment law moves the node out of the wavetable dimension altogether. It is charged to
    // the three moment dimensions, so the wavetable total does not include such nodes.
    if (node.phase_source_law == PhaseSourceLaw::Moment20) {
        add(counts, D::MomentSteps, 1);
        add(counts, D::MomentCandidateLimit, kMomentCandidateLimit);
        add(counts, D::MomentComponentLimit, kMomentComponentLimit);
    } else {
        add(counts, D::WavetableSteps, 1);
    }
}
void lfo_work(const NodeSpec& node, WorkCounts& counts) noexcept {
    add(counts, D::NodeEvaluations, node.lfo_phase_law == AccuracyLaw::Accurate ? 1 : 0);
}
// The envelope step is charged under either law; the accurate law adds one evaluation on top of
// it.
void envelope_work(const NodeSpec& node, WorkCounts& counts) noexcept {
    add(counts, D::EnvelopeSteps, 1);
    add(counts, D::NodeEvaluations, node.envelope_law == AccuracyLaw::Accurate ? 1 : 0);
}
// The cost is constant but spans two dimensions, which the single-dimension steps template cannot
// express.
void state_variable_work(const NodeSpec&, WorkCounts& counts) noexcept {
    add(counts, D::SvfSteps, 1);
    add(counts, D::NodeEvaluations, 8);
}

// The law marker class of a non-discrete parameter of the kind; none
// without a marker. `applied` is the class of a parameter that follows the
// node's binary64 law; `binary64_oscillator` tells an oscillator in its
// binary64 mode.
using Code = ParameterCode;

// The list exists just for the duration of the call, so the iterators must not be kept. A linear
// search is enough for the handful of codes passed below.
bool any_of(Code code, std::initializer_list<Code> codes) noexcept {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Zero is a real class and differs from an empty result, which means the parameter has no marker.
// The unused arguments keep the signature equal to that of the other class functions, so a row can
// name any of them.
std::optional<std::uint8_t> class_zero(Code, std::uint8_t, bool) noexcept { return 0; }
std::optional<std::uint8_t> class_applied(Code, std::uint8_t applied, bool) noexcept { return applied; }
std::optional<std::uint8_t> class_none(Code, std::uint8_t, bool) noexcept { return std::nullopt; }
// Gain and bias follow the class handed in, while the curve has class 1 whatever that class is. A
// parameter added to this kind gets no marker until it is listed here.
std::optional<std::uint8_t> class_vca(Code code, std::uint8_t applied, bool) noexcept {
    if (any_of(code, {Code::Gain, Code::Bias})) return applied;
    if (code == Code::Curve) return 1;
    return std::nullopt;
}
// With an applied class of 0, the rise time still gives 1 while the gain gives 0. The initial
// value belongs with the times and rates, not with the output scaling.
std::optional<std::uint8_t> class_slew(Code code, std::uint8_t applied, bool) noexcept {
    if (any_of(code, {Code::RiseTime, Code::FallTime, Code::RiseRate, Code::FallRate, Code::InitialValue})) return 1;
    if (any_of(code, {Code::Offset, Code::Gain})) return applied;
    return std::nullopt;
}
// The applied class is ignored: the capture parameters have class 1 in either case, and the rest
// have no marker.
std::optional<std::uint8_t> class_hold_bank(Code code, std::uint8_t, bool) noexcept {
    if (any_of(code, {Code::CaptureThreshold, Code::CaptureHysteresis, Code::CaptureGain, Code::CaptureOffset,
                      Code::CaptureResetValue})) {
        return 1;
    }
    return std::nullopt;
}
// The two comparison parameters are fixed at class 1, and the gains and offset follow the applied
// class. The two lists share no code, so the order of the tests does not matter.
std::optional<std::uint8_t> class_switch(Code code, std::uint8_t applied, bool) noexcept {
    if (any_of(code, {Code::Threshold, Code::Hysteresis})) return 1;
    if (any_of(code, {Code::ChannelGain, Code::Offset, Code::Gain})) return applied;
    return std::nullopt;
}
std::optional<std::uint8_t> class_oscillator(Code code, std::uint8_t applied, bool binary64_oscillator) noexcept {
    if (any_of(code, {Code::Ratio, Code::Coarse, Code::Fine, Code::Level, Code::PulseWidth})) return applied;
    // This is the one place where the oscillator flag matters. With an applied class of 0, the
    // phase gives 0 in binary64 mode and 1 otherwise, while the level gives 0 in both.
    if (code == Code::Phase) return binary64_oscillator ? applied : 1;
    return std::nullopt;
}
// Phase sits in the list with the other codes here, so it follows the applied class without the
// exception the plain oscillator makes.
std::optional<std::uint8_t> class_fm(Code code, std::uint8_t applied, bool) noexcept {
    if (any_of(code, {Code::Ratio, Code::Coarse, Code::Fine, Code::Level, Code::PhaseModDepth, Code::Phase})) {
        return applied;
    }
    return std::nullopt;
}

// Shared by both sectioned noise kinds. Its message demands that the low cutoff come strictly
// before the high one, so equal values do not satisfy it; the flag is true here and false for the
// loop order below.
constexpr ParameterOrder kNoiseOrder{
    P::LowCutoff, P::HighCutoff, true, {}, "noise approximation range start must precede end"};
// Equal loop points satisfy this message, since the start merely must not follow the end. This
// order also names the loop mode, a field the noise order leaves empty.
constexpr ParameterOrder kLoopOrder{P::LoopStart, P::LoopEnd, false, P::LoopMode,
                                    "function loop start must not follow its end"};

// The first family numbers in the table are spaced by group size: 171 + 14 = 185, 185 + 6 = 191,
// 191 + 3 = 194, 194 + 1 = 195, 195 + 6 = 201, 201 + 6 = 207. Enlarging a group therefore makes it
// run into the next kind's numbers unless those move too. Additive and spectral morph both start
// at 171 with a group of 14, so they share one range.
constexpr CountedParameters counted(std::size_t head, std::size_t group, std::uint8_t first_family, Parameters all,
                                    bool per_count = false) {
    return {head, group, first_family, all, per_count};
}

// clang-format off
constexpr NodeKindRecord kRecords[] = {
    {C::Performance, {"performance", "Performance", B::None}, {}, no_ports, fixed<kPerformanceOutputs>, no_rows, {},
     T::Source, W::Always, class_applied, no_work},
    {C::Oscillator, {"oscillator", "Oscillator", B::Fields, kWaveformFields}, {},
     fixed<kOscillatorInputs>, fixed<kAudioOutput>, rows<kOscillator>, {},
     T::Source, W::OscillatorMode, class_oscillator, oscillator_work},
    {C::SyncOscillator, {"sync_oscillator", "SyncOscillator", B::Fields, kWaveformFields}, {},
     fixed<kSyncOscillatorInputs>, fixed<kSyncOscillatorOutputs>, rows<kSyncOscillator>, {},
     T::Source, W::Never, class_zero, sync_oscillator_work},
    {C::MultiWaveOscillator, {"multi_wave_oscillator", "MultiWaveOscillator", B::Empty}, {},
     fixed<kMultiWaveOscillatorInputs>, fixed<kMultiWaveOscillatorOutputs>, rows<kMultiWaveOscillator>, {},
     T::Source, W::Never, class_zero, multi_wave_work},
    {C::Wavefolder, {"wavefolder", "Wavefolder", B::Empty}, {},
     fixed<kWavefolderInputs>, fixed<kWavefolderOutputs>, rows<kWavefolder>, {},
     T::FirstInput, W::Never, class_zero, steps<D::NodeEvaluations, 16>},
    {C::CombResonator, {"comb_resonator", "CombResonator", B::Fields, kCombFields}, {},
     comb_inputs, fixed<kCombResonatorOutputs>, comb_rows, {},
     T::FirstInput, W::Never, class_zero, steps<D::NodeEvaluations, 32>},
    {C::Unison, {"unison", "Unison", B::Fields, kUnisonFields, 16}, E::UnisonOscillators,
     fixed<kUnisonInputs>, counted_ports<kUnisonOutputList>, no_rows, counted(11, 6, 185, kUnison),
     T::Source, W::Never, class_zero, per_member<D::UnisonSteps>},
    {C::FmOperator, {"fm_operator", "FmOperator", B::None}, {},
     fixed<kFmOperatorInputs>, fixed<kAudioOutput>, rows<kFmOperator>, {},
     T::Source, W::FmNumerics, class_fm, fm_work},
    {C::Additive, {"additive", "Additive", B::Fields, kPartialsFields, 64}, E::AdditivePartials,
     fixed<kAdditiveInputs>, fixed<kAudioOutput>, no_rows, counted(7, 14, 171, kAdditive),
     T::Source, W::Never, class_zero, per_member<D::AdditiveSteps, D::EnvelopeSteps>},
    {C::Wavetable, {"wavetable", "Wavetable", B::Fields, kBankFields}, {},
     fixed<kWavetableInputs>, fixed<kAudioOutput>, rows<kWavetable>, {},
     T::Source, W::Never, class_zero, wavetable_work, A::Wavetable},
    {C::Lfo, {"lfo", "Lfo", B::Fields, kShapeFields}, {}, no_ports, fixed<kLfoOutputs>, rows<kLfo>, {},
     T::Source, W::Never, class_zero, lfo_work},
    {C::Envelope, {"envelope", "Envelope", B::None}, {},
     fixed<kNoteGateInput>, fixed<kEnvelopeOutput>, rows<kEnvelope>, {},
     T::Source, W::Never, class_zero, envelope_work},
    {C::Filter, {"filter", "Filter", B::Fields, kFilterFields}, {},
     fixed<kFilterInputs>, fixed<kAudioOutput>, rows<kFilter>, {},
     T::FirstInput, W::Never, class_zero, steps<D::SvfSteps, 1>},
    {C::StateVariableFilter, {"state_variable_filter", "StateVariableFilter", B::None}, {},
     fixed<kStateVariableFilterInputs>, fixed<kStateVariableFilterOutputs>, rows<kStateVariableFilter>, {},
     T::FirstInput, W::FilterNumerics, class_applied, state_variable_work},
    {C::LadderFilter, {"ladder_filter", "LadderFilter", B::Fields, kLadderFields}, {},
     fixed<kLadderFilterInputs>, fixed<kLadderFilterOutputs>, rows<kLadderFilter>, {},
     T::FirstInput, W::FilterNumerics, class_applied, steps<D::LadderSteps, 1>},
    {C::FilterBank, {"filter_bank", "FilterBank", B::None}, {},
     fixed<kFilterBankInputs>, fixed<kFilterBankOutputs>, rows<kFilterBank>, {},
     T::FirstInput, W::Never, class_zero, steps<D::SvfSteps, 28>},
    {C::Mixer, {"mixer", "Mixer", B::None}, {}, fixed<kMixerInputs>, fixed<kValueOutput>, rows<kMixer>, {},
     T::PassThrough, W::Always, class_applied, no_work},
    {C::Vca, {"vca", "Vca", B::None}, {}, fixed<kVcaInputs>, fixed<kAudioOutput>, rows<kVca>, {},
     T::PassThrough, W::Always, class_vca, no_work},
    {C::Math, {"math", "Math", B::Fields, kMathFields}, {}, fixed<kMathInputs>, fixed<kValueOutput>, rows<kMath>, {},
     T::PassThrough, W::Always, class_applied, no_work},
    {C::Noise, {"noise", "Noise", B::None}, {}, no_ports, fixed<kAudioOutput>, rows<kNoise>, {},
     T::Source, W::Never, class_zero, steps<D::NoiseSteps, 1>},
    {C::ColoredNoise, {"colored_noise", "ColoredNoise", B::Fields, kSectionsFields, 32}, E::NoiseSections,
     fixed<kColoredNoiseInputs>, fixed<kColoredNoiseOutputs>, rows<kColoredNoise>, {},
     T::Source, W::Never, class_zero, counted_steps<D::NoiseSteps, 1, 1>, A::None, kNoiseOrder},
    {C::PhysicalNoise, {"physical_noise", "PhysicalNoise", B::Fields, kSectionsFields, 32}, E::NoiseSections,
     fixed<kColoredNoiseInputs>, fixed<kColoredNoiseOutputs>, rows<kPhysicalNoise>, {},
     T::Source, W::Never, class_zero, counted_steps<D::NoiseSteps, 2, 1>, A::None, kNoiseOrder},
    {C::SampleHold, {"sample_hold", "SampleHold", B::None}, {},
     fixed<kSampleHoldInputs>, fixed<kValueOutput>, no_rows, {},
     T::PassThrough, W::Always, class_none, no_work},
    {C::SampleHoldBank, {"sample_hold_bank", "SampleHoldBank", B::Fields, kChannelsFields, 32},
     E::SampleHoldBankChannels, counted_ports<kSampleHoldBankInputList>, counted_ports<kSampleHoldBankOutputList>,
     no_rows, counted(1, 6, 207, kSampleHoldBank),
     T::PassThrough, W::Always, class_hold_bank, counted_steps<D::NodeEvaluations, 7, 1>},
    {C::TriggerDelay, {"trigger_delay", "TriggerDelay", B::Fields, kChannelsFields, 32}, E::TriggerDelayChannels,
     counted_ports<kTriggerDelayInputList>, counted_ports<kTriggerDelayOutputList>, no_rows,
     counted(2, 6, 201, kTriggerDelay),
     T::Source, W::Never, class_zero, counted_steps<D::NodeEvaluations, 5, 32>},
    {C::Slew, {"slew", "Slew", B::Fields, kSlewFields}, {}, slew_inputs, fixed<kSlewOutputs>, slew_rows, {},
     T::PassThrough, W::Always, class_slew, steps<D::SlewSteps, 1>},
    {C::StepSequencer, {"step_sequencer", "StepSequencer", B::None}, {},
     fixed<kStepSequencerInputs>, fixed<kStepSequencerOutputs>, rows<kStepSequencer>, {},
     T::Source, W::Never, class_zero, no_work},
    {C::MusicalClock, {"musical_clock", "MusicalClock", B::None}, {},
     no_ports, fixed<kMusicalClockOutputs>, rows<kMusicalClock>, {},
     T::Source, W::Never, class_zero, steps<D::NodeEvaluations, 8>},
    {C::SequentialSwitch, {"sequential_switch", "SequentialSwitch", B::Fields, kChannelsFields, 16},
     E::SequentialSwitchChannels, counted_ports<kSequentialSwitchInputList>,
     counted_ports<kSequentialSwitchOutputList>, no_rows, counted(8, 1, 194, kSequentialSwitch, true),
     T::PassThrough, W::Always, class_switch, counted_steps<D::NodeEvaluations, 1>},
    {C::ControlSequencer, {"control_sequencer", "ControlSequencer", B::Fields, kStepsFields, 32},
     E::ControlSequencerSteps, counted_ports<kControlSequencerInputList>,
     counted_ports<kControlSequencerOutputList>, no_rows, counted(14, 6, 195, kControlSequencer, true),
     T::Source, W::Never, class_zero, counted_steps<D::NodeEvaluations, 4, 32>},
    {C::UnitDelay, {"unit_delay", "UnitDelay", B::None}, {},
     fixed<kUnitDelayInputs>, fixed<kValueOutput>, no_rows, {},
     T::PassThrough, W::Always, class_none, steps<D::NodeEvaluations, 1>},
    {C::Constant, {"constant", "Constant", B::None}, {}, no_ports, fixed<kValueOutput>, rows<kConstant>, {},
     T::Source, W::Always, class_applied, no_work},
    {C::Output, {"output", "Output", B::None}, {}, fixed<kOutputInputs>, fixed<kStereoOutputs>, rows<kOutput>, {},
     T::PassThrough, W::Always, class_applied, no_work},
    {C::ContourEnvelope, {"contour_envelope", "ContourEnvelope", B::None}, {},
     fixed<kNoteGateInput>, fixed<kEnvelopeOutput>, rows<kContourEnvelope>, {},
     T::Source, W::Never, class_zero, steps<D::EnvelopeSteps, 1>},
    {C::FunctionGenerator, {"function_generator", "FunctionGenerator", B::Fields, kFunctionFields, 64},
     E::FunctionGeneratorSegments, fixed<kFunctionGeneratorInputs>, fixed<kFunctionGeneratorOutputs>, no_rows,
     counted(10, 3, 191, kFunctionGenerator, true),
     T::Source, W::FunctionNumerics, class_applied, per_member<D::EnvelopeSteps>, A::None, kLoopOrder},
    {C::SpectralMorph, {"spectral_morph", "SpectralMorph", B::Fields, kMorphFields, 64}, E::AdditivePartials,
     fixed<kSpectralMorphInputs>, fixed<kAudioOutput>, no_rows, counted(11, 14, 171, kSpectralMorph),
     T::Source, W::Never, class_zero, per_member<D::AdditiveSteps, D::EnvelopeSteps, D::MorphSteps>, A::Spectrum},
    {C::SamplePlayer, {"sample_player", "SamplePlayer", B::Fields, kSampleFields}, {},
     fixed<kSamplePlayerInputs>, fixed<kSamplePlayerOutputs>, rows<kSamplePlayer>, {},
     T::Source, W::Never, class_zero, steps<D::SampleSteps, 2>, A::Sample},
    {C::Granular, {"granular", "Granular", B::Fields, kGranularFields, 64}, E::GranularGrains,
     fixed<kGranularInputs>, fixed<kGranularOutputs>, rows<kGranular>, {},
     T::Source, W::Never, class_zero, per_member<D::EnvelopeSteps, D::SampleSteps, D::GrainSteps>, A::Sample},
};
// clang-format on

// Every kind code has exactly one record, at its own position.
constexpr bool covers_every_kind() {
    // Must come before the loop, which indexes the table up to the kind count. A kind that is
    // counted but has no row stops here.
    if (std::size(kRecords) != kNodeKindCount) return false;
    for (std::size_t i = 0; i < kNodeKindCount; ++i) {
        // With the sizes already equal, a match at each position also rules out duplicate and
        // missing codes. Inserting a row in the middle without the same change to the enumeration
        // fails at that row.
        if (static_cast<std::size_t>(kRecords[i].code) != i) return false;
        // A counted kind has a limit and its refusal; no other kind has either.
        if ((kRecords[i].layout.count_maximum != 0) != kRecords[i].count_error.has_value()) return false;
#if !defined(__SANITIZE_ADDRESS__)
        // GCC cannot tell a function's address from null at compile time under
        // AddressSanitizer; the ordinary builds keep the check.
        if (kRecords[i].parameter_law == nullptr || kRecords[i].work == nullptr) return false;
#endif
    }
    return true;
}
// Turns a misplaced row into a build failure; record() relies on this because it does not compare
// codes itself.
static_assert(covers_every_kind(), "one node kind record per kind code, in code order");

// Copies the tags into an array of their own at compile time, because the rows hold them scattered
// among other fields and a span needs them side by side. The order is that of the kind codes, so
// performance is at 0 and oscillator at 1.
constexpr std::array<std::string_view, kNodeKindCount> kTags = [] {
    std::array<std::string_view, kNodeKindCount> out{};
    for (std::size_t i = 0; i < kNodeKindCount; ++i) out[i] = kRecords[i].layout.tag;
    return out;
}();

}  // namespace

// There is no range check, so the code must be one of the declared kinds; a number from outside
// has to be checked before it is cast. The reference points into the constant table and stays
// valid for the whole run.
const NodeKindRecord& record(NodeKindCode code) noexcept { return kRecords[static_cast<std::size_t>(code)]; }

// The index of a tag in this span is the numeric code of its kind, so a position found by
// searching it can be converted back to a code. The span views static storage and may be kept.
std::span<const std::string_view> tags() noexcept { return kTags; }

}  // namespace orrin::synth::kinds
