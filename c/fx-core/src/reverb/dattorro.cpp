#include "orrin/fx/reverb/dattorro.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "orrin/fx/delay/echo.hpp"

namespace orrin::fx {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
constexpr std::array<float, 4> kStartPhases = {0.0f, kPi / 3.0f, 2.0f * kPi / 3.0f, kPi};

float clamped_if_finite(double value, float stored, float low, float high) noexcept {
    return std::isfinite(value) ? std::clamp(static_cast<float>(value), low, high) : stored;
}

// The all-pass step around the sample written one buffer length ago. Every
// stored value is flushed, so a silent tail reaches exact zeros.
float allpass(PlateAllpass& a, float x) noexcept {
    const float d = a.buffer.at(0);
    const float y = d - a.gain * x;
    a.buffer.push(flush_subnormal(x + a.gain * y));
    return y;
}

float step_glide(OnePoleGlide& r) noexcept {
    r.value += (r.target - r.value) * r.coefficient;
    return r.value;
}

template <class Plate, class F>
void for_each_buffer(Plate& p, F&& f) {
    for (auto& a : p.tank_allpasses) f(a.buffer);
    for (auto& a : p.input_allpasses) f(a.buffer);
    for (auto& line : p.lines) f(line);
    for (auto& a : p.output_allpasses) f(a.buffer);
    f(p.predelay);
}

}  // namespace

PlateReverb plate_reverb_new(const PlateLayout& layout) {
    PlateReverb p;
    const float r = layout.sample_rate;
    p.sample_rate = r;
    p.excursion = layout.excursion;
    for (std::size_t i = 0; i < 4; ++i) {
        p.tank_allpasses[i] = {HistoryBuffer(layout.tank_allpasses[i].samples), layout.tank_bases[i], 0.618f};
        p.input_allpasses[i] = {HistoryBuffer(layout.input_allpasses[i].samples), 0, i < 2 ? 0.75f : 0.625f};
        p.lines[i] = HistoryBuffer(layout.lines[i].samples);
    }
    p.phases = kStartPhases;
    p.phase_increments = layout.phase_increments;
    for (std::size_t side = 0; side < 2; ++side) {
        p.output_allpasses[2 * side] = {HistoryBuffer(layout.output_first[side].samples), 0, 0.5f};
        p.output_allpasses[2 * side + 1] = {HistoryBuffer(layout.output_second[side].samples), 0, 0.5f};
    }
    p.predelay = HistoryBuffer(layout.predelay.samples);
    p.wet_filter = RampedFilter(r);
    p.damping_coefficient = 1.0f - math::expf(-kTwoPi * 7200.0f / r);
    p.low_cut_coefficient = 1.0f - math::expf(-kTwoPi * 25.0f / r);
    const float t = 0.018f * std::max(r, 1.0f);
    const float c = t <= 0x1p-23f ? 1.0f : 1.0f - math::expf(-1.0f / t);
    p.diffusion = {1.0f, 1.0f, c};
    p.tank_diffusion = {1.0f, 1.0f, c};
    return p;
}

void plate_reverb_set_controls(PlateReverb& p, const std::array<double, 4>& values) noexcept {
    p.decay = clamped_if_finite(values[0], p.decay, 0.0f, 0.999f);
    plate_reverb_set_damping(p, values[1]);
    p.mix = clamped_if_finite(values[2], p.mix, 0.0f, 1.0f);
    p.predelay_ms = clamped_if_finite(values[3], p.predelay_ms, 0.0f, 200.0f);
}

void plate_reverb_set_damping(PlateReverb& p, double damping) noexcept {
    p.damping = clamped_if_finite(damping, p.damping, 0.0f, 0.999f);
    const float fc = 1500.0f + 9500.0f * (1.0f - p.damping);
    p.damping_coefficient = 1.0f - math::expf(-kTwoPi * fc / p.sample_rate);
}

void plate_reverb_set_diffusion(PlateReverb& p, double diffusion, double tank_diffusion) noexcept {
    const auto aim = [&](OnePoleGlide& r, double value) {
        const float v = std::clamp(static_cast<float>(value), 0.0f, 1.0f);
        if (!std::isfinite(v)) return;
        r.target = v;
        if (!p.started) r.value = v;
    };
    aim(p.diffusion, diffusion);
    aim(p.tank_diffusion, tank_diffusion);
}

namespace {

// std::round's value (halves away from zero) without the library call: the
// difference from the truncation is exact.
float round_half_away(float x) noexcept {
    if (!(std::fabs(x) < 0x1p23f)) return x;
    float t = static_cast<float>(static_cast<std::int32_t>(x));
    if (std::fabs(x - t) >= 0.5f) t += std::copysign(1.0f, x);
    return std::copysign(t, x);
}

// Tank line i's all-pass delay from the sine at its phase.
std::uint64_t tank_delay(const PlateReverb& p, std::size_t i, float sine) noexcept {
    const auto excursion = static_cast<float>(p.excursion);
    const float q = round_half_away((sine + 1.0f) * 0.5f * excursion);
    return p.tank_allpasses[i].base_delay + static_cast<std::uint64_t>(std::min(excursion, q));
}

void advance_tank_phase(PlateReverb& p, std::size_t i) noexcept {
    p.phases[i] += p.phase_increments[i];
    if (p.phases[i] > kTwoPi) p.phases[i] -= kTwoPi;
}

// Tank line i's delay over the n frames from `phase` on, when no sine there
// can move it. A step moves the phase by its increment, give or take half an
// ulp below 8 and, at a wrap, the gap between 2π and kTwoPi (each under
// 2.5e-7); a sine moves no more than its phase, and sinf rounds the binary64
// sine, so every frame's sinf lies between the roundings of the first sine
// less and more the steps. The delay only grows with the sine, so equal
// delays at both ends hold over the stretch.
std::optional<std::uint64_t> held_tank_delay(const PlateReverb& p, std::size_t i, double phase,
                                             std::size_t n) noexcept {
    const double step = std::fabs(static_cast<double>(p.phase_increments[i])) + 1e-6;
    const double reach = static_cast<double>(n - 1) * step + 1e-12;
    const double sine = math::sin(phase);
    const std::uint64_t low = tank_delay(p, i, static_cast<float>(std::max(sine - reach, -1.0)));
    const std::uint64_t high = tank_delay(p, i, static_cast<float>(std::min(sine + reach, 1.0)));
    if (low != high) return std::nullopt;
    return low;
}

// One frame with the tank all-passes' delays given: the frame step's operations in its order.
StereoFrame plate_frame(PlateReverb& p, float left, float right, const std::array<std::uint64_t, 4>& delays) noexcept {
    p.started = true;
    const float m = (left + right) * 0.5f;
    p.predelay.push(flush_subnormal(m));
    const float frames = std::floor(p.predelay_ms * p.sample_rate / 1000.0f);
    const std::uint64_t longest = p.predelay.capacity() - 1;
    const std::uint64_t k = frames > 0.0f ? std::min(static_cast<std::uint64_t>(frames), longest) : 0;
    float v = p.predelay.at(k + 1);

    const float diffusion = step_glide(p.diffusion);
    const float g1 = 0.75f * diffusion;
    const float g2 = 0.625f * diffusion;
    for (std::size_t i = 0; i < 4; ++i) {
        p.input_allpasses[i].gain = i < 2 ? g1 : g2;
        v = allpass(p.input_allpasses[i], v);
    }

    const float t = 0.618f * step_glide(p.tank_diffusion);
    std::array<float, 4> y{};
    for (std::size_t i = 0; i < 4; ++i) {
        const float a = p.lines[i].at(0);
        float& d = p.damping_states[i];
        float& h = p.low_cut_states[i];
        d = flush_subnormal(d + (a - d) * p.damping_coefficient);
        h = flush_subnormal(h + (d - h) * p.low_cut_coefficient);
        const float u = d - h;
        PlateAllpass& ap = p.tank_allpasses[i];
        ap.gain = t;
        // The read comes before the write, so `delay` frames back is at(delay).
        const float c = ap.buffer.at(delays[i]);
        y[i] = c - t * u;
        ap.buffer.push(flush_subnormal(u + t * y[i]));
    }

    const float s = 0.5f * (y[0] + y[1] + y[2] + y[3]);
    for (std::size_t i = 0; i < 4; ++i) {
        const float f = p.decay * (s - y[i]);
        // Only lines 0 and 2 take the diffused input; 1 and 3 hear it through the matrix.
        p.lines[i].push(flush_subnormal(i % 2 == 0 ? f + v : f));
    }

    const float out_left = allpass(p.output_allpasses[1], allpass(p.output_allpasses[0], 0.7f * (y[0] + y[1])));
    const float out_right = allpass(p.output_allpasses[3], allpass(p.output_allpasses[2], 0.7f * (y[2] + y[3])));
    const StereoFrame wet = p.wet_filter.process({out_left, out_right});
    return {wet.left * p.mix + left * (1.0f - p.mix), wet.right * p.mix + right * (1.0f - p.mix)};
}

// Frames a run form takes its tank sines for at once.
constexpr std::size_t kPlateStretch = 64;

// One all-pass over a stretch, stage-wise: the stretch's reads of the slot
// about to be overwritten are the line's next x.size() samples, all older
// than its pushes (the line holds at least x.size()); then the pushes.
void allpass_stretch(PlateAllpass& a, std::span<float> x, std::span<const float> gains) noexcept {
    const std::size_t n = x.size();
    std::array<float, kPlateStretch> d;
    std::array<float, kPlateStretch> w;
    history_at_ahead_run(a.buffer, a.buffer.capacity(), std::span(d.data(), n));
    for (std::size_t t = 0; t < n; ++t) {
        const float g = gains[t];
        const float y = d[t] - g * x[t];
        w[t] = flush_subnormal(x[t] + g * y);
        x[t] = y;
    }
    a.buffer.push_run(std::span<const float>(w.data(), n));
    a.gain = gains[n - 1];
}

using Lanes4f = history_detail::Lanes4f;

Lanes4f load_lanes(const std::array<float, 4>& v) noexcept {
    Lanes4f l;
    std::memcpy(&l, v.data(), sizeof l);
    return l;
}

using Bits4 = std::int32_t __attribute__((vector_size(16)));

// Whether any lane of a comparison's mask is set.
bool any_lane(Bits4 mask) noexcept {
#if defined(__SSE2__)
    return _mm_movemask_ps(orrin::bit_cast<__m128>(mask)) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

// flush_subnormal in each lane. The select runs only where a lane is
// subnormal, so the lines' chains do not wait on the test.
Lanes4f flush_lanes(Lanes4f v) noexcept {
    const auto bits = orrin::bit_cast<Bits4>(v);
    const Bits4 magnitude = bits & 0x7FFF'FFFF;
    const Bits4 subnormal = (magnitude < 0x0080'0000) & (magnitude != 0);
    if (!any_lane(subnormal)) return v;
    return orrin::bit_cast<Lanes4f>(bits & ~subnormal);
}

// Frames of four lanes turned into four rows, lane i into row i.
void to_rows(std::span<const Lanes4f> frames, std::array<std::array<float, kPlateStretch>, 4>& rows) noexcept {
    for (std::size_t t = 0; t < frames.size(); ++t) {
        for (std::size_t i = 0; i < 4; ++i) rows[i][t] = frames[t][i];
    }
}

// Whether a stretch of n frames with these tank delays can go stage by
// stage: every line and all-pass holds n samples, and every tank read lies
// before the stretch's pushes.
bool plate_stretch_fits(const PlateReverb& p, std::size_t n,
                        const std::array<std::array<std::uint64_t, kPlateStretch>, 4>& delays) noexcept {
    const auto holds = [n](const HistoryBuffer& b) { return b.capacity() >= n; };
    for (std::size_t i = 0; i < 4; ++i) {
        if (!holds(p.input_allpasses[i].buffer) || !holds(p.lines[i]) || !holds(p.output_allpasses[i].buffer) ||
            !holds(p.tank_allpasses[i].buffer))
            return false;
        for (std::size_t t = 0; t < n; ++t) {
            if (delays[i][t] < t + 1) return false;
        }
    }
    return holds(p.predelay);
}

// A stretch stage by stage (plate_stretch_fits holds): the pre-delay, each
// input all-pass over the stretch, the tank lines frame by frame from reads
// made ahead, the output all-passes, then the wet filter and mix frame by
// frame. Every state sees the frame step's operations in their order.
void plate_stretch(PlateReverb& p, std::span<const WideFrame> in, std::span<StereoFrame> out,
                   const std::array<std::array<std::uint64_t, kPlateStretch>, 4>& delays) noexcept {
    const std::size_t n = in.size();
    p.started = true;
    std::array<float, kPlateStretch> m;
    std::array<float, kPlateStretch> v;
    for (std::size_t t = 0; t < n; ++t) {
        m[t] = flush_subnormal((static_cast<float>(in[t].left) + static_cast<float>(in[t].right)) * 0.5f);
    }
    // Frame t reads k frames before its own push: this stretch's sample, or the line's.
    const float frames = std::floor(p.predelay_ms * p.sample_rate / 1000.0f);
    const std::uint64_t longest = p.predelay.capacity() - 1;
    const std::uint64_t k = frames > 0.0f ? std::min(static_cast<std::uint64_t>(frames), longest) : 0;
    for (std::size_t t = 0; t < n; ++t) v[t] = t >= k ? m[t - k] : p.predelay.at(k - t);
    p.predelay.push_run(std::span<const float>(m.data(), n));

    std::array<float, kPlateStretch> g1, g2, tank;
    for (std::size_t t = 0; t < n; ++t) {
        const float diffusion = step_glide(p.diffusion);
        g1[t] = 0.75f * diffusion;
        g2[t] = 0.625f * diffusion;
        tank[t] = 0.618f * step_glide(p.tank_diffusion);
    }
    const std::span<float> diffused(v.data(), n);
    for (std::size_t i = 0; i < 4; ++i) allpass_stretch(p.input_allpasses[i], diffused, i < 2 ? g1 : g2);

    // The lines' reads and the tank all-passes' reads, all made before the stretch's pushes.
    std::array<std::array<float, kPlateStretch>, 4> a;
    std::array<std::array<float, kPlateStretch>, 4> c;
    for (std::size_t i = 0; i < 4; ++i) {
        history_at_ahead_run(p.lines[i], p.lines[i].capacity(), std::span(a[i].data(), n));
        const HistoryBuffer& b = p.tank_allpasses[i].buffer;
        const std::span<const std::uint64_t> d(delays[i].data(), n);
        if (std::all_of(d.begin(), d.end(), [&](std::uint64_t e) { return e == d[0]; })) {
            history_at_ahead_run(b, d[0], std::span(c[i].data(), n));
        } else {
            for (std::size_t t = 0; t < n; ++t) c[i][t] = history_at_ahead(b, d[t], t);
        }
    }
    // The four lines side by side, lane i line i, frame by frame.
    std::array<Lanes4f, kPlateStretch> y;
    std::array<Lanes4f, kPlateStretch> pushed;
    Lanes4f d = load_lanes(p.damping_states);
    Lanes4f h = load_lanes(p.low_cut_states);
    const float dc = p.damping_coefficient;
    const float lc = p.low_cut_coefficient;
    for (std::size_t t = 0; t < n; ++t) {
        const float g = tank[t];
        d = flush_lanes(d + (Lanes4f{a[0][t], a[1][t], a[2][t], a[3][t]} - d) * dc);
        h = flush_lanes(h + (d - h) * lc);
        const Lanes4f u = d - h;
        y[t] = Lanes4f{c[0][t], c[1][t], c[2][t], c[3][t]} - g * u;
        pushed[t] = flush_lanes(u + g * y[t]);
    }
    std::memcpy(p.damping_states.data(), &d, sizeof d);
    std::memcpy(p.low_cut_states.data(), &h, sizeof h);
    std::array<std::array<float, kPlateStretch>, 4> rows;
    to_rows(std::span(pushed.data(), n), rows);
    for (std::size_t i = 0; i < 4; ++i) {
        PlateAllpass& ap = p.tank_allpasses[i];
        ap.buffer.push_run(std::span<const float>(rows[i].data(), n));
        ap.gain = tank[n - 1];
    }
    std::array<float, kPlateStretch> left, right;
    for (std::size_t t = 0; t < n; ++t) {
        const Lanes4f yt = y[t];
        const float s = 0.5f * (yt[0] + yt[1] + yt[2] + yt[3]);
        // Only lines 0 and 2 take the diffused input; 1 and 3 hear it through the
        // matrix (adding -0 leaves every value's bits).
        pushed[t] = flush_lanes(p.decay * (s - yt) + Lanes4f{v[t], -0.0f, v[t], -0.0f});
        left[t] = 0.7f * (yt[0] + yt[1]);
        right[t] = 0.7f * (yt[2] + yt[3]);
    }
    to_rows(std::span(pushed.data(), n), rows);
    for (std::size_t i = 0; i < 4; ++i) p.lines[i].push_run(std::span<const float>(rows[i].data(), n));

    std::array<float, kPlateStretch> half;
    half.fill(0.5f);
    for (std::size_t i = 0; i < 2; ++i) allpass_stretch(p.output_allpasses[i], std::span(left.data(), n), half);
    for (std::size_t i = 2; i < 4; ++i) allpass_stretch(p.output_allpasses[i], std::span(right.data(), n), half);
    // The wet filter over the stretch in one run (process_wide's bits), then the mix.
    std::array<WideFrame, kPlateStretch> wet;
    for (std::size_t t = 0; t < n; ++t) wet[t] = {left[t], right[t]};
    p.wet_filter.process_wide_run(std::span(wet).first(n));
    for (std::size_t t = 0; t < n; ++t) {
        const float l = static_cast<float>(in[t].left);
        const float r = static_cast<float>(in[t].right);
        const auto wl = static_cast<float>(wet[t].left);
        const auto wr = static_cast<float>(wet[t].right);
        out[t] = {wl * p.mix + l * (1.0f - p.mix), wr * p.mix + r * (1.0f - p.mix)};
    }
}

}  // namespace

StereoFrame plate_reverb_process(PlateReverb& p, float left, float right) noexcept {
    std::array<std::uint64_t, 4> delays{};
    for (std::size_t i = 0; i < 4; ++i) {
        delays[i] = tank_delay(p, i, math::sinf(p.phases[i]));
        advance_tank_phase(p, i);
    }
    return plate_frame(p, left, right, delays);
}

void plate_reverb_process_run(PlateReverb& p, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    const dsp::TranscendentalKernels& kernels = dsp::transcendental_kernels();
    for (std::size_t start = 0; start < in.size(); start += kPlateStretch) {
        const std::size_t n = std::min(kPlateStretch, in.size() - start);
        // The phases advance alone; their sines, binary32 sinf's bits, come
        // from one array call per line whose delay the stretch may move.
        // The four phases step side by side, advance_tank_phase in each lane.
        std::array<Lanes4f, kPlateStretch> phases;
        Lanes4f phase = load_lanes(p.phases);
        const Lanes4f increment = load_lanes(p.phase_increments);
        for (std::size_t j = 0; j < n; ++j) {
            phases[j] = phase;
            phase += increment;
            // The select only where a lane wraps, so the phases' chains do not wait on the test.
            const auto wraps = phase > kTwoPi;
            if (any_lane(wraps)) phase = wraps ? phase - kTwoPi : phase;
        }
        std::memcpy(p.phases.data(), &phase, sizeof phase);
        std::array<std::array<double, kPlateStretch>, 4> sines;
        for (std::size_t i = 0; i < 4; ++i) {
            for (std::size_t j = 0; j < n; ++j) sines[i][j] = phases[j][i];
        }
        std::array<std::array<std::uint64_t, kPlateStretch>, 4> delays;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::optional<std::uint64_t> held = held_tank_delay(p, i, sines[i][0], n);
            if (held) {
                std::fill_n(delays[i].begin(), n, *held);
                continue;
            }
            kernels.sine(sines[i].data(), sines[i].data(), n);
            for (std::size_t j = 0; j < n; ++j) delays[i][j] = tank_delay(p, i, static_cast<float>(sines[i][j]));
        }
        if (plate_stretch_fits(p, n, delays)) {
            plate_stretch(p, in.subspan(start, n), out.subspan(start, n), delays);
            continue;
        }
        for (std::size_t j = 0; j < n; ++j) {
            const WideFrame x = in[start + j];
            out[start + j] = plate_frame(p, static_cast<float>(x.left), static_cast<float>(x.right),
                                         {delays[0][j], delays[1][j], delays[2][j], delays[3][j]});
        }
    }
}

void plate_reverb_reset(PlateReverb& p) noexcept {
    p.started = false;
    if (std::isfinite(p.diffusion.target)) p.diffusion.value = p.diffusion.target;
    if (std::isfinite(p.tank_diffusion.target)) p.tank_diffusion.value = p.tank_diffusion.target;
    p.wet_filter.reset();
    for_each_buffer(p, [](HistoryBuffer& b) { b.clear(); });
    p.damping_states = {};
    p.low_cut_states = {};
    p.phases = kStartPhases;
}

bool plate_reverb_at_rest(const PlateReverb& p) noexcept {
    bool silent = true;
    for_each_buffer(p, [&](const HistoryBuffer& b) { silent = silent && b.is_silent(); });
    return silent && states_silent({p.damping_states, p.low_cut_states}) && p.wet_filter.ramps.silent();
}

}  // namespace orrin::fx
