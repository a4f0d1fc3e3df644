#include "spatial/stereo_chorus_ops.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace orrin::fx {
namespace {

using studio::advance_phase;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRampMs = 18.0;
constexpr double kDriftHz = 0.17;

// Per voice: tap factor (times the tap spread) and phase offset (times the voice phase spread).
constexpr std::array<double, 4> kTapFactors = {0.0, 1.0, 1.0 / 3.0, 2.0 / 3.0};
constexpr std::array<double, 4> kPhaseOffsets = {0.0, 0.5, 0.25, 0.75};

double sanitised(double value, double fallback, double low, double high) noexcept {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

// Aims `ramp` at a finite `target`; before the first frame it jumps there.
void aim(ParameterRamp& ramp, double target, bool started) noexcept {
    if (!std::isfinite(target)) return;
    ramp.target = target;
    if (!started) ramp.value = target;
}

double lfo_increment(const StereoChorusState& s) noexcept {
    const ChorusSettings& c = s.settings;
    const double hz =
        c.cycle_beats > 0.0 ? std::clamp(s.tempo_bpm / (c.cycle_beats * 60.0), 0.02, 12.0) : c.lfo_rate_hz;
    return hz / s.sample_rate;
}

void stereo_chorus_refresh(StereoChorusState& s) noexcept {
    const ChorusSettings& c = s.settings;
    const double rate = s.sample_rate;
    const bool started = s.started;
    aim(s.increment, lfo_increment(s), started);
    s.base_samples = c.base_delay_ms * rate * 0.001;
    s.spread_samples = c.tap_spread_ms * rate * 0.001;
    aim(s.depth, c.mod_depth_ms * rate * 0.001, started);
    aim(s.voice_spread, c.spread, started);
    aim(s.stereo_phase, c.stereo_phase / 360.0, started);
    aim(s.shape, c.wave_shape, started);
    aim(s.drift, c.drift * 0.055, started);
    for (std::size_t k = 0; k < s.voice_gains.size(); ++k) aim(s.voice_gains[k], c.voices > k ? 1.0 : 0.0, started);
    aim(s.mix, c.mix, started);
    aim(s.gain, math::pow(10.0, c.gain_db * 0.05), started);
    if (!started) {
        s.delays = DelayPairCrossfade::seeded({s.base_samples, s.spread_samples}, crossfade_frames(rate));
    }
    s.wet_filter.set(c.low_cut_hz, c.high_cut_hz, c.width);
}

// A step of a ramp that lands on exactly 0 once it has nearly reached a target of 0.
double step_snapping(ParameterRamp& ramp) noexcept {
    const double v = parameter_ramp_step(ramp);
    if (ramp.target == 0.0 && v < 1e-9) ramp.value = 0.0;
    return ramp.value;
}

// The voice's position in its sweep: a raised sine (`sine` is sin(2 pi phase)),
// blended toward the triangle in phase with it.
double sweep(double phase, double sine, double shape) noexcept {
    double e = 0.5 * sine + 0.5;
    if (shape != 0.0) {
        const double r = phase + 0.25;
        e += (2.0 * std::abs(r - std::round(r)) - e) * shape;
    }
    return e;
}

// One voice's read of `line` at its tap plus `swing` samples, across the delay crossfade.
float chorus_voice_read(const HistoryBuffer& line, const FadePoint<std::array<double, 2>>& delays, double tap,
                        double swing) noexcept {
    const CrossfadePoint point{delays.from[0] + delays.from[1] * tap + swing, delays.to[0] + delays.to[1] * tap + swing,
                               delays.weight};
    return read_crossfaded(point, line);
}

}  // namespace

ChorusSettings chorus_settings(std::span<const double> v) noexcept {
    ChorusSettings s;
    s.voices = std::clamp<std::uint8_t>(studio_chorus_voices(v[0]), 1, 4);
    s.lfo_rate_hz = sanitised(v[1], 0.65, 0.02, 12.0);
    s.mod_depth_ms = sanitised(v[2], 3.2, 0.0, 12.0);
    s.base_delay_ms = sanitised(v[3], 9.0, 2.0, 48.0);
    s.tap_spread_ms = sanitised(v[4], 7.0, 0.0, 18.0);
    s.spread = sanitised(v[5], 0.9, 0.0, 1.0);
    s.stereo_phase = sanitised(v[6], 110.0, 0.0, 180.0);
    s.wave_shape = sanitised(v[7], 0.0, 0.0, 1.0);
    s.drift = sanitised(v[8], 0.18, 0.0, 1.0);
    s.low_cut_hz = sanitised(v[9], 120.0, 0.0, 2400.0);
    s.high_cut_hz = sanitised(v[10], 9600.0, 0.0, 20000.0);
    s.width = sanitised(v[11], 1.0, 0.0, 2.0);
    s.gain_db = sanitised(v[12], 0.0, -18.0, 12.0);
    s.mix = sanitised(v[13], 0.36, 0.0, 1.0);
    s.cycle_beats = sanitised(v[14], 0.0, 0.0, 16.0);
    return s;
}

StereoChorusState* stereo_chorus_new(const StorageShape& shape, std::span<const double> values) {
    const double rate = spatial::planned_line_rate(shape);
    auto* s = new StereoChorusState{.lines = spatial::HistoryPair::planned(shape, StudioKind::StereoChorus),
                                    .sample_rate = rate,
                                    .wet_filter = RampedFilter(static_cast<float>(rate))};
    const double coefficient = parameter_ramp_coefficient(0.0, kRampMs, rate).coefficient;
    for (ParameterRamp* r :
         {&s->increment, &s->depth, &s->voice_spread, &s->stereo_phase, &s->shape, &s->drift, &s->mix, &s->gain}) {
        r->coefficient = coefficient;
    }
    for (ParameterRamp& r : s->voice_gains) r.coefficient = coefficient;
    s->settings = chorus_settings(values);
    std::copy_n(values.begin(), kStereoChorusValues, s->settings_values.begin());
    stereo_chorus_refresh(*s);
    // The sine tier is chosen here, off the render thread.
    static_cast<void>(dsp::transcendental_kernels());
    return s;
}

void stereo_chorus_update(StereoChorusState& s, std::span<const double> values) noexcept {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    if (std::equal(s.settings_values.begin(), s.settings_values.end(), values.begin(),
                   [&](double a, double b) { return bits(a) == bits(b); })) {
        return;
    }
    std::copy_n(values.begin(), kStereoChorusValues, s.settings_values.begin());
    const ChorusSettings next = chorus_settings(values);
    if (next == s.settings) return;
    s.settings = next;
    stereo_chorus_refresh(s);
}

StereoFrame stereo_chorus_process(StereoChorusState& s, StereoFrame in, double tempo_bpm) noexcept {
    if (tempo_bpm > 0.0 && std::isfinite(tempo_bpm) && tempo_bpm != s.tempo_bpm) {
        s.tempo_bpm = tempo_bpm;
        aim(s.increment, lfo_increment(s), s.started);
    }
    s.started = true;
    const double inc = parameter_ramp_step(s.increment);
    const double e = s.lfo_phase;
    s.lfo_phase = advance_phase(e, inc);
    const double d = s.drift_phase;
    s.drift_phase = advance_phase(d, kDriftHz / s.sample_rate);

    const double depth = parameter_ramp_step(s.depth);
    const double spread = parameter_ramp_step(s.voice_spread);
    const double stereo = parameter_ramp_step(s.stereo_phase);
    const double shape = parameter_ramp_step(s.shape);
    const double drift = parameter_ramp_step(s.drift);
    std::array<double, 4> g{};
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = step_snapping(s.voice_gains[i]);
    const double mix = step_snapping(s.mix);
    const double gain = parameter_ramp_step(s.gain);

    const FadePoint<std::array<double, 2>> delays = s.delays.step({s.base_samples, s.spread_samples});

    WideFrame wet;
    if (mix != 0.0) {
        const double total = g[0] + g[1] + g[2] + g[3];
        double ds = 0.0, dc = 0.0;
        math::sincos(kTwoPi * d, ds, dc);
        const std::array<double, 4> drifts = {ds, dc, -ds, -dc};
        // Every voice's phases (left 0..3, right 4..7) and their sines in one
        // array call: each of the tier's lanes gives the scalar sine's bits.
        std::array<double, 8> phases{};
        std::array<double, 8> sines{};
        for (std::size_t i = 0; i < g.size(); ++i) {
            phases[i] = e + kPhaseOffsets[i] * spread + drifts[i] * drift;
            phases[i + 4] = phases[i] + stereo;
        }
        for (std::size_t k = 0; k < sines.size(); ++k) sines[k] = kTwoPi * phases[k];
        dsp::transcendental_kernels().sine(sines.data(), sines.data(), sines.size());
        for (std::size_t i = 0; i < g.size(); ++i) {
            if (g[i] == 0.0) continue;
            const double weight = g[i] / total;
            wet.left +=
                chorus_voice_read(s.lines.left, delays, kTapFactors[i], sweep(phases[i], sines[i], shape) * depth) *
                weight;
            wet.right += chorus_voice_read(s.lines.right, delays, kTapFactors[i],
                                           sweep(phases[i + 4], sines[i + 4], shape) * depth) *
                         weight;
        }
    }
    s.lines.left.push(flush_subnormal(in.left));
    s.lines.right.push(flush_subnormal(in.right));
    const WideFrame w = s.wet_filter.process_wide(wet);
    if (mix == 0.0) return in;
    const double wl = w.left * gain;
    const double wr = w.right * gain;
    if (mix == 1.0) return {static_cast<float>(wl), static_cast<float>(wr)};
    return {static_cast<float>(in.left + (wl - in.left) * mix), static_cast<float>(in.right + (wr - in.right) * mix)};
}

void stereo_chorus_reset(StereoChorusState& s) noexcept {
    s.lines.clear();
    s.lfo_phase = 0.0;
    s.drift_phase = 0.0;
    s.wet_filter.reset();
    s.started = false;
    stereo_chorus_refresh(s);
}

namespace detail {

bool StudioOps<StudioKind::StereoChorus>::at_rest(const State& s, std::span<const ControlSlot>) noexcept {
    const RampedFilter& f = s.wet_filter;
    return s.lines.silent() && f.ramps.high_pass.left == 0.0 && f.ramps.high_pass.right == 0.0 &&
           f.ramps.low_pass.left == 0.0 && f.ramps.low_pass.right == 0.0;
}

}  // namespace detail
}  // namespace orrin::fx
