#include "orrin/fx/dynamics/compressor.hpp"
#include "dynamics/compressor_kernels.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/log_table.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "shared/level_lanes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace orrin::fx {
namespace {

constexpr double kSidechainRampMs = 12.0;
constexpr double kLinkRampMs = 16.0;
constexpr double kListenRampMs = 8.0;

float finite_or(float value, float fallback) noexcept { return std::isfinite(value) ? value : fallback; }

float clamped(float value, float fallback, float low, float high) noexcept {
    return std::clamp(finite_or(value, fallback), low, high);
}

// 1 - exp(-1 / (seconds * rate)) with the time kept above 1 us.
float one_pole(float seconds, float rate) noexcept {
    return 1.0f - math::expf(-1.0f / (std::max(seconds, 1e-6f) * rate));
}

void set_values(DynamicsSettings& d, const DynamicsValues& v) noexcept {
    DynamicsValues& c = d.values;
    c.threshold_db = clamped(v.threshold_db, -20.0f, -120.0f, 0.0f);
    c.ratio = clamped(v.ratio, 4.0f, 1.0f, 100.0f);
    c.attack_ms = clamped(v.attack_ms, 10.0f, 0.01f, 1000.0f);
    c.release_ms = clamped(v.release_ms, 120.0f, 1.0f, 5000.0f);
    c.knee_db = clamped(v.knee_db, 6.0f, 0.0f, 48.0f);
    c.makeup_db = clamped(v.makeup_db, 0.0f, -24.0f, 48.0f);
    const float r = d.sample_rate;
    d.attack_coefficient = one_pole(c.attack_ms / 1000.0f, r);
    d.release_coefficient = one_pole(c.release_ms / 1000.0f, r);
    d.slow_release_coefficient = one_pole(4.0f * c.release_ms / 1000.0f, r);
    d.program_coefficient = one_pole(0.12f, r);
    d.makeup_gain = math::powf(10.0f, c.makeup_db / 20.0f);
}

void clear_gain(DynamicsSettings& d) noexcept {
    d.gain_db = 0.0f;
    d.program_state = 0.0f;
    d.hold_counter = 0;
}

// The sidechain's mean square after sample f.
void step_mean_square(double f, double& mean_square, double a) noexcept {
    mean_square = (f * f - mean_square) * a + mean_square;
    if (mean_square < 1e-24) mean_square = 0.0;
}

double channel_level(double f, double& mean_square, double a, double c) noexcept {
    step_mean_square(f, mean_square, a);
    const double peak = std::fabs(f);
    return c == 0.0 ? peak : peak + c * (std::sqrt(mean_square) - peak);
}

// Whether a step leaves the ramp as it is (a finite value on its target, not -0).
bool ramp_holds(const ParameterRamp& r) noexcept {
    return std::isfinite(r.value) && same_bits(r.value, r.target) && !same_bits(r.value, -0.0);
}

// Whether a step leaves the filter off and silent, as ParameterRamps::advance does.
bool filter_off(const RampedOnePole& f) noexcept {
    return same_bits(f.enable.value, 0.0) && same_bits(f.enable.target, 0.0) && same_bits(f.left, 0.0) &&
           same_bits(f.right, 0.0);
}

float db_gain(float db) noexcept { return math::powf(10.0f, db / 20.0f); }

// db_gain over an array in place. For |db / 20| < 400, powf(10, y) is the
// exponential kernel's e^(y ln 10) rounded to binary32 (checked for every
// binary32 y that takes its short path), so the kernel's array form gives its
// bits in any tier; other values take powf itself. A value with the bits of
// the one before it (a gain at rest) reuses its power.
void db_gains(std::span<float> db) noexcept {
    std::array<double, 256> p;
    check(db.size() <= p.size(), "compressor gains within their scratch");
    // No value with the bits of the one before it (a moving gain): every value
    // takes its own power, in loops without the reuse's branches.
    bool repeats = false;
    for (std::size_t i = 1; i < db.size(); ++i) {
        repeats |= orrin::bit_cast<std::uint32_t>(db[i]) == orrin::bit_cast<std::uint32_t>(db[i - 1]);
    }
    if (!repeats) {
        bool wide = false;
        for (std::size_t i = 0; i < db.size(); ++i) {
            const float y = db[i] / 20.0f;
            wide |= !(std::fabs(y) < 400.0f);
            p[i] = static_cast<double>(y) * lanes::transcendental_detail::kLn10;
        }
        dsp::transcendental_kernels().exponential(p.data(), p.data(), db.size());
        if (!wide) {
            for (std::size_t i = 0; i < db.size(); ++i) db[i] = static_cast<float>(p[i]);
            return;
        }
        for (std::size_t i = 0; i < db.size(); ++i) {
            const float y = db[i] / 20.0f;
            db[i] = std::fabs(y) < 400.0f ? static_cast<float>(p[i]) : math::powf(10.0f, y);
        }
        return;
    }
    std::size_t m = 0;
    for (std::size_t i = 0; i < db.size(); ++i) {
        if (i == 0 || !same_bits(db[i], db[i - 1])) {
            p[m++] = static_cast<double>(db[i] / 20.0f) * lanes::transcendental_detail::kLn10;
        }
    }
    dsp::transcendental_kernels().exponential(p.data(), p.data(), m);
    float last_db = 0.0f;
    float last_gain = 1.0f;
    std::size_t j = 0;
    for (std::size_t i = 0; i < db.size(); ++i) {
        const float x = db[i];
        if (i == 0 || !same_bits(x, last_db)) {
            const float y = x / 20.0f;
            last_gain = std::fabs(y) < 400.0f ? static_cast<float>(p[j]) : math::powf(10.0f, y);
            last_db = x;
            ++j;
        }
        db[i] = last_gain;
    }
}

// detector_level_db over an array, four levels at once (the multiband's lane
// form, each lane the scalar's bits); four levels with the bits of the one
// before them (a level at rest) reuse its value. The last value kept in a
// register: a run of equal levels is not a chain of stores and reloads.
void level_dbs(std::span<const float> level, std::span<float> db) noexcept {
    using level_lanes::Bits4f;
    using level_lanes::Lanes4f;
    std::uint32_t last_level = 0;
    float last_db = 0.0f;
    std::size_t i = 0;
    for (; i + 4 <= level.size(); i += 4) {
        Lanes4f x;
        std::memcpy(&x, level.data() + i, sizeof x);
        const auto bits = orrin::bit_cast<Bits4f>(x);
        if (i > 0 && bits[0] == last_level && bits[1] == last_level && bits[2] == last_level && bits[3] == last_level) {
            std::fill_n(db.data() + i, 4, last_db);
            continue;
        }
        const Lanes4f d = level_lanes::level_db<detector_level_db>(x);
        std::memcpy(db.data() + i, &d, sizeof d);
        last_level = bits[3];
        last_db = d[3];
    }
    for (; i < level.size(); ++i) {
        const std::uint32_t bits = orrin::bit_cast<std::uint32_t>(level[i]);
        if (i == 0 || bits != last_level) last_db = detector_level_db(level[i]);
        db[i] = last_db;
        last_level = bits;
    }
}

}  // namespace

float detector_level_db(float level) noexcept {
    if (!std::isfinite(level)) return -120.0f;
    return 20.0f * math::log10f_by_table(std::max(level, 1e-6f));
}

DynamicsSettings dynamics_settings_apply(const DynamicsValues& values, float rate) noexcept {
    DynamicsSettings d;
    d.sample_rate = rate >= 1000.0f ? rate : 1000.0f;  // NaN gives the floor too
    set_values(d, values);
    d.hold_samples = 0;
    d.range_db = 0.0f;
    d.program_release = 0.0f;
    clear_gain(d);
    return d;
}

void dynamic_eq_settings_clamp(DynamicsSettings& detector, const DynamicsValues& values) noexcept {
    set_values(detector, values);
}

void dynamics_settings_limits(DynamicsSettings& detector, float range_db, float hold_ms,
                              float program_release) noexcept {
    detector.range_db = clamped(range_db, 0.0f, 0.0f, 72.0f);
    const float hold = clamped(hold_ms, 0.0f, 0.0f, 500.0f);
    detector.hold_samples = static_cast<std::uint64_t>(std::round(hold * detector.sample_rate / 1000.0f));
    detector.hold_counter = std::min(detector.hold_counter, detector.hold_samples);
    detector.program_release = clamped(program_release, 0.0f, 0.0f, 1.0f);
}

float detector_gain_step(DynamicsSettings& d, float level) noexcept {
    return detector_gain_step_db(d, detector_level_db(level));
}

namespace {

// The gain computer's step, inlined into the run form's loop.
[[gnu::always_inline]] inline float gain_step_db(DynamicsSettings& d, float level_db) noexcept {
    const float overshoot = level_db - d.values.threshold_db;
    float g = soft_knee_curve(overshoot, 1.0f / d.values.ratio - 1.0f, d.values.knee_db);
    if (d.range_db > 0.0f && !(g >= -d.range_db)) g = -d.range_db;
    if (d.program_release > 0.0f) {
        d.program_state += (std::clamp(-g / 12.0f, 0.0f, 1.0f) - d.program_state) * d.program_coefficient;
    } else {
        d.program_state = 0.0f;
    }
    float coefficient;
    if (g < 0.0f && d.gain_db >= g) {
        coefficient = d.attack_coefficient;
        d.hold_counter = d.hold_samples;
    } else if (d.hold_counter > 0) {
        --d.hold_counter;
        coefficient = 0.0f;
    } else {
        coefficient = d.release_coefficient +
                      d.program_release * d.program_state * (d.slow_release_coefficient - d.release_coefficient);
    }
    d.gain_db += (g - d.gain_db) * coefficient;
    return d.gain_db;
}

}  // namespace

float detector_gain_step_db(DynamicsSettings& d, float level_db) noexcept { return gain_step_db(d, level_db); }

SidechainDetector::SidechainDetector(double rate) noexcept
    : filters(rate),
      sample_rate(rate),
      averaging(parameter_ramp_coefficient(-math::expm1(-1.0 / (0.012 * rate)), kSidechainRampMs, rate)),
      blend(parameter_ramp_coefficient(0.0, kSidechainRampMs, rate)) {}

SidechainDetector::Levels SidechainDetector::process(float left, float right) noexcept {
    WideFrame f{std::isfinite(left) ? left : 0.0, std::isfinite(right) ? right : 0.0};
    // A filter off and silent stays so: its step would change nothing.
    if (!filter_off(filters.high_pass)) ParameterRamps::advance(filters.high_pass, f, true);
    if (!filter_off(filters.low_pass)) ParameterRamps::advance(filters.low_pass, f, false);
    const double a = parameter_ramp_step(averaging);
    const double c = parameter_ramp_step(blend);
    return {channel_level(f.left, mean_square_left, a, c),
            channel_level(f.right, mean_square_right, a, c),
            {static_cast<float>(f.left), static_cast<float>(f.right)}};
}

void SidechainDetector::reset() noexcept {
    mean_square_left = mean_square_right = 0.0;
    filters.settle();
    land_ramp(averaging);
    land_ramp(blend);
}

CompressorCore::CompressorCore(const DynamicsValues& values, float rate) noexcept
    : sidechain(rate),
      link(parameter_ramp_coefficient(1.0, kLinkRampMs, rate)),
      listen(parameter_ramp_coefficient(0.0, kListenRampMs, rate)) {
    detectors.fill(dynamics_settings_apply(values, rate));
    // The array kernels' tier is chosen here, off the render thread.
    static_cast<void>(dsp::transcendental_kernels());
    static_cast<void>(compressor_kernels());
}

float compressor_rate(float rate) noexcept {
    return std::isfinite(rate) ? std::clamp(rate, 8000.0f, 384000.0f) : 48000.0f;
}

CompressorCore compressor_core_new(const DynamicsValues& values, float rate) noexcept { return {values, rate}; }

void compressor_core_set_dynamics(CompressorCore& core, const DynamicsValues& values) noexcept {
    if (values == core.detectors[0].values) return;
    for (DynamicsSettings& d : core.detectors) dynamic_eq_settings_clamp(d, values);
}

void compressor_core_set_sidechain(CompressorCore& core, const SidechainValues& values) noexcept {
    if (values == core.applied) return;
    core.applied = values;
    SidechainDetector& s = core.sidechain;
    s.filters.set_frequency(core.started, values.low_cut_hz, values.high_cut_hz);
    const double ms = std::clamp(static_cast<double>(finite_or(values.detector_ms, 12.0f)), 1.0, 80.0);
    s.averaging.target = -math::expm1(-1000.0 / (ms * s.sample_rate));
    s.blend.target = std::clamp(finite_or(values.rms_blend, 0.0f), 0.0f, 1.0f);
    for (DynamicsSettings& d : core.detectors) {
        dynamics_settings_limits(d, values.range_db, values.hold_ms, values.program_release);
    }
    core.link.target = std::clamp(finite_or(values.stereo_link, 1.0f), 0.0f, 1.0f);
    core.listen.target = values.listen != 0 ? 1.0 : 0.0;
    if (!core.started) {
        for (ParameterRamp* r : {&s.averaging, &s.blend, &core.link, &core.listen}) land_ramp(*r);
    }
}

namespace {

// The sidechain, link and listen steps of one frame, which no detector state
// reaches (no default members: the run's table of them is not cleared).
struct FrameLevels {
    StereoFrame listen;
    float left;
    float right;
    float listen_amount;
    double link;
    bool loosens;
};

// The core's steps other than the detectors' change nothing: filters off, the
// ramps on their targets, the link whole and the listen path off.
bool sidechain_steady(const CompressorCore& core) noexcept {
    const SidechainDetector& s = core.sidechain;
    return filter_off(s.filters.high_pass) && filter_off(s.filters.low_pass) && ramp_holds(s.averaging) &&
           ramp_holds(s.blend) && ramp_holds(core.link) && core.link.value == 1.0 &&
           same_bits(core.listen.value, 0.0) && same_bits(core.listen.target, 0.0);
}

[[gnu::always_inline]] inline FrameLevels frame_levels(CompressorCore& core, float left, float right) noexcept {
    const SidechainDetector::Levels levels = core.sidechain.process(left, right);
    const double previous = core.link.value;
    const double k = parameter_ramp_step(core.link);
    FrameLevels f{levels.listen,
                  static_cast<float>(levels.left),
                  static_cast<float>(levels.right),
                  0.0f,
                  k,
                  previous == 1.0 && k < 0.99999997};
    const double listen = parameter_ramp_step(core.listen);
    if (core.listen.target == 0.0 && listen < 1e-8) core.listen.value = core.listen.target = 0.0;
    f.listen_amount = static_cast<float>(core.listen.value);
    return f;
}

// The link starts to loosen: both channels go on from the linked gain.
void loosen_link(CompressorCore& core) noexcept {
    const DynamicsSettings& linked = core.detectors[0];
    for (DynamicsSettings* d : {&core.detectors[1], &core.detectors[2]}) {
        d->gain_db = linked.gain_db;
        d->program_state = linked.program_state;
        d->hold_counter = linked.hold_counter;
    }
}

float loudest_of(float left, float right) noexcept { return std::isnan(left) ? right : std::max(left, right); }

}  // namespace

CompressorGains compressor_core_process(CompressorCore& core, float left, float right) noexcept {
    core.started = true;
    const FrameLevels f = frame_levels(core, left, right);
    if (f.loosens) loosen_link(core);
    DynamicsSettings& linked = core.detectors[0];
    const float g = detector_gain_step(linked, loudest_of(f.left, f.right));
    CompressorGains out{f.listen, 1.0f, 1.0f, f.listen_amount};
    if (f.link != 1.0) {
        const float kf = static_cast<float>(f.link);
        const float gl = detector_gain_step(core.detectors[1], f.left);
        const float gr = detector_gain_step(core.detectors[2], f.right);
        out.left = db_gain(g * kf + gl * (1.0f - kf)) * linked.makeup_gain;
        out.right = db_gain(g * kf + gr * (1.0f - kf)) * linked.makeup_gain;
    } else {
        out.left = out.right = db_gain(g) * linked.makeup_gain;
    }
    return out;
}

namespace {

constexpr std::size_t kRunChunk = 256;

// A sample as the sidechain takes it: binary32, 0 when not finite.
[[gnu::always_inline]] inline double sidechain_sample(double v) noexcept {
    const auto f = static_cast<float>(v);
    return std::isfinite(f) ? static_cast<double>(f) : 0.0;
}

// steady_gains at a blend of 0, without hold or program release: no level
// reaches the mean squares, so the loudest levels and their curves go first,
// then the mean squares and the linked detector together (two recursions that
// overlap). The detector's coefficient is the attack or the release, chosen in
// vector lanes without a branch (which way it goes follows the signal).
void plain_peak_gains(CompressorCore& core, std::span<const WideFrame> in, float* gains) noexcept {
    using level_lanes::Lanes4f;
    const std::size_t n = in.size();
    std::array<float, kRunChunk> curve;
    for (std::size_t t = 0; t < n; ++t) {
        // channel_level's peaks as binary32, then loudest_of (no level is NaN).
        const auto l = static_cast<float>(std::fabs(sidechain_sample(in[t].left)));
        const auto r = static_cast<float>(std::fabs(sidechain_sample(in[t].right)));
        curve[t] = l < r ? r : l;
    }
    DynamicsSettings& d = core.detectors[0];
    compressor_kernels().curves(d, curve.data(), curve.data(), n);
    SidechainDetector& s = core.sidechain;
    const double a = s.averaging.value;
    double square_left = s.mean_square_left;
    double square_right = s.mean_square_right;
    // gain_step_db's coefficients: its release term at the program state of 0 it sets.
    const Lanes4f attack = Lanes4f{} + d.attack_coefficient;
    const Lanes4f release =
        Lanes4f{} +
        (d.release_coefficient + d.program_release * 0.0f * (d.slow_release_coefficient - d.release_coefficient));
    Lanes4f gain{d.gain_db};
    for (std::size_t t = 0; t < n; ++t) {
        step_mean_square(sidechain_sample(in[t].left), square_left, a);
        step_mean_square(sidechain_sample(in[t].right), square_right, a);
        const Lanes4f g{curve[t]};
        const Lanes4f coefficient = ((g < 0.0f) & (gain >= g)) != 0 ? attack : release;
        gain = gain + (g - gain) * coefficient;
        gains[t] = gain[0];
    }
    s.mean_square_left = square_left;
    s.mean_square_right = square_right;
    if (n > 0) {
        d.gain_db = gain[0];
        d.program_state = 0.0f;
    }
}

// steady_gains' linked gains in dB, any blend, hold or program release.
void steady_gains_db(CompressorCore& core, std::span<const WideFrame> in, float* gains) noexcept {
    const std::size_t n = in.size();
    std::array<float, kRunChunk> loudest;
    std::array<float, kRunChunk> linked_db;
    // SidechainDetector::process with the filters and ramps left out.
    SidechainDetector& s = core.sidechain;
    const double a = s.averaging.value;
    const double c = s.blend.value;
    // The mean squares in registers, stored back after the frames.
    double square_left = s.mean_square_left;
    double square_right = s.mean_square_right;
    std::size_t t = 0;
    if (square_left == 0.0 && square_right == 0.0) {
        // Silent frames on silent mean squares: each step gives +0 levels and
        // keeps the squares +0, without the recursions' latency.
        for (; t < n; ++t) {
            const double x = sidechain_sample(in[t].left);
            const double y = sidechain_sample(in[t].right);
            if (!(x == 0.0 && y == 0.0)) break;
            loudest[t] = 0.0f;
        }
        if (t > 0) square_left = square_right = 0.0;
    }
    for (; t < n; ++t) {
        const double x = sidechain_sample(in[t].left);
        const double y = sidechain_sample(in[t].right);
        const auto level_l = static_cast<float>(channel_level(x, square_left, a, c));
        const auto level_r = static_cast<float>(channel_level(y, square_right, a, c));
        loudest[t] = loudest_of(level_l, level_r);
    }
    s.mean_square_left = square_left;
    s.mean_square_right = square_right;
    level_dbs(std::span(loudest.data(), n), linked_db);
    // A step that left the state as it was, from the same level, does so again:
    // the rest of that level's frames take its gain without the recursion.
    // The detector worked on as a local copy: its state stays in registers and
    // its settings are not reloaded after each store of a gain.
    DynamicsSettings d = core.detectors[0];
    bool held = false;
    float last = 0.0f;
    for (t = 0; t < n; ++t) {
        if (held && same_bits(linked_db[t], linked_db[t - 1])) {
            gains[t] = last;
            continue;
        }
        const float gain = d.gain_db;
        const float program = d.program_state;
        const std::uint64_t hold = d.hold_counter;
        last = gain_step_db(d, linked_db[t]);
        gains[t] = last;
        // The state compared only before a repeated level (a sounding input rarely has one).
        held = t + 1 < n && same_bits(linked_db[t + 1], linked_db[t]) && same_bits(d.gain_db, gain) &&
               same_bits(d.program_state, program) && d.hold_counter == hold;
    }
    core.detectors[0] = d;
}

// The steady path's gains (makeup included, the same for both channels) over
// at most kRunChunk frames: the sidechain's levels, their logarithms, the
// linked detector and the powers, each stage over the frames before the next.
void steady_gains(CompressorCore& core, std::span<const WideFrame> in, float* gains) noexcept {
    const std::size_t n = in.size();
    const DynamicsSettings& linked = core.detectors[0];
    if (core.sidechain.blend.value == 0.0 && linked.hold_samples == 0 && linked.hold_counter == 0 &&
        linked.program_release == 0.0f) {
        plain_peak_gains(core, in, gains);
    } else {
        steady_gains_db(core, in, gains);
    }
    db_gains(std::span(gains, n));
    const float makeup = linked.makeup_gain;
    for (std::size_t t = 0; t < n; ++t) gains[t] *= makeup;
}

}  // namespace

void compressor_core_process_run(CompressorCore& core, std::span<const WideFrame> in,
                                 std::span<CompressorGains> out) noexcept {
    check(in.size() == out.size(), "a compressor run gives one gain pair per frame");
    std::array<FrameLevels, kRunChunk> frames;
    std::array<float, kRunChunk> loudest;
    std::array<float, kRunChunk> left_level;
    std::array<float, kRunChunk> right_level;
    std::array<float, kRunChunk> linked_db;
    std::array<float, kRunChunk> left_db;
    std::array<float, kRunChunk> right_db;
    for (std::size_t start = 0; start < in.size(); start += kRunChunk) {
        const std::size_t n = std::min(kRunChunk, in.size() - start);
        core.started = true;
        // Steady: the link whole, no loosening, no listen path; the frames' table is left out.
        if (sidechain_steady(core)) {
            steady_gains(core, in.subspan(start, n), left_db.data());
            for (std::size_t t = 0; t < n; ++t) {
                const auto l = static_cast<float>(in[start + t].left);
                const auto r = static_cast<float>(in[start + t].right);
                const float gain = left_db[t];
                out[start + t] = {{std::isfinite(l) ? l : 0.0f, std::isfinite(r) ? r : 0.0f}, gain, gain, 0.0f};
            }
            continue;
        }
        bool unlinked = false;
        for (std::size_t t = 0; t < n; ++t) {
            const FrameLevels f =
                frame_levels(core, static_cast<float>(in[start + t].left), static_cast<float>(in[start + t].right));
            frames[t] = f;
            loudest[t] = loudest_of(f.left, f.right);
            left_level[t] = f.left;
            right_level[t] = f.right;
            unlinked |= f.link != 1.0;
        }
        level_dbs(std::span(loudest.data(), n), linked_db);
        if (unlinked) {
            level_dbs(std::span(left_level.data(), n), left_db);
            level_dbs(std::span(right_level.data(), n), right_db);
        }
        DynamicsSettings& linked = core.detectors[0];
        for (std::size_t t = 0; t < n; ++t) {
            const FrameLevels& f = frames[t];
            if (f.loosens) loosen_link(core);
            const float g = gain_step_db(linked, linked_db[t]);
            if (f.link != 1.0) {
                const float kf = static_cast<float>(f.link);
                const float gl = gain_step_db(core.detectors[1], left_db[t]);
                const float gr = gain_step_db(core.detectors[2], right_db[t]);
                left_db[t] = g * kf + gl * (1.0f - kf);
                right_db[t] = g * kf + gr * (1.0f - kf);
            } else {
                left_db[t] = right_db[t] = g;
            }
        }
        db_gains(std::span(left_db.data(), n));
        if (unlinked) db_gains(std::span(right_db.data(), n));
        for (std::size_t t = 0; t < n; ++t) {
            const FrameLevels& f = frames[t];
            const float makeup = linked.makeup_gain;
            const float l = left_db[t] * makeup;
            const float r = (unlinked ? right_db[t] : left_db[t]) * makeup;
            out[start + t] = {f.listen, l, r, f.listen_amount};
        }
    }
}

void compressor_core_steady_run(CompressorCore& core, std::span<const WideFrame> in, std::span<float> gains) noexcept {
    check(in.size() == gains.size() && sidechain_steady(core), "a steady compressor run gives one gain per frame");
    for (std::size_t start = 0; start < in.size(); start += kRunChunk) {
        const std::size_t n = std::min(kRunChunk, in.size() - start);
        core.started = true;
        steady_gains(core, in.subspan(start, n), gains.data() + start);
    }
}

void compressor_core_reset(CompressorCore& core) noexcept {
    core.started = false;
    for (DynamicsSettings& d : core.detectors) clear_gain(d);
    core.sidechain.reset();
    land_ramp(core.link);
    land_ramp(core.listen);
}

bool compressor_core_at_rest(const CompressorCore& core) noexcept {
    if (core.listen.value == 0.0 && core.listen.target == 0.0) return true;
    return core.sidechain.filters.silent();
}

bool compressor_core_steady(const CompressorCore& core) noexcept { return sidechain_steady(core); }

void compressor_db_gains(std::span<float> db) noexcept { db_gains(db); }

}  // namespace orrin::fx
