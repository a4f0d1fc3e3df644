#include "orrin/fx/reverb/dattorro.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/fx/delay/echo.hpp"

namespace orrin::fx {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
constexpr std::array<float, 4> kStartPhases = {0.0f, kPi / 3.0f, 2.0f * kPi / 3.0f, kPi};

float clamped_if_finite(double value, float stored, float low, float high) noexcept {
    return std::isfinite(value) ? std::clamp(static_cast<float>(value), low, high) : stored;
}

// The all-pass step around the sample written one buffer length ago. Every
// stored value is flushed, so a silent tail reaches exact zeros.
float allpass(PlateAllpass& a, float x) noexcept {
    const float d = a.buffer.at(0);
    const float y = d - a.gain * x;
    a.buffer.push(flush_subnormal(x + a.gain * y));
    return y;
}

float step_glide(OnePoleGlide& r) noexcept {
    r.value += (r.target - r.value) * r.coefficient;
    return r.value;
}

template <class Plate, class F>
void for_each_buffer(Plate& p, F&& f) {
    for (auto& a : p.tank_allpasses) f(a.buffer);
    for (auto& a : p.input_allpasses) f(a.buffer);
    for (auto& line : p.lines) f(line);
    for (auto& a : p.output_allpasses) f(a.buffer);
    f(p.predelay);
}

}  // namespace

PlateReverb plate_reverb_new(const PlateLayout& layout) {
    PlateReverb p;
    const float r = layout.sample_rate;
    p.sample_rate = r;
    p.excursion = layout.excursion;
    for (std::size_t i = 0; i < 4; ++i) {
        p.tank_allpasses[i] = {HistoryBuffer(layout.tank_allpasses[i].samples), layout.tank_bases[i], 0.618f};
        p.input_allpasses[i] = {HistoryBuffer(layout.input_allpasses[i].samples), 0, i < 2 ? 0.75f : 0.625f};
        p.lines[i] = HistoryBuffer(layout.lines[i].samples);
    }
    p.phases = kStartPhases;
    p.phase_increments = layout.phase_increments;
    for (std::size_t side = 0; side < 2; ++side) {
        p.output_allpasses[2 * side] = {HistoryBuffer(layout.output_first[side].samples), 0, 0.5f};
        p.output_allpasses[2 * side + 1] = {HistoryBuffer(layout.output_second[side].samples), 0, 0.5f};
    }
    p.predelay = HistoryBuffer(layout.predelay.samples);
    p.wet_filter = RampedFilter(r);
    p.damping_coefficient = 1.0f - math::expf(-kTwoPi * 7200.0f / r);
    p.low_cut_coefficient = 1.0f - math::expf(-kTwoPi * 25.0f / r);
    const float t = 0.018f * std::max(r, 1.0f);
    const float c = t <= 0x1p-23f ? 1.0f : 1.0f - math::expf(-1.0f / t);
    p.diffusion = {1.0f, 1.0f, c};
    p.tank_diffusion = {1.0f, 1.0f, c};
    return p;
}

void plate_reverb_set_controls(PlateReverb& p, const std::array<double, 4>& values) noexcept {
    p.decay = clamped_if_finite(values[0], p.decay, 0.0f, 0.999f);
    plate_reverb_set_damping(p, values[1]);
    p.mix = clamped_if_finite(values[2], p.mix, 0.0f, 1.0f);
    p.predelay_ms = clamped_if_finite(values[3], p.predelay_ms, 0.0f, 200.0f);
}

void plate_reverb_set_damping(PlateReverb& p, double damping) noexcept {
    p.damping = clamped_if_finite(damping, p.damping, 0.0f, 0.999f);
    const float fc = 1500.0f + 9500.0f * (1.0f - p.damping);
    p.damping_coefficient = 1.0f - math::expf(-kTwoPi * fc / p.sample_rate);
}

void plate_reverb_set_diffusion(PlateReverb& p, double diffusion, double tank_diffusion) noexcept {
    const auto aim = [&](OnePoleGlide& r, double value) {
        const float v = std::clamp(static_cast<float>(value), 0.0f, 1.0f);
        if (!std::isfinite(v)) return;
        r.target = v;
        if (!p.started) r.value = v;
    };
    aim(p.diffusion, diffusion);
    aim(p.tank_diffusion, tank_diffusion);
}

StereoFrame plate_reverb_process(PlateReverb& p, float left, float right) noexcept {
    p.started = true;
    const float m = (left + right) * 0.5f;
    p.predelay.push(flush_subnormal(m));
    const float frames = std::floor(p.predelay_ms * p.sample_rate / 1000.0f);
    const std::uint64_t longest = p.predelay.capacity() - 1;
    const std::uint64_t k = frames > 0.0f ? std::min(static_cast<std::uint64_t>(frames), longest) : 0;
    float v = p.predelay.at(k + 1);

    const float diffusion = step_glide(p.diffusion);
    const float g1 = 0.75f * diffusion;
    const float g2 = 0.625f * diffusion;
    for (std::size_t i = 0; i < 4; ++i) {
        p.input_allpasses[i].gain = i < 2 ? g1 : g2;
        v = allpass(p.input_allpasses[i], v);
    }

    const float t = 0.618f * step_glide(p.tank_diffusion);
    const auto excursion = static_cast<float>(p.excursion);
    std::array<float, 4> y{};
    for (std::size_t i = 0; i < 4; ++i) {
        const float a = p.lines[i].at(0);
        float& d = p.damping_states[i];
        float& h = p.low_cut_states[i];
        d = flush_subnormal(d + (a - d) * p.damping_coefficient);
        h = flush_subnormal(h + (d - h) * p.low_cut_coefficient);
        const float u = d - h;
        const float q = std::round((math::sinf(p.phases[i]) + 1.0f) * 0.5f * excursion);
        const std::uint64_t delay = p.tank_allpasses[i].base_delay + static_cast<std::uint64_t>(std::min(excursion, q));
        p.phases[i] += p.phase_increments[i];
        if (p.phases[i] > kTwoPi) p.phases[i] -= kTwoPi;
        PlateAllpass& ap = p.tank_allpasses[i];
        ap.gain = t;
        // The read comes before the write, so `delay` frames back is at(delay).
        const float c = ap.buffer.at(delay);
        y[i] = c - t * u;
        ap.buffer.push(flush_subnormal(u + t * y[i]));
    }

    const float s = 0.5f * (y[0] + y[1] + y[2] + y[3]);
    for (std::size_t i = 0; i < 4; ++i) {
        const float f = p.decay * (s - y[i]);
        // Only lines 0 and 2 take the diffused input; 1 and 3 hear it through the matrix.
        p.lines[i].push(flush_subnormal(i % 2 == 0 ? f + v : f));
    }

    const float out_left = allpass(p.output_allpasses[1], allpass(p.output_allpasses[0], 0.7f * (y[0] + y[1])));
    const float out_right = allpass(p.output_allpasses[3], allpass(p.output_allpasses[2], 0.7f * (y[2] + y[3])));
    const StereoFrame wet = p.wet_filter.process({out_left, out_right});
    return {wet.left * p.mix + left * (1.0f - p.mix), wet.right * p.mix + right * (1.0f - p.mix)};
}

void plate_reverb_reset(PlateReverb& p) noexcept {
    p.started = false;
    if (std::isfinite(p.diffusion.target)) p.diffusion.value = p.diffusion.target;
    if (std::isfinite(p.tank_diffusion.target)) p.tank_diffusion.value = p.tank_diffusion.target;
    p.wet_filter.reset();
    for_each_buffer(p, [](HistoryBuffer& b) { b.clear(); });
    p.damping_states = {};
    p.low_cut_states = {};
    p.phases = kStartPhases;
}

bool plate_reverb_at_rest(const PlateReverb& p) noexcept {
    bool silent = true;
    for_each_buffer(p, [&](const HistoryBuffer& b) { silent = silent && b.is_silent(); });
    return silent && states_silent({p.damping_states, p.low_cut_states}) && p.wet_filter.ramps.silent();
}

}  // namespace orrin::fx
