/*
 * Adjusts a stereo signal one sample pair at a time by splitting it into mid and side: the side is
 * high-passed, shelved and scaled, the mid gets a gain, and a monitor stage mixes both back to
 * left and right. stereo_width_new prepares a StereoWidth, stereo_width_update turns control
 * values into coefficients, gains and ramp targets, and stereo_width_process advances the ramps
 * and filters in that same object.
 */
#include "orrin/fx/graph/stereobus.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::fx {
namespace {

// Damping per section: the first alone is a second-order Butterworth high-pass, the other two in
// series form a fourth-order one. The shelf reuses the first.
constexpr double kSectionK[3] = {1.4142135623730951, 1.8477590650225735, 0.7653668647301795};
constexpr double kFlushBelow = 1.1754943508222875e-38;
constexpr double kLargestFloat = 3.4028234663852886e38;

double value_or(std::span<const double> values, std::size_t i, double fallback) noexcept {
    return i < values.size() && std::isfinite(values[i]) ? values[i] : fallback;
}

double trim_db(std::span<const double> values, std::size_t i, double low, double high) noexcept {
    const double v = value_or(values, i, 0.0);
    return std::fabs(v) < 1e-9 ? 0.0 : std::clamp(v, low, high);
}

void design(WidthSection& section, double t) noexcept {
    section.a1 = 1.0 / (1.0 + t * (t + section.k));
    section.a2 = t * section.a1;
    section.a3 = t * section.a2;
}

// Without the flush a decaying state could linger at tiny values; exact zeros are what
// stereo_width_at_rest looks for.
double flushed(double v) noexcept { return std::fabs(v) < kFlushBelow ? 0.0 : v; }

struct SectionOut {
    double band = 0.0;
    double high = 0.0;
};

SectionOut step(WidthSection& s, double x) noexcept {
    const double w = x - s.s2;
    const double bp = s.a1 * s.s1 + s.a2 * w;
    const double lp = s.s2 + s.a2 * s.s1 + s.a3 * w;
    s.s1 = flushed(2.0 * bp - s.s1);
    s.s2 = flushed(2.0 * lp - s.s2);
    return {bp, x - s.k * bp - lp};
}

template <class V>
void restart(LinearRamp<V>& ramp, V target, std::uint32_t length) noexcept {
    ramp.target = target;
    ramp.remaining = length;
}

void advance(LinearRamp<double>& r) noexcept {
    if (r.remaining == 0) return;
    if (r.remaining == 1) {
        r.value = r.target;
    } else {
        // Sharing the remaining distance over the remaining steps gives equal steps: 0 to 1 over 4
        // goes 0.25, 0.5, 0.75, 1. The last step assigns the target itself, so rounding cannot
        // upset exact comparisons such as e == 0.0.
        r.value += (r.target - r.value) / r.remaining;
    }
    --r.remaining;
}

void advance(LinearRamp<std::array<double, 2>>& r) noexcept {
    if (r.remaining == 0) return;
    if (r.remaining == 1) {
        r.value = r.target;
    } else {
        for (std::size_t i = 0; i < 2; ++i) r.value[i] += (r.target[i] - r.value[i]) / r.remaining;
    }
    --r.remaining;
}

template <class V>
void land(LinearRamp<V>& r) noexcept {
    r.value = r.target;
    r.remaining = 0;
}

void clear_states(StereoWidth& w) noexcept {
    for (WidthSection& s : w.bass) s.s1 = s.s2 = 0.0;
    w.shelf.s1 = w.shelf.s2 = 0.0;
}

std::array<double, 2> monitor_weights(double monitor) noexcept {
    if (monitor == 1.0) return {0.0, 0.0};
    if (monitor == 2.0) return {0.0, 1.0};
    return {1.0, 0.0};
}

}  // namespace

StereoWidthSettings stereo_width_settings(std::span<const double> values, float sample_rate) noexcept {
    const double monitor = std::clamp(std::round(value_or(values, 6, 0.0)), 0.0, 2.0);
    const std::array<double, 2> weights = monitor_weights(monitor);
    // Values under 0.000001, negatives included, turn the bass filter off; other small ones are
    // raised to 0.25.
    const double bass = value_or(values, 1, 0.0);
    const double shelf_top = std::min(0.45 * static_cast<double>(sample_rate), 12000.0);
    check(shelf_top >= 500.0, "clamp range");
    // The slots differ from the input order: input 6 becomes the two monitor weights in slots 0
    // and 1, inputs 0 to 5 land in slots 2 to 7, and input 7 is slot 8.
    return {weights[0],
            weights[1],
            std::clamp(value_or(values, 0, 1.0), 0.0, 2.0),
            bass < 0.000001 ? 0.0 : std::clamp(bass, 0.25, 600.0),
            std::clamp(std::round(value_or(values, 2, 0.0)), 0.0, 1.0),
            trim_db(values, 3, -24.0, 12.0),
            std::clamp(value_or(values, 4, 3500.0), 500.0, shelf_top),
            trim_db(values, 5, -12.0, 12.0),
            trim_db(values, 7, -24.0, 12.0)};
}

StereoWidth stereo_width_new(float sample_rate, std::span<const double> values) noexcept {
    StereoWidth w;
    w.sample_rate = std::isfinite(sample_rate) ? std::clamp(sample_rate, 8000.0f, 384000.0f) : 48000.0f;
    w.ramp_length = static_cast<std::uint32_t>(std::round(static_cast<double>(w.sample_rate) * 0.008));
    for (std::size_t i = 0; i < 3; ++i) w.bass[i].k = kSectionK[i];
    w.shelf.k = kSectionK[0];
    // Seeding with the defaults means the update below computes only what differs from them. The
    // ramps are landed afterwards so that the first sample already uses the given settings.
    w.settings = stereo_width_settings({}, w.sample_rate);
    w.monitor.value = w.monitor.target = {w.settings[0], w.settings[1]};
    stereo_width_update(w, values);
    clear_states(w);
    land(w.bass_enable);
    land(w.slope);
    land(w.monitor);
    return w;
}

void stereo_width_update(StereoWidth& w, std::span<const double> values) noexcept {
    const StereoWidthSettings next = stereo_width_settings(values, w.sample_rate);
    // A reference into `w`, so w.settings must be assigned last.
    const StereoWidthSettings& old = w.settings;
    const double rate = w.sample_rate;
    if (next[2] != old[2]) w.width = static_cast<float>(next[2]);
    if (next[3] != old[3]) {
        const double f = next[3];
        // At 0 the old coefficients stay, because the filter still runs while its enable ramp
        // fades out.
        if (f > 0.0) {
            const double t = math::tan(std::numbers::pi * f / rate);
            for (WidthSection& s : w.bass) design(s, t);
        }
        const double enable = f > 0.0 ? 1.0 : 0.0;
        if (enable != w.bass_enable.target) restart(w.bass_enable, enable, w.ramp_length);
    }
    if (next[6] != old[6] || next[7] != old[7]) {
        // Square root of the linear gain: 12 dB gives a = 1.9953, and a * a = 3.981 is the full
        // gain. The shelf's cutoff term depends on it too, hence the test on both settings.
        const double a = math::pow(10.0, 0.025 * next[7]);
        w.shelf_amplitude = a;
        if (next[7] != 0.0) {
            design(w.shelf, std::sqrt(a) * math::tan(std::numbers::pi * next[6] / rate));
        } else {
            // The shelf is skipped while its amplitude is 1, so leftover memory would not decay
            // and stereo_width_at_rest would stay false.
            w.shelf.s1 = w.shelf.s2 = 0.0;
        }
    }
    if (next[5] != old[5]) w.mid_gain = math::pow(10.0, 0.05 * next[5]);
    if (next[8] != old[8]) w.output_gain = math::pow(10.0, 0.05 * next[8]);
    // Compared with the ramp's target, so repeating a value does not restart a ramp under way.
    if (next[4] != w.slope.target) restart(w.slope, next[4], w.ramp_length);
    const std::array<double, 2> weights = {next[0], next[1]};
    if (weights != w.monitor.target) restart(w.monitor, weights, w.ramp_length);
    w.settings = next;
}

std::array<float, 2> stereo_width_process(StereoWidth& w, float left, float right) noexcept {
    // A NaN or infinity let through here would stay in the filter memories and spoil later
    // samples.
    const float l = std::isfinite(left) ? left : 0.0f;
    const float r = std::isfinite(right) ? right : 0.0f;
    const double enable_before = w.bass_enable.value;
    advance(w.bass_enable);
    advance(w.slope);
    advance(w.monitor);
    const double e = w.bass_enable.value;
    if (e == 0.0) {
        // The fade-out has just finished: clear the memory once so that a later fade-in does not
        // start from old audio.
        if (enable_before != 0.0) {
            for (WidthSection& s : w.bass) s.s1 = s.s2 = 0.0;
        }
        // With all else neutral only the width remains, done in float. Sums that overflow fall
        // through to the double path, which bounds its output.
        if (w.shelf_amplitude == 1.0 && w.mid_gain == 1.0 && w.output_gain == 1.0 && w.monitor.value[0] == 1.0 &&
            w.monitor.value[1] == 0.0) {
            const float m = (l + r) / 2.0f;
            const float s = (l - r) / 2.0f * w.width;
            const std::array<float, 2> out = {m + s, m - s};
            if (std::isfinite(out[0]) && std::isfinite(out[1])) return out;
        }
    }
    double m = (static_cast<double>(l) + r) / 2.0;
    double s = (static_cast<double>(l) - r) / 2.0;
    if (e != 0.0) {
        // Both slopes run on each sample so that their memories stay current while `g` crossfades
        // between them.
        const double hp1 = step(w.bass[0], s).high;
        const double hp3 = step(w.bass[2], step(w.bass[1], s).high).high;
        const double g = w.slope.value;
        s = e * ((1.0 - g) * hp1 + g * hp3) + (1.0 - e) * s;
    }
    m *= w.mid_gain;
    const double a = w.shelf_amplitude;
    if (a != 1.0) {
        const SectionOut shelf = step(w.shelf, s);
        // Equals a * a * high + a * k * band + low, as the input is high + k * band + low.
        s = s + (a * a - 1.0) * shelf.high + (a - 1.0) * w.shelf.k * shelf.band;
    }
    s *= w.settings[2];
    const double n = w.monitor.value[0];
    // Weights {1, 0} give m + s and m - s, {0, 0} put the mid on both outputs, and {0, 1} the
    // side.
    const double y = w.monitor.value[1] * s + (1.0 - w.monitor.value[1]) * m;
    const auto bound = [](double v) { return static_cast<float>(std::clamp(v, -kLargestFloat, kLargestFloat)); };
    return {bound((n * s + y) * w.output_gain), bound((y - n * s) * w.output_gain)};
}

void stereo_width_reset(StereoWidth& w) noexcept {
    clear_states(w);
    land(w.bass_enable);
    land(w.slope);
    land(w.monitor);
}

bool stereo_width_at_rest(const StereoWidth& w) noexcept {
    // Only filter memory counts; ramps in progress are ignored.
    for (const WidthSection& s : w.bass) {
        if (s.s1 != 0.0 || s.s2 != 0.0) return false;
    }
    return w.shelf.s1 == 0.0 && w.shelf.s2 == 0.0;
}

}  // namespace orrin::fx
