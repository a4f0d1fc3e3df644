#include "spatial/stereo_chorus_ops.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"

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
// it fills the run. So does a value a step leaves on its bits (a glide that
// stalled a step short of its target): a step reads nothing else that changes.
// True when it filled the run with one value. With kFirstOnly a value on its
// target writes the run's first frame alone: the caller reads that for every
// frame, or fills the rest with fill_held.
template <double (*Step)(ParameterRamp&) noexcept, bool kFirstOnly = false>
bool ramp_run(ParameterRamp& ramp, std::span<double> out) noexcept {
    const auto bits = [](double v) { return orrin::bit_cast<std::uint64_t>(v); };
    const auto value = bits(ramp.value);
    if (std::isfinite(ramp.value) && value == bits(ramp.target) && value != bits(-0.0)) {
        if constexpr (kFirstOnly) {
            out[0] = ramp.value;
        } else {
            std::fill(out.begin(), out.end(), ramp.value);
        }
        return true;
    }
    for (std::size_t j = 0; j < out.size(); ++j) {
        const auto before = bits(ramp.value);
        out[j] = Step(ramp);
        if (bits(out[j]) == before) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(j) + 1, out.end(), out[j]);
            return j == 0;
        }
    }
    return false;
}

// The rest of a run ramp_run<Step, true> held, for readers of every frame's value.
void fill_held(std::span<double> run, bool held) noexcept {
    if (held) std::fill(run.begin() + 1, run.end(), run[0]);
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

// A frame's left and right channel in two binary64 lanes, and in two binary32 ones.
using Pair2d = double __attribute__((vector_size(16)));
using Pair2f = float __attribute__((vector_size(8)));

// The voices' weights: each one's share of the four voice gains, voice 0 first.
std::array<double, 4> voice_weights(const std::array<double, 4>& g) noexcept {
    const double total = g[0] + g[1] + g[2] + g[3];
    return {g[0] / total, g[1] / total, g[2] / total, g[3] / total};
}

// One frame's wet sum from its voice reads (lane k at reads[k x stride]):
// each of the first `voices` voices whose gain is not 0 at its weight, voice
// 0 first, left and right in lanes.
Pair2d wet_pair(const float* reads, std::size_t stride, const std::array<double, 4>& g,
                const std::array<double, 4>& weights, std::size_t voices) noexcept {
    Pair2d wet = {0.0, 0.0};
    for (std::size_t i = 0; i < voices; ++i) {
        if (g[i] == 0.0) continue;
        const Pair2f read = {reads[2 * i * stride], reads[(2 * i + 1) * stride]};
        wet += __builtin_convertvector(read, Pair2d) * weights[i];
    }
    return wet;
}

WideFrame chorus_wet(const std::array<float, 8>& reads, const std::array<double, 4>& g) noexcept {
    const Pair2d wet = wet_pair(reads.data(), 1, g, voice_weights(g), g.size());
    return {wet[0], wet[1]};
}

// The filtered wet sum `w` at `gain` mixed into the frame's input.
StereoFrame chorus_mix(StereoFrame in, WideFrame w, double mix, double gain) noexcept {
    if (mix == 0.0) return in;
    Pair2d out = Pair2d{w.left, w.right} * gain;
    if (mix != 1.0) {
        const Pair2d x = {in.left, in.right};
        out = x + (out - x) * mix;
    }
    const Pair2f f = __builtin_convertvector(out, Pair2f);
    return {f[0], f[1]};
}

#if defined(__SSE2__)
bool lane_sized(const spatial::HistoryPair& lines) noexcept {
    return spatial::lane_sized(lines.left) && spatial::lane_sized(lines.right);
}

// A voice lane's delays through a piece: frame j's is its tap (base[j] +
// spread[j] x factor), then its swing (none where gain[j] is 0). With
// kFromSine the row holds the swing's sine, and the swing is worked out here
// as sweep at shape 0 does it, times depth[j].
template <bool kFromSine>
struct LaneDelays {
    const double* base;
    const double* spread;
    double factor;
    const double* swing;
    const double* gain;
    const double* depth;

    double swing_at(std::size_t j) const noexcept {
        if constexpr (kFromSine) {
            return sweep(0.0, swing[j], 0.0) * depth[j];
        } else {
            return swing[j];
        }
    }
    double at(std::size_t j) const noexcept {
        return (base[j] + spread[j] * factor) + (gain[j] != 0.0 ? swing_at(j) : 0.0);
    }
    // Frames j and j + 1 in lanes, the same operations.
    __m128d pair(std::size_t j) const noexcept {
        const __m128d tap =
            _mm_add_pd(_mm_loadu_pd(base + j), _mm_mul_pd(_mm_loadu_pd(spread + j), _mm_set1_pd(factor)));
        const __m128d sounding = _mm_cmpneq_pd(_mm_loadu_pd(gain + j), _mm_setzero_pd());
        __m128d swung = _mm_loadu_pd(swing + j);
        if constexpr (kFromSine) {
            const __m128d half = _mm_set1_pd(0.5);
            swung = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(half, swung), half), _mm_loadu_pd(depth + j));
        }
        return _mm_add_pd(tap, _mm_and_pd(swung, sounding));
    }
};

// LaneDelays<true> through a piece whose tap (both fade ends' base and
// spread) and depth hold and whose voice sounds in every frame: the same
// operations on the same values, the held ones once.
struct HeldLaneDelays {
    double tap;
    double depth;
    const double* sine;

    double at(std::size_t j) const noexcept { return tap + sweep(0.0, sine[j], 0.0) * depth; }
    __m128d pair(std::size_t j) const noexcept {
        const __m128d half = _mm_set1_pd(0.5);
        const __m128d swung = _mm_add_pd(_mm_mul_pd(half, _mm_loadu_pd(sine + j)), half);
        return _mm_add_pd(_mm_set1_pd(tap), _mm_mul_pd(swung, _mm_set1_pd(depth)));
    }
};

#endif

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
// drift's sines and cosines and every sounding voice's sines in one tier
// array call each, the swings (at shape 0 inside the reads' delays), and
// last the reads, pushes and filter. The same steps in the same order per
// value as the frame form, so the same bits and state.
void chorus_chunk(StereoChorusState& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    const std::size_t n = in.size();
    using Values = std::array<double, kChunk>;
    Values inc, lfo, drift_turn, depth, spread, stereo, shape, drift, mix, gain;
    std::array<Values, 4> g;
    // Frame j's delay fade: from (from0, from1) to (to0, to1) at weight.
    Values from0, from1, to0, to1;
    std::array<float, kChunk> weight;
    const auto first = [n](Values& v) { return std::span(v).first(n); };
    // Held rows read as their first value: inc, spread, stereo, shape, drift, mix and gain.
    const bool held_inc = ramp_run<parameter_ramp_step, true>(s.increment, first(inc));
    const double drift_increment = kDriftHz / s.sample_rate;
    for (std::size_t j = 0; j < n; ++j) {
        lfo[j] = s.lfo_phase;
        s.lfo_phase = advance_phase(lfo[j], inc[held_inc ? 0 : j]);
        const double d = s.drift_phase;
        drift_turn[j] = kTwoPi * d;
        s.drift_phase = advance_phase(d, drift_increment);
    }
    const bool held_depth = ramp_run<parameter_ramp_step, true>(s.depth, first(depth));
    const bool held_spread = ramp_run<parameter_ramp_step, true>(s.voice_spread, first(spread));
    const bool held_stereo = ramp_run<parameter_ramp_step, true>(s.stereo_phase, first(stereo));
    const bool held_shape = ramp_run<parameter_ramp_step, true>(s.shape, first(shape));
    const bool held_drift = ramp_run<parameter_ramp_step, true>(s.drift, first(drift));
    std::array<bool, 4> held_g;
    for (std::size_t i = 0; i < g.size(); ++i) held_g[i] = ramp_run<step_snapping, true>(s.voice_gains[i], first(g[i]));
    const bool held_gains = std::all_of(held_g.begin(), held_g.end(), [](bool h) { return h; });
    const bool held_mix = ramp_run<step_snapping, true>(s.mix, first(mix));
    const auto mix_at = [&mix, held_mix](std::size_t j) { return mix[held_mix ? 0 : j]; };
    const bool held_gain = ramp_run<parameter_ramp_step, true>(s.gain, first(gain));
    const std::array<double, 2> delay_target = {s.base_samples, s.spread_samples};
    const bool held_delays = s.delays.progress >= s.delays.length && delay_target == s.delays.to;
    if (held_delays) {
        // No fade running and none to start: every step gives the target and
        // changes nothing. (The fade's other rows are not read then.)
        std::fill_n(to0.begin(), n, delay_target[0]);
        std::fill_n(to1.begin(), n, delay_target[1]);
    } else {
        for (std::size_t j = 0; j < n; ++j) {
            const FadePoint<std::array<double, 2>> d = s.delays.step(delay_target);
            from0[j] = d.from[0];
            from1[j] = d.from[1];
            to0[j] = d.to[0];
            to1[j] = d.to[1];
            weight[j] = d.weight;
        }
    }
    const auto gains = [&g](std::size_t j) -> std::array<double, 4> { return {g[0][j], g[1][j], g[2][j], g[3][j]}; };
    const auto fade = [&](std::size_t j) -> FadePoint<std::array<double, 2>> {
        if (held_delays) return {.from = delay_target, .to = delay_target, .weight = 1.0f};
        return {.from = {from0[j], from1[j]}, .to = {to0[j], to1[j]}, .weight = weight[j]};
    };

    // Frame j's values of left voice i at 2 i x n + j, of the right at (2 i + 1) x n + j.
    std::array<double, 8 * kChunk> swings;
    const bool wet =
        held_mix ? mix[0] != 0.0 : std::any_of(mix.begin(), mix.begin() + n, [](double m) { return m != 0.0; });
    // Voices silent through the piece (voices fade out from the last) are never read.
    std::size_t voices = g.size();
    while (voices > 1 && (held_g[voices - 1] ? g[voices - 1][0] == 0.0
                                             : std::all_of(g[voices - 1].begin(), g[voices - 1].begin() + n,
                                                           [](double v) { return v == 0.0; }))) {
        --voices;
    }
    const std::size_t rows = 2 * voices;
    // Every voice delay is at least its fade ends' base delay (taps and swings
    // add no less than 0): when that reaches beyond the piece, all its reads
    // go ahead of its pushes, frame after frame without waiting on them.
    double nearest = std::numeric_limits<double>::infinity();
    if (held_delays) {
        nearest = to0[0];
    } else {
        for (std::size_t j = 0; j < n; ++j) nearest = std::min({nearest, from0[j], to0[j]});
    }
    const bool ahead = wet && nearest >= static_cast<double>(n + 1);
    const bool sine_only =
        held_shape ? shape[0] == 0.0 : std::all_of(shape.begin(), shape.begin() + n, [](double v) { return v == 0.0; });
    if (!sine_only) fill_held(first(shape), held_shape);
    // At shape 0 the reads in lanes take the swings straight from their sines.
    bool from_sine = false;
#if defined(__SSE2__)
    from_sine = ahead && sine_only && lane_sized(s.lines);
#endif
    // Held taps, depth and gains with every voice read sounding: the reads and
    // sums take the gains and depth as single values, the rows are not filled.
    const bool held_taps = from_sine && held_depth && held_gains && held_delays;
    const bool single_gains = held_taps && std::all_of(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(voices),
                                                       [](const Values& v) { return v[0] != 0.0; });
    if (!single_gains) {
        fill_held(first(depth), held_depth);
        for (std::size_t i = 0; i < g.size(); ++i) fill_held(first(g[i]), held_g[i]);
    }
    // Frame j's voice swings at stride n (each finished where the rows hold sines).
    const auto frame_swings = [&](std::size_t j,
                                  std::array<double, 8>& local) -> std::pair<const double*, std::size_t> {
        if (!from_sine) return {&swings[j], n};
        for (std::size_t k = 0; k < rows; ++k) local[k] = sweep(0.0, swings[k * n + j], 0.0) * depth[j];
        return {local.data(), 1};
    };
    if (wet) {
        Values ds, dc;
        const dsp::TranscendentalKernels& kernels = dsp::transcendental_kernels();
        kernels.sine_cosine(drift_turn.data(), ds.data(), dc.data(), n);
        std::array<double, 8 * kChunk> phases;
        const bool held_phases = held_spread && held_stereo && held_drift;
        if (!sine_only || !held_phases) {
            fill_held(first(spread), held_spread);
            fill_held(first(stereo), held_stereo);
            fill_held(first(drift), held_drift);
        }
        if (sine_only) {
            // The sweep at shape 0 reads the sine alone: the phases go straight to the sines' arguments.
            for (std::size_t i = 0; i < voices; ++i) {
                // voice_phase's operations, its choice of wave and sign made once per voice.
                const double* wave = i % 2 == 0 ? ds.data() : dc.data();
                const double offset = kPhaseOffsets[i];
                double* left_row = swings.data() + 2 * i * n;
                double* right_row = left_row + n;
                const auto row = [&]<bool kNegated, bool kHeld>() {
                    const double spread0 = spread[0], stereo0 = stereo[0], drift0 = drift[0];
                    for (std::size_t j = 0; j < n; ++j) {
                        const double w = kNegated ? -wave[j] : wave[j];
                        const double left =
                            lfo[j] + offset * (kHeld ? spread0 : spread[j]) + w * (kHeld ? drift0 : drift[j]);
                        left_row[j] = kTwoPi * left;
                        right_row[j] = kTwoPi * (left + (kHeld ? stereo0 : stereo[j]));
                    }
                };
                if (i < 2) {
                    held_phases ? row.template operator()<false, true>() : row.template operator()<false, false>();
                } else {
                    held_phases ? row.template operator()<true, true>() : row.template operator()<true, false>();
                }
            }
        } else {
            for (std::size_t i = 0; i < voices; ++i) {
                for (std::size_t j = 0; j < n; ++j) {
                    phases[2 * i * n + j] = voice_phase(i, lfo[j], spread[j], ds[j], dc[j], drift[j]);
                    phases[(2 * i + 1) * n + j] = phases[2 * i * n + j] + stereo[j];
                }
            }
            for (std::size_t k = 0; k < rows * n; ++k) swings[k] = kTwoPi * phases[k];
        }
        kernels.sine(swings.data(), swings.data(), rows * n);
        if (!from_sine) {
            for (std::size_t k = 0; k < rows; ++k) {
                double* row = swings.data() + k * n;
                const double* phase = phases.data() + k * n;
                if (sine_only) {
                    for (std::size_t j = 0; j < n; ++j) row[j] = sweep(0.0, row[j], 0.0) * depth[j];
                } else {
                    for (std::size_t j = 0; j < n; ++j) row[j] = sweep(phase[j], row[j], shape[j]) * depth[j];
                }
            }
        }
    }
    // Lane k's reads (left voice i's at k = 2 i, the right's at 2 i + 1), frame j's at k x n + j.
    std::array<float, 8 * kChunk> heard;
    if (ahead) {
        // Each lane's reads through the piece at once; a crossfading frame
        // then reads as the frame form does.
#if defined(__SSE2__)
        if (lane_sized(s.lines)) {
            const auto line = [&s](std::size_t k) -> const HistoryBuffer& {
                return k % 2 == 0 ? s.lines.left : s.lines.right;
            };
            const auto lane_delays = [&]<bool kFromSine>(std::size_t k) {
                return LaneDelays<kFromSine>{.base = to0.data(),
                                             .spread = to1.data(),
                                             .factor = kTapFactors[k / 2],
                                             .swing = swings.data() + k * n,
                                             .gain = g[k / 2].data(),
                                             .depth = depth.data()};
            };
            // The lines' samples asked for first: in a busy graph they have mostly left the cache.
            for (std::size_t k = 0; k < rows; ++k) {
                const double at = from_sine ? lane_delays.template operator()<true>(k).at(0)
                                            : lane_delays.template operator()<false>(k).at(0);
                spatial::prefetch_run_ahead_stepped(line(k), at, n);
            }
            for (std::size_t k = 0; k < rows; ++k) {
                float* const to = heard.data() + k * n;
                const auto held_lane = [&](std::size_t m) {
                    return HeldLaneDelays{
                        .tap = to0[0] + to1[0] * kTapFactors[m / 2], .depth = depth[0], .sine = swings.data() + m * n};
                };
                if (single_gains) {
                    // A voice's left and right lanes (k even) in one loop.
                    spatial::read_run_ahead_two(line(k), held_lane(k), to, line(k + 1), held_lane(k + 1), to + n, n);
                    ++k;
                } else if (from_sine) {
                    spatial::read_run_ahead(line(k), lane_delays.template operator()<true>(k), n, to);
                } else {
                    spatial::read_run_ahead(line(k), lane_delays.template operator()<false>(k), n, to);
                }
            }
        }
#endif
        // (Without a fade every frame was read in lanes.)
        bool read_all = false;
#if defined(__SSE2__)
        read_all = held_delays && lane_sized(s.lines);
#endif
        for (std::size_t j = 0; j < n && !read_all; ++j) {
            if (mix_at(j) == 0.0) continue;
#if defined(__SSE2__)
            if (fade(j).weight == 1.0f && lane_sized(s.lines)) continue;
#endif
            std::array<double, 8> local{};
            const auto [swing, stride] = frame_swings(j, local);
            const std::array<float, 8> r = voice_reads(s.lines, fade(j), gains(j), swing, stride, j);
            for (std::size_t k = 0; k < rows; ++k) heard[k * n + j] = r[k];
        }
    }
    // Written frame by frame before the filter reads them (a dry frame's as 0): no clearing first.
    union SumScratch {
        std::array<WideFrame, kChunk> items;
        SumScratch() noexcept {}
    } sum_scratch;
    std::array<WideFrame, kChunk>& sums = sum_scratch.items;
    if (ahead) {
        // The voices' weights once when the gains hold through the piece.
        const std::array<double, 4> held = gains(0);
        const std::array<double, 4> held_weights = voice_weights(held);
        std::size_t summed = 0;
#if defined(__SSE2__)
        // Every frame's lanes were read: two frames' sums side by side (each
        // lane as wet_pair's), a dry frame's then set to 0.
        if (held_gains && lane_sized(s.lines)) {
            for (; summed + 2 <= n; summed += 2) {
                const std::size_t j = summed;
                Pair2d l = {0.0, 0.0}, r = {0.0, 0.0};
                for (std::size_t i = 0; i < voices; ++i) {
                    if (held[i] == 0.0) continue;
                    const float* a = heard.data() + 2 * i * n + j;
                    const float* b = a + n;
                    l += __builtin_convertvector((Pair2f{a[0], a[1]}), Pair2d) * held_weights[i];
                    r += __builtin_convertvector((Pair2f{b[0], b[1]}), Pair2d) * held_weights[i];
                }
                sums[j] = mix_at(j) == 0.0 ? WideFrame{} : WideFrame{l[0], r[0]};
                sums[j + 1] = mix_at(j + 1) == 0.0 ? WideFrame{} : WideFrame{l[1], r[1]};
            }
        }
#endif
        for (std::size_t j = summed; j < n; ++j) {
            if (mix_at(j) == 0.0) {
                sums[j] = {};
                continue;
            }
            const float* r = heard.data() + j;
            const Pair2d sum = held_gains ? wet_pair(r, n, held, held_weights, voices)
                                          : wet_pair(r, n, gains(j), voice_weights(gains(j)), voices);
            sums[j] = {sum[0], sum[1]};
        }
        std::array<float, kChunk> left, right;
        for (std::size_t j = 0; j < n; ++j) {
            left[j] = flush_subnormal(static_cast<float>(in[j].left));
            right[j] = flush_subnormal(static_cast<float>(in[j].right));
        }
        s.lines.left.push_run(std::span(left).first(n));
        s.lines.right.push_run(std::span(right).first(n));
    } else {
        for (std::size_t j = 0; j < n; ++j) {
            const StereoFrame x{static_cast<float>(in[j].left), static_cast<float>(in[j].right)};
            sums[j] = mix_at(j) != 0.0 ? chorus_wet(voice_reads(s.lines, fade(j), gains(j), &swings[j], n, 0), gains(j))
                                       : WideFrame{};
            chorus_push(s, x);
        }
    }
    // The wet filter over the piece in one run, then the mix.
    s.wet_filter.process_wide_run(std::span(sums).first(n));
    for (std::size_t j = 0; j < n; ++j) {
        const StereoFrame x{static_cast<float>(in[j].left), static_cast<float>(in[j].right)};
        out[j] = chorus_mix(x, sums[j], mix_at(j), gain[held_gain ? 0 : j]);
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
    const auto bits = [](double v) { return orrin::bit_cast<std::uint64_t>(v); };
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
