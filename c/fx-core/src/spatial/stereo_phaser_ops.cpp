#include "spatial/stereo_phaser_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "orrin/filter/svf/flushed.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "spatial/modulation_shared.hpp"

namespace orrin::fx {
namespace {

using studio::advance_phase;

enum Control : std::size_t {
    Rate,
    Depth,
    Regeneration,
    Mix,
    Stages,
    Frequency,
    WaveShape,
    CycleBeats,
    Spread,
    StereoPhase,
    StereoOffset,
    Damping,
    LowCut,
    GainDb,
    EnvelopeBlend,
    Release,
};

constexpr std::array<double, kPhaserStages> kStageExponents = {
    -1.0 / 2.0,  1.0 / 2.0,  -1.0 / 6.0,  1.0 / 6.0,  -1.0 / 3.0, 1.0 / 3.0,
    -1.0 / 12.0, 1.0 / 12.0, -5.0 / 12.0, 5.0 / 12.0, -1.0 / 4.0, 1.0 / 4.0,
};
// Stage counts after which the four taps are taken.
constexpr std::array<std::size_t, 4> kTaps = {4, 6, 8, 12};

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The stage-frequency ceiling of the rate; a rate that leaves no room above 25 Hz stops.
double stage_ceiling(double sample_rate) noexcept {
    const double ceiling = 0.45 * sample_rate;
    check(ceiling >= 25.0, "phaser stage frequencies need 0.45 x rate >= 25 Hz");
    return ceiling;
}

// Sine blended toward the triangle in phase with it by `shape`.
double phaser_lfo(double x, double shape) noexcept {
    const double s = math::sin(kTwoPi * x);
    const double m = (x + 0.25) - std::floor(x + 0.25);
    const double triangle = 1.0 - 4.0 * std::abs(m - 0.5);
    return s + shape * (triangle - s);
}

std::uint32_t saturated_index(double value) noexcept {
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

using PhaserPair = double __attribute__((vector_size(16)));

void refresh_coefficients(StereoPhaser& p, double phase) noexcept {
    const std::span<const double> v = p.copies;
    if (v[Spread] != p.spread_in_use) {
        p.multipliers = phaser_stage_multipliers(v[Spread]);
        p.spread_in_use = v[Spread];
    }
    const double rate = p.sample_rate;
    const double ceiling = stage_ceiling(rate);
    const double sweep = 2.5 * v[Depth];
    const double blend = v[EnvelopeBlend];
    const double follow = (2.0 * p.envelope - 1.0) * blend;
    const double free = 1.0 - std::abs(blend);
    const double half_offset = v[StereoPhase] / 720.0;
    const double offset = v[StereoOffset] / 24.0;
    const double exponents[2] = {
        sweep * (follow + free * phaser_lfo(phase - half_offset, v[WaveShape])) - offset,
        offset + sweep * (follow + free * phaser_lfo(phase + half_offset, v[WaveShape])),
    };
    // Both channels' exp2 two lanes wide, each with exp2's bits.
    double powers[2];
    math::exp2_pair(exponents, powers);
    const std::array<double, 2> centres = {v[Frequency] * powers[0], v[Frequency] * powers[1]};
    const double period = p.period;
    // Every stage's tangent as sine over cosine, both channels' stages in one
    // tier array call each: math::tan(x) is sin(x) / cos(x) bit for bit (its
    // polynomials over the same reduction, the quadrant's signs alike), and
    // every tier gives the scalar kernels' bits.
    std::array<double, 2 * kPhaserStages> angles;
    // Both channels' stage i in a pair of lanes: std::max(25, x) is
    // 25 < x ? x : 25, std::min(ceiling, y) is y < ceiling ? y : ceiling.
    const PhaserPair centre = {centres[0], centres[1]};
    const PhaserPair lowest = {25.0, 25.0};
    const PhaserPair highest = {ceiling, ceiling};
    for (std::size_t i = 0; i < kPhaserStages; ++i) {
        const PhaserPair x = p.multipliers[i] * centre;
        const PhaserPair y = lowest < x ? x : lowest;
        const PhaserPair f = y < highest ? y : highest;
        const PhaserPair angle = std::numbers::pi * f / rate;
        angles[i] = angle[0];
        angles[kPhaserStages + i] = angle[1];
    }
    std::array<double, 2 * kPhaserStages> sines, cosines;
    const dsp::TranscendentalKernels& kernels = dsp::transcendental_kernels();
    kernels.sine_cosine(angles.data(), sines.data(), cosines.data(), angles.size());
    // Both channels' stage i in a pair of lanes.
    for (std::size_t i = 0; i < kPhaserStages; ++i) {
        const PhaserPair t =
            PhaserPair{sines[i], sines[kPhaserStages + i]} / PhaserPair{cosines[i], cosines[kPhaserStages + i]};
        const PhaserPair k = (t - 1.0) / (t + 1.0);
        PhaserStage& stage = p.channels.stages[i];
        if (p.initialized) {
            const PhaserPair increment =
                (k - PhaserPair{stage.coefficient[0], stage.coefficient[1]}) / static_cast<double>(period);
            stage.increment = {increment[0], increment[1]};
        } else {
            stage.coefficient = {k[0], k[1]};
            stage.increment = {0.0, 0.0};
        }
    }
    p.initialized = true;
    p.countdown = p.period;
}

void step_weights(StereoPhaser& p) noexcept {
    const std::size_t j = p.stage_index;
    check(j < p.weights.size(), "phaser stage index out of range");
    if (p.weights[j] == 1.0) return;
    for (std::size_t i = 0; i < p.weights.size(); ++i) {
        const double target = i == j ? 1.0 : 0.0;
        p.weights[i] = (target - p.weights[i]) * p.weight_coefficient + p.weights[i];
    }
    if (p.weights[j] > 0.99999) {
        p.weights = {};
        p.weights[j] = 1.0;
    }
}

// Clears the signal state and lands the tap weights; the next frame refreshes without a ramp.
void clear_signal(StereoPhaser& p) noexcept {
    p.initialized = false;
    p.countdown = 0;
    p.channels = {};
    p.lfo_phase = 0.0;
    p.envelope = 0.0;
    const std::size_t j = p.stage_index;
    check(j < p.weights.size(), "phaser stage index out of range");
    p.weights = {};
    p.weights[j] = 1.0;
}

}  // namespace

std::array<double, kPhaserStages> phaser_stage_multipliers(double spread) noexcept {
    std::array<double, kPhaserStages> out{};
    for (std::size_t i = 0; i < kPhaserStages; ++i) out[i] = math::exp2(kStageExponents[i] * spread);
    return out;
}

StereoPhaser* stereo_phaser_new(float sample_rate, std::span<const double> values) {
    auto* p = new StereoPhaser{};
    const double rate = sample_rate;
    p->attack = studio::time_constant_coefficient(4.0, rate);
    p->weight_coefficient = studio::time_constant_coefficient(3.5, rate);
    p->period = static_cast<std::uint32_t>(std::max(1.0, std::round(rate / 4000.0)));
    p->multipliers.fill(1.0);
    p->copies.fill(std::numeric_limits<double>::quiet_NaN());
    p->sample_rate = sample_rate;
    // The sine and cosine tier is chosen here, off the render thread.
    static_cast<void>(dsp::transcendental_kernels());
    stereo_phaser_update(*p, values);
    clear_signal(*p);
    return p;
}

void stereo_phaser_update(StereoPhaser& p, std::span<const double> v) noexcept {
    const double rate = p.sample_rate;
    p.stage_index = saturated_index(v[Stages]);
    p.settings.regeneration = v[Regeneration];
    p.settings.mix = static_cast<float>(v[Mix]);
    if (v[Damping] != p.copies[Damping]) {
        p.settings.damping = studio::one_pole_damping(v[Damping], rate);
    }
    if (v[LowCut] != p.copies[LowCut]) {
        p.settings.bass = static_cast<float>(1.0 - math::exp(-kTwoPi * v[LowCut] / rate));
        if (v[LowCut] == 0.0) {
            p.channels.bass = {};
        }
    }
    if (v[GainDb] != p.copies[GainDb]) p.settings.wet_trim = math::pow(10.0, v[GainDb] * 0.05);
    if (v[Release] != p.copies[Release]) p.release = studio::time_constant_coefficient(v[Release], rate);
    std::copy_n(v.begin(), p.copies.size(), p.copies.begin());
}

namespace {

// Both channels' values, the left in lane 0. Each lane's operation is the
// scalar one (no contraction: the build keeps -ffp-contract=off), so each
// lane rounds as the one-channel form does.
using Pair = double __attribute__((vector_size(16)));

Pair load(const std::array<double, 2>& a) noexcept {
    Pair v;
    std::memcpy(&v, a.data(), sizeof v);
    return v;
}

void store(std::array<double, 2>& a, Pair v) noexcept { std::memcpy(a.data(), &v, sizeof v); }

Pair square_root(Pair v) noexcept {
#if defined(__SSE2__)
    return reinterpret_cast<Pair>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)));
#else
    return Pair{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// The lesser of |x| and `least` in each lane; a NaN x leaves `least`.
Pair least_magnitude(Pair x, Pair least) noexcept {
#if defined(__SSE2__)
    const __m128d magnitude = _mm_and_pd(reinterpret_cast<__m128d>(x),
                                         _mm_castsi128_pd(_mm_set1_epi64x(std::numeric_limits<std::int64_t>::max())));
    return reinterpret_cast<Pair>(_mm_min_pd(magnitude, reinterpret_cast<__m128d>(least)));
#else
    const auto lesser = [](double a, double b) { return std::abs(a) < b ? std::abs(a) : b; };
    return Pair{lesser(x[0], least[0]), lesser(x[1], least[1])};
#endif
}

// One channel's low cut and mix of its wet sample `wet` for input `x`.
float phaser_output(std::array<float, 2>& bass, const PhaserSettings& settings, double wet, float x) noexcept {
    float v = static_cast<float>(wet * settings.wet_trim);
    const float b = settings.bass;
    const float m = settings.mix;
    if (b != 0.0f) {
        v -= x;
        float& s1 = bass[0];
        float& s2 = bass[1];
        s1 = flush_subnormal((v - s1) * b + s1);
        v -= s1;
        s2 = flush_subnormal(b * (v - s2) + s2);
        return m == 0.0f ? x : x + m * (v - s2);
    }
    return m == 0.0f ? x : x * (1.0f - m) + v * m;
}

// Both channels' output frame for input `in` with the shared settings and tap weights.
StereoFrame phaser_channels_process(StereoPhaserChannels& channels, const PhaserSettings& settings,
                                    const std::array<double, 4>& weights, StereoFrame in) noexcept {
    const Pair x = {in.left, in.right};
    Pair feedback = load(channels.feedback);
    Pair u = x + feedback * settings.regeneration;
    std::array<Pair, 4> taps{};
    std::size_t tap = 0;
    Pair least = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    // Unrolled: the taps' stages are known and each stage's root can start ahead of the chain.
#pragma GCC unroll 12
    for (std::size_t i = 0; i < kPhaserStages; ++i) {
        PhaserStage& s = channels.stages[i];
        const Pair k = load(s.coefficient) + load(s.increment);
        store(s.coefficient, k);
        const Pair c = square_root((1.0 + k) * (1.0 - k));
        const Pair previous = load(s.state);
        const Pair next = u * c - k * previous;
        store(s.state, next);
        least = least_magnitude(next, least);
        u = previous * c + u * k;
        if (i + 1 == kTaps[tap]) taps[tap++] = u;
    }
    // The states are flushed only where one may be subnormal: a magnitude
    // below the least normal one (0 included, which the flush keeps).
    if (least[0] < std::numeric_limits<double>::min() || least[1] < std::numeric_limits<double>::min()) [[unlikely]] {
        for (PhaserStage& s : channels.stages) store(s.state, filter::flush_subnormal64(load(s.state)));
    }
    const Pair wet = weights[0] * taps[0] + weights[1] * taps[1] + weights[2] * taps[2] + weights[3] * taps[3];
    feedback = filter::flush_subnormal64((wet - feedback) * settings.damping + feedback);
    store(channels.feedback, feedback);
    return {phaser_output(channels.bass[0], settings, wet[0], in.left),
            phaser_output(channels.bass[1], settings, wet[1], in.right)};
}

// The held controls' LFO rate at `tempo_bpm`.
double phaser_lfo_hz(const StereoPhaser& p, double tempo_bpm) noexcept {
    const double beats = p.copies[CycleBeats];
    return beats > 0.0 ? std::min(40.0, tempo_bpm / (60.0 * std::max(beats, 0.125))) : p.copies[Rate];
}

// A frame whose LFO phase moves by `phase_step` turns.
[[gnu::always_inline]] inline StereoFrame phaser_frame(StereoPhaser& p, StereoFrame in, double phase_step) noexcept {
    const double phase = p.lfo_phase;
    p.lfo_phase = advance_phase(phase, phase_step);

    const float level = std::fmax(std::abs(in.left), std::abs(in.right));
    const double a = level / (0.125 + static_cast<double>(level));
    p.envelope = (a - p.envelope) * (p.envelope < a ? p.attack : p.release) + p.envelope;

    if (p.countdown == 0) refresh_coefficients(p, phase);
    --p.countdown;
    step_weights(p);
    return phaser_channels_process(p.channels, p.settings, p.weights, in);
}

}  // namespace

StereoFrame stereo_phaser_process(StereoPhaser& p, StereoFrame in, double tempo_bpm) noexcept {
    return phaser_frame(p, in, phaser_lfo_hz(p, tempo_bpm) / p.sample_rate);
}

void stereo_phaser_process_run(StereoPhaser& p, std::span<const WideFrame> in, std::span<StereoFrame> out,
                               double tempo_bpm) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    // The controls and tempo hold over a run: the phase step is worked out once.
    const double phase_step = phaser_lfo_hz(p, tempo_bpm) / p.sample_rate;
    for (std::size_t t = 0; t < in.size(); ++t) {
        out[t] = phaser_frame(p, {static_cast<float>(in[t].left), static_cast<float>(in[t].right)}, phase_step);
    }
}

void stereo_phaser_reset(StereoPhaser& p) noexcept { clear_signal(p); }

bool stereo_phaser_at_rest(const StereoPhaser& p) noexcept {
    const StereoPhaserChannels& c = p.channels;
    for (std::size_t k = 0; k < 2; ++k) {
        if (c.feedback[k] != 0.0 || c.bass[k][0] != 0.0f || c.bass[k][1] != 0.0f) return false;
        for (const PhaserStage& s : c.stages) {
            if (s.state[k] != 0.0) return false;
        }
    }
    return true;
}

Result<std::array<double, 6>, synth::EffectGraphError> phaser_sweep_range(float sample_rate, double frequency,
                                                                          double depth, double stereo_offset) {
    using P = EffectParameter;
    static constexpr EffectParameterDescriptor kFrequency{"Sweep center", "Hz", 80.0,         6000.0,
                                                          870.0,          22.0, P::Frequency, false};
    static constexpr EffectParameterDescriptor kDepth{"Sweep depth", "linear", 0.0, 1.0, 0.65, 24.0, P::Depth, false};
    static constexpr EffectParameterDescriptor kOffset{"Stereo offset",       "semitones", -12.0, 12.0, 0.0, 24.0,
                                                       P::PhaserStereoOffset, false};
    ORRIN_ASSIGN_OR_RETURN(const double f, kFrequency.clamp_at_rate(frequency, sample_rate));
    ORRIN_ASSIGN_OR_RETURN(const double d, kDepth.clamp_at_rate(depth, sample_rate));
    ORRIN_ASSIGN_OR_RETURN(const double o, kOffset.clamp_at_rate(stereo_offset, sample_rate));
    const double ceiling = stage_ceiling(sample_rate);
    std::array<double, 6> out{};
    std::size_t n = 0;
    for (const double side : {-0.5 * o, 0.5 * o}) {
        for (const double x : {-1.0, 0.0, 1.0}) {
            out[n++] = std::min(ceiling, std::max(25.0, f * math::exp2(side / 12.0 + x * d * 2.5)));
        }
    }
    return out;
}

namespace detail {

StereoPhaser* StudioOps<StudioKind::StereoPhaser>::construct(const StorageShape& shape,
                                                             std::span<const double> values) {
    return stereo_phaser_new(studio::planned_rate(shape, StudioKind::StereoPhaser), values);
}

bool StudioOps<StudioKind::StereoPhaser>::matches(const State& state, const StorageShape& shape) noexcept {
    return studio::rate_shape_matches(shape, StudioKind::StereoPhaser, 0, state.sample_rate);
}

}  // namespace detail
}  // namespace orrin::fx
