#include "room_ops.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <type_traits>
#include <variant>
#include <vector>

#include "delay_room_shared.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "shared/transpose4.hpp"

namespace orrin::fx {
namespace {

using namespace delay_room;
using studio::advance_phase;
using studio::one_pole_damping;
using studio::time_constant_coefficient;

// clang-format off
constexpr std::array<double, 8> kLateMs = {21.48, 25.77, 31.23, 36.1, 41.65, 48.73, 55.9, 62.98};
constexpr std::array<std::array<double, 4>, 2> kEarlyMs = {{{3.7, 8.6, 16.1, 27.3}, {4.9, 10.1, 19.8, 31.7}}};
constexpr std::array<float, 4> kEarlyGains = {0.57f, -0.29f, 0.22f, 0.15f};
constexpr std::array<double, 6> kDiffuserMs = {2.31, 4.93, 8.17, 2.83, 5.59, 9.71};
constexpr std::array<float, 3> kStageGains = {0.71f, -0.67f, 0.64f};
constexpr std::array<float, 8> kRightSigns = {1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 1.0f};
constexpr std::array<bool, 8> kMidInjection = {true, false, true, false, false, true, false, true};
// clang-format on
constexpr float kHadamardScale = 0.35355338f;  // 1/sqrt(8)
constexpr float kInjection = 0.67f;

enum Control : std::size_t {
    Mix,
    PredelayMs,
    Decay,
    RoomSize,
    Diffusion,
    LateMix,
    HighRatio,
    DampingHz,
    LowCutHz,
    HighCutHz,
    Width,
    LfoRate,
    ModDepth,
};

// The acoustic room's value feeding each room control, in the room's order.
constexpr std::array<std::size_t, 13> kAcousticMap = {0, 2, 1, 3, 6, 5, 12, 13, 14, 15, 7, 8, 9};
enum AcousticControl : std::size_t {
    EarlyWidth = 4,
    LowRatio = 10,
    LowCrossoverHz = 11,
    DuckDb = 16,
    DuckRelease = 17,
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Within `lowest`..`highest`; NaN takes `lowest`, so a read never leaves its line.
double held(double x, double lowest, double highest) noexcept { return std::fmin(std::fmax(x, lowest), highest); }

double move_toward(double value, double target, double step) noexcept {
    return value + std::clamp(target - value, -step, step);
}

float blend(float from, float to, float weight) noexcept { return from + (to - from) * weight; }

RoomState* build_room(const StorageShape& shape, StudioKind kind, std::span<const double> controls) {
    const auto* room = std::get_if<RoomShape>(&shape);
    check(room != nullptr && room->studio == kind && room->layout != nullptr, kPlannedLayoutMessage);
    const RoomLayout& layout = *room->layout;
    check(layout.layouts[0].count == 2 && layout.layouts[1].count == 2 && layout.layouts[2].count == 6 &&
              layout.layouts[3].count == 8,
          kPlannedLayoutMessage);
    auto s = std::make_unique<RoomState>();
    std::vector<HistoryBuffer> lines = allocate_history_lines(layout.layouts[0]);
    take_lines(s->predelay_lines, lines, 0);
    lines = allocate_history_lines(layout.layouts[1]);
    take_lines(s->early_lines, lines, 0);
    lines = allocate_history_lines(layout.layouts[2]);
    take_lines(s->diffuser_lines, lines, 0);
    lines = allocate_history_lines(layout.layouts[3]);
    take_lines(s->late_lines, lines, 0);
    const double rate = layout.sample_rate;
    s->sample_rate = rate;
    for (std::size_t k = 0; k < 6; ++k) s->diffuser_delays[k] = kDiffuserMs[k] * rate / 1000.0;
    for (std::size_t i = 0; i < 8; ++i) s->late_lengths[i] = kLateMs[i] * rate * 0.001;
    std::copy_n(controls.begin(), s->controls.size(), s->controls.begin());
    s->predelay = held(s->controls[PredelayMs], 0.0, 250.0) * rate * 0.001;
    s->size = held(s->controls[RoomSize], 0.5, 2.0);
    s->refresh_cache.fill(kNaN);
    s->refresh_interval = std::max<std::uint64_t>(static_cast<std::uint64_t>(rate / 2000.0), 1);
    // The sine tier is chosen here, off the render thread.
    static_cast<void>(dsp::transcendental_kernels());
    return s.release();
}

// The loop length of late line i in whole samples at room size `size`.
double whole_length(const RoomState& s, std::size_t i, double size) noexcept {
    return std::round(size * s.late_lengths[i]);
}

void room_line_gains(RoomState& s) noexcept {
    const double decay = s.controls[Decay];
    for (std::size_t i = 0; i < 8; ++i) {
        const double a = -math::log(1000.0) * kLateMs[i] * s.size * 0.001 / decay;
        const double mid = math::exp(a);
        const double high = math::exp(a / s.controls[HighRatio]);
        s.line_gains[i] = {static_cast<float>(mid - high), static_cast<float>(high)};
    }
}

float band_coefficient(double hz, double rate) noexcept {
    const double g = math::tan(std::numbers::pi * hz / rate);
    return static_cast<float>(g / (1.0 + g));
}

void acoustic_gains(RoomState& s, AcousticExtension& a) noexcept {
    a.low_band_coefficient = band_coefficient(a.low_crossover_hz, s.sample_rate);
    a.high_band_coefficient = band_coefficient(s.controls[DampingHz], s.sample_rate);
    const double decay = s.controls[Decay];
    for (std::size_t i = 0; i < 8; ++i) {
        // The loop really read: whole samples at the current size.
        const double m = whole_length(s, i, s.size) / s.sample_rate * -math::log(1000.0) / decay;
        AcousticBand& b = a.bands[i];
        b.low_gain = static_cast<float>(math::exp(m / a.low_decay_ratio));
        b.mid_gain = static_cast<float>(math::exp(m));
        b.high_gain = static_cast<float>(math::exp(m / s.controls[HighRatio]));
    }
}

// A left and right value of one frame, or of four frames in lanes.
template <class F>
struct ChannelPair {
    F left{};
    F right{};
};
// The early and late pairs and the ducking gain of one frame.
using Wet = ChannelPair<float>;

using history_detail::Lanes4f;

// Unrolled whole, so the values stay in registers (the loops' stores and
// loads put the stages through memory).
template <class F>
void fwht8(std::array<F, 8>& v) noexcept {
#pragma GCC unroll 3
    for (std::size_t h = 1; h < 8; h *= 2) {
#pragma GCC unroll 4
        for (std::size_t i = 0; i < 8; i += 2 * h) {
#pragma GCC unroll 4
            for (std::size_t j = i; j < i + h; ++j) {
                const F a = v[j];
                const F b = v[j + h];
                v[j] = a + b;
                v[j + h] = a - b;
            }
        }
    }
}

// The input low cut of one channel: `x` less the state it moves.
float input_low_cut(float& low, float coefficient, float x) noexcept {
    if (coefficient != 0.0f) {
        low = flush_tail(low + coefficient * (x - low));
        return x - low;
    }
    low = 0.0f;
    return x;
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Line i's modulation offset in samples from the two LFOs' sines and cosines.
std::array<double, 8> offsets_of(double depth, double sine1, double cosine1, double sine2, double cosine2) noexcept {
    const double s1 = depth * sine1;
    const double c1 = depth * cosine1;
    const double s2 = depth * sine2;
    const double c2 = depth * cosine2;
    return {s1, -c1, -s1, c1, s2, -c2, -s2, c2};
}

// Advances both LFO phases one frame; line i's modulation offset in samples
// at the phases before the step.
std::array<double, 8> late_offsets(std::array<double, 2>& phases, double rate_hz, double sample_rate,
                                   double depth) noexcept {
    const double phase1 = phases[0];
    const double phase2 = phases[1];
    phases[0] = advance_phase(phase1, rate_hz / sample_rate);
    phases[1] = advance_phase(phase2, rate_hz * 1.317 / sample_rate);
    if (depth == 0.0) return {};
    // One reduction per phase, with the bits of each function alone.
    double sine1 = 0.0, cosine1 = 0.0, sine2 = 0.0, cosine2 = 0.0;
    math::sincos(kTwoPi * phase1, sine1, cosine1);
    math::sincos(kTwoPi * phase2, sine2, cosine2);
    return offsets_of(depth, sine1, cosine1, sine2, cosine2);
}

RoomStorageDescription planned_description(const RoomLayout& layout) noexcept {
    RoomStorageDescription d;
    d.sample_rate = layout.sample_rate;
    std::size_t k = 0;
    for (const HistoryLayout& group : layout.layouts) {
        for (const HistoryLine& line : group.view()) {
            if (k < d.capacities.size()) d.capacities[k] = line.samples;
            ++k;
        }
    }
    return d;
}

// The planned shape of a room kind matches the live state's lines and rate.
bool room_matches(const RoomState& s, const StorageShape& shape, StudioKind kind) noexcept {
    const auto* room = std::get_if<RoomShape>(&shape);
    if (room == nullptr || room->studio != kind || room->sample_rate != s.sample_rate) return false;
    if (room->layout != nullptr) return planned_description(*room->layout) == room_storage_description(s);
    // The layout record is freed once built; the rate alone determines it.
    const auto layout = room_storage_layout(room->sample_rate);
    return layout.has_value() && planned_description(*layout) == room_storage_description(s);
}

}  // namespace

RoomStorageDescription room_storage_description(const RoomState& s) noexcept {
    RoomStorageDescription d;
    d.sample_rate = s.sample_rate;
    std::size_t k = 0;
    for (const std::span<const HistoryBuffer> group :
         {std::span<const HistoryBuffer>(s.predelay_lines), std::span<const HistoryBuffer>(s.early_lines),
          std::span<const HistoryBuffer>(s.diffuser_lines), std::span<const HistoryBuffer>(s.late_lines)}) {
        for (const HistoryBuffer& line : group) d.capacities[k++] = line.capacity();
    }
    return d;
}

namespace {

// What a refresh at room size `size` computes from.
std::array<double, 8> refresh_inputs(const RoomState& s, double size) noexcept {
    const auto& c = s.controls;
    const AcousticExtension* a = s.acoustic ? &*s.acoustic : nullptr;
    return {c[Decay],
            size,
            c[HighRatio],
            c[DampingHz],
            c[LowCutHz],
            c[HighCutHz],
            a != nullptr ? a->low_decay_ratio : 1.0,
            a != nullptr ? a->low_crossover_hz : 0.0};
}

// Whether a refresh from `inputs` finds them all where the last one left them.
bool refresh_unchanged(const RoomState& s, const std::array<double, 8>& inputs) noexcept {
    bool same = true;
    for (std::size_t k = 0; k < inputs.size(); ++k) same = same && !changed(s.refresh_cache[k], inputs[k]);
    return same;
}

}  // namespace

void room_refresh(RoomState& s) noexcept {
    const auto& c = s.controls;
    AcousticExtension* a = s.acoustic ? &*s.acoustic : nullptr;
    const std::array<double, 8> candidate = refresh_inputs(s, s.size);
    if (refresh_unchanged(s, candidate)) return;
    s.refresh_cache = candidate;
    s.damping_coefficient = one_pole_damping(c[DampingHz], s.sample_rate);
    s.low_cut_coefficient = low_cut_coefficient(c[LowCutHz], s.sample_rate);
    s.high_cut_coefficient = one_pole_damping(c[HighCutHz], s.sample_rate);
    if (a != nullptr) {
        acoustic_gains(s, *a);
    } else {
        room_line_gains(s);
    }
}

namespace {

// The refresh point every `refresh_interval` frames, at the frame's start.
void room_refresh_when_due(RoomState& s) noexcept {
    if (s.refresh_countdown == 0) {
        room_refresh(s);
        s.refresh_countdown = s.refresh_interval;
    }
    --s.refresh_countdown;
}

// Where the predelay and the size head while the controls hold, and the room's glide step of the size.
struct RoomTargets {
    double predelay = 0.0;  // samples
    double size = 1.0;
    double size_step = 0.0;
};

RoomTargets room_targets(const RoomState& s) noexcept {
    const double spms = s.sample_rate * 0.001;
    return {held(s.controls[PredelayMs], 0.0, 250.0) * spms, held(s.controls[RoomSize], 0.5, 2.0),
            0.25 / (spms * kLateMs[7])};
}

// The predelay and the room size of one frame.
struct FrameReach {
    CrossfadePoint predelay;
    CrossfadePoint size;
};

// What a frame's reach moves: the room's predelay and size, the acoustic room's fades.
struct ReachState {
    double predelay = 0.0;
    double size = 1.0;
    DelayCrossfade predelay_fade;
    DelayCrossfade size_fade;
};

ReachState reach_of(const RoomState& s, const AcousticExtension* a) noexcept {
    ReachState r{s.predelay, s.size, {}, {}};
    if (a != nullptr) {
        r.predelay_fade = a->predelay_crossfade;
        r.size_fade = a->size_crossfade;
    }
    return r;
}

void store_reach(RoomState& s, AcousticExtension* a, const ReachState& r) noexcept {
    s.predelay = r.predelay;
    s.size = r.size;
    if (a != nullptr) {
        a->predelay_crossfade = r.predelay_fade;
        a->size_crossfade = r.size_fade;
    }
}

// A stretch's crossfade point of one frame, left unset until the frame
// writes it (CrossfadePoint's initialisers would fill the whole stretch's
// scratch at every stretch), written field by field (a whole-point copy
// loads it back wider than it was stored, which stalls).
struct PointSlot {
    double from;
    double to;
    float weight;

    void set(double from_value, double to_value, float weight_value) noexcept {
        from = from_value;
        to = to_value;
        weight = weight_value;
    }
    operator CrossfadePoint() const noexcept { return {from, to, weight}; }
};

// The room's predelay glide in samples a frame.
constexpr double kPredelayStep = 0.45;

// Whether move_toward(value, target, step) gives `value` back: at a finite
// target the difference is +0, which a step of at least 0 keeps and which
// keeps any value but -0.
bool glide_at_rest(double value, double target, double step) noexcept {
    return std::isfinite(value) && orrin::bit_cast<std::uint64_t>(value) == orrin::bit_cast<std::uint64_t>(target) &&
           !(value == 0.0 && std::signbit(value)) && step >= 0.0;
}

// Whether an idle crossfade heading for `target` stays: every step gives
// the target itself, at full weight, and leaves the fade as it is.
bool fade_at_rest(const DelayCrossfade& z, double target) noexcept { return z.progress >= z.length && target == z.to; }

// Steps the predelay and the size one frame into `predelay` and `size`: the
// room glides, the acoustic room crossfades.
void step_reach(ReachState& r, bool acoustic, const RoomTargets& t, PointSlot& predelay, PointSlot& size) noexcept {
    if (!acoustic) {
        r.predelay = move_toward(r.predelay, t.predelay, kPredelayStep);
        r.size = move_toward(r.size, t.size, t.size_step);
        predelay.set(r.predelay, r.predelay, 1.0f);
        size.set(r.size, r.size, 1.0f);
        return;
    }
    const CrossfadePoint p = r.predelay_fade.step(t.predelay);
    predelay.set(p.from, p.to, p.weight);
    const CrossfadePoint z = r.size_fade.step(t.size);
    size.set(z.from, z.to, z.weight);
    r.size = z.from + z.weight * (z.to - z.from);
}

FrameReach step_reach(RoomState& s, AcousticExtension* a, const RoomTargets& t) noexcept {
    ReachState r = reach_of(s, a);
    PointSlot predelay;
    PointSlot size;
    step_reach(r, a != nullptr, t, predelay, size);
    store_reach(s, a, r);
    return {predelay, size};
}

// The predelay line's read of a frame whose low-cut input is `x`, pushing `x`.
float predelay_step(HistoryBuffer& pre, float x, const CrossfadePoint& predelay) noexcept {
    float p = history_read_with_input(pre, x, predelay.to);
    if (predelay.weight != 1.0f) p = blend(history_read_with_input(pre, x, predelay.from), p, predelay.weight);
    pre.push(flush_tail(x));
    return p;
}

// One channel's input low cut and predelay, pushing the predelay line: the predelayed value.
float predelayed(RoomState& s, std::size_t ch, float x_in, const CrossfadePoint& predelay) noexcept {
    const float x = input_low_cut(s.input_low_cut_states[ch], s.low_cut_coefficient, x_in);
    return predelay_step(s.predelay_lines[ch], x, predelay);
}

// An early line's cubic read at `ms` times the room size (both sizes blended
// while they fade), made `pending` pushes early.
float early_tap(const HistoryBuffer& line, const CrossfadePoint& size, double ms, double spms,
                std::uint64_t pending) noexcept {
    const float to = history_read_interpolated_ahead(line, size.to * ms * spms, pending);
    if (size.weight == 1.0f) return to;
    return blend(history_read_interpolated_ahead(line, size.from * ms * spms, pending), to, size.weight);
}

// The acoustic room's cross reflections: the two taps each early line gives the other channel.
constexpr std::array<std::array<double, 2>, 2> kCrossMs = {{{9.1, 20.6}, {7.9, 15.6}}};
float cross_taps(float near, float far) noexcept { return 0.24f * near - 0.12f * far; }

// One diffuser stage given its line's read `d`: moves `u` on and gives the value to push.
float diffuser_step(float d, float g, float& u) noexcept {
    const float w = d * g + u;
    u = d - g * w;
    return flush_tail(w);
}

// The room's damping of a late line's read `r`: the moved state.
template <class F>
F damping_step(F& damp, F r, float coefficient) noexcept {
    damp = flush_tail(damp + (r - damp) * coefficient);
    return damp;
}

// The room's loop value of a late line from its read `r` and its damped read.
template <class F>
F room_loop_mix(const std::array<float, 2>& gains, F r, F damped) noexcept {
    return gains[1] * r + gains[0] * damped;
}

// The acoustic room's band split of a late line's whole-sample read `v`: its
// low and high band values, moving the two states.
template <class F>
void band_step(F v, F& low, F& high, float low_coefficient, float high_coefficient, F& lows, F& highs) noexcept {
    const F lv = (v - low) * low_coefficient;
    lows = low + lv;
    low = flush_tail(low + 2.0f * lv);
    const F hv = (v - high) * high_coefficient;
    highs = high + hv;
    high = flush_tail(high + 2.0f * hv);
}

// Three bands, each with its own decay.
template <class F>
F band_mix(const AcousticBand& b, F v, F lows, F highs) noexcept {
    return lows * (b.low_gain - b.mid_gain) + highs * (b.mid_gain - b.high_gain) + v * b.high_gain;
}

// The acoustic room's loop value of a late line from its whole-sample read `v`.
float acoustic_loop_value(const AcousticExtension& a, AcousticBand& b, float v) noexcept {
    float lows = 0.0f;
    float highs = 0.0f;
    band_step(v, b.low_state, b.high_state, a.low_band_coefficient, a.high_band_coefficient, lows, highs);
    return band_mix(b, v, lows, highs);
}

// Line i's heard read added to the late pair.
template <class F>
void add_heard(ChannelPair<F>& late, std::size_t i, F r) noexcept {
    late.left = late.left + r;
    late.right = late.right + kRightSigns[i] * r;
}

// The acoustic room's reads of late line i: the whole-sample loop read and
// the heard one, moved by the modulation `offset`, both blended while the
// size fades; made `pending` pushes early.
struct LoopRead {
    float loop = 0.0f;
    float heard = 0.0f;
};

LoopRead acoustic_loop_read(const RoomState& s, std::size_t i, const CrossfadePoint& size, double offset,
                            std::uint64_t pending) noexcept {
    const HistoryBuffer& line = s.late_lines[i];
    const double n_to = whole_length(s, i, size.to);
    float v = history_at_ahead(line, static_cast<std::uint64_t>(n_to), pending);
    float o = v;
    if (offset != 0.0) o = history_read_interpolated_ahead(line, n_to + offset, pending);
    if (size.weight != 1.0f) {
        const double n_from = whole_length(s, i, size.from);
        const float v_from = history_at_ahead(line, static_cast<std::uint64_t>(n_from), pending);
        const float o_from = offset != 0.0 ? history_read_interpolated_ahead(line, n_from + offset, pending) : v_from;
        v = blend(v_from, v, size.weight);
        o = blend(o_from, o, size.weight);
    }
    return {v, o};
}

// Turns the loop values into what the late lines take: their Hadamard mix
// plus the diffused pair's mid or side.
template <class F>
[[gnu::always_inline]] inline void loop_feedback(std::array<F, 8>& y, F left, F right) noexcept {
    fwht8(y);
    const F mid = (left + right) * kHadamardScale * kInjection;
    const F side = (left - right) * kHadamardScale * kInjection;
    for (std::size_t i = 0; i < 8; ++i) y[i] = flush_tail(y[i] * kHadamardScale + (kMidInjection[i] ? mid : side));
}

// The wet pair before the output high cut from the early pair, the acoustic
// room's cross reflections and the late pair (the heard reads' sums): widths and balance.
template <class F>
ChannelPair<F> room_wet(const RoomState& s, const AcousticExtension* a, ChannelPair<F> early, ChannelPair<F> cross,
                        ChannelPair<F> late) noexcept {
    const auto& c = s.controls;
    late.left = late.left * kHadamardScale;
    late.right = late.right * kHadamardScale;
    ChannelPair<F> first = early;
    if (a != nullptr) {
        first = {early.left * 0.89f + cross.left, early.right * 0.89f + cross.right};
        if (a->early_width != 1.0f) apply_width(first.left, first.right, a->early_width);
        if (c[Width] != 1.0) apply_width(late.left, late.right, static_cast<float>(c[Width]));
    }
    const auto late_mix = static_cast<float>(c[LateMix]);
    return {late.left * late_mix + first.left * (1.0f - late_mix),
            late.right * late_mix + first.right * (1.0f - late_mix)};
}

// The frame's output from its input and wet pair: output high cut, ducking and mix.
StereoFrame room_finish(RoomState& s, AcousticExtension* a, float x_left, float x_right, Wet w) noexcept {
    const auto& c = s.controls;
    float wet[2] = {w.left, w.right};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        float& h = s.output_high_cut_states[ch];
        h = flush_tail(h + (wet[ch] - h) * s.high_cut_coefficient);
        wet[ch] = h;
    }
    if (a != nullptr) {
        const float level = input_level(x_left, x_right);
        const float detected = level / (0.125f + level);
        a->duck_envelope = follow_envelope(a->duck_envelope, detected, a->attack_coefficient, a->release_coefficient);
        const float g = 1.0f / (a->duck_envelope * a->duck_amount + 1.0f);
        wet[0] *= g;
        wet[1] *= g;
    }

    const double mix = c[Mix];
    if (mix == 0.0) return {x_left, x_right};
    if (a == nullptr && c[Width] != 1.0) apply_width(wet[0], wet[1], static_cast<float>(c[Width]));
    return {static_cast<float>(x_left * (1.0 - mix) + wet[0] * mix),
            static_cast<float>(x_right * (1.0 - mix) + wet[1] * mix)};
}

StereoFrame room_output(RoomState& s, AcousticExtension* a, float x_left, float x_right, Wet early, Wet cross,
                        Wet late) noexcept {
    return room_finish(s, a, x_left, x_right, room_wet(s, a, early, cross, late));
}

}  // namespace

StereoFrame room_process(RoomState& s, StereoFrame in) noexcept {
    const auto& c = s.controls;
    const float x_in[2] = {finite_or_zero(in.left), finite_or_zero(in.right)};
    const double spms = s.sample_rate * 0.001;
    AcousticExtension* a = s.acoustic ? &*s.acoustic : nullptr;

    const FrameReach reach = step_reach(s, a, room_targets(s));
    room_refresh_when_due(s);

    Wet cross;
    if (a != nullptr) {
        const CrossfadePoint& z = reach.size;
        cross.left = cross_taps(early_tap(s.early_lines[1], z, kCrossMs[1][0], spms, 0),
                                early_tap(s.early_lines[1], z, kCrossMs[1][1], spms, 0));
        cross.right = cross_taps(early_tap(s.early_lines[0], z, kCrossMs[0][0], spms, 0),
                                 early_tap(s.early_lines[0], z, kCrossMs[0][1], spms, 0));
    }

    const auto diffusion = static_cast<float>(c[Diffusion]);
    float early[2];
    float diffused[2];
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const float p = predelayed(s, ch, x_in[ch], reach.predelay);
        float e = 0.0f;
        // Unrolled, so the four reads' work overlaps (the sum keeps its order).
#pragma GCC unroll 4
        for (std::size_t k = 0; k < 4; ++k) {
            e += kEarlyGains[k] * early_tap(s.early_lines[ch], reach.size, kEarlyMs[ch][k], spms, 0);
        }
        early[ch] = e;
        s.early_lines[ch].push(flush_tail(p));

        float u = p;
        for (std::size_t k = 0; k < 3; ++k) {
            HistoryBuffer& line = s.diffuser_lines[3 * ch + k];
            const float d = history_read_linear(line, s.diffuser_delays[3 * ch + k]);
            line.push(diffuser_step(d, kStageGains[k] * diffusion, u));
        }
        diffused[ch] = p + (u - p) * diffusion;
    }

    const std::array<double, 8> offsets = late_offsets(s.lfo_phases, c[LfoRate], s.sample_rate, c[ModDepth] * spms);

    std::array<float, 8> y{};
    Wet late;
    for (std::size_t i = 0; i < 8; ++i) {
        float heard = 0.0f;
        if (a == nullptr) {
            heard = history_read_linear(s.late_lines[i], s.size * s.late_lengths[i] + offsets[i]);
            y[i] =
                room_loop_mix(s.line_gains[i], heard, damping_step(s.damping_states[i], heard, s.damping_coefficient));
        } else {
            const LoopRead r = acoustic_loop_read(s, i, reach.size, offsets[i], 0);
            y[i] = acoustic_loop_value(*a, a->bands[i], r.loop);
            heard = r.heard;
        }
        add_heard(late, i, heard);
    }
    loop_feedback(y, diffused[0], diffused[1]);
    for (std::size_t i = 0; i < 8; ++i) s.late_lines[i].push(y[i]);

    return room_output(s, a, x_in[0], x_in[1], {early[0], early[1]}, cross, late);
}

namespace {

// The most frames one stretch holds; its scratch lives on the stack.
constexpr std::size_t kRoomStretch = 64;
// Shorter stretches go frame by frame.
constexpr std::uint64_t kRoomShortestStretch = 4;

// Whether the refresh points after the next frame give what is already
// there: the size holds from that frame on (the room's glide at rest, the
// acoustic room's fade idle at its target), and the frame refreshes itself or
// finds the inputs the last refresh took. The controls hold over a stretch,
// so each later point then finds its inputs unchanged, or (a NaN among them)
// computes again what the same inputs gave.
bool refreshes_hold(const RoomState& s, double target_size) noexcept {
    double size = s.size;
    if (s.acoustic) {
        // The step gives the target itself, which lies in [0.5, 2].
        if (!fade_at_rest(s.acoustic->size_crossfade, target_size)) return false;
        size = target_size;
    } else if (!glide_at_rest(s.size, target_size, room_targets(s).size_step)) {
        return false;
    }
    return s.refresh_countdown == 0 || refresh_unchanged(s, refresh_inputs(s, size));
}

// The refresh countdown after `frames` more frames whose refresh points change nothing.
void pass_refresh_points(RoomState& s, std::uint64_t frames) noexcept {
    const std::uint64_t c = s.refresh_countdown;
    if (frames <= c) {
        s.refresh_countdown = c - frames;
        return;
    }
    // Frame c + 1 on: a refresh point every interval, the first restarting the count.
    const std::uint64_t past = frames - c;
    s.refresh_countdown = s.refresh_interval - 1 - (past - 1) % s.refresh_interval;
}

// The frames the next stretch may take, at most `limit`: no refresh after its
// first frame that changes anything (refreshes_hold), and every early, diffuser and late read of its frames lies
// before its first push. The bounds come from the state (the room's size
// glides between its value and its target; the acoustic room's fades between
// the ends of its crossfade and then to the target; a modulation offset is at
// most the depth), less a frame for the rounding of the products (two more
// for the acoustic room's cubic reads around rounded loop lengths); NaN gives 0.
std::uint64_t room_stretch_frames(const RoomState& s, std::uint64_t limit) noexcept {
    const double spms = s.sample_rate * 0.001;
    const double target = held(s.controls[RoomSize], 0.5, 2.0);
    const std::uint64_t until_refresh = s.refresh_countdown == 0 ? s.refresh_interval : s.refresh_countdown;
    std::uint64_t frames =
        std::min<std::uint64_t>({limit, kRoomStretch, refreshes_hold(s, target) ? kRoomStretch : until_refresh});
    const double smallest_size =
        s.acoustic ? std::fmin(std::fmin(s.acoustic->size_crossfade.from, s.acoustic->size_crossfade.to), target)
                   : std::fmin(s.size, target);
    // Cubic early reads need their whole part beyond the pending frames plus one.
    const double early = std::floor(smallest_size * kEarlyMs[0][0] * spms) - 2.0;
    const double late = std::floor(smallest_size * s.late_lengths[0] - std::fabs(s.controls[ModDepth] * spms)) -
                        (s.acoustic ? 3.0 : 1.0);
    double reach = std::fmin(early, late);
    for (const double d : s.diffuser_delays) reach = std::fmin(reach, std::floor(d));
    const auto shortest = static_cast<double>(kRoomShortestStretch);
    if (!(early >= shortest && late >= shortest && reach >= shortest)) return 0;
    return std::min(frames, static_cast<std::uint64_t>(reach));
}

template <class T>
using StretchOf = std::array<T, kRoomStretch>;

// The two LFOs over a stretch: late_offsets frame by frame, its sines and
// cosines in tier array calls (each lane with the scalar functions' bits).
struct LfoStretch {
    StretchOf<double> sine1, cosine1, sine2, cosine2;
    double depth = 0.0;

    std::array<double, 8> offsets(std::size_t j) const noexcept {
        if (depth == 0.0) return {};
        return offsets_of(depth, sine1[j], cosine1[j], sine2[j], cosine2[j]);
    }
};

// `beside(j)` runs frame j of another recurrence in the phases' loop, so the
// chains' latencies overlap.
template <class Beside>
void lfo_stretch(std::array<double, 2>& phases, double rate_hz, double sample_rate, double depth, std::size_t n,
                 LfoStretch& out, Beside&& beside) noexcept {
    out.depth = depth;
    // The phases move in locals: through the state each step would wait on its store.
    double phase1 = phases[0];
    double phase2 = phases[1];
    const double step1 = rate_hz / sample_rate;
    const double step2 = rate_hz * 1.317 / sample_rate;
    for (std::size_t j = 0; j < n; ++j) {
        out.sine1[j] = kTwoPi * phase1;
        out.sine2[j] = kTwoPi * phase2;
        phase1 = advance_phase(phase1, step1);
        phase2 = advance_phase(phase2, step2);
        beside(j);
    }
    phases = {phase1, phase2};
    if (depth == 0.0) return;
    const dsp::TranscendentalKernels& kernels = dsp::transcendental_kernels();
    kernels.sine_cosine(out.sine1.data(), out.sine1.data(), out.cosine1.data(), n);
    kernels.sine_cosine(out.sine2.data(), out.sine2.data(), out.cosine2.data(), n);
}

// A copy of a few dozen floats, four at a time: the library's call costs
// about as much as such a copy.
void copy_short(const float* from, std::size_t n, float* to) noexcept {
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        Lanes4f v;
        std::memcpy(&v, from + k, sizeof v);
        std::memcpy(to + k, &v, sizeof v);
    }
    for (; k < n; ++k) to[k] = from[k];
}

// The samples `delay + count - 1` .. `delay` frames back, oldest first:
// straight from the line when they lie in one stretch of it, else copied in
// its two pieces into `scratch` (delay + count - 1 at most its capacity).
const float* samples_back(const HistoryBuffer& line, std::uint64_t delay, std::uint64_t count,
                          float* scratch) noexcept {
    if (const float* q = line.stretch(delay, count)) return q;
    const std::span<const float> all = line.samples();
    const std::uint64_t start = line.stretch_start(delay, count);
    const std::uint64_t first = all.size() - start;
    copy_short(all.data() + start, first, scratch);
    copy_short(all.data(), count - first, scratch + first);
    return scratch;
}

// history_at_ahead_run, a wrapped stretch of the line copied in its two pieces.
void whole_reads_run(const HistoryBuffer& line, std::uint64_t delay, std::span<float> out) noexcept {
    const std::uint64_t n = out.size();
    // Reads reaching a pending sample or past the line stop in the library's run.
    if (n == 0 || delay < n || delay > line.capacity()) {
        history_at_ahead_run(line, delay, out);
        return;
    }
    const float* q = samples_back(line, delay - (n - 1), n, out.data());
    if (q != out.data()) copy_short(q, n, out.data());
}

// history_read_interpolated_ahead_run (4 points) or history_read_linear_ahead_run
// (2) whose stretch of the line may wrap: the same samples in one piece, so
// the same bits.
template <std::size_t Points>
void read_ahead_run(const HistoryBuffer& line, double delay, std::span<float> out) noexcept {
    const history_detail::Split split = history_detail::split_delay(delay);
    const std::uint64_t n = out.size();
    // Reads reaching a pending sample or past the line stop in the library's run.
    constexpr std::uint64_t kNewer = Points / 2 - 1;  // points newer than the whole part
    if (n == 0 || n > kRoomStretch || split.whole < n + kNewer || split.whole + Points / 2 > line.capacity()) {
        if constexpr (Points == 4) {
            history_read_interpolated_ahead_run(line, delay, out);
        } else {
            history_read_linear_ahead_run(line, delay, out);
        }
        return;
    }
    std::array<float, kRoomStretch + 3> scratch;
    const float* q = samples_back(line, split.whole - (n - 1) - kNewer, n + Points - 1, scratch.data());
    for (std::uint64_t j = 0; j < n; ++j) {
        if constexpr (Points == 4) {
            out[j] = history_detail::cubic_of(q[j + 3], q[j + 2], q[j + 1], q[j], split.fraction);
        } else {
            out[j] = history_detail::linear_of(q[j + 1], q[j], split.fraction);
        }
    }
}

// K taps of one line at held delays over a stretch, frame j's reads
// combined by `combine(v)` into out[j]: the reads read_ahead_run<4> makes, in
// one pass without a row per tap; false, with nothing written, where one of
// them would leave read_ahead_run's own path.
template <std::size_t K, class Combine>
bool taps_run(const HistoryBuffer& line, const std::array<double, K>& delays, std::size_t n, float* out,
              Combine&& combine) noexcept {
    std::array<const float*, K> q;
    std::array<float, K> t;
    std::array<std::array<float, kRoomStretch + 3>, K> scratch;
    for (std::size_t k = 0; k < K; ++k) {
        const history_detail::Split split = history_detail::split_delay(delays[k]);
        if (n == 0 || n > kRoomStretch || split.whole < n + 1 || split.whole + 2 > line.capacity()) return false;
        q[k] = samples_back(line, split.whole - (n - 1) - 1, n + 3, scratch[k].data());
        t[k] = split.fraction;
    }
    for (std::size_t j = 0; j < n; ++j) {
        std::array<float, K> v;
        for (std::size_t k = 0; k < K; ++k) {
            v[k] = history_detail::cubic_of(q[k][j + 3], q[k][j + 2], q[k][j + 1], q[k][j], t[k]);
        }
        out[j] = combine(v);
    }
    return true;
}

// Early line `line`'s tap at `ms` over the stretch: frame j's read into `out[j]`,
// one contiguous run of the line while the size holds.
void early_tap_run(const HistoryBuffer& line, std::span<const PointSlot> sizes, bool size_held, double ms, double spms,
                   std::span<float> out) noexcept {
    if (size_held) {
        read_ahead_run<4>(line, sizes[0].to * ms * spms, out);
        return;
    }
    for (std::size_t j = 0; j < out.size(); ++j) out[j] = early_tap(line, sizes[j], ms, spms, j);
}

// A stretch's frames into lanes and back: a float, or four frames in lanes.
template <class F>
F load_frames(const float* p) noexcept {
    if constexpr (std::is_same_v<F, float>) {
        return *p;
    } else {
        F v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
}

template <class F>
void store_frames(float* p, F v) noexcept {
    if constexpr (std::is_same_v<F, float>) {
        *p = v;
    } else {
        std::memcpy(p, &v, sizeof v);
    }
}

// `stage(j)` over frames 0..n-1 that do not depend on one another: four at
// a time in lanes, the rest one by one, each lane through the scalar's operations.
template <class Stage>
void over_frames(std::size_t n, Stage&& stage) noexcept {
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) stage.template operator()<Lanes4f>(j);
    for (; j < n; ++j) stage.template operator()<float>(j);
}

// The scratch of a wrapped stretch of modulated reads; wider stretches read frame by frame.
constexpr std::size_t kModulatedSpan = 4 * kRoomStretch;

// Reads of `Points` samples (4: cubic, 2: linear) around p, p[0] the sample
// at the whole part, older ones below it: one frame's, four frames' whose
// samples lie one after another (each point's row one load), and four
// frames' anywhere (rows per frame transposed into rows per point).
template <std::size_t Points>
float read_at(const float* p, float t) noexcept {
    return Points == 4 ? history_detail::cubic_of(p[1], p[0], p[-1], p[-2], t)
                       : history_detail::linear_of(p[0], p[-1], t);
}

template <std::size_t Points>
[[gnu::always_inline]] inline Lanes4f row_reads_at(const float* p, Lanes4f t) noexcept {
    if constexpr (Points == 4) {
        return history_detail::cubic_of(load_frames<Lanes4f>(p + 1), load_frames<Lanes4f>(p),
                                        load_frames<Lanes4f>(p - 1), load_frames<Lanes4f>(p - 2), t);
    } else {
        return history_detail::linear_of(load_frames<Lanes4f>(p), load_frames<Lanes4f>(p - 1), t);
    }
}

template <std::size_t Points, class At>
[[gnu::always_inline]] inline Lanes4f gathered_reads_at(At&& at, Lanes4f t) noexcept {
    if constexpr (Points == 4) {
        // Rows of (y2, y1, y0, y-1) per frame become one row per point.
        std::array<Lanes4f, 4> v;
        for (std::size_t k = 0; k < 4; ++k) v[k] = load_frames<Lanes4f>(at(k) - 2);
        lanes4::transpose(v);
        return history_detail::cubic_of(v[3], v[2], v[1], v[0], t);
    } else {
        // Pairs of (y1, y0) per frame become one row per point.
        using Lanes2f = float __attribute__((vector_size(8)));
        std::array<Lanes2f, 4> v;
        for (std::size_t k = 0; k < 4; ++k) std::memcpy(&v[k], at(k) - 1, sizeof v[k]);
        const Lanes4f p01 = __builtin_shufflevector(v[0], v[1], 0, 1, 2, 3);
        const Lanes4f p23 = __builtin_shufflevector(v[2], v[3], 0, 1, 2, 3);
        return history_detail::linear_of(__builtin_shufflevector(p01, p23, 1, 3, 5, 7),
                                         __builtin_shufflevector(p01, p23, 0, 2, 4, 6), t);
    }
}

// One line's reads at a delay a frame, frame j's at `delays[j]` made j pushes
// early (Points 4: history_read_interpolated_ahead, 2: history_read_linear_ahead),
// into `out[j]`: each delay split as split_delay splits it, the samples taken
// from the one stretch of the line all of them lie in (copied in one piece
// when it wraps), the formula four frames at a time in lanes.
template <std::size_t Points>
void modulated_run(const HistoryBuffer& line, const double* delays, std::size_t n, float* out) noexcept {
    constexpr std::int64_t kNewer = Points / 2 - 1;  // points newer than the whole part
    constexpr std::int64_t kOlder = Points / 2;      // points as old or older
    std::array<std::int32_t, kRoomStretch> back;     // whole parts less the pending pushes
    StretchOf<float> fraction;
    // In [1, 2^31) the truncation to 32 bits is the whole part; else frame by frame.
    bool inside = n <= kRoomStretch;
    std::int32_t low = std::numeric_limits<std::int32_t>::max();
    std::int32_t high = std::numeric_limits<std::int32_t>::min();
    // Any bit where a whole part differs from the first frame's.
    std::int32_t other_whole = 0;
    std::int32_t first_whole =
        n > 0 && delays[0] >= 1.0 && delays[0] < 2147483648.0 ? static_cast<std::int32_t>(delays[0]) : 0;
    std::size_t j = 0;
#if defined(__SSE2__)
    {
        using Lanes4i = std::int32_t __attribute__((vector_size(16)));
        Lanes4i lows = Lanes4i{} + low;
        Lanes4i highs = Lanes4i{} + high;
        Lanes4i others{};
        const Lanes4i firsts = Lanes4i{} + first_whole;
        Lanes4i frames = {0, 1, 2, 3};
        for (; j + 4 <= n; j += 4, frames += 4) {
            alignas(16) std::int32_t whole[4];
            Lanes4f t;
            inside = history_detail::split_lanes(delays + j, whole, t);
            if (!inside) break;
            Lanes4i b;
            std::memcpy(&b, whole, sizeof b);
            others |= b ^ firsts;
            b -= frames;
            lows = b < lows ? b : lows;
            highs = b > highs ? b : highs;
            std::memcpy(back.data() + j, &b, sizeof b);
            store_frames(fraction.data() + j, t);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            low = std::min(low, lows[k]);
            high = std::max(high, highs[k]);
            other_whole |= others[k];
        }
    }
#endif
    for (; inside && j < n; ++j) {
        const double d = delays[j];
        inside = d >= 1.0 && d < 2147483648.0;
        if (!inside) break;
        const auto whole = static_cast<std::int32_t>(d);
        other_whole |= whole ^ first_whole;
        back[j] = whole - static_cast<std::int32_t>(j);
        fraction[j] = static_cast<float>(d - static_cast<double>(whole));
        low = std::min(low, back[j]);
        high = std::max(high, back[j]);
    }
    const float* q = nullptr;
    std::int64_t oldest = 0;  // the delay of q[0]
    std::array<float, kModulatedSpan> scratch;
    if (inside && n > 0) {
        oldest = std::int64_t{high} + kOlder;
        const std::int64_t newest = std::int64_t{low} - kNewer;
        // Reads reaching a pending sample or past the line stop in the frame form's read.
        if (std::int64_t{low} >= kOlder && oldest <= static_cast<std::int64_t>(line.capacity())) {
            const auto count = static_cast<std::uint64_t>(oldest - newest + 1);
            q = line.stretch(static_cast<std::uint64_t>(newest), count);
            if (q == nullptr && count <= kModulatedSpan) {
                q = samples_back(line, static_cast<std::uint64_t>(newest), count, scratch.data());
            }
        }
    }
    if (q == nullptr) {
        for (std::size_t f = 0; f < n; ++f) {
            out[f] = Points == 4 ? history_read_interpolated_ahead(line, delays[f], f)
                                 : history_read_linear_ahead(line, delays[f], f);
        }
        return;
    }
    // Frame j's sample `back[j]` frames back; older ones lie below it.
    const auto at = [&](std::size_t f) { return q + (oldest - back[f]); };
    // One whole part over the stretch (slow modulation: nearly always): frame
    // j's samples lie j after frame 0's, so each point's row of four frames is one load.
    const bool one_whole = other_whole == 0;
    j = 0;
    if (one_whole) {
        const float* p = at(0);
        for (; j + 4 <= n; j += 4) {
            store_frames(out + j, row_reads_at<Points>(p + j, load_frames<Lanes4f>(fraction.data() + j)));
        }
    }
    for (; !one_whole && j + 4 <= n; j += 4) {
        const auto at_frame = [&](std::size_t k) { return at(j + k); };
        store_frames(out + j, gathered_reads_at<Points>(at_frame, load_frames<Lanes4f>(fraction.data() + j)));
    }
    for (; j < n; ++j) out[j] = read_at<Points>(at(j), fraction[j]);
}

// The frame form's select of the acoustic room's heard reads: where frame
// j's offset is exactly 0, its loop read, four frames at a time.
#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128 zero_offset_select(__m128d o01, __m128d o23, const float* loop,
                                                        __m128 heard) noexcept {
    const __m128d z01 = _mm_cmpeq_pd(o01, _mm_setzero_pd());
    const __m128d z23 = _mm_cmpeq_pd(o23, _mm_setzero_pd());
    const __m128 zero = _mm_shuffle_ps(_mm_castpd_ps(z01), _mm_castpd_ps(z23), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm_or_ps(_mm_and_ps(zero, _mm_loadu_ps(loop)), _mm_andnot_ps(zero, heard));
}
#endif

void zero_offset_reads(const double* offsets, const float* loop, float* heard, std::size_t n) noexcept {
    std::size_t j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= n; j += 4) {
        _mm_storeu_ps(heard + j, zero_offset_select(_mm_loadu_pd(offsets + j), _mm_loadu_pd(offsets + j + 2), loop + j,
                                                    _mm_loadu_ps(heard + j)));
    }
#endif
    for (; j < n; ++j) {
        if (offsets[j] == 0.0) heard[j] = loop[j];
    }
}

// Line i's offset in offsets_of: which of the LFOs' scaled rows (depth times
// sine 1, cosine 1, sine 2, cosine 2) it takes, and whether negated.
constexpr std::array<std::size_t, 8> kOffsetRow = {0, 1, 0, 1, 2, 3, 2, 3};
constexpr std::array<bool, 8> kOffsetNegated = {false, true, true, false, false, true, true, false};

// The LFOs' rows times the depth, as offsets_of multiplies them, and per
// row its least and largest value, whether it holds a NaN and whether an
// exact 0.
struct ScaledOffsets {
    // Left as they are until fill: the rows are 2 KB.
    std::array<StretchOf<double>, 4> rows;
    std::array<double, 4> lowest;
    std::array<double, 4> highest;
    std::array<bool, 4> nan;
    std::array<bool, 4> zero;

    void fill(const LfoStretch& lfo, std::size_t n) noexcept {
        const std::array<const double*, 4> from = {lfo.sine1.data(), lfo.cosine1.data(), lfo.sine2.data(),
                                                   lfo.cosine2.data()};
        lowest.fill(std::numeric_limits<double>::infinity());
        highest.fill(-std::numeric_limits<double>::infinity());
        nan.fill(false);
        zero.fill(false);
        std::size_t j = 0;
#if defined(__SSE2__)
        // Per row and lane: one chain through them all would wait on each compare.
        const __m128d depth = _mm_set1_pd(lfo.depth);
        __m128d low[4], high[4], nans[4], zeros[4];
        for (std::size_t k = 0; k < 4; ++k) {
            low[k] = _mm_set1_pd(lowest[k]);
            high[k] = _mm_set1_pd(highest[k]);
            nans[k] = _mm_setzero_pd();
            zeros[k] = _mm_setzero_pd();
        }
        for (; j + 2 <= n; j += 2) {
            for (std::size_t k = 0; k < 4; ++k) {
                const __m128d v = _mm_mul_pd(depth, _mm_loadu_pd(from[k] + j));
                _mm_storeu_pd(rows[k].data() + j, v);
                // A NaN lane keeps the bound so far (the second operand); it is noted apart.
                low[k] = _mm_min_pd(v, low[k]);
                high[k] = _mm_max_pd(v, high[k]);
                nans[k] = _mm_or_pd(nans[k], _mm_cmpunord_pd(v, v));
                zeros[k] = _mm_or_pd(zeros[k], _mm_cmpeq_pd(v, _mm_setzero_pd()));
            }
        }
        for (std::size_t k = 0; k < 4; ++k) {
            lowest[k] = std::min(_mm_cvtsd_f64(low[k]), _mm_cvtsd_f64(_mm_unpackhi_pd(low[k], low[k])));
            highest[k] = std::max(_mm_cvtsd_f64(high[k]), _mm_cvtsd_f64(_mm_unpackhi_pd(high[k], high[k])));
            nan[k] = _mm_movemask_pd(nans[k]) != 0;
            zero[k] = _mm_movemask_pd(zeros[k]) != 0;
        }
#endif
        for (; j < n; ++j) {
            for (std::size_t k = 0; k < 4; ++k) {
                const double v = lfo.depth * from[k][j];
                rows[k][j] = v;
                nan[k] = nan[k] || v != v;
                zero[k] = zero[k] || v == 0.0;
                if (v == v) {
                    lowest[k] = std::min(lowest[k], v);
                    highest[k] = std::max(highest[k], v);
                }
            }
        }
    }
};

// modulated_run at frame j's delay `base + offset_j`, offset_j the row's
// value or its negation (the value unary minus gives), made in lanes as the
// reads go, without rows of delays, whole parts and fractions. Rounding is
// monotone, so every delay lies between base plus the least and base plus the
// largest offset: the stretch the reads take is known before them, and where
// both have one whole part, every frame has it. With `zero_from`, a frame
// whose offset is exactly 0 takes zero_from's value (the acoustic room's heard
// reads). Anything outside the lanes' path goes to modulated_run.
template <std::size_t Points>
void offset_reads_run(const HistoryBuffer& line, double base, bool negate, const ScaledOffsets& scaled, std::size_t row,
                      std::size_t n, float* out, const float* zero_from) noexcept {
    constexpr std::int64_t kNewer = Points / 2 - 1;
    constexpr std::int64_t kOlder = Points / 2;
    const double* o = scaled.rows[row].data();
    if (!scaled.zero[row]) zero_from = nullptr;
    const double lowest = base + (negate ? -scaled.highest[row] : scaled.lowest[row]);
    const double highest = base + (negate ? -scaled.lowest[row] : scaled.highest[row]);
    const float* q = nullptr;
    std::int64_t oldest = 0;  // the delay of q[0]
    std::array<float, kModulatedSpan> scratch;
    if (!scaled.nan[row] && n > 0 && n <= kRoomStretch && lowest >= 1.0 && highest < 2147483648.0) {
        const std::int64_t low = static_cast<std::int32_t>(lowest) - static_cast<std::int64_t>(n - 1);
        oldest = static_cast<std::int32_t>(highest) + kOlder;
        if (low >= kOlder && oldest <= static_cast<std::int64_t>(line.capacity())) {
            const std::int64_t newest = low - kNewer;
            const auto count = static_cast<std::uint64_t>(oldest - newest + 1);
            q = line.stretch(static_cast<std::uint64_t>(newest), count);
            if (q == nullptr && count <= kModulatedSpan) {
                q = samples_back(line, static_cast<std::uint64_t>(newest), count, scratch.data());
            }
        }
    }
    if (q == nullptr) {
        StretchOf<double> delays;
        for (std::size_t f = 0; f < n; ++f) delays[f] = base + (negate ? -o[f] : o[f]);
        modulated_run<Points>(line, delays.data(), n, out);
        if (zero_from != nullptr) zero_offset_reads(o, zero_from, out, n);
        return;
    }
    // Every delay lies in [1, 2^31): its whole part is its truncation to 32 bits.
    const auto delay_of = [&](std::size_t f) { return base + (negate ? -o[f] : o[f]); };
    const auto whole_low = static_cast<std::int32_t>(lowest);
    const bool one_whole = whole_low == static_cast<std::int32_t>(highest);
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128d sign = negate ? _mm_set1_pd(-0.0) : _mm_setzero_pd();
    const __m128d b = _mm_set1_pd(base);
    const auto finish = [&](__m128d o01, __m128d o23, Lanes4f r) {
        if (zero_from != nullptr) {
            // The frame form's select where the offset is exactly 0.
            r = reinterpret_cast<Lanes4f>(zero_offset_select(o01, o23, zero_from + j, reinterpret_cast<__m128>(r)));
        }
        store_frames(out + j, r);
    };
    if (one_whole) {
        // Frame j's samples lie j after frame 0's: each point's row of four frames is one load.
        const float* p = q + (oldest - whole_low);
        const __m128d w = _mm_set1_pd(static_cast<double>(whole_low));
        for (; j + 4 <= n; j += 4) {
            const __m128d o01 = _mm_loadu_pd(o + j);
            const __m128d o23 = _mm_loadu_pd(o + j + 2);
            const __m128 f01 = _mm_cvtpd_ps(_mm_sub_pd(_mm_add_pd(b, _mm_xor_pd(o01, sign)), w));
            const __m128 f23 = _mm_cvtpd_ps(_mm_sub_pd(_mm_add_pd(b, _mm_xor_pd(o23, sign)), w));
            finish(o01, o23, row_reads_at<Points>(p + j, reinterpret_cast<Lanes4f>(_mm_movelh_ps(f01, f23))));
        }
    } else {
        for (; j + 4 <= n; j += 4) {
            const __m128d o01 = _mm_loadu_pd(o + j);
            const __m128d o23 = _mm_loadu_pd(o + j + 2);
            // Inside [1, 2^31) by the bounds, so the split takes every lane.
            __m128i whole = _mm_setzero_si128();
            Lanes4f t{};
            history_detail::split_lanes(_mm_add_pd(b, _mm_xor_pd(o01, sign)), _mm_add_pd(b, _mm_xor_pd(o23, sign)),
                                        whole, t);
            // Frame j + k's sample `whole_k - (j + k)` frames back lies at q[oldest - whole_k + j + k].
            Lanes4f r;
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(whole, _mm_shuffle_epi32(whole, 0))) == 0xFFFF) {
                r = row_reads_at<Points>(q + (oldest - _mm_cvtsi128_si32(whole) + static_cast<std::int64_t>(j)), t);
            } else {
                alignas(16) std::int32_t w[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(w), whole);
                r = gathered_reads_at<Points>(
                    [&](std::size_t k) { return q + (oldest - w[k] + static_cast<std::int64_t>(j + k)); }, t);
            }
            finish(o01, o23, r);
        }
    }
#endif
    for (; j < n; ++j) {
        const double d = delay_of(j);
        const auto whole = static_cast<std::int32_t>(d);
        const auto fraction = static_cast<float>(d - static_cast<double>(whole));
        out[j] = read_at<Points>(q + (oldest - whole + static_cast<std::int64_t>(j)), fraction);
        if (zero_from != nullptr && o[j] == 0.0) out[j] = zero_from[j];
    }
}

using LineRows = std::array<StretchOf<float>, 8>;

// The eight late lines' recurrence over a stretch, frame by frame, lines
// 0-3 and 4-7 in two sets of lanes: `step(x, states, outputs)` takes line i's
// input of frame j, in[i][j], moves its S states and gives its O outputs,
// out[o][i][j].
// `beside(j)` runs frame j of another recurrence in the same loop, so the
// two chains' latencies overlap.
template <std::size_t S, std::size_t O, class Step, class Beside>
void lines_recurrence(std::array<std::array<float, 8>, S>& states, const LineRows& in, std::array<LineRows, O>& out,
                      std::size_t n, Step&& step, Beside&& beside) noexcept {
    std::array<std::array<Lanes4f, S>, 2> lanes;
    for (std::size_t h = 0; h < 2; ++h) {
        for (std::size_t k = 0; k < S; ++k) lanes[h][k] = load_frames<Lanes4f>(states[k].data() + 4 * h);
    }
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        // x[h][f]: lines 4h..4h+3 of frame j + f.
        std::array<std::array<Lanes4f, 4>, 2> x;
        for (std::size_t h = 0; h < 2; ++h) {
            for (std::size_t f = 0; f < 4; ++f) x[h][f] = load_frames<Lanes4f>(in[4 * h + f].data() + j);
            lanes4::transpose(x[h]);
        }
        std::array<std::array<std::array<Lanes4f, 4>, 2>, O> y;
        for (std::size_t f = 0; f < 4; ++f) {
            for (std::size_t h = 0; h < 2; ++h) {
                std::array<Lanes4f, O> o;
                step(x[h][f], lanes[h], o);
                for (std::size_t m = 0; m < O; ++m) y[m][h][f] = o[m];
            }
            beside(j + f);
        }
        for (std::size_t m = 0; m < O; ++m) {
            for (std::size_t h = 0; h < 2; ++h) {
                lanes4::transpose(y[m][h]);
                for (std::size_t f = 0; f < 4; ++f) store_frames(out[m][4 * h + f].data() + j, y[m][h][f]);
            }
        }
    }
    for (std::size_t h = 0; h < 2; ++h) {
        for (std::size_t k = 0; k < S; ++k) store_frames(states[k].data() + 4 * h, lanes[h][k]);
    }
    for (; j < n; ++j) {
        for (std::size_t i = 0; i < 8; ++i) {
            std::array<float, S> st;
            for (std::size_t k = 0; k < S; ++k) st[k] = states[k][i];
            std::array<float, O> o;
            step(in[i][j], st, o);
            for (std::size_t k = 0; k < S; ++k) states[k][i] = st[k];
            for (std::size_t m = 0; m < O; ++m) out[m][i][j] = o[m];
        }
        beside(j);
    }
}

using delay_room::input_level;

// The louder channel's magnitude in lanes, of finite inputs (where the
// larger of two is what fmax gives).
Lanes4f input_level(Lanes4f left, Lanes4f right) noexcept {
    using Bits = std::int32_t __attribute__((vector_size(16)));
    const auto l = reinterpret_cast<Lanes4f>(reinterpret_cast<Bits>(left) & 0x7FFFFFFF);
    const auto r = reinterpret_cast<Lanes4f>(reinterpret_cast<Bits>(right) & 0x7FFFFFFF);
    return l > r ? l : r;
}

// room_finish's recurrences over a stretch, frame by frame in locals: the
// output high cuts and the acoustic room's ducking follower, on the wet rows
// in place. The ducking's detector and gain, which do not depend on the
// frame before, run four frames at a time before and after.
template <bool Ducking>
class FinishChains {
public:
    FinishChains(const RoomState& s, const AcousticExtension* a, const std::array<StretchOf<float>, 2>& x,
                 std::array<StretchOf<float>, 2>& wet, std::size_t n) noexcept
        : wet_(wet), h0_(s.output_high_cut_states[0]), h1_(s.output_high_cut_states[1]), k_(s.high_cut_coefficient) {
        if constexpr (Ducking) {
            envelope_ = a->duck_envelope;
            attack_ = a->attack_coefficient;
            release_ = a->release_coefficient;
            amount_ = a->duck_amount;
            // Inputs are finite (finite_or_zero).
            over_frames(n, [&]<class F>(std::size_t j) {
                const F level = input_level(load_frames<F>(x[0].data() + j), load_frames<F>(x[1].data() + j));
                store_frames(envelopes_.data() + j, level / (0.125f + level));
            });
        }
    }

    [[gnu::always_inline]] void operator()(std::size_t j) noexcept {
        h0_ = flush_tail(h0_ + (wet_[0][j] - h0_) * k_);
        h1_ = flush_tail(h1_ + (wet_[1][j] - h1_) * k_);
        wet_[0][j] = h0_;
        wet_[1][j] = h1_;
        if constexpr (Ducking) {
            // The detected level gives way to the envelope it moves.
            envelope_ = follow_envelope(envelope_, envelopes_[j], attack_, release_);
            envelopes_[j] = envelope_;
        }
    }

    // After every frame's step: the ducking gains, then the states.
    void end(RoomState& s, AcousticExtension* a, std::size_t n) noexcept {
        s.output_high_cut_states = {h0_, h1_};
        if constexpr (Ducking) {
            a->duck_envelope = envelope_;
            over_frames(n, [&]<class F>(std::size_t j) {
                const F g = 1.0f / (load_frames<F>(envelopes_.data() + j) * amount_ + 1.0f);
                store_frames(wet_[0].data() + j, load_frames<F>(wet_[0].data() + j) * g);
                store_frames(wet_[1].data() + j, load_frames<F>(wet_[1].data() + j) * g);
            });
        }
    }

private:
    std::array<StretchOf<float>, 2>& wet_;
    float h0_;
    float h1_;
    float k_;
    float envelope_ = 0.0f;
    float attack_ = 0.0f;
    float release_ = 0.0f;
    float amount_ = 0.0f;
    StretchOf<float> envelopes_;
};

// The rest of room_finish over a stretch once FinishChains moved the wet
// rows: the width and the mix, which do not depend on the frame before.
void room_mix_run(const RoomState& s, const AcousticExtension* a, const std::array<StretchOf<float>, 2>& x,
                  std::array<StretchOf<float>, 2>& wet, std::size_t n, StereoFrame* out) noexcept {
    const auto& c = s.controls;
    const double mix = c[Mix];
    if (mix == 0.0) {
        for (std::size_t j = 0; j < n; ++j) out[j] = {x[0][j], x[1][j]};
        return;
    }
    if (a == nullptr && c[Width] != 1.0) {
        const auto width = static_cast<float>(c[Width]);
        for (std::size_t j = 0; j < n; ++j) apply_width(wet[0][j], wet[1][j], width);
    }
    const double dry = 1.0 - mix;
    for (std::size_t j = 0; j < n; ++j) {
        out[j] = {static_cast<float>(x[0][j] * dry + wet[0][j] * mix),
                  static_cast<float>(x[1][j] * dry + wet[1][j] * mix)};
    }
}

// `frames` frames of either room kind with the frame form's operations in
// its order per value: the loop lines' reads come before the stretch's
// pushes, line by line; the recurrences stay in frame order, and what does
// not depend on the frame before runs four frames at a time in lanes.
template <bool Acoustic>
void room_stretch(RoomState& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    const std::size_t n = in.size();
    const auto& c = s.controls;
    const double spms = s.sample_rate * 0.001;
    const double depth = c[ModDepth] * spms;
    AcousticExtension* a = Acoustic ? &*s.acoustic : nullptr;
    const RoomTargets targets = room_targets(s);

    std::array<StretchOf<float>, 2> x_in;
    StretchOf<PointSlot> sizes;
    StretchOf<PointSlot> predelays;
    for (std::size_t j = 0; j < n; ++j) {
        x_in[0][j] = finite_or_zero(static_cast<float>(in[j].left));
        x_in[1][j] = finite_or_zero(static_cast<float>(in[j].right));
    }
    // Whether the room's glide stays where frame 0 leaves it: then every point holds.
    bool at_rest = false;
    {
        // The reach moves in locals; the state takes the first frame's before
        // its refresh point (the stretch's only one), which reads the size.
        ReachState reach = reach_of(s, a);
        if constexpr (Acoustic) {
            at_rest =
                fade_at_rest(reach.predelay_fade, targets.predelay) && fade_at_rest(reach.size_fade, targets.size);
        }
        step_reach(reach, Acoustic, targets, predelays[0], sizes[0]);
        store_reach(s, a, reach);
        room_refresh_when_due(s);
        if constexpr (!Acoustic) {
            at_rest = glide_at_rest(reach.predelay, targets.predelay, kPredelayStep) &&
                      glide_at_rest(reach.size, targets.size, targets.size_step);
        }
        if (at_rest) {
            // Every frame's glide (fade) gives the same values back. Held
            // points are read from frame 0's slot alone; a predelay shorter
            // than the stretch is read frame by frame.
            const PointSlot p0 = predelays[0];
            if (!(p0.to >= static_cast<double>(n))) {
                for (std::size_t j = 1; j < n; ++j) predelays[j].set(p0.from, p0.to, p0.weight);
            }
        } else {
            for (std::size_t j = 1; j < n; ++j) step_reach(reach, Acoustic, targets, predelays[j], sizes[j]);
        }
        store_reach(s, a, reach);
        pass_refresh_points(s, n - 1);
    }
    const auto held_at = [](std::span<const PointSlot> points) {
        return std::all_of(points.begin(), points.end(), [&](const PointSlot& z) {
            return z.weight == 1.0f &&
                   orrin::bit_cast<std::uint64_t>(z.to) == orrin::bit_cast<std::uint64_t>(points[0].to);
        });
    };
    const std::span<const PointSlot> frame_sizes = std::span(sizes).first(n);
    // A held size reads each tap at one delay: contiguous stretches of the lines.
    const bool size_held = at_rest || held_at(frame_sizes);
    // A held predelay beyond the stretch reads its line as one stretch too.
    const bool predelay_run =
        (at_rest || held_at(std::span(predelays).first(n))) && predelays[0].to >= static_cast<double>(n);

    std::array<StretchOf<float>, 2> p;
    StretchOf<float> pushed;
    // The two channels' input low cuts side by side and beside the LFOs'
    // phases, so their recurrences overlap.
    std::array<StretchOf<float>, 2> cut;
    LfoStretch lfo;
    {
        std::array<float, 2> low = s.input_low_cut_states;
        const float coefficient = s.low_cut_coefficient;
        lfo_stretch(s.lfo_phases, c[LfoRate], s.sample_rate, depth, n, lfo, [&](std::size_t j) {
            for (std::size_t ch = 0; ch < 2; ++ch) cut[ch][j] = input_low_cut(low[ch], coefficient, x_in[ch][j]);
        });
        s.input_low_cut_states = low;
    }
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const StretchOf<float>& x = cut[ch];
        HistoryBuffer& pre = s.predelay_lines[ch];
        if (predelay_run) {
            read_ahead_run<2>(pre, predelays[0].to, std::span(p[ch]).first(n));
            for (std::size_t j = 0; j < n; ++j) pushed[j] = flush_tail(x[j]);
            pre.push_run(std::span(pushed).first(n));
        } else {
            for (std::size_t j = 0; j < n; ++j) p[ch][j] = predelay_step(pre, x[j], predelays[j]);
        }
    }

    const auto diffusion = static_cast<float>(c[Diffusion]);
    std::array<StretchOf<float>, 2> early;
    std::array<StretchOf<float>, 2> cross;  // into the other channel
    std::array<StretchOf<float>, 2> diffused;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        HistoryBuffer& line = s.early_lines[ch];
        std::array<StretchOf<float>, 4> taps;
        // A held size reads each tap at one delay, all of them in one pass.
        const auto tap_delay = [&](double ms) { return sizes[0].to * ms * spms; };
        const auto cross_pair = [](const std::array<float, 2>& v) { return cross_taps(v[0], v[1]); };
        const auto early_sum = [](const std::array<float, 4>& v) {
            float e = 0.0f;
            for (std::size_t k = 0; k < 4; ++k) e += kEarlyGains[k] * v[k];
            return e;
        };
        if constexpr (Acoustic) {
            const std::array<double, 2> at = {tap_delay(kCrossMs[ch][0]), tap_delay(kCrossMs[ch][1])};
            if (!size_held || !taps_run(line, at, n, cross[1 - ch].data(), cross_pair)) {
                for (std::size_t k = 0; k < 2; ++k) {
                    early_tap_run(line, frame_sizes, size_held, kCrossMs[ch][k], spms, std::span(taps[k]).first(n));
                }
                for (std::size_t j = 0; j < n; ++j) cross[1 - ch][j] = cross_pair({taps[0][j], taps[1][j]});
            }
        }
        const std::array<double, 4> at = {tap_delay(kEarlyMs[ch][0]), tap_delay(kEarlyMs[ch][1]),
                                          tap_delay(kEarlyMs[ch][2]), tap_delay(kEarlyMs[ch][3])};
        if (!size_held || !taps_run(line, at, n, early[ch].data(), early_sum)) {
            for (std::size_t k = 0; k < 4; ++k) {
                early_tap_run(line, frame_sizes, size_held, kEarlyMs[ch][k], spms, std::span(taps[k]).first(n));
            }
            for (std::size_t j = 0; j < n; ++j)
                early[ch][j] = early_sum({taps[0][j], taps[1][j], taps[2][j], taps[3][j]});
        }
        for (std::size_t j = 0; j < n; ++j) pushed[j] = flush_tail(p[ch][j]);
        line.push_run(std::span(pushed).first(n));

        // The three stages' reads, then frame by frame through the stages (each
        // read gives way to the value its line takes), then the pushes.
        std::array<StretchOf<float>, 3> stages;
        std::array<float, 3> g;
        for (std::size_t k = 0; k < 3; ++k) {
            read_ahead_run<2>(s.diffuser_lines[3 * ch + k], s.diffuser_delays[3 * ch + k],
                              std::span(stages[k]).first(n));
            g[k] = kStageGains[k] * diffusion;
        }
        for (std::size_t j = 0; j < n; ++j) {
            float u = p[ch][j];
            for (std::size_t k = 0; k < 3; ++k) stages[k][j] = diffuser_step(stages[k][j], g[k], u);
            diffused[ch][j] = p[ch][j] + (u - p[ch][j]) * diffusion;
        }
        for (std::size_t k = 0; k < 3; ++k) s.diffuser_lines[3 * ch + k].push_run(std::span(stages[k]).first(n));
    }

    // Each line's loop reads; the loop values overwrite them.
    LineRows loop;
    // The acoustic room hears other reads of its lines than the loop takes.
    LineRows heard;
    auto& output_reads = Acoustic ? heard : loop;
    // A held size reads line i at one base delay plus its modulation offsets,
    // made from the LFOs' scaled rows as the reads go.
    ScaledOffsets scaled;
    if (size_held && depth != 0.0) scaled.fill(lfo, n);
    if constexpr (Acoustic) {
        if (size_held) {
            for (std::size_t i = 0; i < 8; ++i) {
                const auto whole = static_cast<std::uint64_t>(whole_length(s, i, sizes[0].to));
                whole_reads_run(s.late_lines[i], whole, std::span(loop[i]).first(n));
                if (depth == 0.0) {
                    std::copy_n(loop[i].begin(), n, heard[i].begin());
                    continue;
                }
                offset_reads_run<4>(s.late_lines[i], static_cast<double>(whole), kOffsetNegated[i], scaled,
                                    kOffsetRow[i], n, heard[i].data(), loop[i].data());
            }
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                const std::array<double, 8> o = lfo.offsets(j);
                for (std::size_t i = 0; i < 8; ++i) {
                    const LoopRead r = acoustic_loop_read(s, i, sizes[j], o[i], j);
                    loop[i][j] = r.loop;
                    heard[i][j] = r.heard;
                }
            }
        }
    } else {
        if (size_held && depth == 0.0) {
            for (std::size_t i = 0; i < 8; ++i) {
                read_ahead_run<2>(s.late_lines[i], sizes[0].to * s.late_lengths[i] + 0.0, std::span(loop[i]).first(n));
            }
        } else if (size_held) {
            for (std::size_t i = 0; i < 8; ++i) {
                // Every frame's size has frame 0's bits.
                offset_reads_run<2>(s.late_lines[i], sizes[0].to * s.late_lengths[i], kOffsetNegated[i], scaled,
                                    kOffsetRow[i], n, loop[i].data(), nullptr);
            }
        } else {
            // Line i's modulation offsets over the stretch, then its modulated reads as one run.
            std::array<StretchOf<double>, 8> offsets;
            if (depth != 0.0) {
                for (std::size_t j = 0; j < n; ++j) {
                    const std::array<double, 8> o = lfo.offsets(j);
                    for (std::size_t i = 0; i < 8; ++i) offsets[i][j] = o[i];
                }
            }
            StretchOf<double> delays;
            for (std::size_t i = 0; i < 8; ++i) {
                const double length = s.late_lengths[i];
                if (depth == 0.0) {
                    for (std::size_t j = 0; j < n; ++j) delays[j] = sizes[j].to * length + 0.0;
                } else {
                    for (std::size_t j = 0; j < n; ++j) delays[j] = sizes[j].to * length + offsets[i][j];
                }
                modulated_run<2>(s.late_lines[i], delays.data(), n, loop[i].data());
            }
        }
    }

    // The wet pairs before the output high cut, from the heard reads' sums.
    std::array<StretchOf<float>, 2> wet;
    over_frames(n, [&]<class F>(std::size_t j) {
        ChannelPair<F> late;
        for (std::size_t i = 0; i < 8; ++i) add_heard(late, i, load_frames<F>(output_reads[i].data() + j));
        const ChannelPair<F> early_pair{load_frames<F>(early[0].data() + j), load_frames<F>(early[1].data() + j)};
        const ChannelPair<F> cross_pair =
            Acoustic ? ChannelPair<F>{load_frames<F>(cross[0].data() + j), load_frames<F>(cross[1].data() + j)}
                     : ChannelPair<F>{};
        const ChannelPair<F> w = room_wet(s, a, early_pair, cross_pair, late);
        store_frames(wet[0].data() + j, w.left);
        store_frames(wet[1].data() + j, w.right);
    });

    // The lines' damping (the acoustic room's band split), frame by frame in
    // lanes of lines, beside the output's recurrences on the wet pairs; then
    // the lines' loop values and feedback in lanes of frames.
    FinishChains<Acoustic> finish(s, a, x_in, wet, n);
    if constexpr (Acoustic) {
        std::array<std::array<float, 8>, 2> states;
        for (std::size_t i = 0; i < 8; ++i) {
            states[0][i] = a->bands[i].low_state;
            states[1][i] = a->bands[i].high_state;
        }
        std::array<LineRows, 2> bands;
        const float low_coefficient = a->low_band_coefficient;
        const float high_coefficient = a->high_band_coefficient;
        lines_recurrence(
            states, loop, bands, n,
            [&]<class F>(F v, std::array<F, 2>& st, std::array<F, 2>& o) {
                band_step(v, st[0], st[1], low_coefficient, high_coefficient, o[0], o[1]);
            },
            finish);
        for (std::size_t i = 0; i < 8; ++i) {
            a->bands[i].low_state = states[0][i];
            a->bands[i].high_state = states[1][i];
        }
        over_frames(n, [&]<class F>(std::size_t j) {
            std::array<F, 8> y;
            for (std::size_t i = 0; i < 8; ++i) {
                y[i] = band_mix(a->bands[i], load_frames<F>(loop[i].data() + j), load_frames<F>(bands[0][i].data() + j),
                                load_frames<F>(bands[1][i].data() + j));
            }
            loop_feedback(y, load_frames<F>(diffused[0].data() + j), load_frames<F>(diffused[1].data() + j));
            for (std::size_t i = 0; i < 8; ++i) store_frames(loop[i].data() + j, y[i]);
        });
    } else {
        std::array<std::array<float, 8>, 1> states{s.damping_states};
        std::array<LineRows, 1> damped;
        const float coefficient = s.damping_coefficient;
        lines_recurrence(
            states, loop, damped, n,
            [&]<class F>(F r, std::array<F, 1>& st, std::array<F, 1>& o) {
                o[0] = damping_step(st[0], r, coefficient);
            },
            finish);
        s.damping_states = states[0];
        over_frames(n, [&]<class F>(std::size_t j) {
            std::array<F, 8> y;
            for (std::size_t i = 0; i < 8; ++i) {
                y[i] = room_loop_mix(s.line_gains[i], load_frames<F>(loop[i].data() + j),
                                     load_frames<F>(damped[0][i].data() + j));
            }
            loop_feedback(y, load_frames<F>(diffused[0].data() + j), load_frames<F>(diffused[1].data() + j));
            for (std::size_t i = 0; i < 8; ++i) store_frames(loop[i].data() + j, y[i]);
        });
    }
    finish.end(s, a, n);
    room_mix_run(s, a, x_in, wet, n, out.data());
    for (std::size_t i = 0; i < 8; ++i) s.late_lines[i].push_run(std::span(loop[i]).first(n));
}

}  // namespace

void room_process_held(RoomState& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    std::size_t t = 0;
    while (t < in.size()) {
        const std::uint64_t frames = room_stretch_frames(s, in.size() - t);
        if (frames < kRoomShortestStretch) {
            out[t] = room_process(s, {static_cast<float>(in[t].left), static_cast<float>(in[t].right)});
            ++t;
            continue;
        }
        if (s.acoustic) {
            room_stretch<true>(s, in.subspan(t, frames), out.subspan(t, frames));
        } else {
            room_stretch<false>(s, in.subspan(t, frames), out.subspan(t, frames));
        }
        t += frames;
    }
}

void room_reset(RoomState& s) noexcept {
    clear_histories({s.predelay_lines, s.early_lines, s.diffuser_lines, s.late_lines});
    s.lfo_phases = {};
    s.input_low_cut_states = {};
    s.output_high_cut_states = {};
    s.damping_states = {};
    s.predelay = held(s.controls[PredelayMs], 0.0, 250.0) * s.sample_rate * 0.001;
    s.size = held(s.controls[RoomSize], 0.5, 2.0);
    if (s.acoustic) {
        AcousticExtension& a = *s.acoustic;
        a.predelay_crossfade = DelayCrossfade::seeded(s.predelay, a.predelay_crossfade.length);
        a.size_crossfade = DelayCrossfade::seeded(s.size, a.size_crossfade.length);
        a.duck_envelope = 0.0f;
        for (AcousticBand& b : a.bands) b.low_state = b.high_state = 0.0f;
    }
    s.refresh_countdown = 0;
}

bool room_at_rest(const RoomState& s) noexcept {
    if (!histories_silent({s.predelay_lines, s.early_lines, s.diffuser_lines, s.late_lines}) ||
        !states_silent({s.input_low_cut_states, s.output_high_cut_states, s.damping_states})) {
        return false;
    }
    if (!s.acoustic) return true;
    return std::all_of(s.acoustic->bands.begin(), s.acoustic->bands.end(),
                       [](const AcousticBand& b) { return b.low_state == 0.0f && b.high_state == 0.0f; });
}

namespace detail {

dsp::StorageSize RoomOpsBase::allocation(const State& s) noexcept {
    return record_with_lines(sizeof(State), {s.predelay_lines, s.early_lines, s.diffuser_lines, s.late_lines});
}

RoomState* StudioOps<StudioKind::Room>::construct(const StorageShape& shape, std::span<const double> values) {
    RoomState* s = build_room(shape, StudioKind::Room, values);
    room_refresh(*s);
    return s;
}

void StudioOps<StudioKind::Room>::update(State& s, std::span<const double> values) noexcept {
    std::copy_n(values.begin(), s.controls.size(), s.controls.begin());
}

bool StudioOps<StudioKind::Room>::matches(const State& s, const StorageShape& shape) noexcept {
    return !s.acoustic && room_matches(s, shape, StudioKind::Room);
}

RoomState* StudioOps<StudioKind::AcousticRoom>::construct(const StorageShape& shape, std::span<const double> values) {
    std::array<double, 13> mapped{};
    for (std::size_t r = 0; r < mapped.size(); ++r) mapped[r] = values[kAcousticMap[r]];
    RoomState* s = build_room(shape, StudioKind::AcousticRoom, mapped);
    AcousticExtension a;
    const std::uint64_t length = crossfade_frames(s->sample_rate);
    a.predelay_crossfade = DelayCrossfade::seeded(s->predelay, length);
    a.size_crossfade = DelayCrossfade::seeded(s->size, length);
    a.low_decay_ratio = values[LowRatio];
    a.low_crossover_hz = values[LowCrossoverHz];
    a.early_width = static_cast<float>(values[EarlyWidth]);
    a.sample_rate = s->sample_rate;
    a.attack_coefficient = time_constant_coefficient(6.0, s->sample_rate);
    a.release_coefficient = time_constant_coefficient(values[DuckRelease], s->sample_rate);
    a.duck_amount = delay_room::duck_amount(values[DuckDb]);
    a.duck_db_cache = values[DuckDb];
    a.duck_release_cache = values[DuckRelease];
    s->acoustic = a;
    s->refresh_cache.fill(kNaN);
    room_refresh(*s);
    return s;
}

void StudioOps<StudioKind::AcousticRoom>::update(State& s, std::span<const double> values) noexcept {
    check(s.acoustic.has_value(), "acoustic room update of a room without its acoustic extension");
    AcousticExtension& a = *s.acoustic;
    for (std::size_t r = 0; r < s.controls.size(); ++r) s.controls[r] = values[kAcousticMap[r]];
    a.early_width = static_cast<float>(values[EarlyWidth]);
    a.low_decay_ratio = values[LowRatio];
    a.low_crossover_hz = values[LowCrossoverHz];
    if (changed(a.duck_db_cache, values[DuckDb])) a.duck_amount = delay_room::duck_amount(values[DuckDb]);
    if (changed(a.duck_release_cache, values[DuckRelease])) {
        a.release_coefficient = time_constant_coefficient(values[DuckRelease], s.sample_rate);
    }
    a.duck_db_cache = values[DuckDb];
    a.duck_release_cache = values[DuckRelease];
}

bool StudioOps<StudioKind::AcousticRoom>::matches(const State& s, const StorageShape& shape) noexcept {
    return s.acoustic.has_value() && room_matches(s, shape, StudioKind::AcousticRoom);
}

}  // namespace detail
}  // namespace orrin::fx
