#include "orrin/fx/graph/control.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::fx {
namespace {

constexpr double kFilterRampMs = 12.0;

// Aims one filter of the pair at `frequency`.
void aim(RampedOnePole& filter, bool ramped, double frequency, double rate) noexcept {
    if (frequency > 0.0 && std::isfinite(frequency)) {
        const double top = 0.45 * rate;
        check(top >= 10.0, "ramped filter cut-off range out of order");
        const double t = math::tan(std::numbers::pi * std::clamp(frequency, 10.0, top) / rate);
        const double g = t / (1.0 + t);
        if (std::isfinite(g)) filter.coefficient.target = g;
        filter.enable.target = 1.0;
    } else {
        filter.enable.target = 0.0;
    }
    if (!ramped) {
        filter.enable.value = filter.enable.target;
        land_ramp(filter.coefficient);
        filter.left = 0.0;
        filter.right = 0.0;
    }
}

double filter_channel(double x, double& state, double g, double amount, bool high_pass) noexcept {
    const double v = (x - state) * g;
    const double lp = state + v;
    const double next = v + lp;
    state = std::fabs(next) < 1e-24 ? 0.0 : next;
    return high_pass ? x - amount * lp : x + amount * (lp - x);
}

}  // namespace

ControlSlot ControlSlot::planned(const PlannedParameter& parameter, float sample_rate) noexcept {
    return {parameter_ramp_coefficient(parameter.value, parameter.ramp_ms, static_cast<double>(sample_rate)),
            parameter.value, parameter.ramp_ms, parameter.descriptor};
}

double node_param_smoothed(std::span<ControlSlot> slots, std::size_t index) noexcept {
    check(index < slots.size(), "effect slot index out of range");
    return parameter_ramp_step(slots[index].ramp);
}

bool slot_step_keeps_value(const ControlSlot& slot) noexcept {
    const double v = slot.ramp.value;
    return std::isfinite(v) && std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(slot.ramp.target) &&
           std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(-0.0);
}

ParameterRamps::ParameterRamps(double rate) noexcept : sample_rate(rate) {
    const double c = parameter_ramp_coefficient(0.0, kFilterRampMs, rate).coefficient;
    for (RampedOnePole* f : {&high_pass, &low_pass}) {
        f->coefficient = {0.0, 0.0, c};
        f->enable = {0.0, 0.0, c};
    }
}

void ParameterRamps::set_frequency(bool ramped, double low_cut_hz, double high_cut_hz) noexcept {
    aim(high_pass, ramped, low_cut_hz, sample_rate);
    aim(low_pass, ramped, high_cut_hz, sample_rate);
}

void ParameterRamps::advance(RampedOnePole& filter, WideFrame& frame, bool high_pass) noexcept {
    const double amount = parameter_ramp_step(filter.enable);
    if (filter.enable.target == 0.0 && amount <= 1e-10) {
        filter.left = filter.right = 0.0;
        filter.enable.value = filter.enable.target = 0.0;
        return;
    }
    const double g = parameter_ramp_step(filter.coefficient);
    frame.left = filter_channel(frame.left, filter.left, g, amount, high_pass);
    frame.right = filter_channel(frame.right, filter.right, g, amount, high_pass);
}

RampedFilter::RampedFilter(float sample_rate) noexcept
    : ramps(std::isfinite(sample_rate) ? std::max(static_cast<double>(sample_rate), 8000.0) : 48000.0),
      width(parameter_ramp_coefficient(1.0, kFilterRampMs, ramps.sample_rate)) {}

void RampedFilter::set(double low_cut_hz, double high_cut_hz, double stereo_width) noexcept {
    ramps.set_frequency(started, low_cut_hz, high_cut_hz);
    if (std::isfinite(stereo_width)) {
        width.target = std::clamp(stereo_width, 0.0, 2.0);
        if (!started) width.value = width.target;
    }
}

void land_ramp(ParameterRamp& ramp) noexcept {
    if (std::isfinite(ramp.target)) ramp.value = ramp.target;
}

void ParameterRamps::settle() noexcept {
    for (RampedOnePole* f : {&high_pass, &low_pass}) {
        f->left = f->right = 0.0;
        land_ramp(f->coefficient);
        land_ramp(f->enable);
    }
}

bool ParameterRamps::silent() const noexcept {
    return high_pass.left == 0.0 && high_pass.right == 0.0 && low_pass.left == 0.0 && low_pass.right == 0.0;
}

void RampedFilter::reset() noexcept {
    ramps.settle();
    land_ramp(width);
    started = false;
}

WideFrame RampedFilter::process_wide(WideFrame frame) noexcept {
    started = true;
    ParameterRamps::advance(ramps.high_pass, frame, true);
    ParameterRamps::advance(ramps.low_pass, frame, false);
    const double w = parameter_ramp_step(width);
    if (w != 1.0) {
        if (w == 0.0) {
            frame.left = frame.right = (frame.left + frame.right) / 2.0;
        } else {
            const double e = (w - 1.0) * (frame.left - frame.right) / 2.0;
            frame.left += e;
            frame.right -= e;
        }
    }
    return frame;
}

StereoFrame RampedFilter::process(StereoFrame frame) noexcept {
    const WideFrame out = process_wide({frame.left, frame.right});
    return {static_cast<float>(out.left), static_cast<float>(out.right)};
}

}  // namespace orrin::fx
