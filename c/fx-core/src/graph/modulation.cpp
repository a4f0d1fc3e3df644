/*
 * Runs a two-channel chorus: each channel writes its input to a history and mixes in up to four
 * delayed reads whose positions are swept by sine LFOs. Descriptor values are clamped into
 * controls once, then chorus_process advances both channels one frame at a time. Updates change
 * settings and glide targets but keep history and phase, while a reset clears both. The value list
 * must hold at least seven entries, in the order chorus_controls reads them.
 */
#include "orrin/fx/graph/modulation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::fx {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

float finite_or(double value, float fallback, float low, float high) noexcept {
    const auto v = static_cast<float>(value);
    return std::clamp(std::isfinite(v) ? v : fallback, low, high);
}

// 1 - e^(-1 / (seconds x rate)), 1 when that time is at most one binary32 ulp of 1.
float glide_coefficient(double seconds, float sample_rate) noexcept {
    // For example, 0.025 s at 48000 Hz is 1200 samples, giving a coefficient of about 0.00083 per
    // sample.
    const double samples = seconds * std::max(static_cast<double>(sample_rate), 1.0);
    if (samples <= 1.1920929e-7) return 1.0f;
    return static_cast<float>(1.0 - math::exp(-1.0 / samples));
}

// Reads seven entries without checking, so callers run check_values or chorus_controls first.
std::array<float, 7> narrowed(std::span<const double> values) noexcept {
    std::array<float, 7> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(values[i]);
    return out;
}

void check_values(std::span<const double> values) noexcept { check(values.size() >= 7, "chorus descriptor shape"); }

}  // namespace

ChorusControls chorus_controls(std::span<const double> values) noexcept {
    check_values(values);
    ChorusControls s;
    const double v = values[0];
    // Truncates and caps: 2.9 gives 2 and 7 gives 4. NaN fails the comparison and gives 1, so it
    // never reaches the integer cast.
    s.voices = v >= 1.0 ? static_cast<std::uint64_t>(std::min(v, 4.0)) : 1;
    s.lfo_rate_hz = finite_or(values[1], 0.8f, 0.01f, 16.0f);
    s.depth = finite_or(values[2], 0.5f, 0.0f, 1.0f);
    s.spread = finite_or(values[3], 0.7f, 0.0f, 1.0f);
    s.mix = finite_or(values[4], 0.35f, 0.0f, 1.0f);
    s.base_delay_ms = finite_or(values[5], 14.0f, 1.0f, 30.0f);
    s.max_depth_ms = finite_or(values[6], 6.0f, 0.0f, 12.0f);
    return s;
}

ChorusChannel chorus_channel_new(std::uint64_t frames, float sample_rate, const ChorusControls& settings) {
    ChorusChannel channel{HistoryBuffer(frames), settings, 0.0f, sample_rate, {}, {}};
    // Value and target start equal, so a new channel begins at its settings instead of gliding
    // towards them.
    channel.depth = {settings.depth, settings.depth, glide_coefficient(0.025, sample_rate)};
    channel.mix = {settings.mix, settings.mix, glide_coefficient(0.015, sample_rate)};
    return channel;
}

// Only depth and mix glide to their new values. Voice count, rate, spread and delays apply from
// the next sample.
void chorus_channel_configure(ChorusChannel& channel, const ChorusControls& settings) noexcept {
    channel.settings = settings;
    channel.depth.target = settings.depth;
    channel.mix.target = settings.mix;
}

namespace {

// The voices' LFO sines at the channel's phase (at most 4 voices).
using ChorusSines = std::array<float, 4>;

ChorusSines chorus_sines(const ChorusChannel& ch) noexcept {
    const std::uint64_t voices = ch.settings.voices;
    check(voices <= 4, "chorus voices within four");
    ChorusSines s{};
    for (std::uint64_t i = 0; i < voices; ++i) {
        const float fi = static_cast<float>(i);
        // Spreads the voices over the cycle: four voices at spread 1 sit a quarter turn apart, and
        // at spread 0 they move together.
        s[i] = math::sinf(ch.phase + fi * ch.settings.spread * kTwoPi / static_cast<float>(voices));
    }
    return s;
}

// Whether two channels' sines are the same: they read the same fields alike.
bool same_chorus_sweep(const ChorusChannel& a, const ChorusChannel& b) noexcept {
    // Bits are compared rather than values, so a mismatch such as 0.0 against -0.0 merely costs a
    // second evaluation.
    return orrin::bit_cast<std::uint32_t>(a.phase) == orrin::bit_cast<std::uint32_t>(b.phase) &&
           orrin::bit_cast<std::uint32_t>(a.settings.spread) == orrin::bit_cast<std::uint32_t>(b.settings.spread) &&
           a.settings.voices == b.settings.voices;
}

float chorus_sample(ChorusChannel& ch, float x, const ChorusSines& sines) noexcept {
    const std::uint64_t length = ch.buffer.capacity();
    // Makes `top` at least 2, so the clamp below has a valid range. At the longest delay, length -
    // 4, the furthest read is k + 2 = length - 1, still inside the history.
    check(length > 5, "chorus delay within its history");
    const float top = static_cast<float>(length - 4);
    const std::uint64_t voices = ch.settings.voices;
    const float per_ms = ch.sample_rate / 1000.0f;
    ch.buffer.push(flush_subnormal(x));
    ch.depth.value += (ch.depth.target - ch.depth.value) * ch.depth.coefficient;
    const float excursion = ch.settings.max_depth_ms * ch.depth.value;
    float wet = 0.0f;
    for (std::uint64_t i = 0; i < voices; ++i) {
        const float fi = static_cast<float>(i);
        // Each further voice sits 27% of the base delay later: from 14 ms, the centres are 14,
        // 17.78, 21.56 and 25.34 ms.
        const float centre = (1.0f + 0.27f * fi) * ch.settings.base_delay_ms;
        const float s = sines[i];
        // With an excursion of 3 ms, a sine of 1 and a 14 ms centre, the delay is 17 ms, or 816
        // frames at 48000 Hz.
        const float d = std::clamp((s * excursion + centre) * per_ms, 2.0f, top);
        const float whole = std::floor(d);
        const float t = d - whole;
        // The sample just written sits one frame back.
        const std::uint64_t k = static_cast<std::uint64_t>(whole) + 1;
        // Four neighbours feed a cubic (Catmull-Rom) interpolation between b and c, so the delay
        // can slide between whole frames without steps. At t = 0 the result is exactly b.
        const float a = ch.buffer.at(k - 1);
        const float b = ch.buffer.at(k);
        const float c = ch.buffer.at(k + 1);
        const float e = ch.buffer.at(k + 2);
        wet += b + t * (0.5f * c - 0.5f * a) + t * t * (a - 2.5f * b + 2.0f * c - 0.5f * e) +
               t * t * t * (-0.5f * a + 1.5f * b - 1.5f * c + 0.5f * e);
    }
    // Averages the voices, so adding more does not scale up the wet level.
    wet = voices > 0 ? wet / static_cast<float>(voices) : 0.0f;
    ch.phase = std::fmod(ch.phase + kTwoPi * ch.settings.lfo_rate_hz / ch.sample_rate, kTwoPi);
    // fmod keeps the sign of its first argument, so a negative phase has to be lifted back into
    // the cycle.
    if (ch.phase < 0.0f) ch.phase += kTwoPi;
    ch.mix.value += (ch.mix.target - ch.mix.value) * ch.mix.coefficient;
    return wet * ch.mix.value + (1.0f - ch.mix.value) * x;
}

}  // namespace

void chorus_channel_process(ChorusChannel& ch, std::span<float> samples) noexcept {
    // The sines are taken before chorus_sample runs, since that call moves the phase on.
    for (float& x : samples) x = chorus_sample(ch, x, chorus_sines(ch));
}

void chorus_process(Chorus& chorus, float& left, float& right) noexcept {
    // Both channels are built and configured alike, so they mostly sweep
    // together: one set of sines serves both (a pure function of the fields compared).
    const bool shared = same_chorus_sweep(chorus.left, chorus.right);
    // Taken, like `shared`, before the left sample is processed, because chorus_sample advances
    // the left phase and a later comparison would see the channels apart.
    const ChorusSines sines = chorus_sines(chorus.left);
    left = chorus_sample(chorus.left, left, sines);
    right = chorus_sample(chorus.right, right, shared ? sines : chorus_sines(chorus.right));
}

void chorus_channel_reset(ChorusChannel& ch) noexcept {
    ch.buffer.clear();
    ch.phase = 0.0f;
    // Glides jump to their targets, so no old movement is heard after a reset; a non-finite target
    // leaves the value as it was.
    if (std::isfinite(ch.depth.target)) ch.depth.value = ch.depth.target;
    if (std::isfinite(ch.mix.target)) ch.mix.value = ch.mix.target;
}

Chorus chorus_new(std::uint64_t frames, float sample_rate, std::span<const double> values) {
    const ChorusControls settings = chorus_controls(values);
    return {chorus_channel_new(frames, sample_rate, settings), chorus_channel_new(frames, sample_rate, settings),
            narrowed(values)};
}

void chorus_update(Chorus& chorus, std::span<const double> values) noexcept {
    check_values(values);
    const std::array<float, 7> next = narrowed(values);
    // Skips the work when nothing changed at float precision. Comparing bits also lets a repeated
    // NaN count as unchanged, which a float comparison would not.
    if (orrin::bit_cast<std::array<std::uint32_t, 7>>(next) ==
        orrin::bit_cast<std::array<std::uint32_t, 7>>(chorus.applied)) {
        return;
    }
    chorus.applied = next;
    const ChorusControls settings = chorus_controls(values);
    chorus_channel_configure(chorus.left, settings);
    chorus_channel_configure(chorus.right, settings);
}

bool chorus_at_rest(const Chorus& chorus) noexcept {
    // LFO phase and running glides are ignored: with silent histories and silent input they
    // produce no sound.
    return chorus.left.buffer.is_silent() && chorus.right.buffer.is_silent();
}

}  // namespace orrin::fx
