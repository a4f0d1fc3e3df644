// The kernel step of every node kind that the node step does not compute
// inline. Each advances its own state by one sample, reads the node's
// gathered inputs (port order) and effective parameters (catalog order), and
// writes only its outputs (already zeroed; the caller clamps them). Kernels
// marked "one output" return the value for output 0. None allocates or fails.
#pragma once

#include <span>

#include "orrin/synth/modular/nodes/state/node_state.hpp"
#include "orrin/synth/modular/runtime/note_context.hpp"

namespace orrin::filter {
// Declared by name alone, which is enough for references and pointers; code that reads its members
// must include the full definition.
struct LadderResponse;
}

namespace orrin::synth {

using Inputs = std::span<const float>;
using Parameters = std::span<const float>;
using Outputs = std::span<float>;
using WideInputs = std::span<const double>;
using WideParameters = std::span<const double>;
using WideOutputs = std::span<double>;

// Binary32 kernels.
void sync_oscillator_step(SyncAdapterState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
void multi_wave_step(MultiWaveState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
void wavefolder_step(WavefolderState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
void comb_step(CombState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
// `p` holds just the current values, so `parameters_changed` is how the caller tells the kernel
// that they moved. The sample comes back as the return value, and the caller has to store it in
// output 0.
float additive_step(AdditiveState& state, Inputs in, Parameters p, bool parameters_changed, float rate) noexcept;
// The gate arrives as a single value instead of the input row, so the caller picks the port.
float envelope_node_step(EnvelopeNodeState& state, float gate, bool has_overlay, Parameters p, float rate) noexcept;
float filter_node_step(FilterNodeState& state, Inputs in, Parameters p, const NoteContext& note, float rate) noexcept;
// There is no return value: a slot of `out` the kernel leaves unwritten keeps the zero the caller
// put there, so skipping that zeroing would let an old sample through.
void svf_node_step(SvfNodeState& state, Inputs in, Parameters p, const NoteContext& note, Outputs out,
                   float rate) noexcept;
void ladder_node_step(LadderNodeState& state, Inputs in, Parameters p, const NoteContext& note, Outputs out,
                      float rate) noexcept;
// Its halves around the filter sample, ladder_node_tune and ladder_node_write,
// are inline in nodes/filter/ladder.hpp.
void filter_bank_step(FilterBankNodeState& state, Inputs in, Parameters p, const NoteContext& note, Outputs out,
                      float rate) noexcept;
// Takes `ColoredNoiseState`; the white noise of `NoiseState` is stepped by `white_noise_step` in
// dispatch.hpp.
void noise_node_step(ColoredNoiseState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
void hold_bank_step(SampleHoldBankState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
// `SlewNodeState` also serves the binary64 overload below, so a change to that state has to suit
// both arithmetics.
void slew_node_step(SlewNodeState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
// Returned by value because this kernel is given no output span; the caller places both fields. A
// default-built result means no pitch offset and a low gate.
struct StepClockOutput {
    float pitch_offset = 0.0f;
    float gate = 0.0f;
};
// The inputs are bare numbers, so a wired clock resting at 0 looks the same as an unwired one;
// `clock_patched` tells them apart.
StepClockOutput step_clock_step(StepClock& state, Inputs in, Parameters p, bool clock_patched, float rate) noexcept;
void switch_node_step(SwitchState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
void control_sequencer_step(ControlSequencerState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
void trigger_delay_step(TriggerDelayState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
float contour_node_step(ContourNodeState& state, float gate, Parameters p, bool parameters_changed,
                        float rate) noexcept;
void function_generator_step(FunctionState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
float spectral_morph_step(SpectralMorphState& state, Inputs in, Parameters p, bool parameters_changed,
                          float rate) noexcept;
void sample_player_step(SamplePlayerState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
void granular_step(GranularState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
// Shares its name with the overload in unison.hpp that takes prepared controls and returns a
// `UnisonFrame`; the argument types decide which one a call reaches.
void unison_step(UnisonState& state, Inputs in, Parameters p, Outputs out, float rate) noexcept;
void utility_step(UtilityState& state, Inputs in, Parameters p, const NoteContext& note, Outputs out) noexcept;

// Binary64 (wide) kernels.
void slew_node_step(SlewNodeState& state, WideInputs in, WideParameters p, WideOutputs out, float rate) noexcept;
void value_node_step(ValueNodeState& state, WideInputs in, WideParameters p, WideOutputs out, float rate) noexcept;
// `rate` stays binary32 in the wide kernels too; whole rates up to 16777216, such as 48000, are
// exact in it.
void ladder_node_step_binary64(NativeLadderNodeState& state, WideInputs in, WideParameters p,
                               const WideNoteContext& note, WideOutputs out, float rate) noexcept;
void svf_node_step(NativeSvfNodeState& state, WideInputs in, WideParameters p, const WideNoteContext& note,
                   WideOutputs out, float rate) noexcept;
void function_generator_step(NativeFunctionState& state, WideInputs in, WideParameters p, WideOutputs out,
                             float rate) noexcept;
// Uses the same `UtilityState` as the binary32 step, but k is remembered in `curve_wide`: a k of
// 0.1 in binary64 differs from 0.1f widened (about 0.1000000015), so comparing it with the float
// `curve` would report a change on every sample.
void utility_step(UtilityState& state, WideInputs in, WideParameters p, const WideNoteContext& note,
                  WideOutputs out) noexcept;

}  // namespace orrin::synth
