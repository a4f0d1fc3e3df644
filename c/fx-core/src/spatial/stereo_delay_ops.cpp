/*
 * Runs a stereo signal through two delay lines that feed themselves and each other, then mixes the
 * ducked wet signal with the dry input. Each frame turns the stored controls and the last usable
 * tempo into two target delays and reads both lines around them. It sends one read through the
 * filters into the feedback and the other to the output. Construction and updates turn controls
 * into coefficients, which the frame code then uses as they stand. A reset clears the sound but
 * keeps controls, coefficients and tempo.
 */
#include "stereo_delay_ops.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "delay_room_shared.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "shared/studio_helpers.hpp"

namespace orrin::fx {
namespace {

using namespace delay_room;
using studio::one_pole_damping;
using studio::time_constant_coefficient;

// Positions in both the incoming values and `controls`, which is copied from them unchanged, so a
// reordering here would make the names read other controls.
enum Control : std::size_t {
    LeftMs,
    RightMs,
    Feedback,
    Crossfeed,
    LowCut,
    HighCut,
    LfoRate,
    ModDepth,
    StereoPhase,
    DuckDb,
    DuckRelease,
    Width,
    Mix,
    LeftBeats,
    RightBeats,
};

void set_phase(StereoDelayState& s, double degrees) noexcept {
    const double radians = degrees * std::numbers::pi / 180.0;
    s.phase_sin = math::sin(radians);
    s.phase_cos = math::cos(radians);
}

// A channel's delay time in ms, held to the line (NaN takes the shortest).
double channel_ms(double ms, double beats, double tempo_bpm) noexcept {
    // Nonzero beats override the milliseconds: half a beat at 120 bpm is 0.5 * 60000 / 120 = 250
    // ms.
    const double time = beats != 0.0 ? beats * 60000.0 / tempo_bpm : ms;
    return std::fmin(std::fmax(time, 1.0), 2000.0);
}

// Two interpolations at one position: the cubic one is heard, the linear one feeds back.
struct ChannelRead {
    float cubic = 0.0f;
    float linear = 0.0f;
};

// Steps the fade, so it must run once per channel per frame.
ChannelRead read_channel(const HistoryBuffer& line, DelayCrossfade& fade, double target, double offset) noexcept {
    const CrossfadePoint p = fade.step(target);
    if (p.weight == 1.0f) {
        const auto [c, l] = history_read_modulated(line, p.to, offset);
        return {c, l};
    }
    // Mid-fade, both delays are read with the same LFO offset; a weight of 0.25 gives three
    // quarters old and one quarter new.
    const auto [c0, l0] = history_read_modulated(line, p.from, offset);
    const auto [c1, l1] = history_read_modulated(line, p.to, offset);
    return {c0 + (c1 - c0) * p.weight, l0 + (l1 - l0) * p.weight};
}

// The feedback path's low cut (when enabled) then high cut.
float feedback_filter(StereoDelayState& s, std::size_t channel, float x) noexcept {
    float& low = s.low_cut_states[channel];
    if (s.low_cut_coefficient != 0.0f) {
        low = flush_tail(low + s.low_cut_coefficient * (x - low));
        x -= low;
    } else {
        // With the low cut off its memory is zeroed, so re-enabling starts clean and no stale
        // value keeps `at_rest` false.
        low = 0.0f;
    }
    float& high = s.high_cut_states[channel];
    high = flush_tail(high + s.high_cut_coefficient * (x - high));
    return high;
}

}  // namespace

std::array<double, 2> stereo_delay_targets(const StereoDelayState& state, double tempo_bpm) noexcept {
    const auto& c = state.controls;
    const double spms = state.sample_rate * 0.001;
    return {channel_ms(c[LeftMs], c[LeftBeats], tempo_bpm) * spms,
            channel_ms(c[RightMs], c[RightBeats], tempo_bpm) * spms};
}

namespace detail {

using Ops = StateOps<StereoDelayState>;

template <>
StereoDelayState* Ops::construct(const StorageShape& shape, std::span<const double> values) {
    const auto* lines = std::get_if<LinesShape>(&shape);
    check(lines != nullptr && lines->studio == StudioKind::StereoDelay && lines->layout.count == 2,
          kPlannedLayoutMessage);
    auto* s = new StereoDelayState;
    std::vector<HistoryBuffer> allocated = allocate_history_lines(lines->layout);
    take_lines(s->lines, allocated, 0);
    const double rate = lines->sample_rate;
    s->sample_rate = rate;
    s->crossfade_length = crossfade_frames(rate);
    // Placeholder seeds: the real delays depend on the tempo, which first arrives with `process`.
    for (DelayCrossfade& f : s->crossfades) f = DelayCrossfade::seeded(0.0, s->crossfade_length);
    std::copy_n(values.begin(), s->controls.size(), s->controls.begin());
    const auto& c = s->controls;
    set_phase(*s, c[StereoPhase]);
    // The attack is fixed at 3 ms, so `update` has no need to touch it.
    s->attack_coefficient = time_constant_coefficient(3.0, rate);
    s->release_coefficient = time_constant_coefficient(c[DuckRelease], rate);
    s->duck_amount = delay_room::duck_amount(c[DuckDb]);
    s->low_cut_coefficient = low_cut_coefficient(c[LowCut], rate);
    s->high_cut_coefficient = one_pole_damping(c[HighCut], rate);
    return s;
}

template <>
void Ops::update(State& s, std::span<const double> values) noexcept {
    // Still the old values: they are overwritten only after every comparison, or no change would
    // be noticed.
    auto& c = s.controls;
    if (changed(c[LowCut], values[LowCut])) s.low_cut_coefficient = low_cut_coefficient(values[LowCut], s.sample_rate);
    if (changed(c[HighCut], values[HighCut])) {
        s.high_cut_coefficient = one_pole_damping(values[HighCut], s.sample_rate);
    }
    if (changed(c[StereoPhase], values[StereoPhase])) set_phase(s, values[StereoPhase]);
    if (changed(c[DuckDb], values[DuckDb])) s.duck_amount = delay_room::duck_amount(values[DuckDb]);
    if (changed(c[DuckRelease], values[DuckRelease])) {
        s.release_coefficient = time_constant_coefficient(values[DuckRelease], s.sample_rate);
    }
    std::copy_n(values.begin(), c.size(), c.begin());
}

template <>
StereoFrame Ops::process(State& s, StereoFrame in, double tempo_bpm) noexcept {
    const auto& c = s.controls;
    const float xl = finite_or_zero(in.left);
    const float xr = finite_or_zero(in.right);
    if (std::isfinite(tempo_bpm) && tempo_bpm > 0.0) s.tempo_bpm = tempo_bpm;

    // The phase advances even at zero depth, so modulation turned up later joins a running LFO.
    const double phase = s.lfo_phase;
    s.lfo_phase = studio::advance_phase(phase, c[LfoRate] / s.sample_rate);
    const double depth = s.sample_rate * c[ModDepth] * 0.001;
    double offset_left = 0.0;
    double offset_right = 0.0;
    if (depth != 0.0) {
        double sine = 0.0, cosine = 0.0;
        math::sincos(2.0 * std::numbers::pi * phase, sine, cosine);
        offset_left = depth * sine;
        // Sine of the LFO angle plus the stereo phase, by the sum formula; at 90 degrees it is
        // just depth * cosine.
        offset_right = depth * (cosine * s.phase_sin + sine * s.phase_cos);
    }

    const std::array<double, 2> targets = stereo_delay_targets(s, s.tempo_bpm);
    // The first frame after construction or a reset starts at its targets instead of fading from
    // an old delay.
    if (!s.started) {
        for (std::size_t ch = 0; ch < 2; ++ch)
            s.crossfades[ch] = DelayCrossfade::seeded(targets[ch], s.crossfade_length);
        s.started = true;
    }
    const ChannelRead left = read_channel(s.lines[0], s.crossfades[0], targets[0], offset_left);
    const float fl = feedback_filter(s, 0, left.linear);
    const ChannelRead right = read_channel(s.lines[1], s.crossfades[1], targets[1], offset_right);
    const float fr = feedback_filter(s, 1, right.linear);

    const double feedback = c[Feedback];
    const double cross = c[Crossfeed];
    // Pushed only after both lines are read. With feedback 0.5 and crossfeed 0.25, left receives
    // 0.125 of right and 0.375 of itself.
    s.lines[0].push(flush_tail(static_cast<float>(xl + feedback * (cross * fr + (1.0 - cross) * fl))));
    s.lines[1].push(flush_tail(static_cast<float>(xr + feedback * (cross * fl + (1.0 - cross) * fr))));

    const float level = std::fmin(input_level(xl, xr), 1.0f);
    s.duck_envelope = follow_envelope(s.duck_envelope, level, s.attack_coefficient, s.release_coefficient);

    const double mix = c[Mix];
    // Leaves only after the lines and envelope have moved on, so raising the mix later finds the
    // echoes already there.
    if (mix == 0.0) return {xl, xr};
    // Silence gives a gain of 1; an envelope of 1 with amount 1 halves the wet signal.
    const float g = 1.0f / (s.duck_envelope * s.duck_amount + 1.0f);
    float wl = left.cubic * g;
    float wr = right.cubic * g;
    if (c[Width] != 1.0) apply_width(wl, wr, static_cast<float>(c[Width]));
    return {static_cast<float>(xl * (1.0 - mix) + wl * mix), static_cast<float>(xr * (1.0 - mix) + wr * mix)};
}

template <>
void Ops::reset(State& s) noexcept {
    s.started = false;
    clear_histories({s.lines});
    s.duck_envelope = 0.0f;
    s.low_cut_states = {};
    s.high_cut_states = {};
    s.lfo_phase = 0.0;
}

template <>
bool Ops::at_rest(const State& s, std::span<const ControlSlot>) noexcept {
    // The filter memories count too, since their tails can still feed the lines.
    return histories_silent({s.lines}) && states_silent({s.low_cut_states, s.high_cut_states});
}

template <>
bool Ops::matches(const State& s, const StorageShape& shape) noexcept {
    return lines_shape_matches(shape, StudioKind::StereoDelay, s.sample_rate, s.lines);
}

template <>
dsp::StorageSize Ops::allocation(const State& s) noexcept {
    return record_with_lines(sizeof(State), {s.lines});
}

}  // namespace detail
}  // namespace orrin::fx
