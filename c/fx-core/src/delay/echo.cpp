#include "orrin/fx/delay/echo.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <numbers>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/same_bits.hpp"

namespace orrin::fx {
namespace {

// A recursive state below the smallest normal binary32 only writes zeros or
// subnormals into a history; it stops at 0 so a tail comes to rest.
constexpr double kFlushBelow = 1.1754943508222875e-38;

double flushed(double v) noexcept { return std::fabs(v) < kFlushBelow ? 0.0 : v; }

void ramp_step(ParameterRamp& r) noexcept {
    if (r.coefficient == 1.0) {
        r.value = r.target;
        return;
    }
    const double gap = r.target - r.value;
    r.value =
        std::isfinite(gap) ? r.value + r.coefficient * gap : r.coefficient * r.target + (1.0 - r.coefficient) * r.value;
}

// A read position: the whole frames back and the fraction toward one more.
struct EchoTap {
    std::uint64_t whole = 0;
    double fraction = 0.0;
};

EchoTap echo_tap(double d) noexcept {
    const double whole = std::floor(d);
    const std::uint64_t m = whole > 0.0 ? static_cast<std::uint64_t>(whole) : 0;
    return {m, d - static_cast<double>(m)};
}

double echo_blend(float older, float newer, double f) noexcept {
    return static_cast<double>(older) * f + static_cast<double>(newer) * (1.0 - f);
}

double delayed(const HistoryBuffer& history, double d) noexcept {
    const EchoTap tap = echo_tap(d);
    return echo_blend(history.at(tap.whole + 1), history.at(tap.whole), tap.fraction);
}

// The reads at `tap` of the next out.size() frames before any of their
// pushes; a tap of `whole` frames reaches back over at most `whole` pushes.
void echo_delayed_ahead(const HistoryBuffer& history, EchoTap tap, std::span<double> out) noexcept {
    const std::uint64_t n = out.size();
    check(n <= tap.whole, "echo read ahead of its line's pending samples");
    const double f = tap.fraction;
    // Oldest first: the sample `whole + 1` frames back is p[0].
    if (const float* p = history.stretch(tap.whole + 1 - n, n + 1)) {
        for (std::uint64_t j = 0; j < n; ++j) out[j] = echo_blend(p[j], p[j + 1], f);
        return;
    }
    for (std::uint64_t j = 0; j < n; ++j)
        out[j] = echo_blend(history.at(tap.whole + 1 - j), history.at(tap.whole - j), f);
}

// The delay's and the offset's next values; a frame whose step gives their
// own bits back holds them for good.
struct EchoGlides {
    double delay = 0.0;
    double offset = 0.0;
};

EchoGlides echo_glided(const EchoState& echo) noexcept {
    EchoGlides g{echo.delay_target, 0.0};
    if (echo.slew_coefficient < 1.0) {
        g.delay = echo.delay_samples +
                  std::clamp(echo.slew_coefficient * (echo.delay_target - echo.delay_samples), -0.5, 0.5);
    }
    g.offset = echo.offset + std::clamp((echo.offset_target - echo.offset) * echo.offset_coefficient, -0.25, 0.25);
    return g;
}

// The two read delays, left and right.
std::pair<double, double> echo_read_delays(const EchoState& echo) noexcept {
    const double top = static_cast<double>(echo.left_history.capacity()) - 2.0;
    // fmin takes the bound for a NaN sum.
    return {std::fmin(top, echo.delay_samples + std::max(-echo.offset, 0.0)),
            std::fmin(top, echo.delay_samples + std::max(echo.offset, 0.0))};
}

WideFrame echo_mixed(WideFrame wet, double m, double left, double right) noexcept {
    return {static_cast<float>(wet.left * m + left * (1.0 - m)), static_cast<float>(wet.right * m + right * (1.0 - m))};
}

}  // namespace

EchoState echo_new(std::uint64_t capacity, float sample_rate, const EchoSettings& settings) {
    EchoState echo;
    echo.left_history = HistoryBuffer(capacity);
    echo.right_history = HistoryBuffer(capacity);
    echo.sample_rate = sample_rate;
    const double t = std::max(static_cast<double>(sample_rate), 1.0) * 0.015;
    const double c = !std::isfinite(t) || t <= 2.220446049250313e-16 ? 1.0 : 1.0 - math::exp(-1.0 / t);
    echo.feedback = {0.35, 0.35, c};
    echo.mix = {0.25, 0.25, c};
    const double r = std::isfinite(sample_rate) ? std::max(static_cast<double>(sample_rate), 8000.0) : 48000.0;
    echo.samples_per_ms = r / 1000.0;
    echo.offset_coefficient = 1.0 - math::exp(-1.0 / (24.0 * r / 1000.0));
    echo.wet_filter = RampedFilter(sample_rate);
    echo_apply_settings(echo, settings);
    land_ramp(echo.feedback);
    land_ramp(echo.mix);
    echo.delay_samples = echo.delay_target;
    return echo;
}

void echo_apply_settings(EchoState& echo, const EchoSettings& s) noexcept {
    const double length = static_cast<double>(echo.left_history.capacity());
    check(length > 2.0, "echo histories must have an addressable storage layout");
    const double d = std::isfinite(s.delay_ms) ? std::max(s.delay_ms, 0.0) : 350.0;
    echo.delay_target = std::min(length - 2.0, std::max(1.0, d * echo.sample_rate / 1000.0));
    const double slew = std::clamp(std::isfinite(s.slew_ms) ? s.slew_ms : 80.0, 0.0, 5000.0);
    echo.slew_coefficient = slew > 0.0 ? 1.0 - math::exp(-1.0 / (slew / 1000.0 * echo.sample_rate)) : 1.0;
    const double top = 0.45 * echo.sample_rate;
    check(top >= 200.0, "clamp range");
    const double f = std::clamp(std::isfinite(s.damping_hz) ? s.damping_hz : 4500.0, 200.0, top);
    echo.damping_coefficient = 1.0 - math::exp(-2.0 * std::numbers::pi * f / echo.sample_rate);
    echo.feedback.target = std::clamp(std::isfinite(s.feedback) ? s.feedback : 0.35, 0.0, 0.98);
    echo.mix.target = std::clamp(std::isfinite(s.mix) ? s.mix : 0.25, 0.0, 1.0);
    echo.ping_pong = s.ping_pong;
    if (!echo.started) echo.delay_samples = echo.delay_target;
}

void echo_set_offset(EchoState& echo, double stereo_offset_ms) noexcept {
    if (!std::isfinite(stereo_offset_ms)) return;
    echo.offset_target = std::clamp(stereo_offset_ms, -100.0, 100.0) * echo.samples_per_ms;
    if (!echo.offset_started) echo.offset = echo.offset_target;
}

WideFrame echo_process(EchoState& echo, double left, double right) noexcept {
    echo.started = true;
    echo.offset_started = true;
    const EchoGlides g = echo_glided(echo);
    echo.delay_samples = g.delay;
    echo.offset = g.offset;
    const auto [dl, dr] = echo_read_delays(echo);
    const double yl = delayed(echo.left_history, dl);
    const double yr = delayed(echo.right_history, dr);
    echo.damped_left = flushed(echo.damped_left + (yl - echo.damped_left) * echo.damping_coefficient);
    echo.damped_right = flushed(echo.damped_right + (yr - echo.damped_right) * echo.damping_coefficient);
    ramp_step(echo.feedback);
    const double fb = echo.feedback.value;
    const double into_left = echo.ping_pong ? echo.damped_right : echo.damped_left;
    const double into_right = echo.ping_pong ? echo.damped_left : echo.damped_right;
    echo.left_history.push(flush_subnormal(static_cast<float>(left + fb * into_left)));
    echo.right_history.push(flush_subnormal(static_cast<float>(right + fb * into_right)));
    ramp_step(echo.mix);
    return echo_mixed(echo.wet_filter.process_wide({yl, yr}), echo.mix.value, left, right);
}

namespace {

constexpr std::size_t kEchoStretch = 64;

using Lanes2d = double __attribute__((vector_size(16)));
using Lanes4d = double __attribute__((vector_size(32)));
using Lanes4f = float __attribute__((vector_size(16)));
using Bits4f = std::uint32_t __attribute__((vector_size(16)));

// Whether a step gives the ramp's own value bits back, and so every later step.
bool echo_ramp_holds(const ParameterRamp& r) noexcept {
    ParameterRamp next = r;
    ramp_step(next);
    return same_bits(next.value, r.value);
}

// flushed for both channels at once: the same comparison, a NaN kept. The
// select is taken only where a lane flushes, so the damping's chain does not
// wait on the comparison.
Lanes2d flushed_pair(Lanes2d v) noexcept {
    using Bits2d = std::uint64_t __attribute__((vector_size(16)));
    const Lanes2d magnitude = orrin::bit_cast<Lanes2d>(orrin::bit_cast<Bits2d>(v) & 0x7FFF'FFFF'FFFF'FFFFull);
    const auto small = magnitude < kFlushBelow;
    if ((small[0] | small[1]) == 0) return v;
    return small ? Lanes2d{} : v;
}

// flush_subnormal of four binary32 roundings.
Lanes4f flushed_binary32(const Lanes4d& v) noexcept {
    const Lanes4f f = __builtin_convertvector(v, Lanes4f);
    const auto bits = orrin::bit_cast<Bits4f>(f);
    const auto subnormal = ((bits & 0x7F80'0000u) == 0) & ((bits & 0x007F'FFFFu) != 0);
    return subnormal ? Lanes4f{} : f;
}

// Up to kEchoStretch frames at held delays whose whole parts reach back past
// all of them: the reads first, then the damped feedback frame by frame (both
// channels in one pair), the pushes and the mix four frames at a time, the
// wet filter between. The frame form's steps per value.
void echo_stretch(EchoState& echo, EchoTap left_tap, EchoTap right_tap, std::span<const WideFrame> in,
                  std::span<StereoFrame> out) noexcept {
    const std::size_t n = in.size();
    constexpr std::size_t kRow = kEchoStretch;
    std::array<double, kRow> yl, yr, dl, dr, fbs, mixs;
    std::array<float, kRow> pl, pr;
    // Filled frame by frame below; value-initialised frames would cost a fill.
    alignas(WideFrame) std::byte wet_bytes[kEchoStretch * sizeof(WideFrame)];
    echo_delayed_ahead(echo.left_history, left_tap, std::span(yl).first(n));
    echo_delayed_ahead(echo.right_history, right_tap, std::span(yr).first(n));
    const Lanes2d k = {echo.damping_coefficient, echo.damping_coefficient};
    Lanes2d damped = {echo.damped_left, echo.damped_right};
    ParameterRamp feedback = echo.feedback, wet_mix = echo.mix;
    const bool held = echo_ramp_holds(feedback) && echo_ramp_holds(wet_mix);
    for (std::size_t t = 0; t < n; ++t) {
        const Lanes2d y = {yl[t], yr[t]};
        damped = flushed_pair(damped + (y - damped) * k);
        dl[t] = damped[0];
        dr[t] = damped[1];
        ::new (static_cast<void*>(wet_bytes + t * sizeof(WideFrame))) WideFrame{yl[t], yr[t]};
        if (!held) {
            ramp_step(feedback);
            fbs[t] = feedback.value;
            ramp_step(wet_mix);
            mixs[t] = wet_mix.value;
        }
    }
    echo.damped_left = damped[0];
    echo.damped_right = damped[1];
    echo.feedback = feedback;
    echo.mix = wet_mix;
    if (held) {
        std::fill_n(fbs.begin(), n, feedback.value);
        std::fill_n(mixs.begin(), n, wet_mix.value);
    }
    const std::array<double, kRow>& into_left = echo.ping_pong ? dr : dl;
    const std::array<double, kRow>& into_right = echo.ping_pong ? dl : dr;
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        Lanes4d fb, to_left, to_right;
        std::memcpy(&fb, fbs.data() + j, sizeof fb);
        std::memcpy(&to_left, into_left.data() + j, sizeof to_left);
        std::memcpy(&to_right, into_right.data() + j, sizeof to_right);
        const Lanes4d left = {in[j].left, in[j + 1].left, in[j + 2].left, in[j + 3].left};
        const Lanes4d right = {in[j].right, in[j + 1].right, in[j + 2].right, in[j + 3].right};
        const Lanes4f a = flushed_binary32(left + fb * to_left);
        const Lanes4f b = flushed_binary32(right + fb * to_right);
        for (std::size_t l = 0; l < 4; ++l) {
            pl[j + l] = a[l];
            pr[j + l] = b[l];
        }
    }
    for (; j < n; ++j) {
        pl[j] = flush_subnormal(static_cast<float>(in[j].left + fbs[j] * into_left[j]));
        pr[j] = flush_subnormal(static_cast<float>(in[j].right + fbs[j] * into_right[j]));
    }
    echo.left_history.push_run(std::span(pl).first(n));
    echo.right_history.push_run(std::span(pr).first(n));
    WideFrame* const wet = std::launder(reinterpret_cast<WideFrame*>(wet_bytes));
    echo.wet_filter.process_wide_run(std::span(wet, n));
    for (std::size_t t = 0; t < n; ++t) {
        const WideFrame y = echo_mixed(wet[t], mixs[t], in[t].left, in[t].right);
        out[t] = {static_cast<float>(y.left), static_cast<float>(y.right)};
    }
}

// Asks the cache for `count` samples of `line` from the one `back` frames
// behind the write position after `ahead` more pushes on: the line is read
// far behind its writes and overwritten long after, and in a busy graph
// those samples have left the cache. A hint alone: nothing it reads reaches
// a value.
void prefetch_samples(const HistoryBuffer& line, std::uint64_t back, std::size_t ahead, std::size_t count) noexcept {
    const std::uint64_t size = line.capacity();
    if (count == 0 || size < 4 * kEchoStretch || back >= size || ahead > kEchoStretch || count > kEchoStretch + 1) {
        return;
    }
    constexpr std::uint64_t kLine = 64 / sizeof(float);
    std::uint64_t first = line.write_position() + ahead + (size - back);
    while (first >= size) first -= size;
    const float* const samples = line.samples().data();
    std::uint64_t at = first;
    for (std::uint64_t k = 0; k < count; k += kLine) {
        __builtin_prefetch(samples + at);
        at += kLine;
        if (at >= size) at -= size;
    }
    // The last sample's line.
    const std::uint64_t last = first + count - 1;
    __builtin_prefetch(samples + (last < size ? last : last - size));
}

// The samples a stretch of n frames `from` pushes on reads at `tap` (n + 1
// of them) and the slots its pushes overwrite.
void prefetch_stretch(const HistoryBuffer& line, EchoTap tap, std::size_t from, std::size_t n) noexcept {
    if (n == 0) return;
    prefetch_samples(line, tap.whole + 1, from, n + 1);
    prefetch_samples(line, 0, from, n);
}

}  // namespace

void echo_process_run(EchoState& echo, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    std::size_t t = 0;
    bool asked = false;
    while (t < in.size()) {
        const EchoGlides g = echo_glided(echo);
        const auto [dl, dr] = echo_read_delays(echo);
        const EchoTap left_tap = echo_tap(dl);
        const EchoTap right_tap = echo_tap(dr);
        const std::size_t reach = std::min(left_tap.whole, right_tap.whole);
        if (!same_bits(g.delay, echo.delay_samples) || !same_bits(g.offset, echo.offset) || reach == 0) {
            const WideFrame y = echo_process(echo, in[t].left, in[t].right);
            out[t] = {static_cast<float>(y.left), static_cast<float>(y.right)};
            ++t;
            asked = false;
            continue;
        }
        echo.started = true;
        echo.offset_started = true;
        const std::size_t n = std::min({kEchoStretch, in.size() - t, reach});
        // This stretch's reads (unless the last stretch asked for them) and the next one's, at these taps.
        const std::size_t next = std::min(kEchoStretch, in.size() - t - n);
        for (const auto& [line, tap] :
             {std::pair{&echo.left_history, left_tap}, std::pair{&echo.right_history, right_tap}}) {
            if (!asked) prefetch_stretch(*line, tap, 0, n);
            prefetch_stretch(*line, tap, n, next);
        }
        asked = true;
        echo_stretch(echo, left_tap, right_tap, in.subspan(t, n), out.subspan(t, n));
        t += n;
    }
}

void echo_reset(EchoState& echo) noexcept {
    echo.offset = echo.offset_target;
    echo.offset_started = false;
    echo.wet_filter.reset();
    echo.left_history.clear();
    echo.right_history.clear();
    echo.damped_left = echo.damped_right = 0.0;
    echo.delay_samples = echo.delay_target;
    echo.started = false;
    land_ramp(echo.feedback);
    land_ramp(echo.mix);
}

bool echo_at_rest(const EchoState& echo) noexcept {
    return echo.left_history.is_silent() && echo.right_history.is_silent() && echo.damped_left == 0.0 &&
           echo.damped_right == 0.0 && echo.wet_filter.ramps.silent();
}

}  // namespace orrin::fx
