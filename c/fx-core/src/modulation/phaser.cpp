/*
 * Runs a two-channel phaser, sending each sample through a chain of second-order all-pass stages
 * and blending the result with the input. For each sample a sine LFO sets one centre frequency,
 * whose sine and cosine serve the whole chain. Settings are narrowed to float and clamped when
 * they change, while filter history and phase carry on from sample to sample.
 */
#include "orrin/fx/modulation/phaser.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Leaves the phase and filter history alone, so settings can change mid-stream. The rate is taken
// unclamped.
void configure(PhaserChannel& channel, const std::array<float, 4>& v) noexcept {
    channel.rate_hz = v[0];
    channel.depth = std::clamp(v[1], 0.0f, 1.0f);
    channel.feedback = std::clamp(v[2], -0.95f, 0.95f);
    channel.mix = std::clamp(v[3], 0.0f, 1.0f);
}

std::array<float, 4> narrowed(const std::array<double, 4>& values) noexcept {
    return {static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2]),
            static_cast<float>(values[3])};
}

bool all_zero(const std::vector<float>& list) noexcept {
    return std::all_of(list.begin(), list.end(), [](float v) { return v == 0.0f; });
}

}  // namespace

PhaserChannel phaser_channel_new(std::uint32_t stages, float sample_rate) {
    PhaserChannel channel;
    channel.x1.assign(stages, 0.0f);
    channel.x2.assign(stages, 0.0f);
    channel.y1.assign(stages, 0.0f);
    channel.y2.assign(stages, 0.0f);
    channel.stages = stages;
    channel.sample_rate = sample_rate;
    return channel;
}

PhaserState phaser_new(std::uint32_t stages, float sample_rate, const std::array<double, 4>& values) {
    PhaserState state{phaser_channel_new(stages, sample_rate), phaser_channel_new(stages, sample_rate),
                      narrowed(values), stages};
    configure(state.left, state.applied);
    configure(state.right, state.applied);
    return state;
}

void phaser_update(PhaserState& state, const std::array<double, 4>& values) noexcept {
    const std::array<float, 4> next = narrowed(values);
    // Compared after narrowing, so a change too small for a float does nothing.
    if (next == state.applied) return;
    state.applied = next;
    configure(state.left, next);
    configure(state.right, next);
}

namespace {

// The all-pass coefficients' sine and cosine at the channel's LFO phase.
struct PhaserSweep {
    float s = 0.0f, c = 0.0f;
};

PhaserSweep phaser_sweep(const PhaserChannel& ch) noexcept {
    // At depth 1 the centre runs from 200 to 2000 Hz, at depth 0.5 from 650 to 1550 Hz, and at
    // depth 0 it stays at 1100 Hz.
    const float f = 200.0f + 1800.0f * (ch.depth * (0.5f * math::sinf(ch.phase) + 0.5f) + (1.0f - ch.depth) * 0.5f);
    const float w = kTwoPi * f / ch.sample_rate;
    PhaserSweep sweep;
    math::sincosf(w, sweep.s, sweep.c);
    return sweep;
}

// Whether two channels' sweeps are the same: they read the same fields alike.
bool same_phaser_sweep(const PhaserChannel& a, const PhaserChannel& b) noexcept {
    // Bits are compared, so equal NaNs match, while 0 and -0 merely cost a second sweep.
    return orrin::bit_cast<std::uint32_t>(a.phase) == orrin::bit_cast<std::uint32_t>(b.phase) &&
           orrin::bit_cast<std::uint32_t>(a.depth) == orrin::bit_cast<std::uint32_t>(b.depth) &&
           orrin::bit_cast<std::uint32_t>(a.sample_rate) == orrin::bit_cast<std::uint32_t>(b.sample_rate);
}

// The sweep must come from the phase before this call, which advances it at the end. With no
// stages, u is just the flushed input.
float phaser_channel_apply(PhaserChannel& ch, float x, PhaserSweep sweep) noexcept {
    const float c = sweep.c;
    const float alpha = 0.5f * sweep.s;
    float u = flush_subnormal(x);
    for (std::uint32_t i = 0; i < ch.stages; ++i) {
        // From silence with alpha 0.5, an input of 1 first gives 0.5 / 1.5, about 0.33.
        const float y =
            ((1.0f - alpha) * (u - ch.y2[i]) - 2.0f * c * (ch.x1[i] - ch.y1[i])) / (1.0f + alpha) + ch.x2[i];
        // Older slots are filled first, or the previous sample would be lost.
        ch.x2[i] = ch.x1[i];
        ch.x1[i] = u;
        ch.y2[i] = ch.y1[i];
        // A subnormal tail would never settle to 0 and costs heavily on some processors.
        ch.y1[i] = flush_subnormal(y);
        u = ch.y1[i];
    }
    ch.phase += ch.rate_hz * kTwoPi / ch.sample_rate;
    // One subtraction is enough while rate_hz doesn't exceed the sample rate.
    if (ch.phase > kTwoPi) ch.phase -= kTwoPi;
    const float wet = u + 0.3f * ch.feedback * x;
    return wet * ch.mix + x * (1.0f - ch.mix);
}

}  // namespace

float phaser_channel_process(PhaserChannel& ch, float x) noexcept {
    return phaser_channel_apply(ch, x, phaser_sweep(ch));
}

std::array<float, 2> phaser_process(PhaserState& state, float left, float right) noexcept {
    // Both channels are built and updated alike, so they mostly sweep together:
    // one sweep serves both (it is a pure function of the fields compared).
    const bool shared = same_phaser_sweep(state.left, state.right);
    const PhaserSweep sweep = phaser_sweep(state.left);
    const float l = phaser_channel_apply(state.left, left, sweep);
    return {l, phaser_channel_apply(state.right, right, shared ? sweep : phaser_sweep(state.right))};
}

// Settings stay. Phase 0 restarts the sweep at 1100 Hz whatever the depth.
void phaser_channel_reset(PhaserChannel& ch) noexcept {
    for (std::vector<float>* list : {&ch.x1, &ch.x2, &ch.y1, &ch.y2}) std::fill(list->begin(), list->end(), 0.0f);
    ch.phase = 0.0f;
}

// Ignores the LFO phase. The exact test for 0 can succeed after a decaying tail because the stages
// flush subnormals.
bool phaser_channel_at_rest(const PhaserChannel& ch) noexcept {
    return all_zero(ch.x1) && all_zero(ch.x2) && all_zero(ch.y1) && all_zero(ch.y2);
}

}  // namespace orrin::fx
