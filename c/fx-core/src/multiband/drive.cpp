#include "orrin/fx/multiband/drive.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {
namespace {

enum Control : std::size_t { kLowCrossover, kHighCrossover, kMix, kGain, kCompensation, kMonitor, kFirstBand };
constexpr std::size_t kBandControls = 5;

bool changed(double stored, double value) noexcept { return !(stored == value); }

// A choice truncated toward zero; negatives and NaN give 0, the top stays in range.
std::uint64_t choice(double value, std::uint64_t last) noexcept {
    return value > 0.0 ? static_cast<std::uint64_t>(std::min(std::trunc(value), static_cast<double>(last))) : 0;
}

float db_gain(double db) noexcept { return static_cast<float>(math::pow(10.0, db / 20.0)); }

DriveBandSettings band_settings(std::span<const double> v, std::size_t band) noexcept {
    const std::size_t i = kFirstBand + kBandControls * band;
    return {v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4]};
}

// The glides toward one weight of 1 at `index` and 0 elsewhere.
template <std::size_t N>
void aim(std::array<filter::ParameterRamp, N>& ramps, std::uint64_t index) noexcept {
    for (std::size_t k = 0; k < N; ++k) ramps[k].target = k == index ? 1.0 : 0.0;
}

template <std::size_t N>
void snap(std::array<filter::ParameterRamp, N>& ramps) noexcept {
    for (filter::ParameterRamp& r : ramps) r.value = r.target;
}

template <std::size_t N>
std::array<filter::ParameterRamp, N> weights_at(std::uint64_t index, float sample_rate) noexcept {
    std::array<filter::ParameterRamp, N> ramps;
    for (std::size_t k = 0; k < N; ++k) ramps[k] = weight_ramp(k == index ? 1.0 : 0.0, sample_rate);
    return ramps;
}

template <std::size_t N>
std::array<float, N> advance(std::array<filter::ParameterRamp, N>& ramps) noexcept {
    std::array<float, N> out{};
    for (std::size_t k = 0; k < N; ++k) out[k] = ramp_step(ramps[k]);
    return out;
}

// A band's settings, gains and coefficients.
void drive_band_set(DriveBand& b, const DriveBandSettings& s, float sample_rate, double compensation) noexcept {
    const double rate = sample_rate;
    b.curve = choice(s.curve, 2);
    b.curves = weights_at<3>(b.curve, sample_rate);
    b.drive_db = static_cast<float>(s.drive_db);
    b.drive_gain = db_gain(s.drive_db);
    b.compensation_gain = db_gain(-s.drive_db * compensation);
    b.drive_mix = static_cast<float>(s.drive_mix);
    b.level_gain = db_gain(s.level_db);
    b.transient_protect = static_cast<float>(s.transient_protect);
    b.fast_coefficient = static_cast<float>(1.0 - math::exp(-1000.0 / (0.6 * rate)));
    b.slow_coefficient = static_cast<float>(1.0 - math::exp(-1000.0 / (24.0 * rate)));
    b.dc_coefficient = static_cast<float>(1.0 - math::exp(-2.0 * std::numbers::pi * 5.0 / rate));
}

// The change this band adds to its dry signal `dry` in channel c, from the shaped sample w.
float drive_band_channel(DriveBand& b, std::size_t c, float w, float dry, float mix) noexcept {
    float& state = b.dc[c];
    if (b.dc_coefficient == 0.0f) {
        state = 0.0f;
    } else {
        state = flush_subnormal(state + (w - state) * b.dc_coefficient);
        w = w - state;
    }
    const float y = ((w * b.compensation_gain - dry) * mix + dry) * b.level_gain;
    return y - dry;
}

}  // namespace

float drive_curve_algebraic(float u) noexcept { return u / std::sqrt(1.0f + u * u); }

float drive_curve_cubic(float u) noexcept {
    const float c = std::clamp(u, -1.0f, 1.0f);
    return c * (1.0f - c * c / 3.0f);
}

float drive_curve_biased(float u) noexcept {
    const float t = u + 0.42f;
    return (t / std::sqrt(1.0f + t * t) - 0.3872324824333191f) * 1.2759466171264648f;
}

float ramp_step(filter::ParameterRamp& r) noexcept {
    if (r.coefficient == 1.0) {
        r.value = r.target;
    } else {
        const double distance = r.target - r.value;
        r.value = std::isfinite(distance) ? r.value + r.coefficient * distance
                                          : r.target * r.coefficient + (1.0 - r.coefficient) * r.value;
        if (std::isfinite(r.target) && std::fabs(r.value - r.target) <= 1e-7) r.value = r.target;
    }
    return static_cast<float>(r.value);
}

namespace {

// The curve blends of F frames, frame f's weights and inputs at index f.
template <std::size_t F>
std::array<std::array<float, 6>, F> drive_shape_frames(
    filter::QuadOversamplerLanes<6>& oversamplers, const std::array<DriveBand, 3>& bands,
    const std::array<std::array<std::array<float, 3>, 3>, F>& weights,
    const std::array<std::array<StereoFrame, 3>, F>& x) noexcept {
    // The one curve a band with a resting blend evaluates, or 3 for the weighted blend.
    std::array<std::array<std::size_t, 3>, F> curve{};
    std::array<float, 3> gain{};
    std::array<std::array<float, 6>, F> in{};
    for (std::size_t f = 0; f < F; ++f) {
        for (std::size_t b = 0; b < 3; ++b) {
            const std::array<float, 3>& w = weights[f][b];
            curve[f][b] = 3;
            for (std::size_t k = 0; k < 3; ++k) {
                if (w[k] == 1.0f && w[(k + 1) % 3] == 0.0f && w[(k + 2) % 3] == 0.0f) curve[f][b] = k;
            }
        }
        in[f] = {x[f][0].left, x[f][0].right, x[f][1].left, x[f][1].right, x[f][2].left, x[f][2].right};
    }
    for (std::size_t b = 0; b < 3; ++b) gain[b] = bands[b].drive_gain;
    return oversamplers.process_frames<F>(in, [&](std::size_t f, std::size_t lane, float v) {
        const std::size_t b = lane / 2;
        const float u = v * gain[b];
        switch (curve[f][b]) {
            case 0: return drive_curve_algebraic(u);
            case 1: return drive_curve_cubic(u);
            case 2: return drive_curve_biased(u);
            default:
                return weights[f][b][0] * drive_curve_algebraic(u) + weights[f][b][1] * drive_curve_cubic(u) +
                       weights[f][b][2] * drive_curve_biased(u);
        }
    });
}

}  // namespace

std::array<float, 6> drive_shape(filter::QuadOversamplerLanes<6>& oversamplers, const std::array<DriveBand, 3>& bands,
                                 const std::array<std::array<float, 3>, 3>& weights,
                                 const std::array<StereoFrame, 3>& x) noexcept {
    return drive_shape_frames<1>(oversamplers, bands, {weights}, {x})[0];
}

DriveBand drive_band_new(const DriveBandSettings& settings, float sample_rate, double compensation) {
    DriveBand band;
    drive_band_set(band, settings, sample_rate, compensation);
    return band;
}

HarmonicDrive harmonic_drive_new(std::span<const double> v, float sample_rate) {
    check(v.size() >= kHarmonicDriveControls, "harmonic drive descriptor shape");
    HarmonicDrive d;
    d.sample_rate = sample_rate;
    d.crossover = filter_frequency_clamp(sample_rate, v[kLowCrossover], v[kHighCrossover]);
    d.crossovers.fill(crossover_new(d.crossover, sample_rate));
    for (std::size_t b = 0; b < d.bands.size(); ++b) {
        drive_band_set(d.bands[b], band_settings(v, b), sample_rate, v[kCompensation]);
    }
    d.monitors = weights_at<5>(choice(v[kMonitor], 4), sample_rate);
    d.mix = static_cast<float>(v[kMix]);
    d.output_gain = db_gain(v[kGain]);
    std::copy_n(v.begin(), kHarmonicDriveControls, d.controls.begin());
    return d;
}

void harmonic_drive_update(HarmonicDrive& d, std::span<const double> v) noexcept {
    check(v.size() >= kHarmonicDriveControls, "harmonic drive descriptor shape");
    const std::array<double, kHarmonicDriveControls>& c = d.controls;
    const auto differs = [&](std::size_t i) { return changed(c[i], v[i]); };
    if (differs(kLowCrossover) || differs(kHighCrossover)) {
        const FrequencyPair pair = filter_frequency_clamp(d.sample_rate, v[kLowCrossover], v[kHighCrossover]);
        if (pair != d.crossover) {
            for (Crossover& x : d.crossovers) crossover_set_frequencies(x, pair);
            d.crossover = pair;
        }
    } else if (std::equal(c.begin(), c.end(), v.begin())) {
        return;
    }
    d.mix = static_cast<float>(v[kMix]);
    if (differs(kGain)) d.output_gain = db_gain(v[kGain]);
    if (differs(kMonitor)) aim(d.monitors, choice(v[kMonitor], 4));
    for (std::size_t b = 0; b < d.bands.size(); ++b) {
        const std::size_t first = kFirstBand + kBandControls * b;
        bool band_changed = differs(kCompensation);
        for (std::size_t i = first; i < first + kBandControls; ++i) band_changed = band_changed || differs(i);
        if (!band_changed) continue;
        DriveBand& band = d.bands[b];
        const DriveBandSettings s = band_settings(v, b);
        if (const std::uint64_t curve = choice(s.curve, 2); curve != band.curve) {
            aim(band.curves, curve);
            band.curve = curve;
        }
        if (differs(first)) {
            band.drive_db = static_cast<float>(s.drive_db);
            band.drive_gain = db_gain(s.drive_db);
        }
        band.compensation_gain = db_gain(-s.drive_db * v[kCompensation]);
        band.drive_mix = static_cast<float>(s.drive_mix);
        band.level_gain = db_gain(s.level_db);
        band.transient_protect = static_cast<float>(s.transient_protect);
    }
    std::copy_n(v.begin(), kHarmonicDriveControls, d.controls.begin());
}

namespace {

// What a frame takes into the shaper and out of it.
struct DriveFrame {
    std::array<StereoFrame, 3> x{};
    std::array<StereoFrame, 3> dry{};
    std::array<float, 3> mix{};
    std::array<std::array<float, 3>, 3> weights{};
    std::array<float, 5> monitor{};
};

// A frame up to the shaper: the band split, the transient detectors, the
// dry rings and the glides.
DriveFrame drive_frame_begin(HarmonicDrive& d, StereoFrame input) noexcept {
    const Bands left = crossover_split(d.crossovers[0], input.left);
    const Bands right = crossover_split(d.crossovers[1], input.right);
    const std::array<double, 3> band_left = {left.low, left.mid, left.high};
    const std::array<double, 3> band_right = {right.low, right.mid, right.high};
    DriveFrame f;
    f.monitor = advance(d.monitors);
    const std::size_t p = d.position;
    check(p < kHarmonicDriveLatency, "index out of bounds");
    for (std::size_t b = 0; b < d.bands.size(); ++b) {
        DriveBand& band = d.bands[b];
        f.x[b] = {static_cast<float>(band_left[b]), static_cast<float>(band_right[b])};
        // Transient detector; a NaN side is ignored.
        const float a = std::fmax(std::fabs(f.x[b].left), std::fabs(f.x[b].right));
        band.fast = flush_subnormal(band.fast + (a - band.fast) * band.fast_coefficient);
        band.slow = flush_subnormal(band.slow + (a - band.slow) * band.slow_coefficient);
        const float tau = std::max(band.fast - band.slow, 0.0f) / (band.fast + 0.01f);
        const float tau_late = band.transient[p];
        band.transient[p] = tau;
        f.mix[b] = (1.0f - tau_late * band.transient_protect) * band.drive_mix;
        f.dry[b] = band.dry[p];
        band.dry[p] = f.x[b];
        f.weights[b] = advance(band.curves);
    }
    d.position = (p + 1) % kHarmonicDriveLatency;
    return f;
}

// A frame after the shaper: the DC blockers and the mix of the bands.
StereoFrame drive_frame_end(HarmonicDrive& d, const DriveFrame& f, const std::array<float, 6>& shaped) noexcept {
    const float parallel = d.mix;
    float acc_left = 0.0f;
    float acc_right = 0.0f;
    for (std::size_t b = 0; b < d.bands.size(); ++b) {
        DriveBand& band = d.bands[b];
        const float change_left = parallel * drive_band_channel(band, 0, shaped[2 * b], f.dry[b].left, f.mix[b]);
        const float change_right = parallel * drive_band_channel(band, 1, shaped[2 * b + 1], f.dry[b].right, f.mix[b]);
        const float heard = f.monitor[0] + f.monitor[2 + b];
        acc_left = acc_left + (f.dry[b].left + change_left) * heard + f.monitor[1] * change_left;
        acc_right = acc_right + (f.dry[b].right + change_right) * heard + f.monitor[1] * change_right;
    }
    return {acc_left * d.output_gain, acc_right * d.output_gain};
}

// F frames in a row, their shapers side by side; every state sees the
// operations of F single frames in their order.
template <std::size_t F>
void drive_frames(HarmonicDrive& d, const std::array<StereoFrame, F>& input, StereoFrame* out) noexcept {
    std::array<DriveFrame, F> frames{};
    std::array<std::array<std::array<float, 3>, 3>, F> weights{};
    std::array<std::array<StereoFrame, 3>, F> x{};
    for (std::size_t f = 0; f < F; ++f) {
        frames[f] = drive_frame_begin(d, input[f]);
        weights[f] = frames[f].weights;
        x[f] = frames[f].x;
    }
    const std::array<std::array<float, 6>, F> shaped = drive_shape_frames<F>(d.oversamplers, d.bands, weights, x);
    for (std::size_t f = 0; f < F; ++f) out[f] = drive_frame_end(d, frames[f], shaped[f]);
}

}  // namespace

StereoFrame harmonic_drive_process(HarmonicDrive& d, StereoFrame input) noexcept {
    StereoFrame out{};
    drive_frames<1>(d, {input}, &out);
    return out;
}

void harmonic_drive_process_run(HarmonicDrive& d, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    constexpr std::size_t kFrames = 2;
    const auto frame = [&](std::size_t t) {
        return StereoFrame{static_cast<float>(in[t].left), static_cast<float>(in[t].right)};
    };
    std::size_t t = 0;
    for (; t + kFrames <= in.size(); t += kFrames) drive_frames<kFrames>(d, {frame(t), frame(t + 1)}, &out[t]);
    for (; t < in.size(); ++t) out[t] = harmonic_drive_process(d, frame(t));
}

void harmonic_drive_reset(HarmonicDrive& d) noexcept {
    for (Crossover& x : d.crossovers) crossover_reset(x);
    for (DriveBand& band : d.bands) {
        band.dry.fill({});
        band.transient.fill(0.0f);
        band.dc = {};
        band.fast = 0.0f;
        band.slow = 0.0f;
        snap(band.curves);
    }
    d.oversamplers.clear_state();
    snap(d.monitors);
    d.position = 0;
}

bool harmonic_drive_at_rest(const HarmonicDrive& d) noexcept {
    const auto band_at_rest = [](const DriveBand& band) {
        return std::all_of(band.dry.begin(), band.dry.end(),
                           [](StereoFrame f) { return f.left == 0.0f && f.right == 0.0f; }) &&
               band.dc[0] == 0.0f && band.dc[1] == 0.0f;
    };
    return crossover_at_rest(d.crossovers[0]) && crossover_at_rest(d.crossovers[1]) &&
           std::all_of(d.bands.begin(), d.bands.end(), band_at_rest) && d.oversamplers.silent();
}

}  // namespace orrin::fx
