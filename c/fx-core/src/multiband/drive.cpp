#include "orrin/fx/multiband/drive.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>

#include "multiband/drive_kernels.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/filter/oversample/lanes.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {
namespace {

using filter::LaneMask4;
using filter::Lanes4;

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

}  // namespace

using drive_detail::curve_algebraic;
using drive_detail::curve_biased;
using drive_detail::curve_cubic;

float drive_curve_algebraic(float u) noexcept { return curve_algebraic(u); }
float drive_curve_cubic(float u) noexcept { return curve_cubic(u); }
float drive_curve_biased(float u) noexcept { return curve_biased(u); }
Lanes4 drive_curve_algebraic(Lanes4 u) noexcept { return curve_algebraic(u); }
Lanes4 drive_curve_cubic(Lanes4 u) noexcept { return curve_cubic(u); }
Lanes4 drive_curve_biased(Lanes4 u) noexcept { return curve_biased(u); }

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

void DriveOversamplers::reserve(std::size_t frames) noexcept {
    check(frames >= 1 && frames <= kFrames, "a drive shaper call takes 1 to 4 frames");
    input.room(frames);
    doubled.room(2 * frames);
    shaped_first.room(2 * frames);
    shaped_second.room(2 * frames);
    decimated_older.room(frames);
    decimated_newer.room(frames);
}

void DriveOversamplers::clear_state() noexcept {
    input = {};
    doubled = {};
    shaped_first = {};
    shaped_second = {};
    decimated_older = {};
    decimated_newer = {};
}

bool DriveOversamplers::silent() const noexcept {
    return input.silent() && doubled.silent() && shaped_first.silent() && shaped_second.silent() &&
           decimated_older.silent() && decimated_newer.silent();
}

std::array<float, 6> drive_shape(DriveOversamplers& oversamplers, const std::array<DriveBand, 3>& bands,
                                 const DriveWeights& weights, const DriveInputs& x) noexcept {
    DriveShaped out;
    oversamplers.reserve(1);
    drive_kernels().shape(oversamplers, bands, &weights, &x, &out, 1);
    return out;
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
    d.crossovers = stereo_crossover_new(d.crossover, sample_rate);
    for (std::size_t b = 0; b < d.bands.size(); ++b) {
        drive_band_set(d.bands[b], band_settings(v, b), sample_rate, v[kCompensation]);
    }
    d.monitors = weights_at<5>(choice(v[kMonitor], 4), sample_rate);
    d.mix = static_cast<float>(v[kMix]);
    d.output_gain = db_gain(v[kGain]);
    std::copy_n(v.begin(), kHarmonicDriveControls, d.controls.begin());
    // The shaper's tier is chosen here, off the render thread.
    static_cast<void>(drive_kernels());
    return d;
}

void harmonic_drive_update(HarmonicDrive& d, std::span<const double> v) noexcept {
    check(v.size() >= kHarmonicDriveControls, "harmonic drive descriptor shape");
    const std::array<double, kHarmonicDriveControls>& c = d.controls;
    const auto differs = [&](std::size_t i) { return changed(c[i], v[i]); };
    if (differs(kLowCrossover) || differs(kHighCrossover)) {
        const FrequencyPair pair = filter_frequency_clamp(d.sample_rate, v[kLowCrossover], v[kHighCrossover]);
        if (pair != d.crossover) {
            crossover_set_frequencies(d.crossovers, pair);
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

// What a frame takes into the shaper and out of it; every field is written.
struct DriveFrame {
    std::array<StereoFrame, 3> x;
    std::array<StereoFrame, 3> dry;
    std::array<float, 3> mix;
    std::array<std::array<float, 3>, 3> weights;
    std::array<float, 5> monitor;
};

// The three bands side by side, lane b band b (lane 3 idle at 0): the
// transient detectors and DC blockers with each band's settings.
struct DriveBandLanes {
    Lanes4 fast{};
    Lanes4 slow{};
    Lanes4 fast_coefficient{};
    Lanes4 slow_coefficient{};
    Lanes4 protect{};
    Lanes4 drive_mix{};
    Lanes4 dc_left{};
    Lanes4 dc_right{};
    Lanes4 dc_coefficient{};
    Lanes4 compensation{};
    Lanes4 level{};
};

DriveBandLanes drive_band_lanes(const HarmonicDrive& d) noexcept {
    DriveBandLanes l;
    for (std::size_t b = 0; b < d.bands.size(); ++b) {
        const DriveBand& band = d.bands[b];
        l.fast[b] = band.fast;
        l.slow[b] = band.slow;
        l.fast_coefficient[b] = band.fast_coefficient;
        l.slow_coefficient[b] = band.slow_coefficient;
        l.protect[b] = band.transient_protect;
        l.drive_mix[b] = band.drive_mix;
        l.dc_left[b] = band.dc[0];
        l.dc_right[b] = band.dc[1];
        l.dc_coefficient[b] = band.dc_coefficient;
        l.compensation[b] = band.compensation_gain;
        l.level[b] = band.level_gain;
    }
    return l;
}

void store_drive_band_lanes(HarmonicDrive& d, const DriveBandLanes& l) noexcept {
    for (std::size_t b = 0; b < d.bands.size(); ++b) {
        d.bands[b].fast = l.fast[b];
        d.bands[b].slow = l.slow[b];
        d.bands[b].dc = {l.dc_left[b], l.dc_right[b]};
    }
}

// flush_subnormal lane by lane.
Lanes4 lanes_flushed(Lanes4 v) noexcept {
    const auto bits = orrin::bit_cast<LaneMask4>(v);
    const LaneMask4 subnormal = ((bits & 0x7F80'0000) == 0) & ((bits & 0x007F'FFFF) != 0);
    return subnormal ? Lanes4{} : v;
}

// std::fmax lane by lane for values without signed zeros: a NaN side gives the other.
Lanes4 lanes_fmax(Lanes4 a, Lanes4 b) noexcept { return a != a ? b : (b != b ? a : (a < b ? b : a)); }

Lanes4 lanes_magnitude(Lanes4 v) noexcept {
    return orrin::bit_cast<Lanes4>(orrin::bit_cast<LaneMask4>(v) & 0x7FFF'FFFF);
}

// The weights and monitor gains of frames whose glides no longer move.
struct DriveGlides {
    std::array<std::array<float, 3>, 3> weights{};
    std::array<float, 5> monitor{};
};

// Whether a step gives the glide's own value bits back, and so every later step.
bool drive_glide_holds(const filter::ParameterRamp& ramp) noexcept {
    filter::ParameterRamp next = ramp;
    ramp_step(next);
    return orrin::bit_cast<std::uint64_t>(next.value) == orrin::bit_cast<std::uint64_t>(ramp.value);
}

// The held values when no glide of the drive moves, else nullopt.
std::optional<DriveGlides> drive_held_glides(const HarmonicDrive& d) noexcept {
    DriveGlides h;
    for (std::size_t k = 0; k < d.monitors.size(); ++k) {
        if (!drive_glide_holds(d.monitors[k])) return std::nullopt;
        h.monitor[k] = static_cast<float>(d.monitors[k].value);
    }
    for (std::size_t b = 0; b < d.bands.size(); ++b) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (!drive_glide_holds(d.bands[b].curves[k])) return std::nullopt;
            h.weights[b][k] = static_cast<float>(d.bands[b].curves[k].value);
        }
    }
    return h;
}

// A frame up to the shaper from its split bands: the transient detectors
// (three bands in lanes), the dry rings and the glides, or their held values.
// Written field by field into `f`, each value from its register: a frame
// built elsewhere and copied, or a pair copied after its two halves were
// stored, would wait on the stores before it.
void drive_frame_begin(HarmonicDrive& d, DriveBandLanes& l, const DriveGlides* held, const StereoBands& bands,
                       DriveFrame& f) noexcept {
    const auto& [left, right] = bands;
    f.monitor = held != nullptr ? held->monitor : advance(d.monitors);
    const std::size_t p = d.position;
    check(p < kHarmonicDriveLatency, "index out of bounds");
    const Lanes4 xl = {static_cast<float>(left.low), static_cast<float>(left.mid), static_cast<float>(left.high), 0.0f};
    const Lanes4 xr = {static_cast<float>(right.low), static_cast<float>(right.mid), static_cast<float>(right.high),
                       0.0f};
    // Transient detector; a NaN side is ignored.
    const Lanes4 a = lanes_fmax(lanes_magnitude(xl), lanes_magnitude(xr));
    l.fast = lanes_flushed(l.fast + (a - l.fast) * l.fast_coefficient);
    l.slow = lanes_flushed(l.slow + (a - l.slow) * l.slow_coefficient);
    const Lanes4 rise = l.fast - l.slow;
    const Lanes4 tau = (rise < 0.0f ? Lanes4{} : rise) / (l.fast + 0.01f);
    Lanes4 tau_late{};
    for (std::size_t b = 0; b < d.bands.size(); ++b) {
        DriveBand& band = d.bands[b];
        f.x[b].left = xl[b];
        f.x[b].right = xr[b];
        tau_late[b] = band.transient[p];
        band.transient[p] = tau[b];
        f.dry[b] = band.dry[p];
        band.dry[p].left = xl[b];
        band.dry[p].right = xr[b];
        f.weights[b] = held != nullptr ? held->weights[b] : advance(band.curves);
    }
    const Lanes4 mix = (1.0f - tau_late * l.protect) * l.drive_mix;
    f.mix = {mix[0], mix[1], mix[2]};
    d.position = (p + 1) % kHarmonicDriveLatency;
}

// The change each band adds to its dry signal in one channel, from the
// shaped samples `w`: the DC blocker (none at a coefficient of 0), the
// compensation, the drive mix and the level.
Lanes4 drive_band_changes(Lanes4& dc, Lanes4 w, Lanes4 dry, Lanes4 mix, const DriveBandLanes& l) noexcept {
    const LaneMask4 blocked = l.dc_coefficient != 0.0f;
    dc = blocked ? lanes_flushed(dc + (w - dc) * l.dc_coefficient) : Lanes4{};
    w = blocked ? w - dc : w;
    const Lanes4 y = ((w * l.compensation - dry) * mix + dry) * l.level;
    return y - dry;
}

// A frame after the shaper: the DC blockers and the mix of the bands, band 0 first.
StereoFrame drive_frame_end(HarmonicDrive& d, DriveBandLanes& l, const DriveFrame& f,
                            const std::array<float, 6>& shaped) noexcept {
    const Lanes4 dry_left = {f.dry[0].left, f.dry[1].left, f.dry[2].left, 0.0f};
    const Lanes4 dry_right = {f.dry[0].right, f.dry[1].right, f.dry[2].right, 0.0f};
    const Lanes4 mix = {f.mix[0], f.mix[1], f.mix[2], 0.0f};
    const Lanes4 w_left = {shaped[0], shaped[2], shaped[4], 0.0f};
    const Lanes4 w_right = {shaped[1], shaped[3], shaped[5], 0.0f};
    const Lanes4 change_left = d.mix * drive_band_changes(l.dc_left, w_left, dry_left, mix, l);
    const Lanes4 change_right = d.mix * drive_band_changes(l.dc_right, w_right, dry_right, mix, l);
    const Lanes4 heard = f.monitor[0] + Lanes4{f.monitor[2], f.monitor[3], f.monitor[4], 0.0f};
    const Lanes4 heard_left = (dry_left + change_left) * heard;
    const Lanes4 heard_right = (dry_right + change_right) * heard;
    const Lanes4 added_left = f.monitor[1] * change_left;
    const Lanes4 added_right = f.monitor[1] * change_right;
    float acc_left = 0.0f;
    float acc_right = 0.0f;
    for (std::size_t b = 0; b < d.bands.size(); ++b) {
        acc_left = acc_left + heard_left[b] + added_left[b];
        acc_right = acc_right + heard_right[b] + added_right[b];
    }
    return {acc_left * d.output_gain, acc_right * d.output_gain};
}

// The frames a run begins at once: no frame's front end waits on a shaper.
constexpr std::size_t kDrivePiece = DriveOversamplers::kFrames;

// `count` begun frames (1 to kDrivePiece) through their shapers, stage by
// stage over all of them, and to the end; every state sees the operations
// of single frames in their order.
void drive_frames_end(HarmonicDrive& d, DriveBandLanes& l, const DriveFrame* frames, StereoFrame* out,
                      std::size_t count) noexcept {
    std::array<DriveWeights, kDrivePiece> weights;
    std::array<DriveInputs, kDrivePiece> x;
    for (std::size_t f = 0; f < count; ++f) {
        weights[f] = frames[f].weights;
        x[f] = frames[f].x;
    }
    std::array<DriveShaped, kDrivePiece> shaped;
    d.oversamplers.reserve(count);
    drive_kernels().shape(d.oversamplers, d.bands, weights.data(), x.data(), shaped.data(), count);
    for (std::size_t f = 0; f < count; ++f) out[f] = drive_frame_end(d, l, frames[f], shaped[f]);
}

}  // namespace

StereoFrame harmonic_drive_process(HarmonicDrive& d, StereoFrame input) noexcept {
    DriveBandLanes l = drive_band_lanes(d);
    DriveFrame f;
    drive_frame_begin(d, l, nullptr, crossover_split(d.crossovers, input.left, input.right), f);
    // One frame's weights and inputs as they stand, without a piece's copies.
    DriveShaped shaped;
    d.oversamplers.reserve(1);
    drive_kernels().shape(d.oversamplers, d.bands, &f.weights, &f.x, &shaped, 1);
    const StereoFrame out = drive_frame_end(d, l, f, shaped);
    store_drive_band_lanes(d, l);
    return out;
}

void harmonic_drive_process_run(HarmonicDrive& d, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    // The glides depend on nothing but themselves: held at the start, held throughout.
    const std::optional<DriveGlides> held = drive_held_glides(d);
    const DriveGlides* h = held ? &*held : nullptr;
    DriveBandLanes l = drive_band_lanes(d);
    // A piece's band splits and front ends first (they touch no state the
    // shapers and ends do), then its shapers stage by stage, then its ends.
    std::array<DriveFrame, kDrivePiece> frames;
    std::array<StereoBands, kDrivePiece> bands;
    for (std::size_t t = 0; t < in.size(); t += kDrivePiece) {
        const std::size_t n = std::min(kDrivePiece, in.size() - t);
        crossover_split_run(d.crossovers, in.subspan(t, n), bands);
        for (std::size_t j = 0; j < n; ++j) drive_frame_begin(d, l, h, bands[j], frames[j]);
        drive_frames_end(d, l, frames.data(), &out[t], n);
    }
    store_drive_band_lanes(d, l);
}

void harmonic_drive_reset(HarmonicDrive& d) noexcept {
    crossover_reset(d.crossovers);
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
    return crossover_at_rest(d.crossovers) && std::all_of(d.bands.begin(), d.bands.end(), band_at_rest) &&
           d.oversamplers.silent();
}

}  // namespace orrin::fx
