#include "orrin/synth/modular/nodes/adapters/envelope.hpp"

#include <bit>

namespace orrin::synth {

namespace {

std::array<std::uint32_t, 4> bits_of(const EnvelopeNodeParameters& p) noexcept {
    return {std::bit_cast<std::uint32_t>(p.attack), std::bit_cast<std::uint32_t>(p.decay),
            std::bit_cast<std::uint32_t>(p.sustain), std::bit_cast<std::uint32_t>(p.release)};
}

AdsrConfig config_of(const EnvelopeNodeParameters& p) noexcept {
    return AdsrConfig{.attack_ms = p.attack, .decay_ms = p.decay, .sustain = p.sustain, .release_ms = p.release};
}

}  // namespace

EnvelopeNodeState envelope_node_new(EnvelopeLaw law, const EnvelopeNodeParameters& parameters, double rate) noexcept {
    return EnvelopeNodeState{VoiceEnvelope(law, config_of(parameters), rate), bits_of(parameters), false};
}

double envelope_node_advance(EnvelopeNodeState& state, const EnvelopeNodeParameters& parameters,
                             bool parameters_changed, float gate) noexcept {
    if (parameters_changed) {
        const std::array<std::uint32_t, 4> bits = bits_of(parameters);
        if (bits != state.raw_bits) {
            state.envelope.configure(config_of(parameters));
            state.raw_bits = bits;
        }
    }
    const bool high = gate >= 0.5f;
    if (high && !state.gate_high) {
        state.envelope.start();
    } else if (!high && state.gate_high) {
        state.envelope.release();
    }
    state.gate_high = high;
    const EnvelopeLevel level = state.envelope.step();
    if (state.envelope.law() == EnvelopeLaw::Binary64) return level.f64 * double(parameters.level);
    return double(level.f32 * parameters.level);
}

void envelope_node_reconfigure(EnvelopeNodeState& state, const EnvelopeNodeParameters& parameters) noexcept {
    state.envelope.configure(config_of(parameters));
    state.raw_bits = bits_of(parameters);
}

// Parameters in catalog order (attack, decay, sustain, release, level);
// `has_overlay` says they may have changed this sample. The state keeps the
// rate it was built with.
float envelope_node_step(EnvelopeNodeState& state, float gate, bool has_overlay, Parameters p, float) noexcept {
    const EnvelopeNodeParameters parameters{p[0], p[1], p[2], p[3], p[4]};
    return static_cast<float>(envelope_node_advance(state, parameters, has_overlay, gate));
}

}  // namespace orrin::synth
