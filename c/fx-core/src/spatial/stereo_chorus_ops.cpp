#include "spatial/stereo_chorus_ops.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "orrin/base/assert.hpp"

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

// `out.size()` steps of `ramp`, each value after its step. A finite value on
// its target's bits (not -0, which a step makes +0) is one no step changes:
// it fills the run.
template <double (*Step)(ParameterRamp&) noexcept>
void ramp_run(ParameterRamp& ramp, std::span<double> out) noexcept {
    const auto value = std::bit_cast<std::uint64_t>(ramp.value);
    if (std::isfinite(ramp.value) && value == std::bit_cast<std::uint64_t>(ramp.target) &&
        value != std::bit_cast<std::uint64_t>(-0.0)) {
        std::fill(out.begin(), out.end(), ramp.value);
        return;
    }
    for (double& v : out) v = Step(ramp);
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

// Left voice `i`'s LFO phase: the voice's offset along the spread, and its
// drift (sine, cosine and their negatives in turn, `ds` and `dc`) times the
// drift amount. The right voice's is this plus the stereo phase.
double voice_phase(std::size_t i, double lfo, double spread, double ds, double dc, double drift) noexcept {
    const double wave = i % 2 == 0 ? ds : dc;
    return lfo + kPhaseOffsets[i] * spread + (i < 2 ? wave : -wave) * drift;
}

// The voices' lines (left voice i in lane 2 i, the right in lane 2 i + 1)
// and their delays from the fade end `at` (base, spread) and the swings
// (left voice i's at swings[2 i x stride], the right's at swings[(2 i + 1) x
// stride]). A silent voice reads at its tap alone.
using VoiceLines = std::array<const HistoryBuffer*, 8>;
std::array<double, 8> voice_delays(const spatial::HistoryPair& lines, const std::array<double, 2>& at,
                                   const std::array<double, 4>& g, const double* swings, std::size_t stride,
                                   VoiceLines& line) noexcept {
    std::array<double, 8> delay{};
    for (std::size_t i = 0; i < g.size(); ++i) {
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const std::size_t k = 2 * i + ch;
            const double swing = g[i] != 0.0 ? swings[k * stride] : 0.0;
            line[k] = ch == 0 ? &lines.left : &lines.right;
            delay[k] = at[0] + at[1] * kTapFactors[i] + swing;
        }
    }
    return delay;
}

// One frame's voice reads across the delay crossfade, made `pending` pushes
// early: eight reads in lanes, a silent voice's not summed.
std::array<float, 8> voice_reads(const spatial::HistoryPair& lines, const FadePoint<std::array<double, 2>>& delays,
                                 const std::array<double, 4>& g, const double* swings, std::size_t stride,
                                 std::uint64_t pending) noexcept {
    VoiceLines line{};
    std::array<float, 8> reads{};
    history_read_interpolated_lanes(line, voice_delays(lines, delays.to, g, swings, stride, line), pending, reads);
    if (delays.weight != 1.0f) {
        std::array<float, 8> faded{};
        history_read_interpolated_lanes(line, voice_delays(lines, delays.from, g, swings, stride, line), pending,
                                        faded);
        for (std::size_t k = 0; k < reads.size(); ++k) {
            reads[k] = history_detail::linear_of(faded[k], reads[k], delays.weight);
        }
    }
    return reads;
}

// Frames j and j + 1's voice reads (j + 1's one push later, its swings next
// to j's), as voice_reads gives each, when neither crossfades its delays:
// their four lane groups in one stretch of code, so the groups' formulas overlap.
std::array<std::array<float, 8>, 2> voice_read_pair(const spatial::HistoryPair& lines,
                                                    const std::array<FadePoint<std::array<double, 2>>, 2>& delays,
                                                    const std::array<std::array<double, 4>, 2>& g, const double* swings,
                                                    std::size_t stride, std::uint64_t pending) noexcept {
    VoiceLines line{};
    const std::array<std::array<double, 8>, 2> to = {voice_delays(lines, delays[0].to, g[0], swings, stride, line),
                                                     voice_delays(lines, delays[1].to, g[1], swings + 1, stride, line)};
    std::array<std::array<float, 8>, 2> reads{};
    for (std::size_t f = 0; f < 2; ++f) {
        for (std::size_t k = 0; k < 8; k += 4) {
            history_detail::read_lanes<4>(line.data() + k, to[f].data() + k, pending + f, reads[f].data() + k);
        }
    }
    return reads;
}

// One frame's wet sum from its voice reads: each sounding voice weighted by
// its share of the voice gains, voice 0 first.
WideFrame chorus_wet(const std::array<float, 8>& reads, const std::array<double, 4>& g) noexcept {
    WideFrame wet;
    const double total = g[0] + g[1] + g[2] + g[3];
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (g[i] == 0.0) continue;
        const double weight = g[i] / total;
        wet.left += reads[2 * i] * weight;
        wet.right += reads[2 * i + 1] * weight;
    }
    return wet;
}

// The filtered wet sum `w` at `gain` mixed into the frame's input.
StereoFrame chorus_mix(StereoFrame in, WideFrame w, double mix, double gain) noexcept {
    if (mix == 0.0) return in;
    const double wl = w.left * gain;
    const double wr = w.right * gain;
    if (mix == 1.0) return {static_cast<float>(wl), static_cast<float>(wr)};
    return {static_cast<float>(in.left + (wl - in.left) * mix), static_cast<float>(in.right + (wr - in.right) * mix)};
}

void chorus_push(StereoChorusState& s, StereoFrame in) noexcept {
    s.lines.left.push(flush_subnormal(in.left));
    s.lines.right.push(flush_subnormal(in.right));
}

// The frame's input into the lines, the wet sum through the filter, and the mix.
StereoFrame chorus_output(StereoChorusState& s, StereoFrame in, WideFrame wet, double mix, double gain) noexcept {
    chorus_push(s, in);
    return chorus_mix(in, s.wet_filter.process_wide(wet), mix, gain);
}

// A new tempo aims the LFO increment again.
void follow_tempo(StereoChorusState& s, double tempo_bpm) noexcept {
    if (tempo_bpm > 0.0 && std::isfinite(tempo_bpm) && tempo_bpm != s.tempo_bpm) {
        s.tempo_bpm = tempo_bpm;
        aim(s.increment, lfo_increment(s), s.started);
    }
}

// The frames a run works out its modulation for at once.
constexpr std::size_t kChunk = 64;

// Up to kChunk frames of a run whose tempo has been followed: every ramp's
// values, the LFO and drift phases and the delay fades first, then the
// drift's sines and cosines and every sounding voice's sines in one tier array call each, the swings,
// and last the reads, pushes and filter frame by frame. The same steps in
// the same order per value as the frame form, so the same bits and state.
void chorus_chunk(StereoChorusState& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    const std::size_t n = in.size();
    using Values = std::array<double, kChunk>;
    Values inc, lfo, drift_phase, depth, spread, stereo, shape, drift, mix, gain;
    std::array<Values, 4> g;
    std::array<FadePoint<std::array<double, 2>>, kChunk> delays;
    const auto first = [n](Values& v) { return std::span(v).first(n); };
    ramp_run<parameter_ramp_step>(s.increment, first(inc));
    const double drift_increment = kDriftHz / s.sample_rate;
    for (std::size_t j = 0; j < n; ++j) {
        lfo[j] = s.lfo_phase;
        s.lfo_phase = advance_phase(lfo[j], inc[j]);
        drift_phase[j] = s.drift_phase;
        s.drift_phase = advance_phase(drift_phase[j], drift_increment);
    }
    ramp_run<parameter_ramp_step>(s.depth, first(depth));
    ramp_run<parameter_ramp_step>(s.voice_spread, first(spread));
    ramp_run<parameter_ramp_step>(s.stereo_phase, first(stereo));
    ramp_run<parameter_ramp_step>(s.shape, first(shape));
    ramp_run<parameter_ramp_step>(s.drift, first(drift));
    for (std::size_t i = 0; i < g.size(); ++i) ramp_run<step_snapping>(s.voice_gains[i], first(g[i]));
    ramp_run<step_snapping>(s.mix, first(mix));
    ramp_run<parameter_ramp_step>(s.gain, first(gain));
    for (std::size_t j = 0; j < n; ++j) delays[j] = s.delays.step({s.base_samples, s.spread_samples});

    // Frame j's values of left voice i at 2 i x n + j, of the right at (2 i + 1) x n + j.
    std::array<double, 8 * kChunk> swings;
    const bool wet = std::any_of(mix.begin(), mix.begin() + n, [](double m) { return m != 0.0; });
    if (wet) {
        Values ds, dc;
        for (std::size_t j = 0; j < n; ++j) ds[j] = kTwoPi * drift_phase[j];
        const dsp::TranscendentalKernels& kernels = dsp::transcendental_kernels();
        kernels.sine_cosine(ds.data(), ds.data(), dc.data(), n);
        // Voices silent through the piece (voices fade out from the last) are never read.
        std::size_t voices = g.size();
        while (voices > 1 &&
               std::all_of(g[voices - 1].begin(), g[voices - 1].begin() + n, [](double v) { return v == 0.0; })) {
            --voices;
        }
        std::array<double, 8 * kChunk> phases;
        for (std::size_t i = 0; i < voices; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                phases[2 * i * n + j] = voice_phase(i, lfo[j], spread[j], ds[j], dc[j], drift[j]);
                phases[(2 * i + 1) * n + j] = phases[2 * i * n + j] + stereo[j];
            }
        }
        const std::size_t rows = 2 * voices;
        for (std::size_t k = 0; k < rows * n; ++k) swings[k] = kTwoPi * phases[k];
        kernels.sine(swings.data(), swings.data(), rows * n);
        const bool sine_only = std::all_of(shape.begin(), shape.begin() + n, [](double v) { return v == 0.0; });
        for (std::size_t k = 0; k < rows; ++k) {
            double* row = swings.data() + k * n;
            const double* phase = phases.data() + k * n;
            if (sine_only) {
                for (std::size_t j = 0; j < n; ++j) row[j] = sweep(phase[j], row[j], 0.0) * depth[j];
            } else {
                for (std::size_t j = 0; j < n; ++j) row[j] = sweep(phase[j], row[j], shape[j]) * depth[j];
            }
        }
    }
    // Every voice delay is at least its fade ends' base delay (taps and swings
    // add no less than 0): when that reaches beyond the piece, all its reads
    // go ahead of its pushes, frame after frame without waiting on them.
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < n; ++j) nearest = std::min({nearest, delays[j].from[0], delays[j].to[0]});
    const bool ahead = wet && nearest >= static_cast<double>(n + 1);
    std::array<std::array<float, 8>, kChunk> reads;
    if (ahead) {
        const auto gains = [&g](std::size_t j) -> std::array<double, 4> {
            return {g[0][j], g[1][j], g[2][j], g[3][j]};
        };
        for (std::size_t j = 0; j < n;) {
            if (j + 1 < n && mix[j] != 0.0 && mix[j + 1] != 0.0 && delays[j].weight == 1.0f &&
                delays[j + 1].weight == 1.0f) {
                const auto pair =
                    voice_read_pair(s.lines, {delays[j], delays[j + 1]}, {gains(j), gains(j + 1)}, &swings[j], n, j);
                reads[j] = pair[0];
                reads[j + 1] = pair[1];
                j += 2;
                continue;
            }
            if (mix[j] != 0.0) reads[j] = voice_reads(s.lines, delays[j], gains(j), &swings[j], n, j);
            ++j;
        }
    }
    std::array<WideFrame, kChunk> sums;
    for (std::size_t j = 0; j < n; ++j) {
        const StereoFrame x{static_cast<float>(in[j].left), static_cast<float>(in[j].right)};
        WideFrame sum;
        if (mix[j] != 0.0) {
            const std::array<double, 4> gains = {g[0][j], g[1][j], g[2][j], g[3][j]};
            sum = chorus_wet(ahead ? reads[j] : voice_reads(s.lines, delays[j], gains, &swings[j], n, 0), gains);
        }
        chorus_push(s, x);
        sums[j] = sum;
    }
    // The wet filter over the piece in one run, then the mix.
    s.wet_filter.process_wide_run(std::span(sums).first(n));
    for (std::size_t j = 0; j < n; ++j) {
        const StereoFrame x{static_cast<float>(in[j].left), static_cast<float>(in[j].right)};
        out[j] = chorus_mix(x, sums[j], mix[j], gain[j]);
    }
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
    follow_tempo(s, tempo_bpm);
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
        double ds = 0.0, dc = 0.0;
        math::sincos(kTwoPi * d, ds, dc);
        // Every voice's phases (left, right in turn) and their sines in one
        // array call: each of the tier's lanes gives the scalar sine's bits.
        std::array<double, 8> phases{};
        std::array<double, 8> swings{};
        for (std::size_t i = 0; i < g.size(); ++i) {
            phases[2 * i] = voice_phase(i, e, spread, ds, dc, drift);
            phases[2 * i + 1] = phases[2 * i] + stereo;
        }
        for (std::size_t k = 0; k < swings.size(); ++k) swings[k] = kTwoPi * phases[k];
        dsp::transcendental_kernels().sine(swings.data(), swings.data(), swings.size());
        for (std::size_t k = 0; k < swings.size(); ++k) swings[k] = sweep(phases[k], swings[k], shape) * depth;
        wet = chorus_wet(voice_reads(s.lines, delays, g, swings.data(), 1, 0), g);
    }
    return chorus_output(s, in, wet, mix, gain);
}

void stereo_chorus_process_run(StereoChorusState& s, std::span<const WideFrame> in, std::span<StereoFrame> out,
                               double tempo_bpm) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    if (in.empty()) return;
    // The tempo is the same for every frame of the run: only the first can take it.
    follow_tempo(s, tempo_bpm);
    s.started = true;
    for (std::size_t t = 0; t < in.size(); t += kChunk) {
        const std::size_t n = std::min(kChunk, in.size() - t);
        chorus_chunk(s, in.subspan(t, n), out.subspan(t, n));
    }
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
