#include "orrin/fx/dynamics/equalizer.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "dynamics/bell_kernels.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/log_table.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/filter/svf/flushed.hpp"
#include "orrin/fx/dynamics/compressor.hpp"
#include "shared/level_lanes.hpp"

namespace orrin::fx {
namespace {

enum Control : std::size_t {
    kFrequency,
    kQ,
    kGainDb,
    kRange,
    kThreshold,
    kRatio,
    kKnee,
    kAttack,
    kRelease,
    kRmsBlend,
    kDetectorMs,
    kStereoLink,
    kListenKey,
};

float time_coefficient(double ms, float rate) noexcept {
    return static_cast<float>(-math::expm1(-1000.0 / (ms * static_cast<double>(rate))));
}

double flushed(double x) noexcept { return std::fpclassify(x) == FP_SUBNORMAL ? 0.0 : x; }

}  // namespace

void flush_svf_states(filter::SvfDesign64& design) noexcept {
    design.ic1eq = flushed(design.ic1eq);
    design.ic2eq = flushed(design.ic2eq);
}

DynamicEq dynamic_eq_new(std::span<const double> controls, float rate) noexcept {
    DynamicEq s;
    for (DynamicEq::Channel& c : s.channels) {
        c.detector = filter::SvfDesign64::create(rate);
        c.bell = filter::SvfDesign64::create(rate);
    }
    s.cache.fill(std::numeric_limits<double>::quiet_NaN());
    s.sample_rate = rate;
    dynamic_eq_update(s, controls);
    return s;
}

void dynamic_eq_update(DynamicEq& s, std::span<const double> v) noexcept {
    check(v.size() == kDynamicEqControls, "dynamic EQ descriptor shape");
    auto differs = [&](std::size_t i) { return !(v[i] == s.cache[i]); };
    if (differs(kFrequency) || differs(kQ)) {
        for (DynamicEq::Channel& c : s.channels) c.detector.set_cutoff_q(v[kFrequency], v[kQ]);
    }
    if (differs(kRatio)) s.ratio_term = 1.0f - 1.0f / static_cast<float>(v[kRatio]);
    if (differs(kAttack)) s.attack_coefficient = time_coefficient(v[kAttack], s.sample_rate);
    if (differs(kRelease)) s.release_coefficient = time_coefficient(v[kRelease], s.sample_rate);
    if (differs(kDetectorMs)) s.rms_coefficient = time_coefficient(v[kDetectorMs], s.sample_rate);
    std::copy(v.begin(), v.end(), s.cache.begin());
}

namespace {

// The settings a target reads, taken once for a stretch of frames.
struct TargetSettings {
    float range, ratio_term, threshold, knee;
    double blend;
};

TargetSettings target_settings(const DynamicEq& s) noexcept {
    return {std::fabs(static_cast<float>(s.cache[kRange])), s.ratio_term, static_cast<float>(s.cache[kThreshold]),
            static_cast<float>(s.cache[kKnee]), s.cache[kRmsBlend]};
}

// A level in dB with a 1e-6 floor.
float level_db(float level) noexcept { return 20.0f * math::log10f_by_table(std::max(level, 1e-6f)); }

// The target for a level, its sidechain's peak blended toward its root mean square.
inline float target_of_level(const TargetSettings& t, double level) noexcept {
    const float over = level_db(static_cast<float>(level)) - t.threshold;
    const float w = soft_knee_curve(over, t.ratio_term, t.knee);
    return w <= t.range ? w : t.range;
}

inline bool targets_move(const TargetSettings& t) noexcept { return !(t.range == 0.0f || t.ratio_term == 0.0f); }

// set_bell, skipped when it would be a no-op: the same input bits and rate as
// the last retune, and the bell still at the cutoff and k that retune left
// (set_bell keeps both when they equal its own, the test it makes itself).
// The bell's A comes from `amplitude`, asked only when the bell retunes.
inline bool memo_holds(const DynamicEq::Channel& c, double cutoff_hz, double q, double gain_db) noexcept {
    const DynamicEq::Channel::BellMemo& m = c.memo;
    return same_bits(cutoff_hz, m.cutoff_hz) && same_bits(q, m.q) && same_bits(gain_db, m.gain_db) &&
           same_bits(c.bell.sample_rate, m.rate) && c.bell.cutoff == m.cutoff && c.bell.k == m.k;
}

template <class Amplitude>
double memo_set_bell(DynamicEq::Channel& c, double cutoff_hz, double q, double gain_db, Amplitude amplitude) noexcept {
    DynamicEq::Channel::BellMemo& m = c.memo;
    if (memo_holds(c, cutoff_hz, q, gain_db)) return m.weight;
    const double weight = filter::svf_set_bell_amplitude(c.bell, cutoff_hz, q, amplitude());
    m = {cutoff_hz, q, gain_db, c.bell.sample_rate, c.bell.cutoff, c.bell.k, weight};
    return weight;
}

// The bell's gain in dB for the channel's amount and the larger one.
double bell_gain_db(const DynamicEq& s, const DynamicEq::Channel& c, float loudest) noexcept {
    const double range = s.cache[kRange];
    const double a = c.amount + (static_cast<double>(loudest) - c.amount) * s.cache[kStereoLink];
    const double amount = a <= std::fabs(range) ? a : std::fabs(range);
    return s.cache[kGainDb] + std::copysign(amount, range);
}

// The channel's output through its bell retuned to gain_db.
template <class Amplitude>
float bell_output(DynamicEq& s, DynamicEq::Channel& c, float x, double sidechain, double gain_db,
                  Amplitude amplitude) noexcept {
    const double m = memo_set_bell(c, s.cache[kFrequency], s.cache[kQ], gain_db, amplitude);
    const double band = c.bell.tick(x).band;
    if (x == 0.0f) flush_svf_states(c.bell);
    const double y = x + m * c.bell.k * band;
    return static_cast<float>(y + (sidechain - y) * s.cache[kListenKey]);
}

}  // namespace

float dynamic_eq_target(const DynamicEq& s, double sample, double mean_square) noexcept {
    const TargetSettings t = target_settings(s);
    if (!targets_move(t)) return 0.0f;
    const double peak = std::fabs(sample);
    return target_of_level(t, t.blend == 0.0 ? peak : peak + (std::sqrt(mean_square) - peak) * t.blend);
}

float dynamic_eq_band(DynamicEq& s, std::size_t channel, float x, double sidechain, float loudest) noexcept {
    check(channel < 2, "dynamic EQ channel out of range");
    DynamicEq::Channel& c = s.channels[channel];
    const double gain_db = bell_gain_db(s, c, loudest);
    return bell_output(s, c, x, sidechain, gain_db, [&] { return filter::svf_bell_amplitude(gain_db); });
}

namespace {

// The channel's detector over one frame: its band-pass sidechain sample, the mean square moved.
double detector_step(DynamicEq& s, DynamicEq::Channel& c, float x) noexcept {
    const double sidechain = c.detector.k * c.detector.tick(x).band;
    c.mean_square = c.mean_square + (sidechain * sidechain - c.mean_square) * s.rms_coefficient;
    if (std::fpclassify(c.mean_square) == FP_SUBNORMAL) c.mean_square = 0.0;
    return sidechain;
}

void amount_step(const DynamicEq& s, DynamicEq::Channel& c, float w) noexcept {
    c.amount += (w - c.amount) * (w > c.amount ? s.attack_coefficient : s.release_coefficient);
    if (std::fpclassify(c.amount) == FP_SUBNORMAL) c.amount = 0.0f;
}

// Frames a run takes its detectors' targets for at once.
constexpr std::size_t kDynamicEqStretch = 64;

using Pair = filter::Lanes2d;

// A left and a right binary64 filter in a pair of lanes: each lane the
// design's tick in its order, then a silent frame's flush of its states.
struct PairSvf {
    filter::SvfDesign64& left;
    filter::SvfDesign64& right;
    Pair a1 = {left.a1, right.a1};
    Pair a2 = {left.a2, right.a2};
    Pair a3 = {left.a3, right.a3};
    Pair k = {left.k, right.k};
    Pair ic1 = {left.ic1eq, right.ic1eq};
    Pair ic2 = {left.ic2eq, right.ic2eq};

    // The band output for the frame `x`.
    [[gnu::always_inline]] Pair band(Pair x) noexcept {
        const Pair b = filter::svf_step(x, a1, a2, a3, ic1, ic2).band;
        const auto silent = x == Pair{};
        ic1 = silent ? filter::flush_subnormal64(ic1) : ic1;
        ic2 = silent ? filter::flush_subnormal64(ic2) : ic2;
        return b;
    }
    void store() noexcept {
        left.ic1eq = ic1[0];
        right.ic1eq = ic1[1];
        left.ic2eq = ic2[0];
        right.ic2eq = ic2[1];
    }
};

// Whether a NaN reached either lane of `v`.
inline bool any_nan(Pair v) noexcept { return v[0] != v[0] || v[1] != v[1]; }

inline Pair pair_of(const std::array<float, 2>& x) noexcept {
    return Pair{static_cast<double>(x[0]), static_cast<double>(x[1])};
}

// detector_step on both channels over a stretch, a channel a lane. Which of
// two NaNs an operation keeps follows the order the compiler gave its
// operands, so a stretch that meets a NaN (it stays in the states) goes
// frame by frame as the frame step does.
template <std::size_t N>
void detector_steps(DynamicEq& s, std::span<const WideFrame> in, std::array<std::array<float, 2>, N>& x,
                    std::array<std::array<double, 2>, N>& sidechain,
                    std::array<std::array<double, 2>, N>& mean_square) noexcept {
    PairSvf detector{s.channels[0].detector, s.channels[1].detector};
    const Pair rms = {s.rms_coefficient, s.rms_coefficient};
    Pair ms = {s.channels[0].mean_square, s.channels[1].mean_square};
    for (std::size_t t = 0; t < in.size(); ++t) {
        x[t] = {static_cast<float>(in[t].left), static_cast<float>(in[t].right)};
        const Pair sc = detector.k * detector.band(pair_of(x[t]));
        ms = filter::flush_subnormal64(ms + (sc * sc - ms) * rms);
        sidechain[t] = {sc[0], sc[1]};
        mean_square[t] = {ms[0], ms[1]};
    }
    if (!any_nan(detector.ic1) && !any_nan(detector.ic2) && !any_nan(ms)) {
        detector.store();
        s.channels[0].mean_square = ms[0];
        s.channels[1].mean_square = ms[1];
        return;
    }
    for (std::size_t t = 0; t < in.size(); ++t) {
        for (std::size_t i = 0; i < 2; ++i) {
            DynamicEq::Channel& c = s.channels[i];
            sidechain[t][i] = detector_step(s, c, x[t][i]);
            mean_square[t][i] = c.mean_square;
            if (x[t][i] == 0.0f) flush_svf_states(c.detector);
        }
    }
}

// bell_output on both channels over frames [1, n) whose memos hold, a
// channel a lane; false, with the bells untouched, where a NaN came in
// (as in detector_steps).
template <std::size_t N>
bool held_bells(DynamicEq& s, std::size_t n, const std::array<std::array<float, 2>, N>& x,
                const std::array<std::array<double, 2>, N>& sidechain, std::span<StereoFrame> out) noexcept {
    PairSvf bell{s.channels[0].bell, s.channels[1].bell};
    const Pair weight = {s.channels[0].memo.weight, s.channels[1].memo.weight};
    const Pair listen = {s.cache[kListenKey], s.cache[kListenKey]};
    bool nan = false;
    for (std::size_t t = 1; t < n; ++t) {
        const Pair v = pair_of(x[t]);
        const Pair y = v + weight * bell.k * bell.band(v);
        const Pair sc = {sidechain[t][0], sidechain[t][1]};
        const Pair o = y + (sc - y) * listen;
        nan = nan || any_nan(o);
        out[t] = {static_cast<float>(o[0]), static_cast<float>(o[1])};
    }
    if (nan || any_nan(bell.ic1) || any_nan(bell.ic2)) return false;
    bell.store();
    return true;
}

}  // namespace

StereoFrame dynamic_eq_process(DynamicEq& s, float left, float right) noexcept {
    const std::array<float, 2> x = {left, right};
    std::array<double, 2> sidechain{};
    for (std::size_t i = 0; i < 2; ++i) {
        DynamicEq::Channel& c = s.channels[i];
        sidechain[i] = detector_step(s, c, x[i]);
        amount_step(s, c, dynamic_eq_target(s, sidechain[i], c.mean_square));
        if (x[i] == 0.0f) flush_svf_states(c.detector);
    }
    const float loudest = std::fmax(s.channels[0].amount, s.channels[1].amount);
    return {dynamic_eq_band(s, 0, left, sidechain[0], loudest), dynamic_eq_band(s, 1, right, sidechain[1], loudest)};
}

void dynamic_eq_process_run(DynamicEq& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    constexpr std::size_t N = kDynamicEqStretch;
    for (std::size_t start = 0; start < in.size(); start += N) {
        const std::size_t n = std::min(N, in.size() - start);
        // The detectors do not hear the amounts: their frames first, then the
        // targets (independent of one another), then the amounts and bells.
        std::array<std::array<float, 2>, N> x;
        std::array<std::array<double, 2>, N> sidechain;
        std::array<std::array<double, 2>, N> mean_square;
        detector_steps(s, in.subspan(start, n), x, sidechain, mean_square);
        // Both channels' levels in a pair of lanes, each lane dynamic_eq_target's
        // steps; then two frames' targets in four lanes (an odd last frame twice).
        std::array<std::array<float, 2>, N> target{};
        const TargetSettings settings = target_settings(s);
        if (targets_move(settings)) {
            std::array<Pair, N + 1> level;
            const Pair blend = {settings.blend, settings.blend};
            for (std::size_t t = 0; t < n; ++t) {
                const Pair peak = {std::fabs(sidechain[t][0]), std::fabs(sidechain[t][1])};
                level[t] = peak;
                if (settings.blend != 0.0) {
                    const Pair ms = {mean_square[t][0], mean_square[t][1]};
                    level[t] = peak + (_mm_sqrt_pd(ms) - peak) * blend;
                }
            }
            level[n] = level[n - 1];
            using level_lanes::Lanes4f;
            const Lanes4f threshold = Lanes4f{} + settings.threshold;
            const Lanes4f slope = Lanes4f{} + settings.ratio_term;
            const Lanes4f knee = Lanes4f{} + settings.knee;
            const Lanes4f range = Lanes4f{} + settings.range;
            const Lanes4f half_knee = knee / 2.0f;
            const Lanes4f twice_knee = 2.0f * knee;
            const level_lanes::Mask4f kneed = knee > 0.0f;
            for (std::size_t t = 0; t < n; t += 2) {
                const auto two = __builtin_shufflevector(level[t], level[t + 1], 0, 1, 2, 3);
                const Lanes4f over = level_lanes::level_db<level_db>(__builtin_convertvector(two, Lanes4f)) - threshold;
                const Lanes4f w = level_lanes::soft_knee(over, slope, half_knee, twice_knee, kneed);
                const Lanes4f capped = w <= range ? w : range;
                target[t] = {capped[0], capped[1]};
                if (t + 1 < n) target[t + 1] = {capped[2], capped[3]};
            }
        }
        // A bell whose gain holds (at rest, or pinned at its range) takes its
        // memo frame by frame. Where the first frame's gain moves, the rest
        // of the stretch goes in stages: the amounts (they do not hear the
        // bells) and their gains, then each new gain's A in lanes where a
        // tier has them, then the bells.
        bool moving = false;
        {
            for (std::size_t i = 0; i < 2; ++i) amount_step(s, s.channels[i], target[0][i]);
            const float loudest = std::fmax(s.channels[0].amount, s.channels[1].amount);
            for (std::size_t i = 0; i < 2; ++i) {
                moving = moving || !same_bits(bell_gain_db(s, s.channels[i], loudest), s.channels[i].memo.gain_db);
            }
            out[start] = {dynamic_eq_band(s, 0, x[0][0], sidechain[0][0], loudest),
                          dynamic_eq_band(s, 1, x[0][1], sidechain[0][1], loudest)};
        }
        std::array<std::array<double, 2>, N> gain_db;
        bool held = !moving;
        for (std::size_t t = 1; t < n; ++t) {
            for (std::size_t i = 0; i < 2; ++i) amount_step(s, s.channels[i], target[t][i]);
            const float loudest = std::fmax(s.channels[0].amount, s.channels[1].amount);
            for (std::size_t i = 0; i < 2; ++i) {
                gain_db[t][i] = bell_gain_db(s, s.channels[i], loudest);
                held = held && same_bits(gain_db[t][i], s.channels[i].memo.gain_db);
            }
        }
        // Every frame's retune would be the memo's no-op: a pair of lanes.
        for (std::size_t i = 0; i < 2; ++i) {
            const DynamicEq::Channel& c = s.channels[i];
            held = held && memo_holds(c, s.cache[kFrequency], s.cache[kQ], c.memo.gain_db);
        }
        if (held && held_bells(s, n, x, sidechain, out.subspan(start, n))) continue;
        const BellKernels& kernels = bell_kernels();
        if (!moving || kernels.amplitudes == nullptr) {
            for (std::size_t t = 1; t < n; ++t) {
                std::array<float, 2> y;
                for (std::size_t i = 0; i < 2; ++i) {
                    y[i] = bell_output(s, s.channels[i], x[t][i], sidechain[t][i], gain_db[t][i],
                                       [&] { return filter::svf_bell_amplitude(gain_db[t][i]); });
                }
                out[start + t] = {y[0], y[1]};
            }
            continue;
        }
        // A gain with the bits of the one before it (the memo's, at the first)
        // has that one's A; the bells ask for the others' only when they
        // retune.
        std::array<double, 2 * N> exponent;
        std::array<double, 2 * N> amplitude;
        std::array<std::array<int, 2>, N> slot;
        std::size_t count = 0;
        for (std::size_t i = 0; i < 2; ++i) {
            double last = s.channels[i].memo.gain_db;
            int current = -1;
            for (std::size_t t = 1; t < n; ++t) {
                if (!same_bits(gain_db[t][i], last)) {
                    last = gain_db[t][i];
                    exponent[count] = filter::svf_bell_exponent(last);
                    current = static_cast<int>(count++);
                }
                slot[t][i] = current;
            }
        }
        kernels.amplitudes(exponent.data(), amplitude.data(), count);
        for (std::size_t t = 1; t < n; ++t) {
            std::array<float, 2> y;
            for (std::size_t i = 0; i < 2; ++i) {
                y[i] = bell_output(s, s.channels[i], x[t][i], sidechain[t][i], gain_db[t][i], [&] {
                    const int j = slot[t][i];
                    return j >= 0 ? amplitude[static_cast<std::size_t>(j)] : filter::svf_bell_amplitude(gain_db[t][i]);
                });
            }
            out[start + t] = {y[0], y[1]};
        }
    }
}

void dynamic_eq_reset(DynamicEq& s) noexcept {
    for (DynamicEq::Channel& c : s.channels) {
        c.detector.ic1eq = c.detector.ic2eq = c.bell.ic1eq = c.bell.ic2eq = 0.0;
        c.mean_square = 0.0;
        c.amount = 0.0f;
    }
}

bool dynamic_eq_at_rest(const DynamicEq& s) noexcept {
    return std::all_of(s.channels.begin(), s.channels.end(), [](const DynamicEq::Channel& c) {
        return c.detector.ic1eq == 0.0 && c.detector.ic2eq == 0.0 && c.bell.ic1eq == 0.0 && c.bell.ic2eq == 0.0;
    });
}

}  // namespace orrin::fx
