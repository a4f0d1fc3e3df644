#include "orrin/fx/multiband/multiband.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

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

StereoFrame multiband_process(Multiband& m, StereoFrame input) noexcept {
    const auto [l, r] = crossover_split(m.crossovers, input.left, input.right);
    const std::array<double, 3> left = {l.low, l.mid, l.high};
    const std::array<double, 3> right = {r.low, r.mid, r.high};
    std::array<CompressorGains, 3> gains;
    for (std::size_t b = 0; b < 3; ++b) {
        gains[b] = compressor_core_process(m.bands[b].core, static_cast<float>(left[b]), static_cast<float>(right[b]));
    }
    std::array<double, 3> solo{};
    for (std::size_t b = 0; b < 3; ++b) solo[b] = filter::parameter_ramp_step(m.solo_ramps[b]);
    double out_left = 0.0;
    double out_right = 0.0;
    for (std::size_t b = 0; b < 3; ++b) {
        // A NaN gain falls to the floor.
        const float floor = m.bands[b].floor;
        const double gain_left = std::fmax(gains[b].left, floor);
        const double gain_right = std::fmax(gains[b].right, floor);
        out_left += left[b] * ((gain_left - 1.0) * m.mix + 1.0) * solo[b];
        out_right += right[b] * ((gain_right - 1.0) * m.mix + 1.0) * solo[b];
    }
    return {static_cast<float>(out_left), static_cast<float>(out_right)};
}

void multiband_process_run(Multiband& m, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    for (std::size_t t = 0; t < in.size(); ++t) {
        out[t] = multiband_process(m, {static_cast<float>(in[t].left), static_cast<float>(in[t].right)});
    }
}

void multiband_reset(Multiband& m) noexcept {
    crossover_reset(m.crossovers);
    for (MultibandBand& band : m.bands) compressor_core_reset(band.core);
    for (filter::ParameterRamp& r : m.solo_ramps) r.value = r.target;
}

bool multiband_at_rest(const Multiband& m) noexcept { return crossover_at_rest(m.crossovers); }

}  // namespace orrin::fx
