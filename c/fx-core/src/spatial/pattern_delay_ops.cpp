/*
 * Runs an eight-tap stereo delay whose tap times are multiples of one base time, set in
 * milliseconds or by tempo. Each frame steps the tap crossfades, mixes the panned taps into a wet
 * pair, then filters, crossfeeds and limits one chosen tap and pushes it with the input into the
 * two lines. The wet pair is filtered and ducked by the input's level before the mix. Updates only
 * store controls; process derives filters and gains from them at intervals, using a cache of the
 * last values seen. The started flag makes the first frame after a reset take its delays at once.
 */
#include "pattern_delay_ops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "delay_room_shared.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::fx {
namespace {

using namespace delay_room;
using studio::time_constant_coefficient;

enum Control : std::size_t {
    Mix,
    BaseMs,
    Division,
    Feedback,
    FeedbackTap,
    Crossfeed,
    FeedbackLowHz,
    DampingHz,
    LowCutHz,
    HighCutHz,
    DuckDb,
    DuckRelease,
    Width,
    GainDb,
    // From here each tap holds three controls: delay factor, level and pan. Tap 2's level is at 14
    // + 3 * 2 + 1 = 21.
    FirstTap,
};
constexpr std::size_t kCached = FeedbackLowHz;  // controls 6..13 are refreshed

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rounded half away from zero, saturating to an unsigned count (NaN and negatives 0).
std::uint64_t saturating_count(double x, bool rounded) noexcept {
    const double v = rounded ? std::round(x) : std::trunc(x);
    // Written as a negated test so that NaN also lands here.
    if (!(v > 0.0)) return 0;
    // This is 2^64, the first value too large for the result; casting it would be undefined.
    if (v >= 18446744073709551616.0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(v);
}

void refresh(PatternDelayState& s) noexcept {
    const auto& c = s.controls;
    const auto& cache = s.refresh_cache;
    const auto differs = [&](std::size_t control) { return changed(cache[control - kCached], c[control]); };
    if (differs(FeedbackLowHz) || differs(DampingHz)) {
        // On the first frame after a reset, started is still false here, since process sets it
        // only after the refresh.
        s.feedback_filter.set_frequency(s.started, c[FeedbackLowHz], c[DampingHz]);
    }
    if (differs(LowCutHz) || differs(HighCutHz) || differs(Width))
        s.wet_filter.set(c[LowCutHz], c[HighCutHz], c[Width]);
    if (differs(DuckDb)) s.duck_amount = delay_room::duck_amount(c[DuckDb]);
    if (differs(DuckRelease)) s.release_coefficient = time_constant_coefficient(c[DuckRelease], s.sample_rate);
    if (differs(GainDb)) s.trim_gain = static_cast<float>(math::pow(10.0, c[GainDb] / 20.0));
    // Copied last, because the tests above need the old values.
    std::copy_n(c.begin() + kCached, s.refresh_cache.size(), s.refresh_cache.begin());
}

// A tap's linear read at its crossfade point.
float linear_at(const CrossfadePoint& p, const HistoryBuffer& line) noexcept {
    // A finished fade needs only the new delay, which saves the second read.
    if (p.weight == 1.0f) return history_read_linear(line, p.to);
    const float a = history_read_linear(line, p.from);
    return a + (history_read_linear(line, p.to) - a) * p.weight;
}

// Two fades are nested: each tap blends its own old and new delays, and the result blends the old
// and new feedback tap.
float feedback_read(const std::array<CrossfadePoint, 8>& taps, const FadePoint<std::uint64_t>& tap,
                    const HistoryBuffer& line) noexcept {
    const float to = linear_at(taps[tap.to], line);
    if (tap.weight == 1.0f) return to;
    const float from = linear_at(taps[tap.from], line);
    return from + (to - from) * tap.weight;
}

}  // namespace

PatternDelayState::PatternDelayState(double rate) noexcept
    : sample_rate(rate), feedback_filter(rate), wet_filter(static_cast<float>(rate)) {}

// Gives the base delay in samples. Division 0 uses the millisecond control and higher ones a tempo
// division, with those above 7 treated as 7. A one-beat division at 120 bpm is 500 ms, or 24000
// samples at 48000 Hz.
double pattern_delay_base(const PatternDelayState& state, double tempo_bpm) noexcept {
    const auto& c = state.controls;
    const std::uint64_t n = saturating_count(c[Division], true);
    double base = c[BaseMs];
    if (n != 0) {
        const double tempo = std::isfinite(tempo_bpm) && tempo_bpm > 0.0 ? tempo_bpm : 120.0;
        base = kTempoDivisions[std::min<std::uint64_t>(n, 7)].beats * 60000.0 / tempo;
    }
    // NaN is tested apart because clamp would let it through.
    const double ms = std::isnan(base) ? 360.0 : std::clamp(base, 20.0, 1500.0);
    return state.sample_rate * 0.001 * ms;
}

float pattern_soft_limit(float v) noexcept {
    const float a = std::fabs(v);
    // Values up to 1 pass unchanged, and so does NaN. Above that the curve bends towards 2, so an
    // input of 2 gives 1.5; it meets the straight part at 1 with the same slope.
    if (!(a > 1.0f)) return v;
    return std::copysign(2.0f - 1.0f / a, v);
}

namespace detail {

using Ops = StateOps<PatternDelayState>;

template <>
PatternDelayState* Ops::construct(const StorageShape& shape, std::span<const double> values) {
    const auto* lines = std::get_if<LinesShape>(&shape);
    check(lines != nullptr && lines->studio == StudioKind::PatternDelay && lines->layout.count == 2,
          kPlannedLayoutMessage);
    auto* s = new PatternDelayState(lines->sample_rate);
    std::vector<HistoryBuffer> allocated = allocate_history_lines(lines->layout);
    take_lines(s->lines, allocated, 0);
    const std::uint64_t length = crossfade_frames(s->sample_rate);
    // The zero delay is a placeholder: process seeds the fade again at the real target while
    // started is false, and keeps only the length.
    for (DelayCrossfade& f : s->tap_crossfades) f = DelayCrossfade::seeded(0.0, length);
    s->feedback_tap = TapCrossfade::seeded(0, length);
    std::copy_n(values.begin(), s->controls.size(), s->controls.begin());
    s->refresh_cache.fill(kNaN);
    s->attack_coefficient = time_constant_coefficient(4.0, s->sample_rate);
    return s;
}

template <>
void Ops::update(State& s, std::span<const double> values) noexcept {
    // Nothing is derived here; process picks the change up when its countdown next runs out.
    std::copy_n(values.begin(), s.controls.size(), s.controls.begin());
}

template <>
StereoFrame Ops::process(State& s, StereoFrame in, double tempo_bpm) noexcept {
    const auto& c = s.controls;
    const float xl = finite_or_zero(in.left);
    const float xr = finite_or_zero(in.right);

    if (s.refresh_countdown != 0) {
        --s.refresh_countdown;
    } else {
        // At 48000 Hz this is 24 - 1 = 23, so the controls are compared on every 24th frame. The
        // floor of 1 keeps the subtraction from wrapping at low rates.
        s.refresh_countdown = std::max<std::uint64_t>(static_cast<std::uint64_t>(s.sample_rate / 2000.0), 1) - 1;
        bool any = false;
        for (std::size_t k = 0; k < s.refresh_cache.size(); ++k)
            any = any || changed(s.refresh_cache[k], c[kCached + k]);
        if (any) refresh(s);
    }

    const double base = pattern_delay_base(s, tempo_bpm);
    std::array<CrossfadePoint, 8> points;
    for (std::size_t k = 0; k < 8; ++k) {
        // Factors outside 0.125..4 (or NaN) would read outside the lines.
        const double factor = std::fmin(std::fmax(c[FirstTap + 3 * k], 0.125), 4.0);
        const double target = factor * base;
        DelayCrossfade& fade = s.tap_crossfades[k];
        // Starts at the target instead of gliding there from a stale delay.
        if (!s.started) fade = DelayCrossfade::seeded(target, fade.length);
        points[k] = fade.step(target);
    }
    const std::uint64_t tap_index = std::min<std::uint64_t>(saturating_count(c[FeedbackTap], false), 7);
    if (!s.started) s.feedback_tap = TapCrossfade::seeded(tap_index, s.feedback_tap.length);
    const FadePoint<std::uint64_t> tap = s.feedback_tap.step(tap_index);
    s.started = true;

    float left = 0.0f;
    float right = 0.0f;
    for (std::size_t k = 0; k < 8; ++k) {
        const auto level = static_cast<float>(c[FirstTap + 3 * k + 1]);
        // A muted tap skips only its output reads. Its fade has already stepped, and it can still
        // be the feedback tap.
        if (level == 0.0f) continue;
        const float n = read_crossfaded(points[k], s.lines[0]);
        const float o = read_crossfaded(points[k], s.lines[1]);
        const auto pan = static_cast<float>(c[FirstTap + 3 * k + 2]);
        const float q = std::fabs(pan);
        // At pan 0 each line stays on its own side. At -1 the left gets (n + o) * 0.707 and the
        // right nothing.
        const float spread = (n + o) * 0.70710677f * q;
        if (pan < 0.0f) {
            left += (n * (1.0f - q) + spread) * level;
            right += o * (1.0f - q) * level;
        } else {
            left += n * (1.0f - q) * level;
            right += (o * (1.0f - q) + spread) * level;
        }
    }

    // Read before the pushes below and without the tap's level or pan.
    WideFrame fed{feedback_read(points, tap, s.lines[0]), feedback_read(points, tap, s.lines[1])};
    ParameterRamps::advance(s.feedback_filter.high_pass, fed, true);
    ParameterRamps::advance(s.feedback_filter.low_pass, fed, false);
    const double cross = c[Crossfeed];
    // 0 keeps each channel's feedback on its side, 1 swaps the sides and 0.5 averages them.
    const auto vl = static_cast<float>(cross * fed.right + (1.0 - cross) * fed.left);
    const auto vr = static_cast<float>(cross * fed.left + (1.0 - cross) * fed.right);
    // The limiter acts on the feedback alone, before its gain, so the input enters the line
    // unshaped.
    s.lines[0].push(flush_tail(static_cast<float>(pattern_soft_limit(vl) * c[Feedback] + xl)));
    s.lines[1].push(flush_tail(static_cast<float>(pattern_soft_limit(vr) * c[Feedback] + xr)));

    const float level = std::fmin(input_level(xl, xr), 1.0f);
    s.duck_envelope = follow_envelope(s.duck_envelope, level, s.attack_coefficient, s.release_coefficient);

    const StereoFrame wet = s.wet_filter.process({left, right});
    const double mix = c[Mix];
    // Returned only after lines, envelope and wet filter have advanced, so raising the mix finds
    // them current.
    if (mix == 0.0) return {xl, xr};
    // With an amount of 3 and a full envelope of 1, the wet gain falls to a quarter of the trim.
    const double g = s.trim_gain / (s.duck_amount * s.duck_envelope + 1.0f);
    return {static_cast<float>(xl * (1.0 - mix) + wet.left * g * mix),
            static_cast<float>(xr * (1.0 - mix) + wet.right * g * mix)};
}

template <>
void Ops::reset(State& s) noexcept {
    clear_histories({s.lines});
    for (RampedOnePole* f : {&s.feedback_filter.high_pass, &s.feedback_filter.low_pass}) {
        f->left = f->right = 0.0;
        // Ramps jump to their targets, so no glide carries over the reset.
        f->coefficient.value = f->coefficient.target;
        f->enable.value = f->enable.target;
    }
    s.wet_filter.reset();
    // Clearing this also renews the tap fades, which process then seeds afresh.
    s.started = false;
    s.duck_envelope = 0.0f;
    s.refresh_countdown = 0;
    s.refresh_cache.fill(kNaN);
}

template <>
bool Ops::at_rest(const State& s, std::span<const ControlSlot>) noexcept {
    const auto quiet = [](const RampedOnePole& f) { return f.left == 0.0 && f.right == 0.0; };
    // The duck envelope is left out because it only scales the wet signal and makes no sound
    // itself.
    return histories_silent({s.lines}) && quiet(s.feedback_filter.high_pass) && quiet(s.feedback_filter.low_pass) &&
           quiet(s.wet_filter.ramps.high_pass) && quiet(s.wet_filter.ramps.low_pass);
}

template <>
bool Ops::matches(const State& s, const StorageShape& shape) noexcept {
    return lines_shape_matches(shape, StudioKind::PatternDelay, s.sample_rate, s.lines);
}

template <>
dsp::StorageSize Ops::allocation(const State& s) noexcept {
    return record_with_lines(sizeof(State), {s.lines});
}

}  // namespace detail
}  // namespace orrin::fx
