#include "room_ops.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <variant>
#include <vector>

#include "delay_room_shared.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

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

// The early and late pairs and the ducking gain of one frame.
struct Wet {
    float left = 0.0f;
    float right = 0.0f;
};

void fwht8(std::array<float, 8>& v) noexcept {
    for (std::size_t h = 1; h < 8; h *= 2) {
        for (std::size_t i = 0; i < 8; i += 2 * h) {
            for (std::size_t j = i; j < i + h; ++j) {
                const float a = v[j];
                const float b = v[j + h];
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
    math::sincos(2.0 * std::numbers::pi * phase1, sine1, cosine1);
    math::sincos(2.0 * std::numbers::pi * phase2, sine2, cosine2);
    const double s1 = depth * sine1;
    const double c1 = depth * cosine1;
    const double s2 = depth * sine2;
    const double c2 = depth * cosine2;
    return {s1, -c1, -s1, c1, s2, -c2, -s2, c2};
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

void room_refresh(RoomState& s) noexcept {
    const auto& c = s.controls;
    AcousticExtension* a = s.acoustic ? &*s.acoustic : nullptr;
    const std::array<double, 8> candidate = {c[Decay],
                                             s.size,
                                             c[HighRatio],
                                             c[DampingHz],
                                             c[LowCutHz],
                                             c[HighCutHz],
                                             a != nullptr ? a->low_decay_ratio : 1.0,
                                             a != nullptr ? a->low_crossover_hz : 0.0};
    bool same = true;
    for (std::size_t k = 0; k < candidate.size(); ++k) same = same && !changed(s.refresh_cache[k], candidate[k]);
    if (same) return;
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

}  // namespace

StereoFrame room_process(RoomState& s, StereoFrame in) noexcept {
    const auto& c = s.controls;
    const float x_in[2] = {finite_or_zero(in.left), finite_or_zero(in.right)};
    const double spms = s.sample_rate * 0.001;
    AcousticExtension* a = s.acoustic ? &*s.acoustic : nullptr;

    // Predelay and size: the room glides, the acoustic room crossfades.
    const double predelay_target = held(c[PredelayMs], 0.0, 250.0) * spms;
    const double size_target = held(c[RoomSize], 0.5, 2.0);
    CrossfadePoint predelay{s.predelay, s.predelay, 1.0f};
    CrossfadePoint size{s.size, s.size, 1.0f};
    if (a == nullptr) {
        s.predelay = move_toward(s.predelay, predelay_target, 0.45);
        s.size = move_toward(s.size, size_target, 0.25 / (spms * kLateMs[7]));
        predelay = {s.predelay, s.predelay, 1.0f};
        size = {s.size, s.size, 1.0f};
    } else {
        predelay = a->predelay_crossfade.step(predelay_target);
        size = a->size_crossfade.step(size_target);
        s.size = size.from + size.weight * (size.to - size.from);
    }

    room_refresh_when_due(s);

    // An early line's cubic read at `ms` times the room size (both sizes blended while they fade).
    const auto early_read = [&](const HistoryBuffer& line, double ms) {
        const float to = history_read_interpolated(line, size.to * ms * spms);
        if (size.weight == 1.0f) return to;
        return blend(history_read_interpolated(line, size.from * ms * spms), to, size.weight);
    };
    float cross[2] = {0.0f, 0.0f};
    if (a != nullptr) {
        cross[0] = 0.24f * early_read(s.early_lines[1], 7.9) - 0.12f * early_read(s.early_lines[1], 15.6);
        cross[1] = 0.24f * early_read(s.early_lines[0], 9.1) - 0.12f * early_read(s.early_lines[0], 20.6);
    }

    const auto diffusion = static_cast<float>(c[Diffusion]);
    float early[2];
    float diffused[2];
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const float x = input_low_cut(s.input_low_cut_states[ch], s.low_cut_coefficient, x_in[ch]);
        HistoryBuffer& pre = s.predelay_lines[ch];
        float p = history_read_with_input(pre, x, predelay.to);
        if (predelay.weight != 1.0f) p = blend(history_read_with_input(pre, x, predelay.from), p, predelay.weight);
        pre.push(flush_tail(x));

        float e = 0.0f;
        // Unrolled, so the four reads' work overlaps (the sum keeps its order).
#pragma GCC unroll 4
        for (std::size_t k = 0; k < 4; ++k) e += kEarlyGains[k] * early_read(s.early_lines[ch], kEarlyMs[ch][k]);
        early[ch] = e;
        s.early_lines[ch].push(flush_tail(p));

        float u = p;
        for (std::size_t k = 0; k < 3; ++k) {
            HistoryBuffer& line = s.diffuser_lines[3 * ch + k];
            const float g = kStageGains[k] * diffusion;
            const float d = history_read_linear(line, s.diffuser_delays[3 * ch + k]);
            const float w = d * g + u;
            line.push(flush_tail(w));
            u = d - g * w;
        }
        diffused[ch] = p + (u - p) * diffusion;
    }

    const std::array<double, 8> offsets = late_offsets(s.lfo_phases, c[LfoRate], s.sample_rate, c[ModDepth] * spms);

    std::array<float, 8> y{};
    Wet late;
    for (std::size_t i = 0; i < 8; ++i) {
        const HistoryBuffer& line = s.late_lines[i];
        float heard = 0.0f;
        if (a == nullptr) {
            const float r = history_read_linear(line, s.size * s.late_lengths[i] + offsets[i]);
            float& damp = s.damping_states[i];
            damp = flush_tail(damp + (r - damp) * s.damping_coefficient);
            y[i] = s.line_gains[i][1] * r + s.line_gains[i][0] * damp;
            heard = r;
        } else {
            const double n_to = whole_length(s, i, size.to);
            float v = line.at(static_cast<std::uint64_t>(n_to));
            float o = v;
            if (offsets[i] != 0.0) o = history_read_interpolated(line, n_to + offsets[i]);
            if (size.weight != 1.0f) {
                const double n_from = whole_length(s, i, size.from);
                const float v_from = line.at(static_cast<std::uint64_t>(n_from));
                const float o_from = offsets[i] != 0.0 ? history_read_interpolated(line, n_from + offsets[i]) : v_from;
                v = blend(v_from, v, size.weight);
                o = blend(o_from, o, size.weight);
            }
            AcousticBand& b = a->bands[i];
            const float lv = (v - b.low_state) * a->low_band_coefficient;
            const float lows = b.low_state + lv;
            b.low_state = flush_tail(b.low_state + 2.0f * lv);
            const float hv = (v - b.high_state) * a->high_band_coefficient;
            const float highs = b.high_state + hv;
            b.high_state = flush_tail(b.high_state + 2.0f * hv);
            y[i] = lows * (b.low_gain - b.mid_gain) + highs * (b.mid_gain - b.high_gain) + v * b.high_gain;
            heard = o;
        }
        late.left += heard;
        late.right += kRightSigns[i] * heard;
    }

    fwht8(y);
    const float mid = (diffused[0] + diffused[1]) * kHadamardScale * kInjection;
    const float side = (diffused[0] - diffused[1]) * kHadamardScale * kInjection;
    for (std::size_t i = 0; i < 8; ++i) {
        s.late_lines[i].push(flush_tail(y[i] * kHadamardScale + (kMidInjection[i] ? mid : side)));
    }
    late.left *= kHadamardScale;
    late.right *= kHadamardScale;

    Wet first{early[0], early[1]};
    if (a != nullptr) {
        first = {early[0] * 0.89f + cross[0], early[1] * 0.89f + cross[1]};
        if (a->early_width != 1.0f) apply_width(first.left, first.right, a->early_width);
        if (c[Width] != 1.0) apply_width(late.left, late.right, static_cast<float>(c[Width]));
    }
    const auto late_mix = static_cast<float>(c[LateMix]);
    float wet[2] = {late.left * late_mix + first.left * (1.0f - late_mix),
                    late.right * late_mix + first.right * (1.0f - late_mix)};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        float& h = s.output_high_cut_states[ch];
        h = flush_tail(h + (wet[ch] - h) * s.high_cut_coefficient);
        wet[ch] = h;
    }
    if (a != nullptr) {
        const float level = input_level(x_in[0], x_in[1]);
        const float detected = level / (0.125f + level);
        a->duck_envelope = follow_envelope(a->duck_envelope, detected, a->attack_coefficient, a->release_coefficient);
        const float g = 1.0f / (a->duck_envelope * a->duck_amount + 1.0f);
        wet[0] *= g;
        wet[1] *= g;
    }

    const double mix = c[Mix];
    if (mix == 0.0) return {x_in[0], x_in[1]};
    if (a == nullptr && c[Width] != 1.0) apply_width(wet[0], wet[1], static_cast<float>(c[Width]));
    return {static_cast<float>(x_in[0] * (1.0 - mix) + wet[0] * mix),
            static_cast<float>(x_in[1] * (1.0 - mix) + wet[1] * mix)};
}

namespace {

// The most frames one stretch holds; its scratch lives on the stack.
constexpr std::size_t kRoomStretch = 64;
// Shorter stretches go frame by frame.
constexpr std::uint64_t kRoomShortestStretch = 4;

// The frames the next stretch may take, at most `limit`: no refresh after its
// first frame, and every early, diffuser and late read of its frames lies
// before its first push. The bounds come from the state (the size glides
// between its value and its target, a modulation offset is at most the
// depth), less a frame for the rounding of the products; NaN gives 0.
std::uint64_t room_stretch_frames(const RoomState& s, std::uint64_t limit) noexcept {
    std::uint64_t frames = std::min<std::uint64_t>(
        {limit, kRoomStretch, s.refresh_countdown == 0 ? s.refresh_interval : s.refresh_countdown});
    const double spms = s.sample_rate * 0.001;
    const double smallest_size = std::fmin(s.size, held(s.controls[RoomSize], 0.5, 2.0));
    // Cubic early reads need their whole part beyond the pending frames plus one.
    const double early = std::floor(smallest_size * kEarlyMs[0][0] * spms) - 2.0;
    const double late = std::floor(smallest_size * s.late_lengths[0] - std::fabs(s.controls[ModDepth] * spms)) - 1.0;
    double reach = std::fmin(early, late);
    for (const double d : s.diffuser_delays) reach = std::fmin(reach, std::floor(d));
    const auto shortest = static_cast<double>(kRoomShortestStretch);
    if (!(early >= shortest && late >= shortest && reach >= shortest)) return 0;
    return std::min(frames, static_cast<std::uint64_t>(reach));
}

// `frames` frames of the room (not the acoustic room) with the frame form's
// operations in its order per value: the loop lines' reads come before the
// stretch's pushes, line by line; the predelay and the recurrences stay in
// frame order.
void room_stretch(RoomState& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    const std::size_t n = in.size();
    const auto& c = s.controls;
    const double spms = s.sample_rate * 0.001;
    const double predelay_target = held(c[PredelayMs], 0.0, 250.0) * spms;
    const double size_target = held(c[RoomSize], 0.5, 2.0);
    const double depth = c[ModDepth] * spms;

    std::array<std::array<float, kRoomStretch>, 2> x_in;
    std::array<std::array<float, kRoomStretch>, 2> p;
    std::array<double, kRoomStretch> sizes;
    std::array<std::array<double, 8>, kRoomStretch> offsets;
    for (std::size_t j = 0; j < n; ++j) {
        x_in[0][j] = finite_or_zero(static_cast<float>(in[j].left));
        x_in[1][j] = finite_or_zero(static_cast<float>(in[j].right));
        s.predelay = move_toward(s.predelay, predelay_target, 0.45);
        s.size = move_toward(s.size, size_target, 0.25 / (spms * kLateMs[7]));
        sizes[j] = s.size;
        room_refresh_when_due(s);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const float x = input_low_cut(s.input_low_cut_states[ch], s.low_cut_coefficient, x_in[ch][j]);
            HistoryBuffer& pre = s.predelay_lines[ch];
            p[ch][j] = history_read_with_input(pre, x, s.predelay);
            pre.push(flush_tail(x));
        }
        offsets[j] = late_offsets(s.lfo_phases, c[LfoRate], s.sample_rate, depth);
    }

    const auto diffusion = static_cast<float>(c[Diffusion]);
    std::array<std::array<float, kRoomStretch>, 2> early;
    std::array<std::array<float, kRoomStretch>, 2> diffused;
    std::array<float, kRoomStretch> pushed;
    // A held size reads each tap at one delay: contiguous stretches of the lines.
    const bool size_held = std::all_of(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(n), [&](double v) {
        return std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(sizes[0]);
    });
    for (std::size_t ch = 0; ch < 2; ++ch) {
        HistoryBuffer& line = s.early_lines[ch];
        if (size_held) {
            std::array<std::array<float, kRoomStretch>, 4> taps;
            for (std::size_t k = 0; k < 4; ++k) {
                history_read_interpolated_ahead_run(line, sizes[0] * kEarlyMs[ch][k] * spms,
                                                    std::span(taps[k]).first(n));
            }
            for (std::size_t j = 0; j < n; ++j) {
                float e = 0.0f;
                for (std::size_t k = 0; k < 4; ++k) e += kEarlyGains[k] * taps[k][j];
                early[ch][j] = e;
            }
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                float e = 0.0f;
#pragma GCC unroll 4
                for (std::size_t k = 0; k < 4; ++k) {
                    e += kEarlyGains[k] * history_read_interpolated_ahead(line, sizes[j] * kEarlyMs[ch][k] * spms, j);
                }
                early[ch][j] = e;
            }
        }
        for (std::size_t j = 0; j < n; ++j) pushed[j] = flush_tail(p[ch][j]);
        line.push_run(std::span(pushed).first(n));

        std::array<float, kRoomStretch> u;
        std::copy_n(p[ch].begin(), n, u.begin());
        for (std::size_t k = 0; k < 3; ++k) {
            HistoryBuffer& stage = s.diffuser_lines[3 * ch + k];
            const float g = kStageGains[k] * diffusion;
            std::array<float, kRoomStretch> reads;
            history_read_linear_ahead_run(stage, s.diffuser_delays[3 * ch + k], std::span(reads).first(n));
            for (std::size_t j = 0; j < n; ++j) {
                const float d = reads[j];
                const float w = d * g + u[j];
                pushed[j] = flush_tail(w);
                u[j] = d - g * w;
            }
            stage.push_run(std::span(pushed).first(n));
        }
        for (std::size_t j = 0; j < n; ++j) diffused[ch][j] = p[ch][j] + (u[j] - p[ch][j]) * diffusion;
    }

    std::array<std::array<float, kRoomStretch>, 8> heard;
    for (std::size_t i = 0; i < 8; ++i) {
        const HistoryBuffer& line = s.late_lines[i];
        if (size_held && depth == 0.0) {
            history_read_linear_ahead_run(line, sizes[0] * s.late_lengths[i] + 0.0, std::span(heard[i]).first(n));
        } else {
            for (std::size_t j = 0; j < n; ++j) {
                heard[i][j] = history_read_linear_ahead(line, sizes[j] * s.late_lengths[i] + offsets[j][i], j);
            }
        }
    }
    // Frame by frame across the eight lines, so their damping recurrences overlap.
    std::array<float, 8> damp = s.damping_states;
    std::array<std::array<float, kRoomStretch>, 8> feedback;
    std::array<Wet, kRoomStretch> late;
    for (std::size_t j = 0; j < n; ++j) {
        std::array<float, 8> v;
        Wet w;
        for (std::size_t i = 0; i < 8; ++i) {
            const float r = heard[i][j];
            damp[i] = flush_tail(damp[i] + (r - damp[i]) * s.damping_coefficient);
            v[i] = s.line_gains[i][1] * r + s.line_gains[i][0] * damp[i];
            w.left += r;
            w.right += kRightSigns[i] * r;
        }
        fwht8(v);
        const float mid = (diffused[0][j] + diffused[1][j]) * kHadamardScale * kInjection;
        const float side = (diffused[0][j] - diffused[1][j]) * kHadamardScale * kInjection;
        for (std::size_t i = 0; i < 8; ++i) {
            feedback[i][j] = flush_tail(v[i] * kHadamardScale + (kMidInjection[i] ? mid : side));
        }
        w.left *= kHadamardScale;
        w.right *= kHadamardScale;
        late[j] = w;
    }
    s.damping_states = damp;
    for (std::size_t i = 0; i < 8; ++i) s.late_lines[i].push_run(std::span(feedback[i]).first(n));

    const auto late_mix = static_cast<float>(c[LateMix]);
    const double mix = c[Mix];
    for (std::size_t j = 0; j < n; ++j) {
        float wet[2] = {late[j].left * late_mix + early[0][j] * (1.0f - late_mix),
                        late[j].right * late_mix + early[1][j] * (1.0f - late_mix)};
        for (std::size_t ch = 0; ch < 2; ++ch) {
            float& h = s.output_high_cut_states[ch];
            h = flush_tail(h + (wet[ch] - h) * s.high_cut_coefficient);
            wet[ch] = h;
        }
        if (mix == 0.0) {
            out[j] = {x_in[0][j], x_in[1][j]};
            continue;
        }
        if (c[Width] != 1.0) apply_width(wet[0], wet[1], static_cast<float>(c[Width]));
        out[j] = {static_cast<float>(x_in[0][j] * (1.0 - mix) + wet[0] * mix),
                  static_cast<float>(x_in[1][j] * (1.0 - mix) + wet[1] * mix)};
    }
}

}  // namespace

void room_process_held(RoomState& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    std::size_t t = 0;
    while (t < in.size()) {
        const std::uint64_t frames = s.acoustic ? 0 : room_stretch_frames(s, in.size() - t);
        if (frames < kRoomShortestStretch) {
            out[t] = room_process(s, {static_cast<float>(in[t].left), static_cast<float>(in[t].right)});
            ++t;
            continue;
        }
        room_stretch(s, in.subspan(t, frames), out.subspan(t, frames));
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
