/*
 * Turns down a filtered band of a stereo signal, or the whole signal, according to the level of
 * that band. Each frame runs in two passes: sibilance_band filters a channel and updates its
 * stored mean square, then the gain stage reads both mean squares, steps the channel's detector
 * and mixes the result. The first pass must finish for both channels before the second starts,
 * because the louder mean square feeds the stereo link. The control cache serves two ends: it
 * shows which coefficients need recomputing, and the link, split, mix and listen settings are read
 * from it per sample.
 */
#include "orrin/fx/dynamics/sibilance.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/filter/svf/flushed.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {
namespace {

enum Control : std::size_t {
    kFrequency,
    kQ,
    kThreshold,
    kRatio,
    kRange,
    kAttack,
    kRelease,
    kKnee,
    kDetectorMs,
    kStereoLink,
    kSplitMix,
    kMix,
    kListenKey,
};

// Whether any of `indices` differs from the cache; NaN always differs.
bool changed(const DeEsser& s, std::span<const double> v, std::initializer_list<std::size_t> indices) noexcept {
    return std::any_of(indices.begin(), indices.end(), [&](std::size_t i) { return !(v[i] == s.cache[i]); });
}

}  // namespace

DeEsser de_esser_new(std::span<const double> controls, float rate) noexcept {
    DeEsser s;
    s.filters.fill(filter::SvfDesign64::create(rate));
    s.detectors.fill(dynamics_settings_apply({}, rate));
    // NaN compares unequal to everything, so the update below finds each group changed and
    // computes all coefficients. The sample rate must be set before that call, since the detector
    // coefficient divides by it.
    s.cache.fill(std::numeric_limits<double>::quiet_NaN());
    s.sample_rate = rate;
    de_esser_update(s, controls);
    return s;
}

void de_esser_update(DeEsser& s, std::span<const double> v) noexcept {
    check(v.size() == kDeEsserControls, "de-esser descriptor shape");
    if (changed(s, v, {kFrequency, kQ})) {
        for (filter::SvfDesign64& f : s.filters) f.set_cutoff_q(v[kFrequency], v[kQ]);
    }
    if (changed(s, v, {kThreshold, kRatio, kRange, kAttack, kRelease, kKnee})) {
        const DynamicsValues values{static_cast<float>(v[kThreshold]), static_cast<float>(v[kRatio]),
                                    static_cast<float>(v[kAttack]),    static_cast<float>(v[kRelease]),
                                    static_cast<float>(v[kKnee]),      0.0f};
        for (DynamicsSettings& d : s.detectors) dynamic_eq_settings_clamp(d, values);
        // The range becomes the lowest gain allowed: 20 dB gives 10^-1 = 0.1, and 0 dB gives 1,
        // which permits no reduction.
        s.floor = math::powf(10.0f, -0.05f * static_cast<float>(v[kRange]));
    }
    if (changed(s, v, {kDetectorMs})) {
        // One-pole step 1 - e^(-1000 / (ms * rate)); 10 ms at 48000 Hz gives about 0.00208. expm1
        // keeps precision where subtracting two nearly equal numbers would lose it.
        s.rms_coefficient =
            static_cast<float>(-math::expm1(-1000.0 / (v[kDetectorMs] * static_cast<double>(s.sample_rate))));
    }
    // Copied last, because the comparisons above need the previous values.
    std::copy(v.begin(), v.end(), s.cache.begin());
}

// Advances the channel's filter and mean square by one sample, so call it once per channel and
// frame.
SibilanceBand sibilance_band(DeEsser& s, std::size_t channel, float x) noexcept {
    check(channel < 2, "de-esser channel out of range");
    filter::SvfDesign64& f = s.filters[channel];
    const float band = static_cast<float>(f.k * f.tick(x).band);
    // On silence a decaying tail would otherwise stay subnormal for ever and never rest.
    if (x == 0.0f) {
        f.ic1eq = filter::flush_subnormal64(f.ic1eq);
        f.ic2eq = filter::flush_subnormal64(f.ic2eq);
    }
    float& m = s.mean_squares[channel];
    m = flush_subnormal(m + (band * band - m) * s.rms_coefficient);
    return {band, m};
}

namespace {

// The first channel's dB conversions of a frame, for the second: linked
// channels mostly read the same level, and their detectors, fed alike, step
// to the same gain (each conversion a pure function of the bits compared).
struct SibilanceConversions {
    // Keys are held as raw bits, so a match means identical input to the conversion; +0 and -0
    // count as different.
    std::uint32_t level = 0;
    float level_db = 0.0f;
    std::uint32_t gain_db = 0, makeup = 0;
    float linear = 0.0f;
    bool kept = false;
};

std::uint32_t sibilance_bits(float v) noexcept { return orrin::bit_cast<std::uint32_t>(v); }

float sibilance_gain_after(DeEsser& s, std::size_t channel, float x, float band, float loudest,
                           SibilanceConversions& first) noexcept {
    check(channel < 2, "de-esser channel out of range");
    const float m = s.mean_squares[channel];
    // Link 0 keeps the channel's own mean square and 1 moves it to the louder one: 0.01 against
    // 0.04 at link 0.5 gives 0.025. Rounding can leave linked channels slightly apart, hence the
    // bit comparison below.
    const float e = m + (loudest - m) * static_cast<float>(s.cache[kStereoLink]);
    // With its extensions at 0 the detector's step is the plain attack/release smoothing.
    DynamicsSettings& d = s.detectors[channel];
    const float level = std::sqrt(std::max(e, 0.0f));
    const bool same_level = first.kept && first.level == sibilance_bits(level);
    const float level_db = same_level ? first.level_db : detector_level_db(level);
    // Stepped even when the level was shared, since each channel's detector carries its own state.
    const float g = detector_gain_step_db(d, level_db);
    const bool same_gain =
        first.kept && first.gain_db == sibilance_bits(g) && first.makeup == sibilance_bits(d.makeup_gain);
    const float linear = same_gain ? first.linear : math::powf(10.0f, g / 20.0f) * d.makeup_gain;
    if (!first.kept) {
        first = {sibilance_bits(level), level_db, sibilance_bits(g), sibilance_bits(d.makeup_gain), linear, true};
    }
    // A NaN gain fails this comparison and falls back to the floor.
    const float gain = linear >= s.floor ? linear : s.floor;
    const float split = static_cast<float>(s.cache[kSplitMix]);
    // Split 0 scales the whole input, split 1 only the band. With x = 1, band = 0.4, gain = 0.5
    // and full mix, the results are 0.5 and 0.8.
    const float y = x + (gain - 1.0f) * (x + split * (band - x)) * static_cast<float>(s.cache[kMix]);
    return y + (band - y) * static_cast<float>(s.cache[kListenKey]);
}

}  // namespace

// Gives the same result as the shared path but starts with nothing kept, so both conversions are
// computed. It reads the mean square left by sibilance_band, which must have run for this sample.
float sibilance_gain(DeEsser& s, std::size_t channel, float x, float band, float loudest) noexcept {
    SibilanceConversions none;
    return sibilance_gain_after(s, channel, x, band, loudest, none);
}

StereoFrame de_esser_process(DeEsser& s, float left, float right) noexcept {
    const SibilanceBand l = sibilance_band(s, 0, left);
    const SibilanceBand r = sibilance_band(s, 1, right);
    const float loudest = std::fmax(l.mean_square, r.mean_square);
    SibilanceConversions first;
    // Left goes first because it fills the conversions that right may reuse.
    const float out_left = sibilance_gain_after(s, 0, left, l.sample, loudest, first);
    return {out_left, sibilance_gain_after(s, 1, right, r.sample, loudest, first)};
}

// Clears signal history only; coefficients and the control cache stay valid, so no update is
// needed afterwards.
void de_esser_reset(DeEsser& s) noexcept {
    for (filter::SvfDesign64& f : s.filters) f.ic1eq = f.ic2eq = 0.0;
    for (DynamicsSettings& d : s.detectors) {
        d.gain_db = 0.0f;
        d.hold_counter = 0;
        d.program_state = 0.0f;
    }
    s.mean_squares = {};
}

// The detectors are not consulted: with silent input and empty filters both x and the band are 0,
// so the output is 0 at whatever finite gain.
bool de_esser_at_rest(const DeEsser& s) noexcept {
    return std::all_of(s.filters.begin(), s.filters.end(),
                       [](const filter::SvfDesign64& f) { return f.ic1eq == 0.0 && f.ic2eq == 0.0; });
}

}  // namespace orrin::fx
