#include "orrin/fx/distortion/saturation.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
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

using Oversampler = decltype(Saturation::oversampler);

// Two rows side by side: row i's left and right, then row i + 1's.
using Pair = filter::Lanes4;

Pair load_pair(const float* p) noexcept {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store_pair(float* p, Pair v) noexcept { std::memcpy(p, &v, sizeof v); }

// The wet samples of C frames whose inputs were written past the input stream's end:
// each oversampler stage over all C frames, then the next. Every stage is a
// filter without feedback, so each output sees the operations of C single
// frames in their order; neighbouring outputs go side by side in lane pairs.
void saturation_wet(Saturation& s, std::size_t frames, std::array<float, 2 * kSaturationStretch>& wet) noexcept {
    check(frames >= 1 && frames <= kSaturationStretch, "a saturation stretch holds 1 to 64 frames");
    Oversampler& o = s.oversampler;
    const std::ptrdiff_t row = 2;
    const std::ptrdiff_t pair = 2 * row;
    std::array<Pair, 2 * kSaturationStretch> acc;
    // Stage one: input n gives the half-band sum and input n - 11.
    const float* x = o.input.v.data() + 2 * o.input.end;
    o.input.end += frames;
    const std::size_t firsts = (frames + 1) / 2;
    std::fill_n(acc.begin(), firsts, Pair{});
    oversampled_sums<Pair, 8>(x, pair, row, o.halfband_taps, acc.data(), firsts);
    float* twice = o.doubled.room(2 * frames);
    o.doubled.end += 2 * frames;
    for (std::size_t w = 0; w < firsts; ++w) {
        const Pair sum = 2.0f * acc[w];
        const Pair late = load_pair(x + static_cast<std::ptrdiff_t>(w) * pair - 11 * row);
        // Rows 4 w to 4 w + 3: frame 2 w's sum and late input, then frame 2 w + 1's.
        float* out = twice + 2 * static_cast<std::ptrdiff_t>(w) * pair;
        store_pair(out, _mm_movelh_ps(sum, late));
        store_pair(out + pair, _mm_movehl_ps(late, sum));
    }
    // Stage two: each doubled sample m gives pair m of the raised rate, its
    // first sample the half-band sum, its second the doubled sample m - 11;
    // both go through the shaper.
    const std::size_t pairs = 2 * frames;
    std::fill_n(acc.begin(), frames, Pair{});
    oversampled_sums<Pair, 8>(twice, pair, row, o.halfband_taps, acc.data(), frames);
    float* first = o.shaped_first.room(pairs);
    float* second = o.shaped_second.room(pairs);
    o.shaped_first.end += pairs;
    o.shaped_second.end += pairs;
    const float drive = s.drive_gain;
    const float bias = static_cast<float>(s.controls[kBias]);
    const float curve = static_cast<float>(s.controls[kShape]);
    const float offset = s.dc_offset;
    const auto shaped = [&](Pair v) { return saturation_curve(v * drive + bias, curve) - offset; };
    for (std::size_t w = 0; w < frames; ++w) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(w) * pair;
        store_pair(first + at, shaped(2.0f * acc[w]));
        store_pair(second + at, shaped(load_pair(twice + at - 11 * row)));
    }
    // The decimator: pair p gives half the second sample of pair p - 12 plus
    // the half-band sum over the first samples.
    for (std::size_t w = 0; w < frames; ++w) {
        acc[w] = 0.5f * load_pair(second + static_cast<std::ptrdiff_t>(w) * pair - 12 * row);
    }
    oversampled_sums<Pair, 8>(first, pair, row, o.halfband_taps, acc.data(), frames);
    float* y = o.decimated.room(pairs);
    o.decimated.end += pairs;
    for (std::size_t w = 0; w < frames; ++w) store_pair(y + static_cast<std::ptrdiff_t>(w) * pair, acc[w]);
    // The low-pass over the decimated rows, frame f's newest being row 2 f + 1.
    // Frames f and f + 1 read rows two apart: they go side by side through
    // rows that hold row i beside row i + 2.
    constexpr std::ptrdiff_t kLast = filter::kKaiserLowpassTaps - 1;
    const std::size_t both = frames / 2;
    if (both > 0) {
        std::array<Pair, 4 * kSaturationStretch / 2 + kLast> apart;
        const std::ptrdiff_t oldest = 1 - kLast;
        const std::size_t count = 4 * both + kLast - 3;
        for (std::size_t i = 0; i < count; ++i) {
            const float* r = y + (oldest + static_cast<std::ptrdiff_t>(i)) * row;
            apart[i] = __builtin_shufflevector(load_pair(r), load_pair(r + row), 0, 1, 6, 7);
        }
        std::fill_n(acc.begin(), both, Pair{});
        const float* newest = reinterpret_cast<const float*>(apart.data() + kLast);
        oversampled_sums<Pair, 8>(newest, 4 * pair, pair, o.lowpass_taps, acc.data(), both);
        for (std::size_t u = 0; u < both; ++u) store_pair(wet.data() + 4 * u, acc[u]);
    }
    if (frames % 2 != 0) {
        Pair last{};
        oversampled_sums<Pair, 1>(y + static_cast<std::ptrdiff_t>(2 * frames - 1) * row, 0, row, o.lowpass_taps, &last);
        wet[2 * frames - 2] = last[0];
        wet[2 * frames - 1] = last[1];
    }
}

// C frames in a row: each one's dry sample, the wet samples of all, then each
// one's filters and blend.
void saturation_frames(Saturation& s, const WideFrame* in, const StereoFrame* frame_in, StereoFrame* out,
                       std::size_t frames) noexcept {
    std::array<StereoFrame, kSaturationStretch> dry;
    float* x = s.oversampler.input.room(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const StereoFrame input =
            in ? StereoFrame{static_cast<float>(in[f].left), static_cast<float>(in[f].right)} : frame_in[f];
        const std::uint64_t d = s.dry_position;
        check(d < kSaturationLatency, "index out of bounds");
        dry[f] = {s.left.dry[d], s.right.dry[d]};
        s.left.dry[d] = input.left;
        s.right.dry[d] = input.right;
        s.dry_position = (d + 1) % kSaturationLatency;
        x[2 * f] = input.left;
        x[2 * f + 1] = input.right;
    }
    std::array<float, 2 * kSaturationStretch> wet;
    saturation_wet(s, frames, wet);
    for (std::size_t f = 0; f < frames; ++f) {
        out[f] = {finish(s, s.left, wet[2 * f], dry[f].left), finish(s, s.right, wet[2 * f + 1], dry[f].right)};
    }
}

}  // namespace

StereoFrame saturation_process(Saturation& s, StereoFrame input) noexcept {
    StereoFrame out{};
    saturation_frames(s, nullptr, &input, &out, 1);
    return out;
}

void saturation_process_run(Saturation& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    for (std::size_t t = 0; t < in.size(); t += kSaturationStretch) {
        saturation_frames(s, &in[t], nullptr, &out[t], std::min(kSaturationStretch, in.size() - t));
    }
}

void saturation_reset(Saturation& s) noexcept {
    clear(s.left);
    clear(s.right);
    s.oversampler.clear_state();
    s.dry_position = 0;
}

bool saturation_at_rest(const Saturation& s) noexcept {
    return s.oversampler.silent() && channel_at_rest(s.left) && channel_at_rest(s.right);
}

}  // namespace orrin::fx
