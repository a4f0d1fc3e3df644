// The parameter tables of the node kinds (static data), read only by the node
// kind records. Positions in a kind's table index the per-node parameter
// storage of compiled programs.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth::kinds {

using C = ParameterCode;
using U = ParameterUnit;
using S = ParameterScale;

// clang-format off
constexpr ParameterDescriptor R(std::string_view label, float minimum, float maximum, float default_value,
                                float smoothing_ms, ParameterCode code, ParameterUnit unit, ParameterScale scale) {
    // The four floats after the label share a type, so swapping two of them still compiles: they
    // are minimum, maximum, default and smoothing time in milliseconds. kCutoff, for instance,
    // spans 20 to 20000 Hz, starts at 1200 and smooths over 5 ms. The identifier is built from the
    // code alone; repeated rows get their element index later, in counted_table and
    // per_count_tables.
    return ParameterDescriptor{label, minimum, maximum, default_value, smoothing_ms, ParameterId(code), unit, scale};
}

// Rows that several kinds share.
inline constexpr ParameterDescriptor kFrequencyRatio =
    R("Frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, C::Ratio, U::Plain, S::Linear);
inline constexpr ParameterDescriptor kTranspose =
    R("Transpose", -96.0f, 96.0f, 0.0f, 5.0f, C::Coarse, U::HalfSteps, S::Linear);
// The span is one octave each way, since 1200 cents equal 12 half steps, so this row overlaps the
// whole steps of kTranspose.
inline constexpr ParameterDescriptor kFineTune =
    R("Fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, C::Fine, U::Cents, S::Linear);
inline constexpr ParameterDescriptor kLevel =
    R("Level", 0.0f, 4.0f, 1.0f, 10.0f, C::Level, U::Plain, S::Linear);
// The limits keep the width off 0 and 1, where a pulse would become a constant level.
inline constexpr ParameterDescriptor kPulseWidth =
    R("Pulse width", 0.05f, 0.95f, 0.5f, 5.0f, C::PulseWidth, U::Plain, S::Linear);
// Tables that share this row put it at position 5, which stored_start_phase reads by number.
inline constexpr ParameterDescriptor kNoteStartPhase =
    R("Note start phase", 0.0f, 1.0f, 0.0f, 0.0f, C::Phase, U::Phase, S::Linear);
inline constexpr ParameterDescriptor kRestartPhaseOnNote =
    R("Restart phase on note", 0.0f, 1.0f, 0.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete);
inline constexpr ParameterDescriptor kPhaseModulationIndex =
    R("Phase modulation index", 0.0f, 64.0f, 1.0f, 5.0f, C::PhaseModDepth, U::ModulationIndex, S::Linear);
inline constexpr ParameterDescriptor kKeyTracking =
    R("Key tracking around MIDI 60", -2.0f, 2.0f, 0.0f, 5.0f, C::KeyTracking, U::Plain, S::Linear);
// A logarithmic row needs a minimum above 0, because 0 has no logarithm. Rows that must reach 0 or
// go negative use the linear or discrete scale instead.
inline constexpr ParameterDescriptor kCutoff =
    R("Cutoff", 20.0f, 20000.0f, 1200.0f, 5.0f, C::Cutoff, U::Hertz, S::Logarithmic);

// Row order is a storage contract: inserting or moving a row shifts the stored positions of the
// rows behind it. Position 5 in particular must stay the note start phase.
inline constexpr ParameterDescriptor kOscillator[] = {
    kFrequencyRatio,
    kTranspose,
    kFineTune,
    kLevel,
    kPulseWidth,
    kNoteStartPhase,
    kRestartPhaseOnNote,
};

// At the defaults the follower runs at ratio 2.5 against 1 with mode 1, hard sync. A whole-number
// ratio would put the reset where the follower begins a cycle anyway.
inline constexpr ParameterDescriptor kSyncOscillator[] = {
    kFrequencyRatio,
    kTranspose,
    kFineTune,
    kLevel,
    kPulseWidth,
    kNoteStartPhase,
    R("Restart both phases on note", 0.0f, 1.0f, 1.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
    R("Following frequency ratio", 0.0f, 64.0f, 2.5f, 5.0f, C::FollowerRatio, U::Plain, S::Linear),
    R("Following transpose", -96.0f, 96.0f, 0.0f, 5.0f, C::FollowerCoarse, U::HalfSteps, S::Linear),
    R("Following fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, C::FollowerFine, U::Cents, S::Linear),
    R("Following note start phase", 0.0f, 1.0f, 0.0f, 0.0f, C::FollowerPhase, U::Phase, S::Linear),
    R("Sync mode: free / hard / reverse / soft", 0.0f, 3.0f, 1.0f, 0.0f, C::SyncMode, U::Choice, S::Discrete),
    R("Sync reset/pull target", 0.0f, 1.0f, 0.0f, 5.0f, C::SyncPhase, U::Phase, S::Linear),
    R("Soft circular phase pull", 0.0f, 1.0f, 1.0f, 5.0f, C::SyncStrength, U::Plain, S::Linear),
    R("Following read phase modulation index", 0.0f, 64.0f, 0.0f, 5.0f, C::PhaseModDepth, U::ModulationIndex, S::Linear),
};

// Roles are turned round from kSyncOscillator: here the shared rows tune the audible wave and the
// extra ones the sync clock, whereas there the extra rows tune the following oscillator. Sync mode
// defaults to 0, free, and not to hard.
inline constexpr ParameterDescriptor kMultiWaveOscillator[] = {
    kFrequencyRatio,
    kTranspose,
    kFineTune,
    kLevel,
    kPulseWidth,
    kNoteStartPhase,
    R("Restart audible and sync phases on note", 0.0f, 1.0f, 1.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
    R("Sync clock frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, C::SyncClockRatio, U::Plain, S::Linear),
    R("Sync clock transpose", -96.0f, 96.0f, 0.0f, 5.0f, C::SyncClockCoarse, U::HalfSteps, S::Linear),
    R("Sync clock fine tune", -1200.0f, 1200.0f, 0.0f, 5.0f, C::SyncClockFine, U::Cents, S::Linear),
    R("Sync clock note start phase", 0.0f, 1.0f, 0.0f, 0.0f, C::SyncClockPhase, U::Phase, S::Linear),
    R("Sync mode: free / hard / reverse / soft", 0.0f, 3.0f, 0.0f, 0.0f, C::SyncMode, U::Choice, S::Discrete),
    R("Audible sync reset/pull target", 0.0f, 1.0f, 0.0f, 5.0f, C::SyncPhase, U::Phase, S::Linear),
    R("Soft circular phase pull", 0.0f, 1.0f, 1.0f, 5.0f, C::SyncStrength, U::Plain, S::Linear),
    R("Audible read phase modulation index", 0.0f, 64.0f, 0.0f, 5.0f, C::PhaseModDepth, U::ModulationIndex, S::Linear),
};

// Position 5 is the output offset here, so it must not be read as a start phase.
inline constexpr ParameterDescriptor kWavefolder[] = {
    R("Fold drive", 0.0f, 32.0f, 2.0f, 5.0f, C::Drive, U::Plain, S::Linear),
    R("Input bias", -8.0f, 8.0f, 0.0f, 5.0f, C::Bias, U::Plain, S::Linear),
    R("Fold threshold", 0.01f, 4.0f, 1.0f, 5.0f, C::Threshold, U::Plain, S::Logarithmic),
    R("Aligned dry / folded mix", 0.0f, 1.0f, 1.0f, 5.0f, C::Mix, U::Plain, S::Linear),
    R("Output gain", -4.0f, 4.0f, 1.0f, 10.0f, C::OutputGain, U::Plain, S::Linear),
    R("Output offset", -4.0f, 4.0f, 0.0f, 10.0f, C::Offset, U::Plain, S::Linear),
    R("Reset folding history on note", 0.0f, 1.0f, 1.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
};

// Feedback stops just short of 1 in either sign, since a loop gain of 1 or more would not decay.
// Position 3 must remain the feedback row: kCombDecay replaces exactly that position and keeps the
// other eight rows.
inline constexpr ParameterDescriptor kCombFeedback[] = {
    R("Fundamental ratio", 0.0f, 64.0f, 1.0f, 5.0f, C::Ratio, U::Plain, S::Linear),
    kTranspose,
    kFineTune,
    R("Signed loop feedback", -0.999999f, 0.999999f, 0.8f, 5.0f, C::Feedback, U::Plain, S::Linear),
    R("Loop damping memory", 0.0f, 0.95f, 0.25f, 5.0f, C::Damping, U::Plain, S::Linear),
    R("Excitation gain", 0.0f, 4.0f, 1.0f, 10.0f, C::InputGain, U::Plain, S::Linear),
    R("Output gain", -4.0f, 4.0f, 1.0f, 10.0f, C::OutputGain, U::Plain, S::Linear),
    R("Dry/resonant mix", 0.0f, 1.0f, 1.0f, 10.0f, C::Mix, U::Plain, S::Linear),
    R("Clear resonance on note", 0.0f, 1.0f, 1.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
};

// Takes the place of the feedback row where the loop is set by decay time instead of gain. The
// range is 0.05 to 60 seconds and the default 1 second.
inline constexpr ParameterDescriptor kCombDecayRow =
R("Fundamental decay target", 50.0f, 60000.0f, 1000.0f, 10.0f, C::ResonanceDecay, U::Milliseconds, S::Logarithmic);

// Same layout as kOscillator except for position 4, which holds the phase modulation index instead
// of the pulse width.
inline constexpr ParameterDescriptor kFmOperator[] = {
    kFrequencyRatio,
    kTranspose,
    kFineTune,
    kLevel,
    kPhaseModulationIndex,
    kNoteStartPhase,
    kRestartPhaseOnNote,
};

// The frame position takes position 4, so the phase modulation index goes to the end, at position
// 7, and the start phase keeps position 5.
inline constexpr ParameterDescriptor kWavetable[] = {
    kFrequencyRatio,
    kTranspose,
    kFineTune,
    kLevel,
    R("Frame position", 0.0f, 1.0f, 0.0f, 10.0f, C::Position, U::Plain, S::Linear),
    kNoteStartPhase,
    kRestartPhaseOnNote,
    kPhaseModulationIndex,
};

// Rate may be 0, which rules out a logarithmic scale. Depth is stored under the Level code, so a
// lookup by identifier must ask for Level.
inline constexpr ParameterDescriptor kLfo[] = {
    R("Rate", 0.0f, 40.0f, 1.0f, 5.0f, C::Rate, U::Hertz, S::Linear),
    R("Depth", 0.0f, 1.0f, 1.0f, 10.0f, C::Level, U::Plain, S::Linear),
    R("Offset", -1.0f, 1.0f, 0.0f, 10.0f, C::Offset, U::Plain, S::Linear),
    R("Restart on note", 0.0f, 1.0f, 0.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
};

// The times start above 0 (0.5, 1 and 2 ms), which allows the logarithmic scale; kContourEnvelope
// permits 0 and so needs a linear one.
inline constexpr ParameterDescriptor kEnvelope[] = {
    R("Attack", 0.5f, 20000.0f, 5.0f, 0.0f, C::Attack, U::Milliseconds, S::Logarithmic),
    R("Decay", 1.0f, 20000.0f, 150.0f, 0.0f, C::Decay, U::Milliseconds, S::Logarithmic),
    R("Sustain", 0.0f, 1.0f, 0.7f, 0.0f, C::Sustain, U::Plain, S::Linear),
    R("Release", 2.0f, 30000.0f, 250.0f, 0.0f, C::Release, U::Milliseconds, S::Logarithmic),
    kLevel,
};

inline constexpr ParameterDescriptor kFilter[] = {
    kCutoff,
    R("Resonance", 0.0f, 1.0f, 0.2f, 10.0f, C::Resonance, U::Plain, S::Linear),
    kKeyTracking,
};

// The default Q is 1/sqrt(2), the Butterworth value, which gives a second-order lowpass no peak.
// The default mix gains of 1, 0 and 0 select the lowpass alone. Input and output gains are in
// decibels, so their default of 0 means unity and not silence.
inline constexpr ParameterDescriptor kStateVariableFilter[] = {
    kCutoff,
    R("Q", 0.25f, 32.0f, 0.70710677f, 5.0f, C::Quality, U::Q, S::Logarithmic),
    kKeyTracking,
    R("Lowpass mix gain", -4.0f, 4.0f, 1.0f, 10.0f, C::LowpassGain, U::Plain, S::Linear),
    R("Raw bandpass mix gain", -4.0f, 4.0f, 0.0f, 10.0f, C::BandpassGain, U::Plain, S::Linear),
    R("Highpass mix gain", -4.0f, 4.0f, 0.0f, 10.0f, C::HighpassGain, U::Plain, S::Linear),
    R("Input gain", -96.0f, 24.0f, 0.0f, 10.0f, C::InputGain, U::Decibels, S::Linear),
    R("Output gain", -96.0f, 24.0f, 0.0f, 10.0f, C::OutputGain, U::Decibels, S::Linear),
};

// Resonance may go to 1.25, past the threshold its label puts at 1, so values above 1 are legal.
// Drive and output gain are in decibels, with 0 as unity.
inline constexpr ParameterDescriptor kLadderFilter[] = {
    R("Stage cutoff / resonance tuning", 20.0f, 20000.0f, 1200.0f, 5.0f, C::Cutoff, U::Hertz, S::Logarithmic),
    R("Resonance (1 = self-oscillation threshold)", 0.0f, 1.25f, 0.2f, 10.0f, C::Resonance, U::Plain, S::Linear),
    kKeyTracking,
    R("Input drive", -24.0f, 36.0f, 0.0f, 10.0f, C::Drive, U::Decibels, S::Linear),
    R("Stage saturation", 0.0f, 1.0f, 1.0f, 10.0f, C::Saturation, U::Plain, S::Linear),
    R("Low-frequency gain compensation", 0.0f, 1.0f, 0.0f, 10.0f, C::PassbandCompensation, U::Plain, S::Linear),
    R("Output tap slope", 6.0f, 24.0f, 24.0f, 10.0f, C::Slope, U::Slope, S::Linear),
    R("Output gain", -36.0f, 12.0f, 0.0f, 10.0f, C::OutputGain, U::Decibels, S::Linear),
};

// Fills positions 0 to 8 of kFilterBank. The lowpass level comes last because its code, Band01,
// opens the run of level codes that the band levels and the highpass level continue.
inline constexpr ParameterDescriptor kFilterBankHead[] = {
    R("Global tuning", -48.0f, 48.0f, 0.0f, 5.0f, C::Coarse, U::HalfSteps, S::Linear),
    R("Bandpass Q", 0.5f, 32.0f, 7.0f, 5.0f, C::Quality, U::Q, S::Logarithmic),
    R("Log-frequency spacing around 1 kHz", 0.25f, 4.0f, 1.0f, 5.0f, C::Spacing, U::Plain, S::Logarithmic),
    R("Lowpass cutoff", 20.0f, 20000.0f, 100.0f, 5.0f, C::LowCutoff, U::Hertz, S::Logarithmic),
    R("Highpass cutoff", 20.0f, 20000.0f, 7500.0f, 5.0f, C::HighCutoff, U::Hertz, S::Logarithmic),
    R("Output gain", -36.0f, 12.0f, 0.0f, 10.0f, C::OutputGain, U::Decibels, S::Linear),
    R("Dry/wet", 0.0f, 1.0f, 1.0f, 10.0f, C::Mix, U::Plain, S::Linear),
    kKeyTracking,
    R("Lowpass level", -4.0f, 4.0f, 1.0f, 10.0f, C::Band01, U::Plain, S::Linear),
};

// Kept out of the head because it follows the twelve band levels: they use Band02 to Band13, and
// this row closes the run with Band14.
inline constexpr ParameterDescriptor kFilterBankHighpassLevel =
R("Highpass level", -4.0f, 4.0f, 1.0f, 10.0f, C::Band14, U::Plain, S::Linear);

inline constexpr ParameterDescriptor kMixer[] = {
    R("Input 1", -4.0f, 4.0f, 1.0f, 10.0f, C::Gain1, U::Plain, S::Linear),
    R("Input 2", -4.0f, 4.0f, 1.0f, 10.0f, C::Gain2, U::Plain, S::Linear),
    R("Input 3", -4.0f, 4.0f, 1.0f, 10.0f, C::Gain3, U::Plain, S::Linear),
    R("Input 4", -4.0f, 4.0f, 1.0f, 10.0f, C::Gain4, U::Plain, S::Linear),
};

inline constexpr ParameterDescriptor kVca[] = {
    R("Gain", 0.0f, 4.0f, 1.0f, 10.0f, C::Gain, U::Plain, S::Linear),
    R("Control bias", -1.0f, 1.0f, 0.0f, 10.0f, C::Bias, U::Plain, S::Linear),
    R("Exponential response (0 = linear)", 0.0f, 8.0f, 0.0f, 10.0f, C::Curve, U::Plain, S::Linear),
};

inline constexpr ParameterDescriptor kMath[] = {
    R("Scale", -16.0f, 16.0f, 1.0f, 10.0f, C::Scale, U::Plain, S::Linear),
    R("Offset", -16.0f, 16.0f, 0.0f, 10.0f, C::Offset, U::Plain, S::Linear),
};

inline constexpr ParameterDescriptor kNoise[] = {
    kLevel,
};

// The default slope is -10 * log10(2), about -3.0103 dB per octave: power halves with each
// doubling of frequency, which is pink noise. The largest seed is 2^24 - 1, and a float holds
// whole numbers up to 2^24 exactly, so neighbouring seeds stay distinct; a wider range would merge
// some. kPhysicalNoise replaces position 1, so the slope must stay there.
inline constexpr ParameterDescriptor kColoredNoise[] = {
    R("Output level", 0.0f, 4.0f, 1.0f, 10.0f, C::Level, U::Plain, S::Linear),
    R("Bilinear spectrum slope", -6.0f, 6.0f, -3.0103f, 5.0f, C::Slope, U::Slope, S::Linear),
    R("Approximation range start", 1.0f, 20000.0f, 20.0f, 5.0f, C::LowCutoff, U::Hertz, S::Logarithmic),
    R("Approximation range end", 1.0f, 20000.0f, 20000.0f, 5.0f, C::HighCutoff, U::Hertz, S::Logarithmic),
    R("Unity magnitude frequency", 1.0f, 20000.0f, 1000.0f, 5.0f, C::ReferenceFrequency, U::Hertz, S::Logarithmic),
    R("Note-start seed", 0.0f, 16777215.0f, 0.0f, 0.0f, C::RandomSeed, U::Choice, S::Discrete),
    R("Restart history on note", 0.0f, 1.0f, 0.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
    R("Output offset", -4.0f, 4.0f, 0.0f, 10.0f, C::Offset, U::Plain, S::Linear),
};

// A larger value means faster movement here, the opposite of kSlewTimeRows, whose values are time
// constants. Positions 0 and 1 must remain rise and fall, because kSlewTime overwrites them by
// number.
inline constexpr ParameterDescriptor kSlewRate[] = {
    R("Rise rate", 0.0f, 1000000000.0f, 24.0f, 5.0f, C::RiseRate, U::Rate, S::Linear),
    R("Fall rate", 0.0f, 1000000000.0f, 36.0f, 5.0f, C::FallRate, U::Rate, S::Linear),
    R("Reset value", -1000000.0f, 1000000.0f, 0.0f, 0.0f, C::InitialValue, U::Plain, S::Linear),
    R("Reset on note", 0.0f, 1.0f, 0.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
    R("Output gain", -4.0f, 4.0f, 1.0f, 10.0f, C::Gain, U::Plain, S::Linear),
    R("Output offset", -1000000.0f, 1000000.0f, 0.0f, 10.0f, C::Offset, U::Plain, S::Linear),
};

// A time constant is the time to cover about 63 percent of the distance to the target, so a full
// move takes longer than the value shown.
inline constexpr ParameterDescriptor kSlewTimeRows[] = {
    R("Rise time constant", 0.01f, 60000.0f, 120.0f, 5.0f, C::RiseTime, U::Milliseconds, S::Logarithmic),
    R("Fall time constant", 0.01f, 60000.0f, 250.0f, 5.0f, C::FallTime, U::Milliseconds, S::Logarithmic),
};

// The maximum of 32 steps equals the number of pitch rows that kStepSequencer appends. Raise one
// and the other must follow, or the length could point past the stored steps.
inline constexpr ParameterDescriptor kStepSequencerHead[] = {
    R("Internal step clock", 0.0f, 40.0f, 4.0f, 5.0f, C::Rate, U::Hertz, S::Linear),
    R("Steps", 1.0f, 32.0f, 8.0f, 0.0f, C::Length, U::Choice, S::Discrete),
    R("Gate fraction", 0.01f, 0.99f, 0.5f, 5.0f, C::Duty, U::Plain, S::Linear),
};

// The limits are 2^-6 and 2^6, so the default of 1 sits in the middle of the logarithmic range. At
// 0.015625 one cycle lasts 64 quarters.
inline constexpr ParameterDescriptor kMusicalClock[] = {
    R("Cycles / quarter", 0.015625f, 64.0f, 1.0f, 0.0f, C::Ratio, U::Plain, S::Logarithmic),
    R("Phase offset", 0.0f, 1.0f, 0.0f, 0.0f, C::Offset, U::Phase, S::Linear),
    R("Pulse duty", 0.0f, 1.0f, 0.5f, 0.0f, C::Duty, U::Plain, S::Linear),
};

inline constexpr ParameterDescriptor kConstant[] = {
    R("Value", -1000000.0f, 1000000.0f, 0.0f, 10.0f, C::Value, U::Plain, S::Linear),
};

inline constexpr ParameterDescriptor kOutput[] = {
    R("Gain", 0.0f, 4.0f, 1.0f, 10.0f, C::Gain, U::Plain, S::Linear),
    R("Stereo balance", -1.0f, 1.0f, 0.0f, 10.0f, C::Pan, U::Plain, S::Linear),
};

// The first ten rows are copied into kAdditiveGroup in this order, and there row i takes the code
// PartialDelay + i. Moving a row, or placing one before the level, would pair partial envelope
// codes with the wrong limits. The level at position 10 is left out of that copy.
inline constexpr ParameterDescriptor kContourEnvelope[] = {
    R("Delay", 0.0f, 20000.0f, 0.0f, 0.0f, C::Delay, U::Milliseconds, S::Linear),
    R("Attack", 0.0f, 20000.0f, 5.0f, 0.0f, C::Attack, U::Milliseconds, S::Linear),
    R("Hold", 0.0f, 20000.0f, 0.0f, 0.0f, C::Hold, U::Milliseconds, S::Linear),
    R("Decay", 0.0f, 20000.0f, 150.0f, 0.0f, C::Decay, U::Milliseconds, S::Linear),
    R("Sustain", 0.0f, 1.0f, 0.7f, 0.0f, C::Sustain, U::Plain, S::Linear),
    R("Release", 0.0f, 30000.0f, 250.0f, 0.0f, C::Release, U::Milliseconds, S::Linear),
    R("Attack curvature", -8.0f, 8.0f, 0.0f, 5.0f, C::AttackCurve, U::Plain, S::Linear),
    R("Decay curvature", -8.0f, 8.0f, 0.0f, 5.0f, C::DecayCurve, U::Plain, S::Linear),
    R("Release curvature", -8.0f, 8.0f, 0.0f, 5.0f, C::ReleaseCurve, U::Plain, S::Linear),
    R("Reset envelope level on gate", 0.0f, 1.0f, 0.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
    R("Contour level", 0.0f, 4.0f, 1.0f, 10.0f, C::Level, U::Plain, S::Linear),
};

// The region ends are fractions of the source, with 0 and 1 covering all of it. Position 5 is the
// region start here, not a note phase.
inline constexpr ParameterDescriptor kSamplePlayer[] = {
    kFrequencyRatio,
    kTranspose,
    kFineTune,
    kLevel,
    R("Signed playback speed", -4.0f, 4.0f, 1.0f, 5.0f, C::Speed, U::Plain, S::Linear),
    R("Source region start", 0.0f, 1.0f, 0.0f, 5.0f, C::SampleStart, U::Plain, S::Linear),
    R("Source region end", 0.0f, 1.0f, 1.0f, 5.0f, C::SampleEnd, U::Plain, S::Linear),
    R("Note start within source region", 0.0f, 1.0f, 0.0f, 0.0f, C::SampleOffset, U::Plain, S::Linear),
    R("One shot / forward / ping pong", 0.0f, 2.0f, 0.0f, 0.0f, C::LoopMode, U::Choice, S::Discrete),
    R("Source loop overlap", 0.0f, 2000.0f, 0.0f, 5.0f, C::Crossfade, U::Milliseconds, S::Linear),
    R("Linear to cosine overlap", 0.0f, 1.0f, 1.0f, 5.0f, C::CrossfadeCurve, U::Plain, S::Linear),
    R("Restart on note", 0.0f, 1.0f, 1.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
    R("Freeze source cursor/scan", 0.0f, 1.0f, 0.0f, 0.0f, C::Freeze, U::Choice, S::Discrete),
    R("Live read-position displacement", -1.0f, 1.0f, 0.0f, 5.0f, C::Position, U::Plain, S::Linear),
    R("Source position CV amount", -4.0f, 4.0f, 1.0f, 5.0f, C::PositionCvAmount, U::Plain, S::Linear),
};

// Density times duration gives the mean number of overlapping grains: the defaults, 40 per second
// and 100 ms, give 4, and the maxima, 1000 per second and 2 s, give 2000. The seed has the same
// 2^24 - 1 ceiling as in kColoredNoise, for exact floats.
inline constexpr ParameterDescriptor kGranular[] = {
    kFrequencyRatio,
    kTranspose,
    kFineTune,
    kLevel,
    R("Signed playback speed", -4.0f, 4.0f, 1.0f, 5.0f, C::Speed, U::Plain, S::Linear),
    R("Grain scan position", 0.0f, 1.0f, 0.5f, 5.0f, C::Position, U::Plain, S::Linear),
    R("Source region start", 0.0f, 1.0f, 0.0f, 5.0f, C::SampleStart, U::Plain, S::Linear),
    R("Source region end", 0.0f, 1.0f, 1.0f, 5.0f, C::SampleEnd, U::Plain, S::Linear),
    R("Grain density", 0.0f, 1000.0f, 40.0f, 5.0f, C::Rate, U::Hertz, S::Linear),
    R("Grain duration", 1.0f, 2000.0f, 100.0f, 5.0f, C::GrainSize, U::Milliseconds, S::Linear),
    R("Birth-position spread", 0.0f, 1.0f, 0.0f, 5.0f, C::GrainPositionSpread, U::Plain, S::Linear),
    R("Birth-pitch spread", 0.0f, 2400.0f, 0.0f, 5.0f, C::GrainPitchSpread, U::Cents, S::Linear),
    R("Stereo balance", -1.0f, 1.0f, 0.0f, 10.0f, C::Pan, U::Plain, S::Linear),
    R("Birth-pan spread", 0.0f, 1.0f, 0.0f, 5.0f, C::GrainPanSpread, U::Plain, S::Linear),
    R("Birth-gain spread", 0.0f, 24.0f, 0.0f, 5.0f, C::GrainGainSpread, U::Decibels, S::Linear),
    R("Birth-duration spread", 0.0f, 1.0f, 0.0f, 5.0f, C::GrainSizeSpread, U::Plain, S::Linear),
    R("Launch-interval spread", 0.0f, 1.0f, 0.0f, 5.0f, C::GrainTimingSpread, U::Plain, S::Linear),
    R("Reverse-grain probability", 0.0f, 1.0f, 0.0f, 5.0f, C::GrainReverseChance, U::Plain, S::Linear),
    R("Hann / triangle / Gaussian / Tukey", 0.0f, 3.0f, 0.0f, 0.0f, C::GrainWindowShape, U::Choice, S::Discrete),
    R("Gaussian width / Tukey taper", 0.05f, 1.0f, 0.5f, 5.0f, C::GrainWindowWidth, U::Plain, S::Linear),
    R("Window peak position", 0.05f, 0.95f, 0.5f, 5.0f, C::GrainWindowSkew, U::Plain, S::Linear),
    R("Independent source scan rate", -4.0f, 4.0f, 0.0f, 5.0f, C::ScanRate, U::Hertz, S::Linear),
    R("Restart on note", 0.0f, 1.0f, 1.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
    R("Freeze source cursor/scan", 0.0f, 1.0f, 0.0f, 0.0f, C::Freeze, U::Choice, S::Discrete),
    R("Clamp / wrap / reflect grains", 0.0f, 2.0f, 0.0f, 0.0f, C::GrainBoundaryMode, U::Choice, S::Discrete),
    R("Birth-randomness seed", 0.0f, 16777215.0f, 0.0f, 0.0f, C::RandomSeed, U::Choice, S::Discrete),
    R("Source position CV amount", -4.0f, 4.0f, 1.0f, 5.0f, C::PositionCvAmount, U::Plain, S::Linear),
};

// The first seven rows repeat kOscillator, so positions 0 to 6 mean the same in both tables.
inline constexpr ParameterDescriptor kUnisonHead[] = {
    kFrequencyRatio,
    kTranspose,
    kFineTune,
    kLevel,
    kPulseWidth,
    kNoteStartPhase,
    kRestartPhaseOnNote,
    R("Outer unison detune", 0.0f, 2400.0f, 15.0f, 5.0f, C::UnisonDetune, U::Cents, S::Linear),
    R("Symmetric stereo spread", 0.0f, 1.0f, 0.6f, 10.0f, C::UnisonSpread, U::Plain, S::Linear),
    R("Restart phase span", 0.0f, 1.0f, 0.0f, 0.0f, C::UnisonPhaseSpread, U::Phase, S::Linear),
    R("Count gain normalization exponent", 0.0f, 1.0f, 1.0f, 10.0f, C::UnisonNormalization, U::Plain, S::Linear),
};

// The width offset of 0.45 either way takes the default width of 0.5 to 0.05 or 0.95, the limits
// of kPulseWidth. From another base width, such as 0.9, the sum can go past them.
inline constexpr ParameterDescriptor kUnisonGroup[] = {
    R("Oscillator frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, C::UnisonRatio, U::Plain, S::Linear),
    R("Oscillator fine tune", -2400.0f, 2400.0f, 0.0f, 5.0f, C::UnisonFine, U::Cents, S::Linear),
    R("Oscillator signed level", -4.0f, 4.0f, 1.0f, 10.0f, C::UnisonLevel, U::Plain, S::Linear),
    R("Oscillator pan offset", -1.0f, 1.0f, 0.0f, 10.0f, C::UnisonPan, U::Plain, S::Linear),
    R("Oscillator restart phase offset", -1.0f, 1.0f, 0.0f, 0.0f, C::UnisonPhase, U::Phase, S::Linear),
    R("Oscillator pulse width offset", -0.45f, 0.45f, 0.0f, 5.0f, C::UnisonPulseWidth, U::Plain, S::Linear),
};

inline constexpr ParameterDescriptor kAdditiveHead[] = {
    kFrequencyRatio,
    kTranspose,
    kFineTune,
    kLevel,
    kPhaseModulationIndex,
    kNoteStartPhase,
    kRestartPhaseOnNote,
};

// Each partial carries a contour envelope of its own: the envelope rows are
// the contour envelope's first ten, renamed to the partial families.
inline constexpr auto kAdditiveGroup = [] {
    // Four partial rows plus ten envelope rows make the 14 that kAdditive and kSpectralMorph use
    // as their group size.
    std::array<ParameterDescriptor, 14> out{{
        R("Partial frequency ratio", 0.0f, 64.0f, 1.0f, 5.0f, C::PartialRatio, U::Plain, S::Linear),
        R("Partial signed level", -4.0f, 4.0f, 1.0f, 10.0f, C::PartialLevel, U::Plain, S::Linear),
        R("Partial phase offset", -1.0f, 1.0f, 0.0f, 5.0f, C::PartialPhase, U::Phase, S::Linear),
        R("Partial envelope amount", 0.0f, 1.0f, 0.0f, 5.0f, C::PartialEnvelopeAmount, U::Plain, S::Linear),
    }};
    for (std::size_t i = 0; i < 10; ++i) {
        out[4 + i] = kContourEnvelope[i];
        // The ten codes from PartialDelay on must be consecutive and in contour order. For i = 1
        // the attack row lands at out[5] with code PartialDelay + 1. Label, limits and default
        // stay those of the contour row.
        out[4 + i].parameter =
            ParameterId(static_cast<ParameterCode>(static_cast<std::size_t>(C::PartialDelay) + i));
    }
    return out;
}();

// The first seven rows equal kAdditiveHead; four morph rows follow, so the groups of
// kSpectralMorph begin at position 11 and not at 7.
inline constexpr ParameterDescriptor kSpectralMorphHead[] = {
    kFrequencyRatio,
    kTranspose,
    kFineTune,
    kLevel,
    kPhaseModulationIndex,
    kNoteStartPhase,
    kRestartPhaseOnNote,
    R("Morph position", 0.0f, 1.0f, 0.0f, 5.0f, C::MorphPosition, U::Plain, S::Linear),
    R("Morph position CV amount", -4.0f, 4.0f, 1.0f, 5.0f, C::MorphCvAmount, U::Plain, S::Linear),
    R("Scan start", 0.0f, 1.0f, 0.0f, 5.0f, C::MorphStart, U::Plain, S::Linear),
    R("Scan end", 0.0f, 1.0f, 1.0f, 5.0f, C::MorphEnd, U::Plain, S::Linear),
};

inline constexpr ParameterDescriptor kSampleHoldBankHead[] = {
    R("Reset hold bank on note", 0.0f, 1.0f, 1.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
};

// Threshold, hysteresis and reset value are unsmoothed, while the gain and offset applied to the
// held value glide over 5 ms.
inline constexpr ParameterDescriptor kSampleHoldBankGroup[] = {
    R("Capture (0 rising, 1 falling, 2 both, 3 track high, 4 track low)", 0.0f, 4.0f, 0.0f, 0.0f, C::CaptureMode, U::Choice, S::Discrete),
    R("Clock threshold", -16.0f, 16.0f, 0.5f, 0.0f, C::CaptureThreshold, U::Plain, S::Linear),
    R("Clock hysteresis width", 0.0f, 32.0f, 0.0f, 0.0f, C::CaptureHysteresis, U::Plain, S::Linear),
    R("Live mapped gain", -16.0f, 16.0f, 1.0f, 5.0f, C::CaptureGain, U::Plain, S::Linear),
    R("Live mapped offset", -1000000.0f, 1000000.0f, 0.0f, 5.0f, C::CaptureOffset, U::Plain, S::Linear),
    R("Reset held value", -1000000.0f, 1000000.0f, 0.0f, 0.0f, C::CaptureResetValue, U::Plain, S::Linear),
};

inline constexpr ParameterDescriptor kTriggerDelayHead[] = {
    R("Coupling (0 independent, 1 parallel, 2 series)", 0.0f, 2.0f, 1.0f, 0.0f, C::Coupling, U::Choice, S::Discrete),
    R("Reset bank on note", 0.0f, 1.0f, 1.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
};

// Delay and width are latched when a trigger arrives, as their labels say, so a change applies to
// later triggers and not to a pulse already under way.
inline constexpr ParameterDescriptor kTriggerDelayGroup[] = {
    R("Delay (latched on arrival)", 0.0f, 60000.0f, 0.0f, 0.0f, C::TriggerDelayMs, U::Milliseconds, S::Linear),
    R("Pulse width (latched on arrival)", 0.0f, 60000.0f, 10.0f, 0.0f, C::TriggerWidthMs, U::Milliseconds, S::Linear),
    R("Trigger threshold", -16.0f, 16.0f, 0.5f, 0.0f, C::TriggerThreshold, U::Plain, S::Linear),
    R("Trigger hysteresis width", 0.0f, 32.0f, 0.0f, 0.0f, C::TriggerHysteresis, U::Plain, S::Linear),
    R("Busy retrigger (0 ignore, 1 restart, 2 extend)", 0.0f, 2.0f, 1.0f, 0.0f, C::TriggerPolicy, U::Choice, S::Discrete),
    R("Live pulse level", -16.0f, 16.0f, 1.0f, 5.0f, C::TriggerLevel, U::Plain, S::Linear),
};

// The limits of the first two rows are those for a count of 1: one active stage, and 0 as the sole
// reset stage. adjust_sequence_rows rewrites positions 0 and 1 for each count, so these rows must
// keep their places.
inline constexpr ParameterDescriptor kSequentialSwitchHead[] = {
    R("Active stages", 1.0f, 1.0f, 1.0f, 0.0f, C::Length, U::Choice, S::Discrete),
    R("Reset stage (zero-based)", 0.0f, 0.0f, 0.0f, 0.0f, C::InitialStep, U::Choice, S::Discrete),
    R("Direction (0 forward, 1 reverse, 2 ping-pong)", 0.0f, 2.0f, 0.0f, 0.0f, C::Direction, U::Choice, S::Discrete),
    R("Clock/reset threshold", -16.0f, 16.0f, 0.5f, 0.0f, C::Threshold, U::Plain, S::Linear),
    R("Clock/reset hysteresis width", 0.0f, 32.0f, 0.0f, 0.0f, C::Hysteresis, U::Plain, S::Linear),
    R("Reset on note", 0.0f, 1.0f, 1.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
    R("Output gain", -16.0f, 16.0f, 1.0f, 5.0f, C::Gain, U::Plain, S::Linear),
    R("Output offset", -1000000.0f, 1000000.0f, 0.0f, 5.0f, C::Offset, U::Plain, S::Linear),
};

inline constexpr ParameterDescriptor kSequentialSwitchGroup[] = {
    R("Channel signed gain", -16.0f, 16.0f, 1.0f, 5.0f, C::ChannelGain, U::Plain, S::Linear),
};

// The rate row comes first, which moves the active and reset rows to positions 1 and 2, one
// further than in kSequentialSwitchHead. The adjust_sequence_rows(1, 2) call below depends on
// this.
inline constexpr ParameterDescriptor kControlSequencerHead[] = {
    R("Internal rate", 0.0f, 1000.0f, 4.0f, 5.0f, C::Rate, U::Hertz, S::Linear),
    R("Active steps", 1.0f, 1.0f, 1.0f, 0.0f, C::Length, U::Choice, S::Discrete),
    R("Reset step (zero-based)", 0.0f, 0.0f, 0.0f, 0.0f, C::InitialStep, U::Choice, S::Discrete),
    R("Direction (0 forward, 1 reverse, 2 ping-pong)", 0.0f, 2.0f, 0.0f, 0.0f, C::Direction, U::Choice, S::Discrete),
    R("Trigger threshold", -16.0f, 16.0f, 0.5f, 0.0f, C::Threshold, U::Plain, S::Linear),
    R("Trigger hysteresis width", 0.0f, 32.0f, 0.0f, 0.0f, C::Hysteresis, U::Plain, S::Linear),
    R("Reset on note", 0.0f, 1.0f, 1.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
    R("Traversal (0 once, 1 loop)", 0.0f, 1.0f, 1.0f, 0.0f, C::LoopMode, U::Choice, S::Discrete),
    R("Row 1 gain", -16.0f, 16.0f, 1.0f, 5.0f, C::Gain1, U::Plain, S::Linear),
    R("Row 2 gain", -16.0f, 16.0f, 1.0f, 5.0f, C::Gain2, U::Plain, S::Linear),
    R("Row 3 gain", -16.0f, 16.0f, 1.0f, 5.0f, C::Gain3, U::Plain, S::Linear),
    R("Row 1 offset", -1000000.0f, 1000000.0f, 0.0f, 5.0f, C::Offset1, U::Plain, S::Linear),
    R("Row 2 offset", -1000000.0f, 1000000.0f, 0.0f, 5.0f, C::Offset2, U::Plain, S::Linear),
    R("Row 3 offset", -1000000.0f, 1000000.0f, 0.0f, 5.0f, C::Offset3, U::Plain, S::Linear),
};

// The duration multiplier spans 2^-3 to 2^7, so at the default rate of 4 Hz a step of 0.25 s can
// last from 31.25 ms to 32 s.
inline constexpr ParameterDescriptor kControlSequencerGroup[] = {
    R("Row 1 value", -1000000.0f, 1000000.0f, 0.0f, 5.0f, C::StageValue1, U::Plain, S::Linear),
    R("Row 2 value", -1000000.0f, 1000000.0f, 0.0f, 5.0f, C::StageValue2, U::Plain, S::Linear),
    R("Row 3 value", -1000000.0f, 1000000.0f, 0.0f, 5.0f, C::StageValue3, U::Plain, S::Linear),
    R("Step duration multiplier (latched on entry)", 0.125f, 128.0f, 1.0f, 0.0f, C::StageTimeScale, U::Plain, S::Linear),
    R("Internal gate fraction", 0.0f, 1.0f, 0.5f, 0.0f, C::StageDuty, U::Plain, S::Linear),
    R("Step mode (0 normal, 1 skip, 2 stop; latched on entry)", 0.0f, 2.0f, 0.0f, 0.0f, C::StageMode, U::Choice, S::Discrete),
};

// Positions 3 to 6 are rewritten for each segment count by the lambda of kFunctionGenerator; the
// limits given here fit a single segment. Loop positions count from 0, but the hold row counts
// from 1 so that 0 can mean off: holding after the first segment is value 1, while looping from it
// is value 0.
inline constexpr ParameterDescriptor kFunctionGeneratorHead[] = {
    R("Initial value", -1000000.0f, 1000000.0f, 0.0f, 0.0f, C::InitialValue, U::Plain, S::Linear),
    R("Segment time multiplier", 0.001f, 1000.0f, 1.0f, 5.0f, C::TimeScale, U::Plain, S::Logarithmic),
    R("Loop: off / while gate / always", 0.0f, 2.0f, 0.0f, 0.0f, C::LoopMode, U::Choice, S::Discrete),
    R("First loop segment (zero based)", 0.0f, 0.0f, 0.0f, 0.0f, C::LoopStart, U::Choice, S::Discrete),
    R("Last loop segment (inclusive)", 0.0f, 0.0f, 0.0f, 0.0f, C::LoopEnd, U::Choice, S::Discrete),
    R("Hold after segment: 0 off, 1..count", 0.0f, 1.0f, 0.0f, 0.0f, C::SustainPoint, U::Choice, S::Discrete),
    R("Release segment (count completes)", 0.0f, 1.0f, 0.0f, 0.0f, C::ReleaseStart, U::Choice, S::Discrete),
    R("Restart level: current / initial", 0.0f, 1.0f, 1.0f, 0.0f, C::Retrigger, U::Choice, S::Discrete),
    R("Function gain", -4.0f, 4.0f, 1.0f, 10.0f, C::Gain, U::Plain, S::Linear),
    R("Function offset", -1000000.0f, 1000000.0f, 0.0f, 10.0f, C::Offset, U::Plain, S::Linear),
};

inline constexpr ParameterDescriptor kFunctionGeneratorGroup[] = {
    R("Segment duration", 0.0f, 60000.0f, 100.0f, 0.0f, C::SegmentTime, U::Milliseconds, S::Linear),
    R("Segment target", -1000000.0f, 1000000.0f, 0.0f, 0.0f, C::SegmentValue, U::Plain, S::Linear),
    R("Segment curvature", -8.0f, 8.0f, 0.0f, 5.0f, C::SegmentCurve, U::Plain, S::Linear),
};

// Tables built from the rows above.

template <std::size_t N>
inline constexpr std::array<ParameterDescriptor, N> with_row(const ParameterDescriptor (&rows)[N], std::size_t at,
                                                      ParameterDescriptor replacement) {
    // Copies the whole table and then overwrites one position, so the length and the other
    // positions stay as they were. An index at or beyond N fails to compile when the result
    // initialises a constexpr variable.
    std::array<ParameterDescriptor, N> out{};
    std::copy(std::begin(rows), std::end(rows), out.begin());
    out[at] = replacement;
    return out;
}

// Position 3 is the signed loop feedback row. Its code changes along with its limits, so this
// table has a ResonanceDecay row and no Feedback row.
inline constexpr auto kCombDecay = with_row(kCombFeedback, 3, kCombDecayRow);

// Physical noise differs from coloured noise only in how its slope is named.
inline constexpr auto kPhysicalNoise =
    with_row(kColoredNoise, 1,
             R("Physical-Hz spectrum slope", -6.0f, 6.0f, -3.0103f, 5.0f, C::Slope, U::Slope, S::Linear));

// A spectral morph partial scales its frame's partial instead of setting it.
inline constexpr auto kSpectralMorphGroup = [] {
    // Just the two labels change; codes, limits and defaults equal those of kAdditiveGroup. The
    // default of 1 stays for all partials, unlike in kAdditive, since a multiplier of 1 leaves the
    // frame's partial as it is.
    auto out = kAdditiveGroup;
    out[0] = R("Partial frequency multiplier", 0.0f, 64.0f, 1.0f, 5.0f, C::PartialRatio, U::Plain, S::Linear);
    out[1] = R("Partial signed level multiplier", -4.0f, 4.0f, 1.0f, 10.0f, C::PartialLevel, U::Plain, S::Linear);
    return out;
}();

inline constexpr auto kSlewTime = [] {
    // Two steps are needed because with_row changes a single position per call. The four remaining
    // rows, from the reset value to the output offset, are shared with kSlewRate.
    auto out = with_row(kSlewRate, 0, kSlewTimeRows[0]);
    out[1] = kSlewTimeRows[1];
    return out;
}();

// Labels count bands from 1 while the loops in kFilterBank count from 0. Band 1 has the code
// Band02, as Band01 is the lowpass level, so label and code numbers differ by one.
inline constexpr std::array<std::string_view, 12> kBandLevelLabels = {
    "Band 1 level", "Band 2 level", "Band 3 level", "Band 4 level",  "Band 5 level",  "Band 6 level",
    "Band 7 level", "Band 8 level", "Band 9 level", "Band 10 level", "Band 11 level", "Band 12 level",
};
inline constexpr std::array<std::string_view, 12> kBandCenterLabels = {
    "Band 1 center", "Band 2 center", "Band 3 center", "Band 4 center",  "Band 5 center",  "Band 6 center",
    "Band 7 center", "Band 8 center", "Band 9 center", "Band 10 center", "Band 11 center", "Band 12 center",
};
// Every second centre is an octave higher: 125, 250, 500 and so on to 4000, with 175 to 5600
// interleaved, which puts the bands about half an octave apart.
inline constexpr std::array<float, 12> kBandCenterDefaults = {125.0f,  175.0f,  250.0f,  350.0f,  500.0f,  700.0f,
                                                       1000.0f, 1400.0f, 2000.0f, 2800.0f, 4000.0f, 5600.0f};

// The 34 positions are 0 to 8 for the head, 9 to 20 for the band levels, 21 for the highpass level
// and 22 to 33 for the band centres. A band's level and centre are thus 13 positions apart: band 3
// has its level at 11 and its centre at 24.
inline constexpr auto kFilterBank = [] {
    std::array<ParameterDescriptor, 34> out{};
    std::size_t at = 0;
    for (const auto& row : kFilterBankHead) {
        out[at++] = row;
    }
    for (std::size_t band = 0; band < 12; ++band) {
        // Adding the loop index to Band02 relies on consecutive codes: 0 gives Band02 and 11 gives
        // Band13, right before the highpass level's Band14.
        out[at++] = R(kBandLevelLabels[band], -4.0f, 4.0f, 1.0f, 10.0f,
                      static_cast<ParameterCode>(static_cast<std::size_t>(C::Band02) + band), U::Plain, S::Linear);
    }
    out[at++] = kFilterBankHighpassLevel;
    for (std::size_t band = 0; band < 12; ++band) {
        out[at++] = R(kBandCenterLabels[band], 20.0f, 20000.0f, kBandCenterDefaults[band], 5.0f,
                      static_cast<ParameterCode>(static_cast<std::size_t>(C::Center01) + band), U::Hertz,
                      S::Logarithmic);
    }
    return out;
}();

// Three head rows and 32 pitch rows make 35. All 32 steps have a row whatever the Steps value is,
// and step s, counted from 0, sits at position 3 + s.
inline constexpr auto kStepSequencer = [] {
    std::array<ParameterDescriptor, 35> out{};
    std::size_t at = 0;
    for (const auto& row : kStepSequencerHead) {
        out[at++] = row;
    }
    for (std::size_t step = 0; step < 32; ++step) {
        // Steps share one label and differ by code, which needs 32 consecutive codes from Step01
        // on. The counted tables below share the code instead and differ by index.
        out[at++] = R("Step pitch offset", -96.0f, 96.0f, 0.0f, 0.0f,
                      static_cast<ParameterCode>(static_cast<std::size_t>(C::Step01) + step), U::HalfSteps,
                      S::Linear);
    }
    return out;
}();

// Head rows, then one group of family rows per counted element k (index k).
template <std::size_t Head, std::size_t Group, std::size_t MaxCount>
inline constexpr std::array<ParameterDescriptor, Head + Group * MaxCount> counted_table(
    std::span<const ParameterDescriptor, Head> head, std::span<const ParameterDescriptor, Group> group) {
    // Row g of element k lands at Head + Group * k + g. In kUnison the fine tune (g = 1) of
    // oscillator 2 is at 11 + 6 * 2 + 1 = 24. The head does not depend on the count, so the rows
    // for a smaller count n are the first Head + Group * n of this table.
    std::array<ParameterDescriptor, Head + Group * MaxCount> out{};
    std::size_t at = 0;
    for (const auto& row : head) {
        out[at++] = row;
    }
    for (std::size_t k = 0; k < MaxCount; ++k) {
        for (const auto& row : group) {
            out[at] = row;
            // Rows of the same family share their code, so the index is what makes the identifiers
            // unique. The cast to 8 bits limits a table to 256 elements.
            out[at].parameter = ParameterId(row.parameter.code(), static_cast<std::uint8_t>(k));
            ++at;
        }
    }
    return out;
}

// The numbers are head rows, group rows and maximum count. The fixed span extents tie the first
// two to the source arrays, so a row added there must be counted here too. The result has 11 + 6 *
// 16 = 107 rows.
inline constexpr auto kUnison = counted_table<11, 6, 16>(kUnisonHead, kUnisonGroup);
inline constexpr auto kSpectralMorph = counted_table<11, 14, 64>(kSpectralMorphHead, kSpectralMorphGroup);
inline constexpr auto kSampleHoldBank = counted_table<1, 6, 32>(kSampleHoldBankHead, kSampleHoldBankGroup);
inline constexpr auto kTriggerDelay = counted_table<2, 6, 32>(kTriggerDelayHead, kTriggerDelayGroup);

// Partial k defaults to harmonic k + 1; only the fundamental sounds by default.
inline constexpr auto kAdditive = [] {
    auto out = counted_table<7, 14, 64>(kAdditiveHead, kAdditiveGroup);
    // Starting at 1 lets partial 0 keep ratio 1 and level 1. For k = 1 position 21 gets ratio 2
    // and position 22 level 0; for k = 63 the ratio is 64, exactly the row's maximum, so a larger
    // count would need a wider limit. The 7 and 14 must match the template arguments above.
    for (std::size_t k = 1; k < 64; ++k) {
        out[7 + 14 * k + 0].default_value = static_cast<float>(k + 1);
        out[7 + 14 * k + 1].default_value = 0.0f;
    }
    return out;
}();

// Kinds whose head rows depend on the count keep one table per count, stored
// back to back: the table for count n starts at per_count_offset(n).
constexpr std::size_t per_count_offset(std::size_t head, std::size_t group, std::size_t n) {
    // Sums the sizes of the tables before n, where the one for count m has head + group * m rows.
    // With 14 head and 6 group rows, counts 1 and 2 take 20 and 26, so count 3 starts at 14 * 2 +
    // 6 * 2 * 3 / 2 = 46. n must be at least 1, since the unsigned n - 1 would wrap at 0.
    return head * (n - 1) + group * (n - 1) * n / 2;
}

template <std::size_t Head, std::size_t Group, std::size_t MaxCount, class Adjust>
constexpr auto per_count_tables(const ParameterDescriptor (&head)[Head], const ParameterDescriptor (&group)[Group],
                                Adjust adjust) {
    // The offset one past MaxCount is the end of the last table and so the total size:
    // kSequentialSwitch takes 8 * 16 + 16 * 17 / 2 = 264 rows.
    std::array<ParameterDescriptor, per_count_offset(Head, Group, MaxCount + 1)> out{};
    for (std::size_t n = 1; n <= MaxCount; ++n) {
        std::size_t at = per_count_offset(Head, Group, n);
        for (const auto& row : head) {
            out[at++] = row;
        }
        // Must come after the head copy, which would otherwise overwrite the changes. The pointer
        // is to the first head row of table n, so the callback's indices are head positions and
        // must stay below Head.
        adjust(&out[per_count_offset(Head, Group, n)], static_cast<float>(n));
        for (std::size_t k = 0; k < n; ++k) {
            for (const auto& row : group) {
                out[at] = row;
                // Indices restart at 0 in each table, so an identifier can occur in several of
                // them and picks out one row just together with a count.
                out[at].parameter = ParameterId(row.parameter.code(), static_cast<std::uint8_t>(k));
                ++at;
            }
        }
    }
    return out;
}

// Active stages/steps range up to the count; the reset position below it.
constexpr auto adjust_sequence_rows(std::size_t active, std::size_t reset) {
    // For a count of 16 the active row gets maximum and default 16 and the reset row maximum 15,
    // as positions count from 0. The reset default stays 0, which is valid for all counts.
    return [active, reset](ParameterDescriptor* rows, float n) {
        rows[active].maximum = n;
        rows[active].default_value = n;
        rows[reset].maximum = n - 1.0f;
    };
}

inline constexpr auto kSequentialSwitch = per_count_tables<8, 1, 16>(kSequentialSwitchHead, kSequentialSwitchGroup,
                                                              adjust_sequence_rows(0, 1));
inline constexpr auto kControlSequencer = per_count_tables<14, 6, 32>(kControlSequencerHead, kControlSequencerGroup,
                                                               adjust_sequence_rows(1, 2));
// With 4 segments both loop rows run from 0 to 3, and the default loop covers all four. The hold
// row runs from 0 to 4 and stays off by default. The release row also runs from 0 to 4, with 3,
// the last segment, as its default.
inline constexpr auto kFunctionGenerator =
    per_count_tables<10, 3, 64>(kFunctionGeneratorHead, kFunctionGeneratorGroup, [](ParameterDescriptor* rows, float n) {
        rows[3].maximum = n - 1.0f;  // first loop segment
        rows[4].maximum = n - 1.0f;  // last loop segment
        rows[4].default_value = n - 1.0f;
        rows[5].maximum = n;  // hold after segment
        rows[6].maximum = n;  // release segment
        rows[6].default_value = n - 1.0f;
    });
// clang-format on

}  // namespace orrin::synth::kinds
