// Pieces of the node step shared by the binary32 and binary64 dispatchers and
// by the voice (note start and reset of the inline states).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"

namespace orrin::synth::node_runtime {

// Non-finite outputs become 0, the rest is held to ±1e6 (std::clamp's
// comparisons on values: its reference parameters would keep them in memory
// under the sanitizers, for every output of every node).
template <class T>
inline T clamp_output(T v) noexcept {
    constexpr T kLimit = T(1000000);
    if (!std::isfinite(v)) return T(0);
    return v < -kLimit ? -kLimit : (kLimit < v ? kLimit : v);
}

// White noise: one xorshift step of the 32-bit state, draw in [−1, 1 − 2^−23].
float white_noise_step(NoiseState& state, float level) noexcept;
// Captures `value` on a rising trigger (>= 0.5; NaN is low).
float sample_hold_step(SampleHoldState& state, float value, float trigger) noexcept;

// Whether the running thread's vector unit runs at its power-on default
// (all exceptions masked, round to nearest, no flush-to-zero or
// denormals-are-zero), its sticky exception flags ignored. Checked sources
// refuse to run otherwise.
bool vector_arithmetic_is_default() noexcept;

// The binary32 dispatch into outputs already zeroed, without the clamp.
void dispatch(NodeRuntime& node, std::span<const float> inputs, bool parameters_changed, const NoteContext& note,
              float rate, bool clock_patched, std::span<float> outputs) noexcept;
// Element by element and only where needed: a vector load over the
// kernel's scalar stores would stall on them, and a value within ±1e6 is its
// own clamp.
inline bool output_in_range(float v) noexcept { return std::fabs(v) <= 1000000.0f; }
inline void clamp_outputs(std::span<float> outputs) noexcept {
    for (float& v : outputs) {
        if (!output_in_range(v)) v = clamp_output(v);
    }
}
// clamp_output out of line: a value out of range is rare, and a branch to
// it costs a run's loop less than working out the clamp beside every value.
[[gnu::cold]] float clamp_output_rare(float v) noexcept;
// The clamp of one value about to be stored.
inline float clamped_output(float v) noexcept { return output_in_range(v) ? v : clamp_output_rare(v); }

// The first ports a run may read straight from their source slots.
inline constexpr std::size_t kDirectPorts = 8;
// Ports (bit k for port k < kDirectPorts) whose single cable has scale 1 and
// offset 0, left to the run to read from the column of `slots[k]` in its
// signal rows: the value at sample s is clamped_output(x + 0) of that slot's
// x in row s, and the gathered rows of these ports are not written.
struct DirectInputs {
    std::uint32_t ports = 0;
    std::array<std::uint32_t, kDirectPorts> slots{};
};

// A run of binary32 samples of one node whose inputs were gathered for the
// whole run. Per sample s: the controls update (the modulation reading row s
// of `signals`), then the step into the node's outputs in row s, zeroed
// before and clamped after: the node step's arithmetic, with the dispatch
// resolved once for the run.
struct NodeRun {
    std::span<const float> inputs;  // `input_count` values per sample
    std::size_t input_count = 0;
    std::span<const NoteContext> notes;  // one per sample
    std::span<float> signals;            // one row of `stride` slots per sample
    std::size_t stride = 0;
    std::size_t output_base = 0;
    std::size_t output_count = 0;
    const compile::ModulationTable* modulation = nullptr;
    float rate = 0.0f;
    bool clock_patched = false;
    // Ports whose value in the first row holds at every sample, their later
    // rows not written; only for nodes with held_input_ports.
    std::uint32_t held_inputs = 0;
    // Ports read from their source slots; only for nodes whose
    // held_input_ports offer them.
    DirectInputs direct = {};
};
void step_run(NodeRuntime& node, const NodeRun& run) noexcept;
// Whether the node's next run takes ports holding over it from the first row
// (`NodeRun::held_inputs`), the ports that must all be unwired for it, and
// the ports its run can read from their source slots (`NodeRun::direct`).
struct HeldInputPorts {
    bool takes = false;
    std::uint32_t unwired = 0;
    std::uint32_t direct = 0;
};
HeldInputPorts held_input_ports(const NodeRuntime& node) noexcept;
// The most voices one step_run_voices call takes.
inline constexpr std::size_t kRunVoices = 8;
// The most sub-samples of one run.
inline constexpr std::size_t kRunSubSamples = 256;
// How many voices' nodes the node's kind runs at once (their samples side by
// side in vector lanes, or their recurrences in one loop), 0 when it has no
// such run.
std::size_t runs_voices(const NodeRuntime& node) noexcept;
// The same node of several voices of one program, each over its own run of
// the same length: each voice gets the bits step_run gives it alone.
void step_run_voices(std::span<NodeRuntime* const> nodes, std::span<const NodeRun> runs) noexcept;

// The node's output slots in every row of the run: zeroed before its steps,
// clamped after them (`clamp_run_outputs` in row_stores.hpp).
inline void zero_run_outputs(const NodeRun& run) noexcept {
    // One or two outputs by hand: the compiler makes a short fill a call.
    float* out = run.signals.data() + run.output_base;
    if (run.output_count == 1) {
        for (std::size_t s = 0; s < run.notes.size(); ++s, out += run.stride) out[0] = 0.0f;
    } else if (run.output_count == 2) {
        for (std::size_t s = 0; s < run.notes.size(); ++s, out += run.stride) out[0] = out[1] = 0.0f;
    } else {
        for (std::size_t s = 0; s < run.notes.size(); ++s, out += run.stride) std::fill_n(out, run.output_count, 0.0f);
    }
}

}  // namespace orrin::synth::node_runtime
