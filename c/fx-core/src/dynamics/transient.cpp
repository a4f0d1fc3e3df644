/*
 * Raises or lowers the onsets and tails of a stereo signal by comparing a fast and a slow envelope
 * of each channel. For each frame the process call updates both channels' envelopes, takes the
 * louder of each kind for linking, turns their difference into a dB gain and blends the scaled
 * signal with the dry one. The controls are kept as given next to the coefficients derived from
 * them, and the per-sample code reads both. Envelopes are never touched by a control update, so
 * settings can change in mid-stream.
 */
#include "orrin/fx/dynamics/transient.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {
namespace {

enum Control : std::size_t { kAttackGain, kSustainGain, kAttackMs, kReleaseMs, kStereoLink, kLowCut, kGain, kMix };

// Share of the remaining distance covered per sample: 1 ms at 48000 Hz gives about 0.0206. A
// longer time gives a smaller step.
float time_coefficient(double ms, float rate) noexcept {
    return static_cast<float>(-math::expm1(-1000.0 / (ms * static_cast<double>(rate))));
}

// Sets the coefficients of the controls that differ from `old` (all when `all`).
void apply(TransientShaper& s, std::span<const double> v, bool all) noexcept {
    check(v.size() == kTransientShaperControls, "transient shaper descriptor shape");
    // With `all` set the stored values are not compared, so a new shaper needs no meaningful ones.
    auto differs = [&](std::size_t i) { return all || !(v[i] == s.values[i]); };
    if (differs(kAttackMs)) s.fast_coefficient = time_coefficient(v[kAttackMs], s.sample_rate);
    if (differs(kReleaseMs)) s.slow_coefficient = time_coefficient(v[kReleaseMs], s.sample_rate);
    // 0 Hz yields a coefficient of exactly 0, which detected() takes as the low cut being off. 100
    // Hz at 48000 Hz gives about 0.013.
    if (differs(kLowCut)) {
        s.low_cut_coefficient =
            static_cast<float>(-math::expm1(-2.0 * std::numbers::pi * v[kLowCut] / static_cast<double>(s.sample_rate)));
    }
    if (differs(kGain)) s.output_gain = math::powf(10.0f, 0.05f * static_cast<float>(v[kGain]));
    std::copy(v.begin(), v.end(), s.values.begin());
}

// The detector input after the optional low cut.
float detected(TransientShaper& s, TransientShaper::Channel& c, float x) noexcept {
    // Clearing the state while off means that a cut switched on later starts from zero and not
    // from an old value.
    if (s.low_cut_coefficient == 0.0f) {
        c.low_cut = 0.0f;
        return x;
    }
    // The state is a one-pole low-pass of the input; subtracting it leaves the higher frequencies.
    c.low_cut = flush_subnormal(c.low_cut + (x - c.low_cut) * s.low_cut_coefficient);
    return x - c.low_cut;
}

}  // namespace

TransientShaper transient_shaper_new(std::span<const double> controls, float rate) noexcept {
    TransientShaper s;
    s.sample_rate = rate;
    apply(s, controls, true);
    return s;
}

void transient_shaper_update(TransientShaper& s, std::span<const double> controls) noexcept {
    apply(s, controls, false);
}

namespace {

// The gain in dB of `channel` given the louder fast and slow envelopes.
float transient_db(const TransientShaper& s, std::size_t channel, float fast, float slow) noexcept {
    check(channel < 2, "transient shaper channel out of range");
    const TransientShaper::Channel& c = s.channels[channel];
    const float link = static_cast<float>(s.values[kStereoLink]);
    const float f = c.fast + (fast - c.fast) * link;
    const float sl = c.slow + (slow - c.slow) * link;
    // The difference is divided by the mean of the envelopes, so the result hardly depends on
    // loudness: 0.15 against 0.1 gives about 0.4. The small constant keeps silence from dividing 0
    // by 0 and yields 0 dB there.
    const float t = 2.0f * (f - sl) / (f + sl + 0.0001f);
    // The two clamps exclude each other, so attack gain acts only while the fast envelope leads
    // and sustain gain only while it trails. At t = 0.4 an attack gain of 6 dB contributes 2.4 dB.
    return std::clamp(t, 0.0f, 1.0f) * static_cast<float>(s.values[kAttackGain]) +
           std::clamp(-t, 0.0f, 1.0f) * static_cast<float>(s.values[kSustainGain]);
}

float transient_linear(float db) noexcept { return math::powf(10.0f, db / 20.0f); }

}  // namespace

// Fully wet result for one channel, without the mix. It moves no envelope, so the caller must have
// updated them for this sample.
float transient_gain(const TransientShaper& s, std::size_t channel, float x, float fast, float slow) noexcept {
    return transient_linear(transient_db(s, channel, fast, slow)) * s.output_gain * x;
}

StereoFrame transient_shaper_process(TransientShaper& s, float left, float right) noexcept {
    const std::array<float, 2> x = {left, right};
    for (std::size_t i = 0; i < 2; ++i) {
        TransientShaper::Channel& c = s.channels[i];
        const float d = std::fabs(detected(s, c, x[i]));
        c.fast = flush_subnormal(c.fast + (d - c.fast) * s.fast_coefficient);
        c.slow = flush_subnormal(c.slow + (d - c.slow) * s.slow_coefficient);
    }
    const float fast = std::fmax(s.channels[0].fast, s.channels[1].fast);
    const float slow = std::fmax(s.channels[0].slow, s.channels[1].slow);
    const float m = static_cast<float>(s.values[kMix]);
    // Returns the input bit for bit, but only after the envelopes have moved, so raising the mix
    // later meets current levels.
    if (m == 0.0f) return {left, right};
    // Linked channels mostly step to the same gain: its linear value is worked out once.
    const std::array<float, 2> db = {transient_db(s, 0, fast, slow), transient_db(s, 1, fast, slow)};
    const float first = transient_linear(db[0]);
    const float second = orrin::bit_cast<std::uint32_t>(db[1]) == orrin::bit_cast<std::uint32_t>(db[0])
                             ? first
                             : transient_linear(db[1]);
    const std::array<float, 2> linear = {first, second};
    std::array<float, 2> out{};
    // Output gain applies to the wet part alone. With x = 0.2, a gain of 2, unity output gain and
    // mix 0.5, this is 0.1 + 0.2 = 0.3.
    for (std::size_t i = 0; i < 2; ++i) out[i] = x[i] * (1.0f - m) + linear[i] * s.output_gain * x[i] * m;
    return {out[0], out[1]};
}

// Empties the envelopes and low-cut states while keeping controls and coefficients.
void transient_shaper_reset(TransientShaper& s) noexcept { s.channels = {}; }

}  // namespace orrin::fx
