/*
 * Derives a clock phase from the transport's quarter position, the frames run and an offset, then
 * writes pulse, sine, cosine and tempo outputs from it. The phase is computed afresh on each step
 * rather than accumulated, so rounding does not build up from step to step. Only the part due to
 * the quarter position is cached, until that position or the cycle rate changes.
 */
#include "orrin/synth/modular/nodes/musical_clock/node.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/fused_multiply_add.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace orrin::synth {

namespace {

double fraction(double x) noexcept {
    const double r = std::fmod(x, 1.0);
    // fmod keeps the sign of x, so -0.25 needs the added 1 to become 0.75.
    return r < 0.0 ? r + 1.0 : r;
}

// frac(q × c) with the product's rounding error added back, so long positions
// keep the exact phase.
double base_phase(double quarter, float cycles) noexcept {
    const double c = cycles;
    const double p = quarter * c;
    const double e = orrin::math::product_rounding_error(quarter, c);
    return fraction(fraction(p) + e);
}

}  // namespace

float musical_clock_cycles(float cycles) noexcept {
    return std::isfinite(cycles) ? std::clamp(cycles, 1.0f / 64.0f, 64.0f) : 1.0f;
}

void musical_clock_step(MusicalClockNode& node, const VoiceTransport& t, float cycles_per_quarter, float phase_offset,
                        float pulse_duty, std::span<float> out) noexcept {
    const float cycles = musical_clock_cycles(cycles_per_quarter);
    auto& cache = node.cache;
    // Comparing bits lets a NaN position match itself and still hit the cache, which == would
    // never allow.
    if (!cache.valid ||
        orrin::bit_cast<std::uint64_t>(cache.quarter_position) != orrin::bit_cast<std::uint64_t>(t.quarter_position) ||
        orrin::bit_cast<std::uint32_t>(cache.cycles) != orrin::bit_cast<std::uint32_t>(cycles)) {
        cache = {true, t.quarter_position, cycles, base_phase(t.quarter_position, cycles)};
    }
    const double offset = std::isfinite(phase_offset) ? std::clamp<double>(phase_offset, 0.0, 1.0) : 0.0;
    // At tempo 120 and frame rate 48000, 12000 frames with one cycle per quarter give a phase of
    // 0.5.
    const double run =
        fraction(static_cast<double>(t.frames) * t.tempo * static_cast<double>(cycles) / (t.frame_rate * 60.0));
    double phase = fraction(run + cache.base_phase + offset);
    // fraction can return exactly 1.0 when a tiny negative value has 1 added and rounds up.
    if (phase >= 1.0) phase = 0.0;
    node.last_phase = phase;

    const double duty = std::isfinite(pulse_duty) ? std::clamp<double>(pulse_duty, 0.0, 1.0) : 0.5;
    const bool playing = t.playing != 0;
    out[clock_phase] = static_cast<float>(phase);
    out[clock_pulse] = playing && phase < duty ? 1.0f : 0.0f;
    // When needs_trig is 0 the sine and cosine slots are not written and keep what the caller left
    // there.
    if (node.needs_trig != 0) {
        const double angle = 2.0 * std::numbers::pi * phase;
        out[clock_sine] = static_cast<float>(math::sin(angle));
        out[clock_cosine] = static_cast<float>(math::cos(angle));
    }
    out[clock_quarter_hz] = static_cast<float>(t.tempo / 60.0);
    out[clock_playing] = playing ? 1.0f : 0.0f;
}

}  // namespace orrin::synth
