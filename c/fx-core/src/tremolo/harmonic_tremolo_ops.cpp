/*
 * Modulates the low and high bands of a stereo signal with separate LFO taps. The division index
 * is first converted to beats, then the update recomputes the coefficients whose controls changed
 * and keeps the values in `copies`, which the frame step reads directly. Each frame advances one
 * shared phase, takes four taps, smooths them, and measures how far the input's peak stands above
 * its slow average to reduce the depth on onsets. The channels keep separate crossover states but
 * share the trims and the protection.
 */
#include "tremolo/harmonic_tremolo_ops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "spatial/modulation_shared.hpp"
#include "tremolo/tremolo_wave.hpp"

namespace orrin::fx {
namespace {

enum Control : std::size_t {
    Rate,
    LowDepth,
    HighDepth,
    Mix,
    Division,
    Shape,
    Symmetry,
    LampMs,
    BandPhase,
    StereoPhase,
    Crossover,
    LowTrim,
    HighTrim,
    WetTrim,
    Protection,
    Floor,
    Recovery,
};

constexpr double kTiny = 1e-25;

// Decaying states would otherwise shrink into subnormals; below the limit they become exactly
// zero.
double flushed(double value) noexcept { return std::abs(value) < kTiny ? 0.0 : value; }

// 1 + expm1(-1000 / (ms x rate)) with the expm1 result rounded to binary32.
double retention(double ms, double sample_rate) noexcept {
    // A per-frame decay factor: 7 ms at 48 kHz gives about 0.99703, a fall to 1/e in 7 ms.
    return 1.0 + static_cast<double>(static_cast<float>(math::expm1(-1000.0 / (ms * sample_rate))));
}

void set_pick_timing(HarmonicTremolo& t) noexcept {
    t.peak_retention = retention(7.0, t.sample_rate);
    t.slow_coefficient = studio::time_constant_coefficient(29.0, t.sample_rate);
}

// The values with slot 4's division index as beats.
std::array<double, 17> converted(std::span<const double> values) noexcept {
    std::array<double, 17> v{};
    std::copy_n(values.begin(), v.size(), v.begin());
    v[Division] = tempo_division_beats(v[Division]);
    return v;
}

// One channel's output for input `x` with its low and high taps.
float harmonic_tremolo_band_output(HarmonicTremolo& t, double& state, double tap_low, double tap_high, double protect,
                                   float input) noexcept {
    const double x = input;
    const double c = (x - state) * t.crossover_coefficient;
    // A trapezoidal one-pole low-pass: the state moves by c twice, the output once. It runs ahead
    // of the mix test so that the filter keeps tracking the input while the mix is 0.
    const double low = state + c;
    state = flushed(c + low);
    const double m = t.copies[Mix];
    if (m == 0.0) return input;
    const double e = 0.5 * protect;
    // A tap of 1 leaves the band at its trim; a tap of -1 with depth 0.6 and `protect` 1 scales it
    // by 0.4.
    const double g_low = (1.0 - (1.0 - tap_low) * e * t.copies[LowDepth]) * t.low_gain;
    const double g_high = (1.0 - (1.0 - tap_high) * e * t.copies[HighDepth]) * t.high_gain;
    // Wet minus dry, with x - low as the high band; unity gains give 0 and return the input bit
    // for bit.
    const double d = low * (g_low - g_high) + (g_high - 1.0) * x;
    return d == 0.0 ? input : static_cast<float>(m * d + x);
}

}  // namespace

double tremolo_lfo(const HarmonicTremolo& t, double y) noexcept {
    double a = std::fmod(y, 1.0);
    // fmod keeps the sign, so -0.25 becomes 0.75 here.
    if (a < 0.0) a += 1.0;
    return tremolo::warped_cosine(a, t.copies[Symmetry], t.copies[Shape]);
}

HarmonicTremolo* harmonic_tremolo_new(float sample_rate, std::span<const double> values) {
    auto* t = new HarmonicTremolo{};
    // NaN equals nothing, so the first update takes every control as changed and fills all the
    // coefficients. The caller owns the returned object.
    t->copies.fill(std::numeric_limits<double>::quiet_NaN());
    t->sample_rate = sample_rate;
    set_pick_timing(*t);
    harmonic_tremolo_update(*t, values);
    return t;
}

void harmonic_tremolo_update(HarmonicTremolo& t, std::span<const double> values) noexcept {
    const std::span<const double> v = values.first(t.copies.size());
    const auto differs = [&](std::size_t i) { return !(v[i] == t.copies[i]); };
    if (std::equal(v.begin(), v.end(), t.copies.begin())) return;
    const double rate = t.sample_rate;
    if (differs(LampMs)) {
        const double d = v[LampMs];
        if (d == 0.0) {
            // Coefficients of 1 make the frame step skip the smoothing.
            t.lamp_attack = t.lamp_release = 1.0;
        } else {
            t.lamp_attack = studio::time_constant_coefficient(d, rate);
            t.lamp_release = studio::time_constant_coefficient(2.35 * d, rate);
        }
    }
    if (differs(Crossover)) {
        const double g = math::tan(std::numbers::pi * v[Crossover] / rate);
        t.crossover_coefficient = g / (1.0 + g);
    }
    if (differs(LowTrim) || differs(HighTrim) || differs(WetTrim)) {
        // Trims add in decibels: -3 and -3 give a gain of about 0.501.
        t.low_gain = math::pow(10.0, (v[LowTrim] + v[WetTrim]) / 20.0);
        t.high_gain = math::pow(10.0, (v[WetTrim] + v[HighTrim]) / 20.0);
    }
    if (differs(Floor)) t.pick_floor = math::pow(10.0, v[Floor] / 20.0);
    if (differs(Recovery)) t.recovery_retention = retention(v[Recovery], rate);
    // Copied last, because the tests above compare with the old values.
    std::copy(v.begin(), v.end(), t.copies.begin());
}

StereoFrame harmonic_tremolo_process(HarmonicTremolo& t, StereoFrame in, double tempo_bpm) noexcept {
    const double rate = t.sample_rate;
    const double beats = t.copies[Division];
    // Beats above 0 let the tempo set the rate: 120 bpm over 2 beats is 1 Hz. With this argument
    // order a NaN tempo counts as 20.
    const double inc =
        beats > 0.0 ? std::min(480.0, std::max(20.0, tempo_bpm)) / (60.0 * beats) / rate : t.copies[Rate] / rate;
    const double phase = t.phase;
    t.phase = (phase + inc) - std::floor(phase + inc);

    const double b = t.copies[BandPhase] / 360.0;
    const double s = t.copies[StereoPhase] / 360.0;
    // Left low, left high, right low, right high; the offsets are in turns, 90 degrees being 0.25.
    const std::array<double, 4> v = {tremolo_lfo(t, phase), tremolo_lfo(t, phase + b), tremolo_lfo(t, phase + s),
                                     tremolo_lfo(t, phase + b + s)};
    // The first frame after a reset takes the taps directly instead of gliding up from zero.
    if ((t.lamp_attack != 1.0 || t.lamp_release != 1.0) && t.produced) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            t.taps[i] = (v[i] - t.taps[i]) * (v[i] >= t.taps[i] ? t.lamp_attack : t.lamp_release) + t.taps[i];
        }
    } else {
        t.taps = v;
    }
    t.produced = true;

    const double level = std::fmax(std::abs(static_cast<double>(in.left)), std::abs(static_cast<double>(in.right)));
    t.peak = flushed(std::max(t.peak * t.peak_retention, level));
    t.slow = flushed((t.peak - t.slow) * t.slow_coefficient + t.slow);
    const double floor = t.pick_floor;
    // Peak 0.5, slow 0.3 and floor 0.01 give 2 x 0.106 / 0.51, about 0.42. On a steady level
    // `slow` nears the peak and the result is 0.
    const double x = std::min(1.0, 2.0 * std::max(0.0, t.peak - 1.28 * t.slow - floor) / (t.peak + floor));
    // Jumps up with an onset, then decays by the recovery time.
    t.amount = flushed(std::max(t.amount * t.recovery_retention, x));
    const double protect = 1.0 - t.copies[Protection] * t.amount;

    return {harmonic_tremolo_band_output(t, t.crossover[0], t.taps[0], t.taps[1], protect, in.left),
            harmonic_tremolo_band_output(t, t.crossover[1], t.taps[2], t.taps[3], protect, in.right)};
}

// Clears the signal state only; controls and their coefficients stay, so no update is needed
// afterwards.
void harmonic_tremolo_reset(HarmonicTremolo& t) noexcept {
    t.phase = 0.0;
    t.produced = false;
    t.taps = {};
    t.peak = t.slow = t.amount = 0.0;
    t.crossover = {};
    set_pick_timing(t);
}

namespace detail {

HarmonicTremolo* StudioOps<StudioKind::HarmonicTremolo>::construct(const StorageShape& shape,
                                                                   std::span<const double> values) {
    // The functions above expect beats in slot 4, so both entry points convert first.
    const std::array<double, 17> v = converted(values);
    return harmonic_tremolo_new(studio::planned_rate(shape, StudioKind::HarmonicTremolo), v);
}

void StudioOps<StudioKind::HarmonicTremolo>::update(State& state, std::span<const double> values) noexcept {
    const std::array<double, 17> v = converted(values);
    harmonic_tremolo_update(state, v);
}

bool StudioOps<StudioKind::HarmonicTremolo>::matches(const State& state, const StorageShape& shape) noexcept {
    return studio::rate_shape_matches(shape, StudioKind::HarmonicTremolo, 0, state.sample_rate);
}

}  // namespace detail
}  // namespace orrin::fx
