/*
 * Drives a voice envelope from a gate signal and scales it by a level parameter, either one sample
 * at a time or over a whole block. Both paths share the remembered gate level, so edges are found
 * correctly across calls and when the paths alternate. Raw parameter bits are kept beside the
 * envelope so that it is reconfigured only on a real change.
 */
#include "orrin/synth/modular/nodes/adapters/envelope.hpp"

#include <bit>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"

namespace orrin::synth {

namespace {

// Level is absent because it is applied after the envelope and needs no reconfiguring. Bits are
// compared instead of floats so that an unchanged NaN does not look like a change on every sample.
std::array<std::uint32_t, 4> bits_of(const EnvelopeNodeParameters& p) noexcept {
    return {orrin::bit_cast<std::uint32_t>(p.attack), orrin::bit_cast<std::uint32_t>(p.decay),
            orrin::bit_cast<std::uint32_t>(p.sustain), orrin::bit_cast<std::uint32_t>(p.release)};
}

AdsrConfig config_of(const EnvelopeNodeParameters& p) noexcept {
    return AdsrConfig{.attack_ms = p.attack, .decay_ms = p.decay, .sustain = p.sustain, .release_ms = p.release};
}

}  // namespace

EnvelopeNodeState envelope_node_new(EnvelopeLaw law, const EnvelopeNodeParameters& parameters, double rate) noexcept {
    return EnvelopeNodeState{VoiceEnvelope(law, config_of(parameters), rate), bits_of(parameters), false};
}

// The order matters: new times are configured before a gate edge is handled, and the edge before
// the step, so both take effect within the same sample.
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
    // Under the other law the product is formed in float and only then widened, so it is rounded
    // to float precision.
    return double(level.f32 * parameters.level);
}

void envelope_node_reconfigure(EnvelopeNodeState& state, const EnvelopeNodeParameters& parameters,
                               const EnvelopeNodeState* like) noexcept {
    if (like != nullptr) {
        state.envelope.configure_like(like->envelope, config_of(parameters));
    } else {
        state.envelope.configure(config_of(parameters));
    }
    // Recorded here so that the next advance with the same parameters does not configure a second
    // time.
    state.raw_bits = bits_of(parameters);
}

// Parameters in catalog order (attack, decay, sustain, release, level);
// `has_overlay` says they may have changed this sample. The state keeps the
// rate it was built with.
float envelope_node_step(EnvelopeNodeState& state, float gate, bool has_overlay, Parameters p, float) noexcept {
    const EnvelopeNodeParameters parameters{p[0], p[1], p[2], p[3], p[4]};
    return static_cast<float>(envelope_node_advance(state, parameters, has_overlay, gate));
}

// Block form for parameters that hold still: only the level is read from p, and the times stay as
// last configured. With no samples the state is left untouched.
void envelope_node_run(EnvelopeNodeState& state, const node_runtime::NodeRun& run, std::span<const float> p) noexcept {
    check(run.input_count >= 1 && p.size() >= 5 && run.output_count >= 1, "compiled node ports match their catalog");
    const std::size_t samples = run.notes.size();
    const float level = p[4];
    const bool wide = state.envelope.law() == EnvelopeLaw::Binary64;
    const auto high_at = [&](std::size_t s) { return run.inputs[s * run.input_count] >= 0.5f; };
    const std::size_t stride = run.stride;
    std::array<double, 64> levels;
    std::array<float, 64> values;
    for (std::size_t s = 0; s < samples;) {
        const bool high = high_at(s);
        if (high && !state.gate_high) {
            state.envelope.start();
        } else if (!high && state.gate_high) {
            state.envelope.release();
        }
        state.gate_high = high;
        // Extends the run while the gate stays on the same side of 0.5, up to the 64 entries of
        // the buffers. For 100 samples with the gate rising at sample 10, the runs are 0-9, 10-73
        // and 74-99.
        std::size_t end = s + 1;
        while (end < samples && end - s < levels.size() && high_at(end) == high) ++end;
        const std::size_t n = end - s;
        state.envelope.steps(std::span(levels).first(n));
        // The levels scaled in a pass of their own (it vectorises), then
        // stored down the rows.
        if (wide) {
            for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<float>(levels[i] * double(level));
        } else {
            // Narrowed before the multiplication, to round as envelope_node_advance does in its
            // float path.
            for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<float>(levels[i]) * level;
        }
        // Consecutive samples lie one stride apart: with base 3 and stride 8, sample 2 is written
        // at index 19.
        float* out = run.signals.data() + run.output_base + s * stride;
        for (std::size_t i = 0; i < n; ++i, out += stride) *out = node_runtime::clamped_output(values[i]);
        s = end;
    }
}

}  // namespace orrin::synth
