// The port lists of the node kinds (static data), read only by the node kind
// records. Lists shared by several kinds are written once.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/modular/patch/ports.hpp"

namespace orrin::synth::kinds {

using enum PortSignal;

// clang-format off
inline constexpr PortFallback kNone{};
// The second member is the input index, which matters here only for the Input kind built by
// fallback_input, so the note and constant fallbacks leave it at 0.
inline constexpr PortFallback kNoteFrequency{PortFallbackKind::NoteFrequency, 0};
inline constexpr PortFallback kNoteGate{PortFallbackKind::NoteGate, 0};
// Used by ports that act as multipliers or enables, such as the VCA control, gain, amplitude and
// enable inputs. Left unwired they read 1 and so leave the signal or the module on, where kNone
// would not express that.
inline constexpr PortFallback kOne{PortFallbackKind::One, 0};
// The index is a zero-based position in the same input list as the port that falls back.
// Reordering such a list therefore changes which port is meant: fallback_input(0) on the output
// node's "right" names whichever port stands first, today "left".
constexpr PortFallback fallback_input(std::uint8_t index) { return {PortFallbackKind::Input, index}; }

// Arguments come in reading order for the tables below, with the description last because it is
// the longest column. The name and description are views, so callers must pass text with static
// lifetime; the tables here pass string literals. For an input, the description begins with what
// the port reads when unwired, followed after a semicolon by how the value is used.
constexpr PortDescriptor input(std::string_view name, PortSignal signal, PortFallback fallback,
                               std::string_view description) {
    // The descriptor takes the description second, not last, so the arguments are reordered here.
    // Both texts are string views, and swapping them would still compile.
    return {name, description, signal, fallback};
}
// Outputs take no fallback argument: a fallback says what an unconnected input reads, so an output
// is stored with kNone.
constexpr PortDescriptor output(std::string_view name, PortSignal signal, std::string_view description) {
    return {name, description, signal, kNone};
}

// ---- Fixed lists (and the fixed heads of counted lists) ---------------------

inline constexpr PortDescriptor kPerformanceOutputs[] = {
    output("frequency", Hertz, ""),
    output("note", HalfSteps, ""),
    output("gate", Gate, ""),
    output("velocity", Unipolar, ""),
    output("pressure", Unipolar, ""),
    output("mod_wheel", Unipolar, ""),
    output("pitch_bend", HalfSteps, ""),
    output("timbre", Unipolar, ""),
};
// The kNone fallback goes with the "0" in a description: an unwired transpose or FM input
// contributes nothing to the pitch. Only frequency follows the played note by default, which lets
// an oscillator sound in tune without a cable.
inline constexpr PortDescriptor kOscillatorInputs[] = {
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend"),
    input("transpose", HalfSteps, kNone, "0"),
    input("linear_fm", Hertz, kNone, "0"),
    input("pulse_width", Scalar, kNone, "0; added to parameter"),
};
// Lists shared by several kinds are written once; NodeKind::inputs and
// NodeKind::outputs say which kinds use them.
inline constexpr PortDescriptor kAudioOutput[] = {
    output("audio", Audio, ""),
};
// The first four ports repeat the plain oscillator's inputs in the same order. For external_sync,
// kNone does not stand for a constant zero: unwired selects the internal cycle clock, while a
// cable that carries zero replaces that clock and so gives no sync. Code that treats an unwired
// port and a zero signal alike would lose this difference.
inline constexpr PortDescriptor kSyncOscillatorInputs[] = {
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend"),
    input("transpose", HalfSteps, kNone, "0"),
    input("linear_fm", Hertz, kNone, "0"),
    input("pulse_width", Scalar, kNone, "0; added to parameter"),
    input("following_transpose", HalfSteps, kNone, "0; independent of leading transpose"),
    input("following_linear_fm", Hertz, kNone, "0; signed through-zero modulation"),
    input("sync_phase_offset", Scalar, kNone, "0 cycles; wrapped reset/pull target"),
    input("sync_strength_offset", Scalar, kNone, "0; added and clamped to 0..1"),
    input("external_sync", Gate, kNone, "internal cycle clock; connected zero overrides it"),
    input("external_sync_fraction", Scalar, kNone, "0; event fraction in [0,1], invalid fractions suppress it"),
    input("phase_modulation", Scalar, kNone, "0; unit input times index gives following read radians"),
    input("reset", Gate, kNone, "0; rising frame restarts both phases and consumes sync edges"),
};
// Two pairs belong together: cycle with cycle_fraction, and sync with sync_fraction. A fraction
// has meaning only in a frame where its gate is one, so a consumer must read the gate first. The
// fraction places the event inside the frame, which a gate alone, being one value per frame,
// cannot do.
inline constexpr PortDescriptor kSyncOscillatorOutputs[] = {
    output("audio", Audio, "construction-selected continuous source FIR, scaled by level"),
    output("raw", Audio, "unfiltered unity waveform; deliberate diagnostic/control tap"),
    output("leading_phase", Unipolar, "current wrapped leading phase"),
    output("following_phase", Unipolar, "current state after a fraction-zero event; before read PM"),
    output("cycle", Gate, "one in the frame owning an internal cycle endpoint"),
    output("cycle_fraction", Unipolar, "fraction within that frame, valid when cycle is one"),
    output("sync", Gate, "one when the selected non-free sync law applies"),
    output("sync_fraction", Unipolar, "selected event fraction, valid when sync is one"),
    output("polarity", Bipolar, "persistent +1/-1 direction multiplier, before signed following Hz"),
};
// This list runs parallel to kSyncOscillatorInputs, with the same signals at the same positions.
// Only entries 4 and 5, counted from zero, differ in name: here the transpose and FM offsets steer
// the synchronization clock, whereas there they steer the following oscillator. A change to the
// shared sync ports usually has to be made in both lists.
inline constexpr PortDescriptor kMultiWaveOscillatorInputs[] = {
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend"),
    input("transpose", HalfSteps, kNone, "0"),
    input("linear_fm", Hertz, kNone, "0"),
    input("pulse_width", Scalar, kNone, "0; added to parameter"),
    input("sync_clock_transpose", HalfSteps, kNone, "0; independent of audible transpose"),
    input("sync_clock_linear_fm", Hertz, kNone, "0; signed through-zero sync clock modulation"),
    input("sync_phase_offset", Scalar, kNone, "0 cycles; wrapped reset/pull target"),
    input("sync_strength_offset", Scalar, kNone, "0; added and clamped to 0..1"),
    input("external_sync", Gate, kNone, "internal cycle clock; connected zero overrides it"),
    input("external_sync_fraction", Scalar, kNone, "0; event fraction in [0,1], invalid fractions suppress it"),
    input("phase_modulation", Scalar, kNone, "0; unit input times index gives following read radians"),
    input("reset", Gate, kNone, "0; rising frame restarts both phases and consumes sync edges"),
};
// The four waveforms read one audible phase, so they stay phase-locked and can be mixed without
// drifting against each other. The last five ports, from cycle to polarity, match the end of
// kSyncOscillatorOutputs, including the rule that a fraction counts only while its gate is one.
inline constexpr PortDescriptor kMultiWaveOscillatorOutputs[] = {
    output("sine", Audio, "shared audible phase; selected source FIR and level"),
    output("saw", Audio, "shared audible phase; selected source FIR and level"),
    output("pulse", Audio, "shared audible phase; selected source FIR, pulse width and level"),
    output("triangle", Audio, "shared audible phase; selected source FIR and level"),
    output("sync_clock_phase", Unipolar, "current wrapped synchronization clock phase"),
    output("audible_phase", Unipolar, "current state after a fraction-zero event; before read PM"),
    output("cycle", Gate, "one in the frame owning an internal cycle endpoint"),
    output("cycle_fraction", Unipolar, "fraction within that frame, valid when cycle is one"),
    output("sync", Gate, "one when the selected non-free sync law applies"),
    output("sync_fraction", Unipolar, "selected event fraction, valid when sync is one"),
    output("polarity", Bipolar, "persistent +1/-1 direction multiplier, before signed following Hz"),
};
// The four "_cv" ports are added to their parameters before sanitization, so the limit applies to
// the sum and not to the modulation alone. A large CV thus ends at the parameter's limit instead
// of passing beyond it.
inline constexpr PortDescriptor kWavefolderInputs[] = {
    input("input", Audio, kNone, "0; raw audio or CV signal"),
    input("drive_cv", Scalar, kNone, "0; added to fold drive before sanitization"),
    input("bias_cv", Scalar, kNone, "0; added to input bias before sanitization"),
    input("threshold_cv", Scalar, kNone, "0; added to fold threshold before sanitization"),
    input("mix_cv", Scalar, kNone, "0; added to aligned dry/folded mix before sanitization"),
    input("reset", Gate, kNone, "0; rising edge clears both interval endpoints before this sample"),
};
// The dry output is averaged with the preceding sample because the folded output is an average
// over the same interval; both then sit half a sample late and can be mixed without comb effects.
// An input that steps from 0 to 1 gives a dry value of 0.5 in that sample and 1 in the next if the
// input stays at 1.
inline constexpr PortDescriptor kWavefolderOutputs[] = {
    output("output", Audio, "aligned dry/folded mix times output gain plus output offset"),
    output("folded", Audio, "analytic interval average, scaled by this sample's fold threshold"),
    output("dry", Audio, "raw input averaged with the preceding sample; half-sample alignment"),
    output("polarity", Bipolar, "current normalized transfer slope, +1 or -1; right-hand cusp slope"),
};
// The variant for direct feedback. It has the same names, signals and order as
// kCombResonatorInputsDecay, and only the descriptions of feedback_offset and decay_offset differ,
// since each mode ignores one of the two. Keep both lists in step, so that a port index means the
// same in either mode.
inline constexpr PortDescriptor kCombResonatorInputsFeedback[] = {
    input("audio", Audio, kNone, "0; graph audio excitation, scaled by excitation gain"),
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend; fundamental target for either feedback polarity"),
    input("transpose", HalfSteps, kNone, "0; added before the shared exact exponential tuning law"),
    input("linear_fm", Hertz, kNone, "0; added after ratio/transposition, then bounded to available pitch"),
    input("feedback_offset", Scalar, kNone, "0; added to signed feedback before its strict stable bound"),
    input("damping_offset", Scalar, kNone, "0; added to one-pole memory before 0..=0.95 sanitization"),
    input("decay_offset", Milliseconds, kNone, "0; ignored in direct-feedback mode"),
    input("mix_offset", Scalar, kNone, "0; added to dry/resonant mix before 0..=1 sanitization"),
    input("reset", Gate, kNone, "0; rising edge invalidates resonance history before this sample"),
};
// The variant for the modal-decay modes: decay_offset is live here and feedback_offset is ignored.
// The ignored port stays in the list instead of being removed, which keeps damping_offset,
// mix_offset and reset at the same indices as in the direct-feedback list.
inline constexpr PortDescriptor kCombResonatorInputsDecay[] = {
    input("audio", Audio, kNone, "0; graph audio excitation, scaled by excitation gain"),
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend; fundamental target for either feedback polarity"),
    input("transpose", HalfSteps, kNone, "0; added before the shared exact exponential tuning law"),
    input("linear_fm", Hertz, kNone, "0; added after ratio/transposition, then bounded to available pitch"),
    input("feedback_offset", Scalar, kNone, "0; ignored in modal-decay modes; polarity is construction-time"),
    input("damping_offset", Scalar, kNone, "0; added to one-pole memory before 0..=0.95 sanitization"),
    input("decay_offset", Milliseconds, kNone, "0; added to fundamental decay target before 50..=60000 ms sanitization"),
    input("mix_offset", Scalar, kNone, "0; added to dry/resonant mix before 0..=1 sanitization"),
    input("reset", Gate, kNone, "0; rising edge invalidates resonance history before this sample"),
};
// The ports expose successive points of the loop: delay history passes the one-pole filter to give
// "damped", the signed coefficient turns that into "feedback", and adding the excitation gives
// "loop", which is written back to the history. When the requested decay needs more feedback than
// the stable bound allows, decay_limited goes to 1 and actual_feedback shows the value really
// used.
inline constexpr PortDescriptor kCombResonatorOutputs[] = {
    output("audio", Audio, "dry/resonant mix times output gain; current excitation creates a same-sample dependency"),
    output("wet", Audio, "resonant response before output gain and mix"),
    output("dry", Audio, "current excitation after input gain, before output gain and mix"),
    output("loop", Audio, "current excitation plus filtered feedback, written to delay history"),
    output("damped", Audio, "delayed history after the one-pole loop filter"),
    output("feedback", Audio, "damped history times the actual signed feedback coefficient"),
    output("actual_feedback", Scalar, "actual signed stable feedback; may differ from decay-mode target"),
    output("delay_samples", Scalar, "integer history offset plus interpolation weight; phase tuning includes loop damping, not graph latency"),
    output("decay_limited", Gate, "1 when the modal decay target requires feedback above the stable bound; otherwise 0"),
    output("tuning_frequency", Hertz, "effective bounded tuning target at the internal graph rate; direct-feedback mode aligns loop phase, uncapped decay modes target a modal pole"),
};
// The first four ports equal kOscillatorInputs. The two added ones change the spread of the
// voices: detune_offset is in cents and moves the outermost detune, while spread_offset is a plain
// number for the stereo width.
inline constexpr PortDescriptor kUnisonInputs[] = {
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend"),
    input("transpose", HalfSteps, kNone, "0"),
    input("linear_fm", Hertz, kNone, "0"),
    input("pulse_width", Scalar, kNone, "0; added to parameter"),
    input("detune_offset", Cents, kNone, "0; added to outer detune in cents"),
    input("spread_offset", Scalar, kNone, "0; added to symmetric stereo spread"),
};
// Also the head of the unison outputs.
inline constexpr PortDescriptor kStereoOutputs[] = {
    output("left", Audio, ""),
    output("right", Audio, ""),
};
// The phase_modulation input is not in radians itself: it is multiplied by the index first. An
// input of 0.5 with an index of 4 shifts the read phase by 2 radians.
inline constexpr PortDescriptor kFmOperatorInputs[] = {
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend"),
    input("transpose", HalfSteps, kNone, "0"),
    input("linear_fm", Hertz, kNone, "0; signed through-zero modulation"),
    input("phase_modulation", Scalar, kNone, "0; unit input times index gives radians"),
};
// The FM operator's four inputs plus a gate. The gate falls back to the note gate, so the envelope
// starts with the played note even when nothing is wired to it.
inline constexpr PortDescriptor kAdditiveInputs[] = {
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend"),
    input("transpose", HalfSteps, kNone, "0"),
    input("linear_fm", Hertz, kNone, "0; signed through-zero modulation"),
    input("phase_modulation", Scalar, kNone, "0; unit input times index gives radians"),
    input("envelope_gate", Gate, kNoteGate, "note gate"),
};
// The FM operator's four inputs followed by position_offset, which works on the normalized frame
// position and so does not depend on how many frames a table has.
inline constexpr PortDescriptor kWavetableInputs[] = {
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend"),
    input("transpose", HalfSteps, kNone, "0"),
    input("linear_fm", Hertz, kNone, "0; signed through-zero modulation"),
    input("phase_modulation", Scalar, kNone, "0; unit input times index gives radians"),
    input("position_offset", Scalar, kNone, "0; added to normalized frame position"),
};
// Typed Bipolar, unlike the envelope output below, which is Unipolar: the signal type tells a
// reader of the list whether values swing around zero or stay on one side of it.
inline constexpr PortDescriptor kLfoOutputs[] = {
    output("modulation", Bipolar, ""),
};
// A complete input list made of the gate alone. Its fallback to the note gate lets such a node run
// from the played note without a cable.
inline constexpr PortDescriptor kNoteGateInput[] = {
    input("gate", Gate, kNoteGate, "note gate"),
};
inline constexpr PortDescriptor kEnvelopeOutput[] = {
    output("envelope", Unipolar, ""),
};
// The cutoff offset is in half steps and is added to key tracking, so it moves the cutoff by a
// musical interval: 12 raises it by one octave at any base frequency.
inline constexpr PortDescriptor kFilterInputs[] = {
    input("audio", Audio, kNone, "0"),
    input("cutoff_offset", HalfSteps, kNone, "0; added to key tracking"),
    input("resonance_offset", Scalar, kNone, "0; added to parameter"),
};
// Here q_offset carries the Q signal type and is added to the physical Q, unlike resonance_offset
// in the other filter lists, which is a Scalar added to a parameter. The two are not
// interchangeable in scale.
inline constexpr PortDescriptor kStateVariableFilterInputs[] = {
    input("audio", Audio, kNone, "0"),
    input("cutoff_offset", HalfSteps, kNone, "0; added before exponential transposition"),
    input("q_offset", Q, kNone, "0; added to physical Q"),
    input("input_gain_offset", Decibels, kNone, "0; added to input gain"),
};
// The raw bandpass peaks at a gain of Q, which is why the allpass sum divides it by Q. With Q at 4
// the raw response peaks at 4 and normalized_bandpass at 1, and the allpass subtracts a quarter of
// the raw bandpass from the notch.
inline constexpr PortDescriptor kStateVariableFilterOutputs[] = {
    output("mixed", Audio, ""),
    output("lowpass", Audio, ""),
    output("bandpass", Audio, "raw response; peak gain Q"),
    output("highpass", Audio, ""),
    output("notch", Audio, "lowpass + highpass"),
    output("allpass", Audio, "lowpass + highpass - bandpass / Q"),
    output("normalized_bandpass", Audio, "unity peak gain"),
};
// The first three ports equal kFilterInputs; drive_offset is appended, so the shared ports keep
// their indices.
inline constexpr PortDescriptor kLadderFilterInputs[] = {
    input("audio", Audio, kNone, "0"),
    input("cutoff_offset", HalfSteps, kNone, "0; added to key tracking"),
    input("resonance_offset", Scalar, kNone, "0; added to parameter"),
    input("drive_offset", Decibels, kNone, "0; added to input drive"),
};
// The slopes are separate ports and thus available at the same time. The number in a name is its
// slope in decibels per octave, and "audio" comes first as the main output.
inline constexpr PortDescriptor kLadderFilterOutputs[] = {
    output("audio", Audio, ""),
    output("lowpass_6", Audio, ""),
    output("lowpass_12", Audio, ""),
    output("lowpass_18", Audio, ""),
    output("lowpass_24", Audio, ""),
    output("highpass_24", Audio, ""),
    output("bandpass_12", Audio, ""),
    output("bandpass_24", Audio, ""),
};
// Four global ports come first, then one level offset per band from lowpass through band 12 to
// highpass. The level offsets follow the order of kFilterBankOutputs with a constant shift of
// three: band 1 is input 5 and output 2, and highpass is input 17 and output 14.
inline constexpr PortDescriptor kFilterBankInputs[] = {
    input("audio", Audio, kNone, "0"),
    input("tuning_offset", HalfSteps, kNone, "0; added to global tuning and key tracking"),
    input("q_offset", Scalar, kNone, "0; added to bandpass Q"),
    input("mix_offset", Scalar, kNone, "0; added to dry/wet"),
    input("lowpass_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_1_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_2_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_3_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_4_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_5_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_6_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_7_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_8_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_9_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_10_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_11_level_offset", Scalar, kNone, "0; added to band level"),
    input("band_12_level_offset", Scalar, kNone, "0; added to band level"),
    input("highpass_level_offset", Scalar, kNone, "0; added to band level"),
};
// The summed output is entry 0 and the separate bands follow in rising order. Insert or move a
// band only together with its level offset in kFilterBankInputs, or the shift of three between the
// two lists no longer holds.
inline constexpr PortDescriptor kFilterBankOutputs[] = {
    output("audio", Audio, ""),
    output("lowpass", Audio, ""),
    output("band_1", Audio, ""),
    output("band_2", Audio, ""),
    output("band_3", Audio, ""),
    output("band_4", Audio, ""),
    output("band_5", Audio, ""),
    output("band_6", Audio, ""),
    output("band_7", Audio, ""),
    output("band_8", Audio, ""),
    output("band_9", Audio, ""),
    output("band_10", Audio, ""),
    output("band_11", Audio, ""),
    output("band_12", Audio, ""),
    output("highpass", Audio, ""),
};
// These names are fixed and have an underscore with a single digit ("input_1"). The counted lists
// further down produce a different form ("input01"), so the two must not be mixed up when looking
// up a port by name.
inline constexpr PortDescriptor kMixerInputs[] = {
    input("input_1", Scalar, kNone, "0"),
    input("input_2", Scalar, kNone, "0"),
    input("input_3", Scalar, kNone, "0"),
    input("input_4", Scalar, kNone, "0"),
};
// Typed Scalar and not Audio, so the one list can serve nodes whose result has no fixed range or
// unit.
inline constexpr PortDescriptor kValueOutput[] = {
    output("value", Scalar, ""),
};
// The control input falls back to one, so an unwired VCA passes its audio at full level. With
// kNone and a reading of 0 it would be silent.
inline constexpr PortDescriptor kVcaInputs[] = {
    input("audio", Audio, kNone, "0"),
    input("control", Unipolar, kOne, "1"),
};
// Both operands read 0 when unwired. A sum with one cable therefore passes that cable's signal
// unchanged, whereas a product with one cable gives 0.
inline constexpr PortDescriptor kMathInputs[] = {
    input("a", Scalar, kNone, "0"),
    input("b", Scalar, kNone, "0"),
};
// Colored and physical noise share their lists.
inline constexpr PortDescriptor kColoredNoiseInputs[] = {
    input("reset", Gate, kNone, "0; rising edge restarts random and filter histories"),
    input("slope_offset", DecibelsPerOctave, kNone, "0; added at each internal sample"),
    input("range_start_shift", HalfSteps, kNone, "0; multiplies start frequency by 2^(shift/12)"),
    input("range_end_shift", HalfSteps, kNone, "0; multiplies end frequency by 2^(shift/12)"),
    input("reference_shift", HalfSteps, kNone, "0; multiplies reference frequency by 2^(shift/12)"),
    input("amplitude", Scalar, kOne, "1; signed output multiplier"),
};
// Three taps along one path: white is the draw before shaping, raw is the shaped noise, and audio
// adds level, amplitude and offset. Since all three come from the same draw they are correlated,
// so they do not serve as independent noise sources.
inline constexpr PortDescriptor kColoredNoiseOutputs[] = {
    output("audio", Audio, "colored times level and amplitude plus offset"),
    output("raw", Audio, "colored before level/amplitude/offset"),
    output("white", Audio, "same underlying uniform draw before spectrum shaping"),
};
// Without a cable the trigger follows the note gate, so one value is taken for each note.
inline constexpr PortDescriptor kSampleHoldInputs[] = {
    input("value", Scalar, kNone, "0"),
    input("trigger", Gate, kNoteGate, "note gate"),
};
// The common ports ahead of the per-lane groups. The three entries set where the first lane
// starts, and the head of kSampleHoldBankInputList must say the same number. The names "clock" and
// "reset" do not collide with the lanes' ports, since those end in two digits, as in "clock01".
inline constexpr PortDescriptor kSampleHoldBankInputsHead[] = {
    input("clock", Gate, kNoteGate, "note gate; fallback for each unwired lane clock"),
    input("reset", Gate, kNone, "no source; rising edge loads all current reset values"),
    input("enable", Gate, kOne, "1; low retains raw samples, consumes edges and mutes capture/track flags"),
};
// Two summary gates over all lanes, placed first so that their indices do not depend on the lane
// count.
inline constexpr PortDescriptor kSampleHoldBankOutputsHead[] = {
    output("any_sampled", Gate, "1 if any lane captured on this internal frame, including continuous tracking"),
    output("any_tracking", Gate, "1 if any valid clock opens an enabled track gate"),
};
// The first channel's trigger follows directly after these two entries, at index 2.
// kTriggerDelayInputs patches that index by number, so adding or removing a head entry requires
// changing the number there and in kTriggerDelayInputList.
inline constexpr PortDescriptor kTriggerDelayInputsHead[] = {
    input("reset", Gate, kNone, "no source; rising edge cancels all jobs before trigger arrivals"),
    input("enable", Gate, kOne, "1; low pauses time and mutes pulse/events while tracking edges"),
};
// A pulse of zero width may never show up as a gate, which is why any_event exists beside
// any_busy: it reports the firing itself.
inline constexpr PortDescriptor kTriggerDelayOutputsHead[] = {
    output("any_busy", Gate, "1 if any channel waits or has an active pulse, including while paused"),
    output("any_event", Gate, "1 on any fired event; includes zero-width pulses"),
};
// The linear variant takes its offsets as rates per second: a larger rise_offset makes the output
// move faster. The control inputs have an order of precedence, with bypass considered before hold,
// so when both are high the output tracks the target.
inline constexpr PortDescriptor kSlewInputsLinear[] = {
    input("target", Scalar, kNone, "0; units defined by the routed signal"),
    input("reset", Gate, kNone, "0; rising edge publishes initial value without advancing"),
    input("bypass", Gate, kNone, "0; high tracks target before hold is considered"),
    input("hold", Gate, kNone, "0; high retains state while reset edge detection continues"),
    input("rise_offset", PerSecond, kNone, "0; added to rise rate then sanitized"),
    input("fall_offset", PerSecond, kNone, "0; added to fall rate then sanitized"),
};
// The same ports in the same order as the linear variant, but the last two are time constants in
// milliseconds. The direction is reversed: a larger rise_offset makes the output move more slowly,
// so a modulation cable has the opposite effect after a change of mode.
inline constexpr PortDescriptor kSlewInputsExponential[] = {
    input("target", Scalar, kNone, "0; units defined by the routed signal"),
    input("reset", Gate, kNone, "0; rising edge publishes initial value without advancing"),
    input("bypass", Gate, kNone, "0; high tracks target before hold is considered"),
    input("hold", Gate, kNone, "0; high retains state while reset edge detection continues"),
    input("rise_offset", Milliseconds, kNone, "0; added to rise time constant then sanitized"),
    input("fall_offset", Milliseconds, kNone, "0; added to fall time constant then sanitized"),
};
// The three gates follow the internal state and not the scaled value. With a gain of -1, a state
// going from 0.2 to 0.3 raises "rising" although "value" falls from -0.2 to -0.3.
inline constexpr PortDescriptor kSlewOutputs[] = {
    output("value", Scalar, "raw state times gain plus offset"),
    output("raw", Scalar, "internal state before gain/offset"),
    output("rising", Gate, "1 when this sample's internal change is positive"),
    output("falling", Gate, "1 when this sample's internal change is negative"),
    output("moving", Gate, "1 when this sample changes internal state, including reset/bypass"),
};
// An unwired clock selects the internal clock and is no constant zero, hence kNone with a
// description that names the substitute. The enable input falls back to the note gate, so the
// sequence runs while a note is held.
inline constexpr PortDescriptor kStepSequencerInputs[] = {
    input("clock", Gate, kNone, "internal clock; duty controls its gate width"),
    input("enable", Gate, kNoteGate, "note gate"),
};
inline constexpr PortDescriptor kStepSequencerOutputs[] = {
    output("pitch", HalfSteps, ""),
    output("gate", Gate, ""),
};
// Sine and cosine are a quarter period apart, so together they give the position in the cycle
// without the jump that "phase" makes when it wraps.
inline constexpr PortDescriptor kMusicalClockOutputs[] = {
    output("phase", Unipolar, ""),
    output("pulse", Gate, ""),
    output("sine", Bipolar, ""),
    output("cosine", Bipolar, ""),
    output("quarter_hz", Hertz, ""),
    output("playing", Gate, ""),
};
// Reset is handled before clock and address, so a frame with several edges has a defined result.
// The address has no neutral value: a connected cable that carries 0 selects the first stage,
// which is why unwired has to be told apart from zero. The four entries must match the head in
// kSequentialSwitchInputList.
inline constexpr PortDescriptor kSequentialSwitchInputsHead[] = {
    input("clock", Gate, kNone, "no source; a connected rising edge advances immediately"),
    input("reset", Gate, kNone, "no source; a connected rising edge selects reset stage before clock/address"),
    input("enable", Gate, kOne, "1; low mutes output and holds stage while tracking edges"),
    input("address", Scalar, kNone, "no override; a connected cable selects a rounded zero-based index"),
};
// The index counts from zero while the stage gates that follow are named from 01, so index 0
// belongs to "stage01". The index stays readable while the node is disabled, although "value" then
// goes to zero.
inline constexpr PortDescriptor kSequentialSwitchOutputsHead[] = {
    output("value", Scalar, "selected input times channel gain/output gain plus offset; zero when disabled"),
    output("index", Scalar, "zero-based active stage, including while disabled"),
    output("changed", Gate, "1 only when this sample changes stage, including reset/address/length"),
    output("wrapped", Gate, "1 on forward/reverse clock wrap; ping-pong turns do not wrap"),
};
// The descriptions fix an order within one frame: reset, then stop, then direct selection, then
// clock. An edge is tracked even while enable is low, so a trigger that is already high at
// re-enable does not count as a new edge. The seven entries must match the head in
// kControlSequencerInputList.
inline constexpr PortDescriptor kControlSequencerInputsHead[] = {
    input("clock", Gate, kNone, "internal clock; a connected clock owns gate width and advances on rising edges"),
    input("reset", Gate, kNone, "no source; rising edge resets before stop, direct selection and clock"),
    input("enable", Gate, kNoteGate, "note gate; low pauses phase and mutes gates while tracking trigger edges"),
    input("address", Scalar, kNone, "no override; connected rounded zero-based address holds selection"),
    input("rate_offset", Hertz, kNone, "0; added to internal rate then clamped to 0..1000 Hz"),
    input("start", Gate, kNone, "no source; rising edge resumes a pause or advances past a Stop step"),
    input("stop", Gate, kNone, "no source; rising edge pauses phase before direct selection"),
};
// The rows hold their values while paused, whereas the gate goes low, so a pitch taken from a row
// does not jump when the sequence stops. The numbered stage gates follow these ten entries, the
// number given as the head in kControlSequencerOutputList.
inline constexpr PortDescriptor kControlSequencerOutputsHead[] = {
    output("row1", Scalar, "selected row 1 value times gain plus offset; holds while paused"),
    output("row2", Scalar, "selected row 2 value times gain plus offset; holds while paused"),
    output("row3", Scalar, "selected row 3 value times gain plus offset; holds while paused"),
    output("index", Scalar, "zero-based active step"),
    output("gate", Gate, "normal running step gate; low when disabled, skipped or stopped"),
    output("entered", Gate, "1 on step entry, including reset and direct selection"),
    output("wrapped", Gate, "1 on forward/reverse wrap; ping-pong turns do not wrap"),
    output("stopped", Gate, "1 while manually paused, at a Stop step, ended or all steps skipped"),
    output("phase", Scalar, "internal period phase in [0,1); external clock reports 0"),
    output("ended", Gate, "1 on one-shot termination"),
};
// One plain input that reads 0 when unwired; a delay of one sample needs no gate or reset port.
inline constexpr PortDescriptor kUnitDelayInputs[] = {
    input("value", Scalar, kNone, "0"),
};
// Unwired, "right" takes what "left" receives, so a single cable to "left" plays on both sides.
// This works in one direction only: with just "right" wired, "left" reads 0. The left port must
// stay at index 0.
inline constexpr PortDescriptor kOutputInputs[] = {
    input("left", Audio, kNone, "0"),
    input("right", Audio, fallback_input(0), "left input"),
};
// A trigger restarts the function even when the gate is low, so it can be fired without a held
// note. Hold freezes time but not edge detection, so a reset or trigger edge during a hold is
// still noticed.
inline constexpr PortDescriptor kFunctionGeneratorInputs[] = {
    input("gate", Gate, kNoteGate, "note gate"),
    input("trigger", Gate, kNone, "0; rising edge restarts even with a low gate"),
    input("reset", Gate, kNone, "0; rising edge publishes initial value without advancing"),
    input("hold", Gate, kNone, "0; freezes time while control edges are observed"),
    input("time_scale_offset", Scalar, kNone, "0; added to physical time multiplier"),
};
// The segment number counts from one so that 0 is free to mean idle or complete. The phase stays
// at 1 during sustain and after completion, so it cannot tell those states apart; read active and
// complete for that.
inline constexpr PortDescriptor kFunctionGeneratorOutputs[] = {
    output("value", Scalar, "raw function times gain plus offset"),
    output("raw", Scalar, "unscaled signed function value"),
    output("phase", Unipolar, "current segment fraction; complete/sustain 1"),
    output("segment", Scalar, "one-based active segment; idle/complete 0"),
    output("active", Gate, "segment, sustain or blocked loop"),
    output("segment_end", Gate, "one or more segments ended at this sample"),
    output("cycle", Gate, "loop boundary taken at this sample"),
    output("complete", Gate, "final segment finished; endpoint retained"),
    output("blocked_loop", Gate, "zero-time loop detected; edit or reset to resume"),
};
// The first five ports equal kAdditiveInputs, and morph_position is appended. Its signal is scaled
// by the CV amount before the scan range applies, so with an amount of 0 a connected cable has no
// effect.
inline constexpr PortDescriptor kSpectralMorphInputs[] = {
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend"),
    input("transpose", HalfSteps, kNone, "0"),
    input("linear_fm", Hertz, kNone, "0; signed through-zero modulation"),
    input("phase_modulation", Scalar, kNone, "0; unit input times index gives radians"),
    input("envelope_gate", Gate, kNoteGate, "note gate"),
    input("morph_position", Scalar, kNone, "0; scaled by morph_cv_amount before the scan range"),
};
// Offsets differ in unit although most share the Scalar type: speed_offset adds to a signed speed
// and can reverse playback, while crossfade_offset is in source milliseconds. The gate follows the
// note by default, but the trigger has no fallback, so a restart by trigger needs a cable.
inline constexpr PortDescriptor kSamplePlayerInputs[] = {
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend"),
    input("transpose", HalfSteps, kNone, "0"),
    input("linear_fm", Hertz, kNone, "0; signed through-zero modulation"),
    input("speed_offset", Scalar, kNone, "0; added to signed playback speed"),
    input("position_offset", Scalar, kNone, "0; scaled by position_cv_amount"),
    input("gate", Gate, kNoteGate, "note gate"),
    input("trigger", Gate, kNone, "0; a rising edge restarts at authored sample_offset"),
    input("crossfade_offset", Scalar, kNone, "0; added in source milliseconds"),
    input("gain", Scalar, kOne, "1"),
    input("freeze", Gate, kNone, "0; high freezes the integrated cursor"),
};
// The position is normalized over the whole asset and not over a played region, so a region that
// starts in the middle begins near 0.5 and not at 0.
inline constexpr PortDescriptor kSamplePlayerOutputs[] = {
    output("left", Audio, ""),
    output("right", Audio, ""),
    output("position", Unipolar, "whole-asset normalized cursor"),
    output("finished", Gate, "1 after one-shot completion until the next launch"),
};
// Gate and trigger work independently: a low gate only stops automatic births, and a trigger edge
// still launches a grain at zero density. Pan is taken at birth, so moving pan_offset affects new
// grains and leaves those already sounding in place. Freeze holds the scan position but does not
// silence the grains.
inline constexpr PortDescriptor kGranularInputs[] = {
    input("frequency", Hertz, kNoteFrequency, "note frequency with pitch bend"),
    input("transpose", HalfSteps, kNone, "0"),
    input("linear_fm", Hertz, kNone, "0; signed through-zero modulation"),
    input("speed_offset", Scalar, kNone, "0; added to signed common grain speed"),
    input("position_offset", Scalar, kNone, "0; scaled by position_cv_amount"),
    input("density_offset", Hertz, kNone, "0; added to grain density"),
    input("size_offset", Scalar, kNone, "0; added to duration in milliseconds"),
    input("gate", Gate, kNoteGate, "note gate; low stops new automatic grains"),
    input("trigger", Gate, kNone, "0; a rising edge launches one grain even with zero density/gate"),
    input("pan_offset", Bipolar, kNone, "0; added to birth pan"),
    input("freeze", Gate, kNone, "0; high holds scan position while grains keep reading"),
    input("gain", Scalar, kOne, "1"),
};
// Overflow marks a birth that was refused, and only in the sample where that happened, so a slower
// reader has to latch it. The position is relative to the source region, unlike the sample
// player's, which covers the whole asset.
inline constexpr PortDescriptor kGranularOutputs[] = {
    output("left", Audio, ""),
    output("right", Audio, ""),
    output("active_grains", Scalar, "current active grain count"),
    output("overflow", Gate, "1 for a refused birth in this graph sample"),
    output("position", Unipolar, "current scan within source region"),
};

// ---- Counted lists ------------------------------------------------------------
// A counted list for count n is the first entries of the list for the largest
// count: the fixed head, then one group of ports per element 1..=n.

inline constexpr std::size_t kMaxElements = 32;

// "<prefix>01" … "<prefix>32" in static storage, so that the lists built from
// them stay constant data.
struct NumberedNames {
    // Each row holds a prefix and two digits, so a prefix may have at most 22 characters; the
    // longest below, "delay_offset", needs 14 in all. Since the objects are constexpr, a longer
    // prefix would write past the row during constant evaluation and fail to compile.
    char text[kMaxElements][24]{};
    // Stored per name so that operator[] can form a view without searching for a terminating zero.
    std::uint8_t length[kMaxElements]{};

    // Builds every name at compile time. Row i holds the name for element i + 1, because elements
    // are counted from one.
    constexpr explicit NumberedNames(std::string_view prefix) {
        for (std::size_t i = 0; i < kMaxElements; ++i) {
            std::size_t n = 0;
            for (char c : prefix) text[i][n++] = c;
            // Tens digit, written even when it is zero, so every name has two digits and sorts in
            // numeric order. Row 0 gives "01", row 9 gives "10" and row 31 gives "32". The scheme
            // would hold up to 99 elements.
            text[i][n++] = static_cast<char>('0' + (i + 1) / 10);
            text[i][n++] = static_cast<char>('0' + (i + 1) % 10);
            length[i] = static_cast<std::uint8_t>(n);
        }
    }
    // Takes the zero-based row, so kGateNames[0] is "gate01". The view points into this object,
    // which must outlive every descriptor that holds it; the instances below have static storage.
    // The index is not checked.
    constexpr std::string_view operator[](std::size_t i) const { return {text[i], length[i]}; }
};

// The instances must be namespace-scope constants: descriptors keep views into their text, and a
// constant expression may point only to objects with static storage.
inline constexpr NumberedNames kOscillatorNames{"oscillator"};
inline constexpr NumberedNames kSignalNames{"signal"};
inline constexpr NumberedNames kClockNames{"clock"};
inline constexpr NumberedNames kResetNames{"reset"};
inline constexpr NumberedNames kRawNames{"raw"};
inline constexpr NumberedNames kValueNames{"value"};
inline constexpr NumberedNames kSampledNames{"sampled"};
inline constexpr NumberedNames kTrackingNames{"tracking"};
// Shared by the trigger delay's channels and the control sequencer's steps, so renaming the prefix
// changes port names in both lists.
inline constexpr NumberedNames kTriggerNames{"trigger"};
inline constexpr NumberedNames kDelayOffsetNames{"delay_offset"};
inline constexpr NumberedNames kWidthOffsetNames{"width_offset"};
inline constexpr NumberedNames kGateNames{"gate"};
inline constexpr NumberedNames kEventNames{"event"};
inline constexpr NumberedNames kBusyNames{"busy"};
inline constexpr NumberedNames kInputNames{"input"};
// Shared by the outputs of the sequential switch and the control sequencer through kStageGroup.
inline constexpr NumberedNames kStageNames{"stage"};

// One port of an element's group; the element number completes its name.
struct GroupPort {
    // A pointer to the whole name table, because one GroupPort describes the port for all
    // elements; counted_list picks the name for each element.
    const NumberedNames* names;
    PortSignal signal;
    // Copied unchanged to every element, so a fallback that holds for one element only has to be
    // patched afterwards, as kTriggerDelayInputs does.
    PortFallback fallback;
    std::string_view description;
};

// Head and Per are deduced from the array arguments, and only Max is written at the call. The
// result size is fixed at compile time: kStereoOutputs with one group port and Max 16 gives 2 + 1
// * 16 = 18 entries.
template <std::size_t Max, std::size_t Head, std::size_t Per>
inline constexpr std::array<PortDescriptor, Head + Per * Max> counted_list(const PortDescriptor (&head)[Head],
                                                                    const GroupPort (&group)[Per]) {
    // Each name table has kMaxElements rows, so a larger Max would read past its end.
    static_assert(Max <= kMaxElements);
    std::array<PortDescriptor, Head + Per * Max> list{};
    for (std::size_t i = 0; i < Head; ++i) list[i] = head[i];
    // The outer loop runs over elements and the inner one over the group's ports, so all ports of
    // one element lie together. This order is what makes the list for a smaller count a prefix of
    // the full one; grouping by port kind instead would break take().
    for (std::size_t e = 0; e < Max; ++e) {
        for (std::size_t g = 0; g < Per; ++g) {
            const GroupPort& p = group[g];
            // With a head of 3 and a group of 3, as in the sample-hold bank inputs, element e = 1
            // and port g = 2 land at index 3 + 1 * 3 + 2 = 8, which is "reset02".
            list[Head + e * Per + g] = {(*p.names)[e], p.description, p.signal, p.fallback};
        }
    }
    return list;
}

// A view of a full list plus the two sizes needed to cut it for a given count. It owns nothing, so
// the array behind it must have static storage.
struct CountedList {
    std::span<const PortDescriptor> full;  // the list for the largest count
    // Number of fixed entries before the first group, present whatever the count.
    std::size_t head;
    // Number of ports each element adds.
    std::size_t per;
};

// Erases the array size, so lists of different lengths share one type that take() can handle. The
// argument is kept as a span, so pass a named static array and not a temporary.
template <std::size_t N>
constexpr CountedList counted(const std::array<PortDescriptor, N>& full, std::size_t head, std::size_t per) {
    return {full, head, per};
}

// Output ports use kNone here for the same reason as in output(): the fallback applies to inputs.
inline constexpr GroupPort kUnisonOutputGroup[] = {{&kOscillatorNames, Audio, kNone, ""}};
// The left and right mix come first, then "oscillator01" to "oscillator16", so the stereo pair
// keeps indices 0 and 1 for any voice count.
inline constexpr auto kUnisonOutputs = counted_list<16>(kStereoOutputs, kUnisonOutputGroup);

// The lane clock has kNone, yet unwired it follows the common clock, as its description says. A
// connected clock takes over even when it carries zero, so a lane can be detached from the common
// clock by wiring a constant 0.
inline constexpr GroupPort kSampleHoldBankInputGroup[] = {
    {&kSignalNames, Scalar, kNone, "0; finite values captured without changing their bits"},
    {&kClockNames, Gate, kNone, "common clock; a connected zero or fault overrides the common source"},
    {&kResetNames, Gate, kNone, "no source; rising edge loads this lane's current reset value"},
};
// 3 + 3 * 32 = 99 entries.
inline constexpr auto kSampleHoldBankInputs = counted_list<32>(kSampleHoldBankInputsHead, kSampleHoldBankInputGroup);

// Raw and value differ on purpose: raw gives the captured number unchanged, while value applies
// the live gain and offset, so it can move between captures.
inline constexpr GroupPort kSampleHoldBankOutputGroup[] = {
    {&kRawNames, Scalar, kNone, "exact finite held bits; mapping does not rewrite this state"},
    {&kValueNames, Scalar, kNone, "held * live gain + live offset; saturates at +/-1000000"},
    {&kSampledNames, Gate, kNone, "1 on each successful capture frame; continuous while valid tracking"},
    {&kTrackingNames, Gate, kNone, "1 while enabled track gate is open; faulty signal does not close the clock"},
};
// 2 + 4 * 32 = 130 entries; lane 1 occupies indices 2 to 5.
inline constexpr auto kSampleHoldBankOutputs = counted_list<32>(kSampleHoldBankOutputsHead, kSampleHoldBankOutputGroup);

// Delay and width offsets are read when a trigger is accepted, so changing them later does not
// alter a pulse already scheduled.
inline constexpr GroupPort kTriggerDelayInputGroup[] = {
    {&kTriggerNames, Gate, kNone, "no source; rising edge requests a pulse"},
    {&kDelayOffsetNames, Milliseconds, kNone, "0 ms; sampled at an accepted arrival and added before clamping"},
    {&kWidthOffsetNames, Milliseconds, kNone, "0 ms; sampled at an accepted arrival and added before clamping"},
};
// The first channel's trigger falls back to the note gate, so that a single
// delay channel follows the played note without a cable.
inline constexpr auto kTriggerDelayInputs = [] {
    auto list = counted_list<32>(kTriggerDelayInputsHead, kTriggerDelayInputGroup);
    // Index 2 is "trigger01": two head entries come first, and trigger is the first port of its
    // group. The next trigger, at index 5, keeps kNone, so further channels stay silent until
    // wired.
    list[2].fallback = kNoteGate;
    // The text has to change together with the fallback, since the group's description says "no
    // source".
    list[2].description = "note gate; rising edge requests a pulse";
    return list;
}();

inline constexpr GroupPort kTriggerDelayOutputGroup[] = {
    {&kGateNames, Gate, kNone, "active pulse times its live signed level; 0 while paused"},
    {&kEventNames, Gate, kNone, "Boolean one-sample fired event, independent of width and level"},
    {&kBusyNames, Gate, kNone, "1 while waiting or pulsing, including while paused"},
};
// 2 + 3 * 32 = 98 entries, the same shape as the inputs, so channel k starts at index 2 + 3 * (k -
// 1) in both lists.
inline constexpr auto kTriggerDelayOutputs = counted_list<32>(kTriggerDelayOutputsHead, kTriggerDelayOutputGroup);

inline constexpr GroupPort kSequentialSwitchInputGroup[] = {
    {&kInputNames, Scalar, kNone, "0; independently trimmed scalar signal"}};
// 4 + 16 = 20 entries; the input of stage k is at index 3 + k.
inline constexpr auto kSequentialSwitchInputs = counted_list<16>(kSequentialSwitchInputsHead, kSequentialSwitchInputGroup);

// One group serves two nodes, the sequential switch with up to 16 stages and the control sequencer
// with up to 32 steps. A port added here would change both output lists and the group size in both
// CountedList records.
inline constexpr GroupPort kStageGroup[] = {{&kStageNames, Gate, kNone, ""}};
inline constexpr auto kSequentialSwitchOutputs = counted_list<16>(kSequentialSwitchOutputsHead, kStageGroup);

inline constexpr GroupPort kControlSequencerInputGroup[] = {{&kTriggerNames, Gate, kNone, ""}};
// 7 + 32 = 39 entries, with "trigger01" at index 7.
inline constexpr auto kControlSequencerInputs = counted_list<32>(kControlSequencerInputsHead, kControlSequencerInputGroup);
inline constexpr auto kControlSequencerOutputs = counted_list<32>(kControlSequencerOutputsHead, kStageGroup);

// The entries of a counted list for `count`; empty outside 1..=count_maximum.
inline std::span<const PortDescriptor> take(const CountedList& list, const NodeKind& kind) noexcept {
    // A kind without a count becomes 0, which the next check turns into an empty list.
    const std::uint8_t n = kind.count().value_or(0);
    // The upper limit depends on the kind and must not exceed the count its list was built for,
    // because span::first requires that many entries to exist.
    if (n < 1 || n > count_maximum(kind.code())) return {};
    // For the sample-hold bank inputs with a count of 2 this is 3 + 3 * 2 = 9 entries, ending with
    // "reset02". The result is a view into static data, so nothing is copied and it stays valid.
    return list.full.first(list.head + list.per * n);
}

// The two numbers in these records repeat the head and group sizes of the arrays above, and the
// compiler does not compare them. A wrong head or group size would cut the list in the middle of
// an element, so update them whenever a head or group changes.
inline constexpr CountedList kUnisonOutputList = counted(kUnisonOutputs, 2, 1);
inline constexpr CountedList kSampleHoldBankInputList = counted(kSampleHoldBankInputs, 3, 3);
inline constexpr CountedList kSampleHoldBankOutputList = counted(kSampleHoldBankOutputs, 2, 4);
// The head of 2 is also the index patched in kTriggerDelayInputs.
inline constexpr CountedList kTriggerDelayInputList = counted(kTriggerDelayInputs, 2, 3);
inline constexpr CountedList kTriggerDelayOutputList = counted(kTriggerDelayOutputs, 2, 3);
inline constexpr CountedList kSequentialSwitchInputList = counted(kSequentialSwitchInputs, 4, 1);
inline constexpr CountedList kSequentialSwitchOutputList = counted(kSequentialSwitchOutputs, 4, 1);
inline constexpr CountedList kControlSequencerInputList = counted(kControlSequencerInputs, 7, 1);
// With 8 steps this yields 10 + 8 = 18 entries, the last being "stage08".
inline constexpr CountedList kControlSequencerOutputList = counted(kControlSequencerOutputs, 10, 1);
// clang-format on

}  // namespace orrin::synth::kinds
