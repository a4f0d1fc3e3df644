#include "orrin/fx/multiband/multiband.hpp"

#include <algorithm>
#include <cmath>

#include "multiband/band_core_kernels.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/same_bits.hpp"

namespace orrin::fx {
namespace {

enum Control : std::size_t { kLowCrossover, kHighCrossover, kMix, kStereoLink, kListenBand, kFirstBand };
constexpr std::size_t kBandControls = 9;

bool changed(double stored, double value) noexcept { return !(stored == value); }

std::uint64_t solo_index(double value) noexcept {
    return value > 0.0 ? static_cast<std::uint64_t>(std::min(std::trunc(value), 3.0)) : 0;
}

// Band b sounds under solo s when every band does (0) or it is the one (b + 1).
double solo_weight(std::uint64_t solo, std::size_t band) noexcept { return solo == 0 || solo == band + 1 ? 1.0 : 0.0; }

MultibandBandSettings band_settings(std::span<const double> v, std::size_t band) noexcept {
    const std::size_t i = kFirstBand + kBandControls * band;
    const auto f = [&v, i](std::size_t k) { return static_cast<float>(v[i + k]); };
    return {f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8)};
}

// The band's dynamics and sidechain; the floor follows a changed range or makeup.
void apply_band(MultibandBand& band, const MultibandBandSettings& s, float stereo_link) noexcept {
    // A band without a reduction cap does not compress.
    const float ratio = s.range_db == 0.0f ? 1.0f : s.ratio;
    compressor_core_set_dynamics(band.core, {s.threshold_db, ratio, s.attack_ms, s.release_ms, s.knee_db, s.makeup_db});
    compressor_core_set_sidechain(band.core,
                                  {0.0f, 0.0f, s.detector_ms, s.rms_blend, s.range_db, 0.0f, 0.0f, stereo_link, 0});
    if (s.range_db != band.range_db || s.makeup_db != band.makeup_db) {
        band.floor = static_cast<float>(math::pow(10.0, (static_cast<double>(s.makeup_db) - s.range_db) / 20.0));
        band.range_db = s.range_db;
        band.makeup_db = s.makeup_db;
    }
}

}  // namespace

MultibandBand multiband_band_new(const MultibandBandSettings& settings, float sample_rate, float stereo_link) noexcept {
    MultibandBand band{compressor_core_new(DynamicsValues{}, sample_rate)};
    apply_band(band, settings, stereo_link);
    return band;
}

Multiband multiband_new(std::span<const double> v, float sample_rate) noexcept {
    check(v.size() >= kMultibandControls, "multiband descriptor shape");
    const float link = static_cast<float>(v[kStereoLink]);
    const FrequencyPair pair = filter_frequency_clamp(sample_rate, v[kLowCrossover], v[kHighCrossover]);
    Multiband m{
        .bands = {multiband_band_new(band_settings(v, 0), sample_rate, link),
                  multiband_band_new(band_settings(v, 1), sample_rate, link),
                  multiband_band_new(band_settings(v, 2), sample_rate, link)},
        .crossover = pair,
        .crossovers = stereo_crossover_new(pair, sample_rate),
        .mix = v[kMix],
        .solo = solo_index(v[kListenBand]),
        .solo_ramps = {},
        .controls = {},
        .sample_rate = sample_rate,
    };
    for (std::size_t b = 0; b < 3; ++b) m.solo_ramps[b] = weight_ramp(solo_weight(m.solo, b), sample_rate);
    std::copy_n(v.begin(), kMultibandControls, m.controls.begin());
    // The lanes' tier is chosen here, off the render thread.
    static_cast<void>(band_core_kernels());
    return m;
}

void multiband_update(Multiband& m, std::span<const double> v) noexcept {
    check(v.size() >= kMultibandControls, "multiband descriptor shape");
    const std::array<double, kMultibandControls>& c = m.controls;
    const auto differs = [&](std::size_t i) { return changed(c[i], v[i]); };
    if (differs(kLowCrossover) || differs(kHighCrossover)) {
        const FrequencyPair pair = filter_frequency_clamp(m.sample_rate, v[kLowCrossover], v[kHighCrossover]);
        if (pair != m.crossover) {
            crossover_set_frequencies(m.crossovers, pair);
            m.crossover = pair;
        }
    } else if (std::equal(c.begin(), c.end(), v.begin())) {
        return;
    }
    m.mix = v[kMix];
    if (const std::uint64_t solo = solo_index(v[kListenBand]); solo != m.solo) {
        for (std::size_t b = 0; b < 3; ++b) m.solo_ramps[b].target = solo_weight(solo, b);
        m.solo = solo;
    }
    for (std::size_t b = 0; b < m.bands.size(); ++b) {
        const std::size_t first = kFirstBand + kBandControls * b;
        bool band_changed = differs(kStereoLink);
        for (std::size_t i = first; i < first + kBandControls; ++i) band_changed = band_changed || differs(i);
        if (band_changed) apply_band(m.bands[b], band_settings(v, b), static_cast<float>(v[kStereoLink]));
    }
    std::copy_n(v.begin(), kMultibandControls, m.controls.begin());
}

namespace {

std::array<double, 3> band_lefts(const StereoBands& bands) noexcept {
    return {bands.left.low, bands.left.mid, bands.left.high};
}

std::array<double, 3> band_rights(const StereoBands& bands) noexcept {
    return {bands.right.low, bands.right.mid, bands.right.high};
}

// std::fmax(gain, floor) without the library call: a gain is never -0 (a
// power times a positive makeup), so the zeros' order never arises.
float gain_above(float gain, float floor) noexcept {
    if (std::isnan(gain)) return floor;
    if (std::isnan(floor)) return gain;
    return gain < floor ? floor : gain;
}

// The band cores' gains of a frame.
struct BandGains {
    std::array<float, 3> left;
    std::array<float, 3> right;
};

// A frame from its split bands and the band compressors' gains: the solo glides and the mix.
// The mix with the bands' floors, the wet mix and the solo weights of the frame.
StereoFrame mix_bands(const StereoBands& bands, const BandGains& gains, const std::array<float, 3>& floors, double mix,
                      const std::array<double, 3>& solo) noexcept {
    const std::array<double, 3> left = band_lefts(bands);
    const std::array<double, 3> right = band_rights(bands);
    double out_left = 0.0;
    double out_right = 0.0;
    for (std::size_t b = 0; b < 3; ++b) {
        // A NaN gain falls to the floor.
        const double gain_left = gain_above(gains.left[b], floors[b]);
        const double gain_right = gain_above(gains.right[b], floors[b]);
        out_left += left[b] * ((gain_left - 1.0) * mix + 1.0) * solo[b];
        out_right += right[b] * ((gain_right - 1.0) * mix + 1.0) * solo[b];
    }
    return {static_cast<float>(out_left), static_cast<float>(out_right)};
}

std::array<float, 3> band_floors(const Multiband& m) noexcept {
    return {m.bands[0].floor, m.bands[1].floor, m.bands[2].floor};
}

StereoFrame multiband_mix(Multiband& m, const StereoBands& bands, const BandGains& gains) noexcept {
    std::array<double, 3> solo{};
    for (std::size_t b = 0; b < 3; ++b) solo[b] = filter::parameter_ramp_step(m.solo_ramps[b]);
    return mix_bands(bands, gains, band_floors(m), m.mix, solo);
}

// Whether every solo glide's step leaves its value's bits: it sits on its
// target, finite and not -0 (+0 steps to +0), with a finite coefficient.
bool solo_held(const Multiband& m) noexcept {
    return std::ranges::all_of(m.solo_ramps, [](const filter::ParameterRamp& r) {
        return same_bits(r.value, r.target) && std::isfinite(r.value) && std::isfinite(r.coefficient) &&
               !(r.value == 0.0 && std::signbit(r.value));
    });
}

// multiband_mix over frames: with the solo glides held, their weights, the
// floors and the mix are read once.
void multiband_mix_run(Multiband& m, std::span<const StereoBands> bands, const BandGains* gains,
                       StereoFrame* out) noexcept {
    if (!solo_held(m)) {
        for (std::size_t j = 0; j < bands.size(); ++j) out[j] = multiband_mix(m, bands[j], gains[j]);
        return;
    }
    const std::array<double, 3> solo = {m.solo_ramps[0].value, m.solo_ramps[1].value, m.solo_ramps[2].value};
    const std::array<float, 3> floors = band_floors(m);
    const double mix = m.mix;
    for (std::size_t j = 0; j < bands.size(); ++j) out[j] = mix_bands(bands[j], gains[j], floors, mix, solo);
}

// A frame from its split bands: the band compressors, the solo glides and the mix.
StereoFrame multiband_bands(Multiband& m, const StereoBands& bands) noexcept {
    const std::array<double, 3> left = band_lefts(bands);
    const std::array<double, 3> right = band_rights(bands);
    BandGains gains;
    for (std::size_t b = 0; b < 3; ++b) {
        const CompressorGains g =
            compressor_core_process(m.bands[b].core, static_cast<float>(left[b]), static_cast<float>(right[b]));
        gains.left[b] = g.left;
        gains.right[b] = g.right;
    }
    return multiband_mix(m, bands, gains);
}

// The frames a run splits into bands at once.
constexpr std::size_t kMultibandPiece = 64;

// The band cores step in lanes: a tier with the lane form, and cores whose
// steps change only their mean squares and linked detectors, without hold or
// program release.
const BandCoreKernels* band_lanes(const Multiband& m) noexcept {
    const BandCoreKernels& kernels = band_core_kernels();
    if (kernels.step == nullptr) return nullptr;
    for (const MultibandBand& band : m.bands) {
        const DynamicsSettings& d = band.core.detectors[0];
        if (!compressor_core_steady(band.core) || d.hold_samples != 0 || !(d.program_release == 0.0f)) return nullptr;
    }
    return &kernels;
}

BandCoreLanes band_core_lanes(const Multiband& m) noexcept {
    BandCoreLanes lanes;
    for (std::size_t i = 0; i < 4; ++i) {
        const CompressorCore& c = m.bands[std::min<std::size_t>(i, 2)].core;
        const DynamicsSettings& d = c.detectors[0];
        lanes.averaging[i] = c.sidechain.averaging.value;
        lanes.blend[i] = c.sidechain.blend.value;
        lanes.square_left[i] = c.sidechain.mean_square_left;
        lanes.square_right[i] = c.sidechain.mean_square_right;
        lanes.threshold[i] = d.values.threshold_db;
        lanes.slope[i] = 1.0f / d.values.ratio - 1.0f;
        lanes.knee[i] = d.values.knee_db;
        lanes.range[i] = d.range_db;
        lanes.attack[i] = d.attack_coefficient;
        lanes.release[i] = d.release_coefficient;
        lanes.gain_db[i] = d.gain_db;
    }
    return lanes;
}

// The state the lanes changed, as the frame steps leave it.
void band_cores_from_lanes(Multiband& m, const BandCoreLanes& lanes) noexcept {
    for (std::size_t b = 0; b < 3; ++b) {
        CompressorCore& c = m.bands[b].core;
        c.started = true;
        c.sidechain.mean_square_left = lanes.square_left[b];
        c.sidechain.mean_square_right = lanes.square_right[b];
        c.detectors[0].gain_db = lanes.gain_db[b];
        c.detectors[0].program_state = 0.0f;
    }
}

}  // namespace

StereoFrame multiband_process(Multiband& m, StereoFrame input) noexcept {
    return multiband_bands(m, crossover_split(m.crossovers, input.left, input.right));
}

void multiband_process_run(Multiband& m, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    if (in.empty()) return;
    // The band split touches nothing the compressors do, and each band's core
    // sees only its band: a piece's splits first, then the cores.
    std::array<StereoBands, kMultibandPiece> bands;
    std::array<BandGains, kMultibandPiece> gains;
    const BandCoreKernels* lanes = band_lanes(m);
    BandCoreLanes state;
    if (lanes != nullptr) state = band_core_lanes(m);
    for (std::size_t t = 0; t < in.size(); t += kMultibandPiece) {
        const std::size_t n = std::min(kMultibandPiece, in.size() - t);
        crossover_split_run(m.crossovers, in.subspan(t, n), bands);
        if (lanes != nullptr) {
            std::array<BandLanesFrame, kMultibandPiece> frames;
            std::array<float, 4 * kMultibandPiece> gain_db;
            for (std::size_t j = 0; j < n; ++j) {
                const auto& [l, r] = bands[j];
                frames[j] = {{l.low, l.mid, l.high, l.high}, {r.low, r.mid, r.high, r.high}};
            }
            lanes->step(state, frames.data(), gain_db.data(), n);
            // Lane 3 repeats lane 2: its powers reuse lane 2's.
            compressor_db_gains(std::span(gain_db.data(), 4 * n));
            for (std::size_t j = 0; j < n; ++j) {
                for (std::size_t b = 0; b < 3; ++b) {
                    gains[j].left[b] = gains[j].right[b] =
                        gain_db[4 * j + b] * m.bands[b].core.detectors[0].makeup_gain;
                }
            }
        } else {
            std::array<WideFrame, kMultibandPiece> core_in;
            std::array<CompressorGains, kMultibandPiece> core_gains;
            for (std::size_t b = 0; b < 3; ++b) {
                for (std::size_t j = 0; j < n; ++j) core_in[j] = {band_lefts(bands[j])[b], band_rights(bands[j])[b]};
                compressor_core_process_run(m.bands[b].core, std::span(core_in.data(), n),
                                            std::span(core_gains.data(), n));
                for (std::size_t j = 0; j < n; ++j) {
                    gains[j].left[b] = core_gains[j].left;
                    gains[j].right[b] = core_gains[j].right;
                }
            }
        }
        multiband_mix_run(m, std::span(bands).first(n), gains.data(), out.data() + t);
    }
    if (lanes != nullptr) band_cores_from_lanes(m, state);
}

void multiband_reset(Multiband& m) noexcept {
    crossover_reset(m.crossovers);
    for (MultibandBand& band : m.bands) compressor_core_reset(band.core);
    for (filter::ParameterRamp& r : m.solo_ramps) r.value = r.target;
}

bool multiband_at_rest(const Multiband& m) noexcept { return crossover_at_rest(m.crossovers); }

}  // namespace orrin::fx
