#include "orrin/fx/delay/echo.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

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

double delayed(const HistoryBuffer& history, double d) noexcept {
    const double whole = std::floor(d);
    const std::uint64_t m = whole > 0.0 ? static_cast<std::uint64_t>(whole) : 0;
    const double f = d - static_cast<double>(m);
    return static_cast<double>(history.at(m + 1)) * f + static_cast<double>(history.at(m)) * (1.0 - f);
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
    if (echo.slew_coefficient < 1.0) {
        echo.delay_samples += std::clamp(echo.slew_coefficient * (echo.delay_target - echo.delay_samples), -0.5, 0.5);
    } else {
        echo.delay_samples = echo.delay_target;
    }
    echo.offset_started = true;
    echo.offset += std::clamp((echo.offset_target - echo.offset) * echo.offset_coefficient, -0.25, 0.25);
    const double top = static_cast<double>(echo.left_history.capacity()) - 2.0;
    // fmin takes the bound for a NaN sum.
    const double dl = std::fmin(top, echo.delay_samples + std::max(-echo.offset, 0.0));
    const double dr = std::fmin(top, echo.delay_samples + std::max(echo.offset, 0.0));
    const double yl = delayed(echo.left_history, dl);
    const double yr = delayed(echo.right_history, dr);
    echo.damped_left = flushed(echo.damped_left + (yl - echo.damped_left) * echo.damping_coefficient);
    echo.damped_right = flushed(echo.damped_right + (yr - echo.damped_right) * echo.damping_coefficient);
    ramp_step(echo.feedback);
    const double g = echo.feedback.value;
    const double into_left = echo.ping_pong ? echo.damped_right : echo.damped_left;
    const double into_right = echo.ping_pong ? echo.damped_left : echo.damped_right;
    echo.left_history.push(flush_subnormal(static_cast<float>(left + g * into_left)));
    echo.right_history.push(flush_subnormal(static_cast<float>(right + g * into_right)));
    ramp_step(echo.mix);
    const WideFrame wet = echo.wet_filter.process_wide({yl, yr});
    const double m = echo.mix.value;
    return {static_cast<float>(wet.left * m + left * (1.0 - m)), static_cast<float>(wet.right * m + right * (1.0 - m))};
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
