// The envelope node: a gate-driven ADSR scaled by a level, in the binary32 or
// binary64 envelope law. Coefficients are recomputed only when one of the four
// time and level parameters changes its bits.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/modular/laws/envelope.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

// The node's parameters in catalog order: attack, decay, sustain, release
// (ms, ms, level, ms) and the output level.
struct EnvelopeNodeParameters {
    float attack = 5.0f;
    float decay = 150.0f;
    float sustain = 0.7f;
    float release = 250.0f;
    float level = 1.0f;
};

struct EnvelopeNodeState {
    VoiceEnvelope envelope;
    std::array<std::uint32_t, 4> raw_bits{};  // attack, decay, sustain, release as last configured
    bool gate_high = false;
};

EnvelopeNodeState envelope_node_new(EnvelopeLaw law, const EnvelopeNodeParameters& parameters, double rate) noexcept;

// One sample: reconfigures when `parameters_changed` and a time or the
// sustain changed its bits; a rising gate (>= 0.5) starts the attack from the
// present value, a falling one releases; the output is the level × Level.
double envelope_node_advance(EnvelopeNodeState& state, const EnvelopeNodeParameters& parameters,
                             bool parameters_changed, float gate) noexcept;

// The binary32 step over a run whose parameters `p` hold (no overlay, so
// none reconfigures): the gate (input 0) is read per sample, the envelope
// steps over each stretch of one gate state in its own law's loop; outputs
// are stored clamped.
void envelope_node_run(EnvelopeNodeState& state, const node_runtime::NodeRun& run, std::span<const float> p) noexcept;

// Re-times the running envelope from new attack, decay, sustain and release
// at once (a live parameter write); value and stage are kept. With `like`,
// another voice's state of the same node just re-timed, its coefficients are
// taken when they were made from the same settings.
void envelope_node_reconfigure(EnvelopeNodeState& state, const EnvelopeNodeParameters& parameters,
                               const EnvelopeNodeState* like = nullptr) noexcept;

}  // namespace orrin::synth
