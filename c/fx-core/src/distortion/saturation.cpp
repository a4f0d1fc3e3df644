#include "orrin/fx/distortion/saturation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/filter/oversample/lanes.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {
namespace {

enum Control : std::size_t { kDrive, kBias, kShape, kLowCut, kHighCut, kCompensation, kGain, kMix };

// NaN on either side counts as a change.
bool changed(double stored, double value) noexcept { return !(stored == value); }

// The wet sample w after the one-poles, output gain and blend with `dry`.
float finish(const Saturation& s, SaturationChannel& c, float w, float dry) noexcept {
    if (s.low_cut == 0.0f) {
        c.low_cut_state = 0.0f;
    } else {
        c.low_cut_state = flush_subnormal(s.low_cut * (w - c.low_cut_state) + c.low_cut_state);
        w = w - c.low_cut_state;
    }
    c.high_cut_state = flush_subnormal((w - c.high_cut_state) * s.high_cut + c.high_cut_state);
    w = c.high_cut_state;
    const float m = static_cast<float>(s.controls[kMix]);
    if (m == 0.0f) return dry;
    w = w * s.output_gain;
    return m == 1.0f ? w : dry + m * (w - dry);
}

void clear(SaturationChannel& c) noexcept {
    c.dry.fill(0.0f);
    c.low_cut_state = 0.0f;
    c.high_cut_state = 0.0f;
}

bool channel_at_rest(const SaturationChannel& c) noexcept {
    return std::all_of(c.dry.begin(), c.dry.end(), [](float v) { return v == 0.0f; }) && c.low_cut_state == 0.0f &&
           c.high_cut_state == 0.0f;
}

}  // namespace

namespace {

// The blend over one sample or four lanes, one operation order for both.
template <class T>
T saturation_curve(T a, float curve) noexcept {
    const T k = filter::lane_clamp(a, -1.0f, 1.0f);
    const T sigmoid = a / filter::lane_sqrt(a * a + 1.0f);
    return ((1.0f - k * k / 3.0f) * k - sigmoid) * curve + sigmoid;
}

}  // namespace

float saturation_shape(float a, float curve) noexcept { return saturation_curve(a, curve); }
filter::Lanes4 saturation_shape(filter::Lanes4 a, float curve) noexcept { return saturation_curve(a, curve); }

Saturation saturation_new(std::span<const double> controls, float sample_rate) {
    Saturation s;
    s.controls.fill(std::numeric_limits<double>::quiet_NaN());
    s.sample_rate = sample_rate;
    saturation_update(s, controls);
    return s;
}

void saturation_update(Saturation& s, std::span<const double> v) noexcept {
    check(v.size() >= kSaturationControls, "saturation descriptor shape");
    const std::array<double, kSaturationControls>& c = s.controls;
    const double rate = s.sample_rate;
    if (changed(c[kDrive], v[kDrive])) s.drive_gain = static_cast<float>(math::pow(10.0, v[kDrive] / 20.0));
    if (changed(c[kBias], v[kBias]) || changed(c[kShape], v[kShape])) {
        // The shaper of a silent input then gives exactly 0 whatever the bias.
        s.dc_offset = saturation_shape(static_cast<float>(v[kBias]), static_cast<float>(v[kShape]));
    }
    if (changed(c[kLowCut], v[kLowCut])) {
        s.low_cut = static_cast<float>(-math::expm1(-2.0 * std::numbers::pi * v[kLowCut] / rate));
    }
    if (changed(c[kHighCut], v[kHighCut])) {
        const double sigma = math::sin(std::numbers::pi * v[kHighCut] / rate);
        const double y = 2.0 * sigma * sigma;
        s.high_cut = static_cast<float>(std::sqrt((2.0 + y) * y) - y);
    }
    if (changed(c[kDrive], v[kDrive]) || changed(c[kCompensation], v[kCompensation]) || changed(c[kGain], v[kGain])) {
        // A negative drive takes nothing off.
        const double taken = std::max(v[kDrive], 0.0) * v[kCompensation];
        s.output_gain = static_cast<float>(math::pow(10.0, (v[kGain] - taken) / 20.0));
    }
    std::copy_n(v.begin(), kSaturationControls, s.controls.begin());
}

namespace {

// F frames in a row: each one's dry sample, then the F oversampled frames side
// by side, then each one's filters and blend. Every state sees the operations
// of F single frames in their order.
template <std::size_t F>
void saturation_frames(Saturation& s, const std::array<StereoFrame, F>& input, StereoFrame* out) noexcept {
    std::array<StereoFrame, F> dry{};
    std::array<std::array<float, 2>, F> x{};
    for (std::size_t f = 0; f < F; ++f) {
        const std::uint64_t d = s.dry_position;
        check(d < kSaturationLatency, "index out of bounds");
        dry[f] = {s.left.dry[d], s.right.dry[d]};
        s.left.dry[d] = input[f].left;
        s.right.dry[d] = input[f].right;
        s.dry_position = (d + 1) % kSaturationLatency;
        x[f] = {input[f].left, input[f].right};
    }
    const float drive = s.drive_gain;
    const float bias = static_cast<float>(s.controls[kBias]);
    const float curve = static_cast<float>(s.controls[kShape]);
    const float offset = s.dc_offset;
    // Both channels' oversamplers side by side; each gets its own bits. The
    // shaper takes two raised-rate samples of both channels per four lanes.
    using Rows = std::array<filter::QuadOversamplerLanes<2>::Row, 4 * F>;
    const std::array<std::array<float, 2>, F> wet = s.oversamplers.process_frame_rows<F>(x, [&](Rows& rows) {
        for (std::size_t q = 0; q < 4 * F; q += 2) {
            const filter::Lanes4 v = _mm_movelh_ps(rows[q].g[0], rows[q + 1].g[0]);
            const filter::Lanes4 y = saturation_curve(v * drive + bias, curve) - offset;
            rows[q].g[0] = y;
            rows[q + 1].g[0] = _mm_movehl_ps(y, y);
        }
    });
    for (std::size_t f = 0; f < F; ++f) {
        out[f] = {finish(s, s.left, wet[f][0], dry[f].left), finish(s, s.right, wet[f][1], dry[f].right)};
    }
}

}  // namespace

StereoFrame saturation_process(Saturation& s, StereoFrame input) noexcept {
    StereoFrame out{};
    saturation_frames<1>(s, {input}, &out);
    return out;
}

void saturation_process_run(Saturation& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    constexpr std::size_t kFrames = 4;
    const auto frame = [&](std::size_t t) {
        return StereoFrame{static_cast<float>(in[t].left), static_cast<float>(in[t].right)};
    };
    std::size_t t = 0;
    for (; t + kFrames <= in.size(); t += kFrames) {
        saturation_frames<kFrames>(s, {frame(t), frame(t + 1), frame(t + 2), frame(t + 3)}, &out[t]);
    }
    for (; t < in.size(); ++t) out[t] = saturation_process(s, frame(t));
}

void saturation_reset(Saturation& s) noexcept {
    clear(s.left);
    clear(s.right);
    s.oversamplers.clear_state();
    s.dry_position = 0;
}

bool saturation_at_rest(const Saturation& s) noexcept {
    return s.oversamplers.silent() && channel_at_rest(s.left) && channel_at_rest(s.right);
}

}  // namespace orrin::fx
