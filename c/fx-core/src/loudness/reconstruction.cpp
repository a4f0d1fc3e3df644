#include "orrin/fx/loudness/reconstruction.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "loudness/reconstruction_kernels.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::fx {
namespace {

// What keeps the peaks between the eight examined points under the ceiling.
constexpr float kCeilingMargin = 0.98078525f;

std::atomic<int> kernel_builds{0};

double sinc(double x) noexcept {
    if (x == 0.0) return 1.0;
    const double t = std::numbers::pi * x;
    return math::sin(t) / t;
}

ReconstructionKernel reconstruction_kernel_init() noexcept {
    kernel_builds.fetch_add(1, std::memory_order_relaxed);
    ReconstructionKernel kernel{};
    kernel[64][0] = 1.0f;
    for (std::size_t k = 1; k < kReconstructionPhases; ++k) {
        std::array<double, kLimiterHistory> taps{};
        double sum = 0.0;
        for (std::size_t j = 0; j < kLimiterHistory; ++j) {
            const double offset = static_cast<double>(j) - 64.0;
            taps[j] = sinc(offset + static_cast<double>(k) / 8.0) * sinc(offset / 64.0);
            sum += taps[j];
        }
        for (std::size_t j = 0; j < kLimiterHistory; ++j) kernel[j][k] = static_cast<float>(taps[j] / sum);
    }
    return kernel;
}

float clamped(float value, float fallback, float low, float high) noexcept {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

bool has_signal(const LimiterFrame& f) noexcept { return f[0] != 0.0f || f[1] != 0.0f; }

float trimmed(float x, float trim) noexcept { return std::isfinite(x) ? std::clamp(x * trim, -1e6f, 1e6f) : 0.0f; }

// The smaller of a slot's required gain and `q`; a NaN slot value gives q.
void require(float& slot, float q) noexcept { slot = slot <= q ? slot : q; }

// The slot index of block b + offset, offset in -3..=1.
std::size_t slot_of(std::uint64_t block, int offset) noexcept {
    return static_cast<std::size_t>((block + kLimiterSlots + static_cast<std::uint64_t>(offset)) % kLimiterSlots);
}

void reset_signal(Limiter& s) noexcept {
    s.history.fill({});
    s.history_index = 0;
    s.history_count = 0;
    s.delay.fill({});
    s.frame = 0;
    s.delay_count = 0;
    for (auto& slot : s.slots) slot = {1.0f, 1.0f, 1.0f, 1.0f};
    s.previous_gain = {1.0f, 1.0f};
    s.hold = {0, 0};
    s.program = {0.0f, 0.0f};
}

// Finishes the gains of the block in `slot` from its required gains.
void finish_block(Limiter& s, std::array<float, 4>& slot) noexcept {
    const LimiterSettings& st = s.settings;
    std::array<float, 2> a = {slot[0], slot[1]};
    const float m = std::isnan(a[0]) ? a[1] : std::min(a[0], a[1]);
    for (float& v : a) v += (m - v) * st.transient_link;
    std::array<float, 2> next{};
    for (std::size_t c = 0; c < 2; ++c) {
        const float g = s.previous_gain[c];
        s.program[c] += ((1.0f - a[c]) - s.program[c]) * s.block_coefficient;
        if (g > a[c]) {
            next[c] = a[c];
            const float blocks = std::ceil(st.hold_ms / s.block_ms);
            s.hold[c] = blocks >= 4294967295.0f ? std::numeric_limits<std::uint32_t>::max()
                                                : static_cast<std::uint32_t>(blocks);
        } else if (s.hold[c] > 0) {
            --s.hold[c];
            next[c] = g;
        } else {
            const float k =
                1.0f - math::expf(-s.block_ms / ((1.0f + 4.0f * st.program_release * s.program[c]) * st.release_ms));
            next[c] = a[c] - g < 1e-6f ? a[c] : g + (a[c] - g) * k;
        }
    }
    if (s.previous_gain[0] < 1.0f && s.previous_gain[1] < 1.0f) {
        const float dl = std::max(next[0] - s.previous_gain[0], 0.0f);
        const float dr = std::max(next[1] - s.previous_gain[1], 0.0f);
        const float step = std::min(dl, dr);
        next[0] -= (dl - step) * st.release_link;
        next[1] -= (dr - step) * st.release_link;
    }
    slot[2] = next[0];
    slot[3] = next[1];
    s.previous_gain = next;
}

// The frame's trimmed input and its contour-weighted copy; the trim glides one
// step. Inlined, so the frame reaches its stores in one register.
[[gnu::always_inline]] inline LimiterFrame limiter_input(Limiter& s, std::uint64_t c, float left, float right) noexcept;
// Stores `frame` as the window's newest; whether the window holds a signal.
bool store_history(Limiter& s, const LimiterFrame& frame) noexcept;
// The same, its lower copy in the doubled ring left to the caller unless `lower`.
bool store_history_deferred(Limiter& s, const LimiterFrame& frame, bool lower) noexcept;
// The frame's gains from its window's bounds and the delayed frame they apply to.
StereoFrame limiter_output(Limiter& s, const LimiterFrame& f, const TruePeakWindow& peak) noexcept;
// Bound per channel and the three flags from a window's two parts; inlined,
// so that a centre's bound, which reads no flags, does not work them out.
[[gnu::always_inline]] inline TruePeakWindow window_bounds(const ReconstructionWindowSums& sums) noexcept;

// Groups whose bound a run skips after one it tried in vain.
constexpr std::size_t kLoudGroups = 15;

// A window's bound is the largest over the phases of |r| + |s| + |t|, where r,
// s and t part each tap's term l·h into l·(1 - w)·h and l·w·h with the contour
// weight w in [0, 1]. So the taps outside a centre add at most Σ|h| over
// them times the window's largest magnitude; 1e-3 of that magnitude more
// covers every rounding of the sums, which add up to 4·129 terms of at most
// 3.5 times it each.
// The last weight is that of every tap: a window bounded by it alone needs no sums.
using OuterWeights = std::array<float, kCentreReach.size() + 1>;
constexpr std::size_t kEveryTap = kCentreReach.size();

OuterWeights outer_weights_init(const ReconstructionKernel& kernel) noexcept {
    OuterWeights out{};
    for (std::size_t c = 0; c < out.size(); ++c) {
        double weight = 0.0;
        for (std::size_t k = 0; k < kReconstructionPhases; ++k) {
            double sum = 0.0;
            for (std::size_t j = 0; j < kLimiterHistory; ++j) {
                const bool outside =
                    c == kEveryTap || j < centre_first(kCentreReach[c]) || j >= centre_end(kCentreReach[c]);
                if (outside) sum += std::fabs(static_cast<double>(kernel[j][k]));
            }
            weight = std::max(weight, sum);
        }
        out[c] = static_cast<float>(weight + 1e-3);
    }
    return out;
}

const OuterWeights& outer_weights() noexcept {
    static const OuterWeights weights = outer_weights_init(ensure_reconstruction_kernel());
    return weights;
}

// The largest magnitude of a run of frames; the history holds trimmed, finite values.
float largest_magnitude(const LimiterFrame* frames, std::size_t count) noexcept {
    using Lanes = float __attribute__((vector_size(16)));
    using Bits = std::int32_t __attribute__((vector_size(16)));
    Lanes largest{};
    for (std::size_t j = 0; j < count; ++j) {
        Bits b;
        std::memcpy(&b, frames[j].data(), sizeof b);
        b &= 0x7FFF'FFFF;
        Lanes v;
        std::memcpy(&v, &b, sizeof v);
        largest = largest < v ? v : largest;
    }
    return std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
}

// The narrowest centre a run tries: the one the last group passed at, one
// narrower again after kNarrowAfter groups passed there.
struct CentreChoice {
    std::size_t first = 0;
    std::size_t passes = 0;
};
constexpr std::size_t kNarrowAfter = 8;

// Whether every window of a group, the first at `window`, bounds its peaks at
// or under the ceiling; `magnitude` is at least every value in the windows.
// Such a window requires a gain of 1, which no slot's required gain (1 at
// most) is above, so its full sums change nothing.
bool group_under_ceiling(const Limiter& s, const LimiterFrame* window, std::size_t older, float magnitude,
                         const ReconstructionKernels& kernels, CentreChoice& choice) noexcept {
    constexpr std::size_t F = kReconstructionFrames;
    if (magnitude * outer_weights()[kEveryTap] + 1e-30f <= s.ceiling) return true;
    for (std::size_t c = choice.first; c < kCentreReach.size(); ++c) {
        const float outer = magnitude * outer_weights()[c] + 1e-30f;
        // The centre's part of a bound is at least 0.
        if (!(outer <= s.ceiling)) continue;
        std::array<ReconstructionWindowSums, F> sums;
        kernels.centres[c](window, *s.kernel, older, sums);
        bool under = true;
        for (std::size_t i = 0; i < F && under; ++i) {
            const TruePeakWindow centre = window_bounds(sums[i]);
            under = std::max(centre.left, centre.right) + outer <= s.ceiling;
        }
        if (!under) continue;
        if (c != choice.first) {
            choice = {c, 0};
        } else if (c > 0 && ++choice.passes == kNarrowAfter) {
            choice = {c - 1, 0};
        }
        return true;
    }
    return false;
}

}  // namespace

const ReconstructionKernel& ensure_reconstruction_kernel() noexcept {
    static const ReconstructionKernel kernel = reconstruction_kernel_init();
    return kernel;
}

int reconstruction_kernel_builds() noexcept { return kernel_builds.load(std::memory_order_relaxed); }

LimiterSettings limiter_settings_clamp(const LimiterSettings& v) noexcept {
    return {clamped(v.input_trim_db, 0.0f, -24.0f, 24.0f), clamped(v.ceiling_dbtp, -1.0f, -24.0f, 0.0f),
            clamped(v.release_ms, 75.0f, 5.0f, 1000.0f),   clamped(v.hold_ms, 0.0f, 0.0f, 200.0f),
            clamped(v.program_release, 0.35f, 0.0f, 1.0f), clamped(v.transient_link, 1.0f, 0.0f, 1.0f),
            clamped(v.release_link, 1.0f, 0.0f, 1.0f),     clamped(v.gain_contour, 0.65f, 0.0f, 1.0f)};
}

float limiter_ceiling_gain(float ceiling_dbtp) noexcept {
    return math::powf(10.0f, ceiling_dbtp / 20.0f) * kCeilingMargin;
}

Limiter true_peak_limiter_new(const LimiterSettings& settings, float rate) noexcept {
    Limiter s;
    s.kernel = &ensure_reconstruction_kernel();
    outer_weights();
    s.settings = limiter_settings_clamp(settings);
    reset_signal(s);
    s.sample_rate = std::isfinite(rate) ? std::max(rate, 1.0f) : 48000.0f;
    s.block_ms = 128000.0f / s.sample_rate;
    s.block_coefficient = 1.0f - math::expf(-s.block_ms / 120.0f);
    s.trim_coefficient = 1.0f - math::expf(-1.0f / (0.006f * s.sample_rate));
    s.trim = s.trim_target = math::powf(10.0f, s.settings.input_trim_db / 20.0f);
    s.ceiling = limiter_ceiling_gain(s.settings.ceiling_dbtp);
    return s;
}

void true_peak_limiter_update(Limiter& s, const LimiterSettings& settings) noexcept {
    const LimiterSettings v = limiter_settings_clamp(settings);
    if (v.input_trim_db != s.settings.input_trim_db) s.trim_target = math::powf(10.0f, v.input_trim_db / 20.0f);
    if (v.ceiling_dbtp != s.settings.ceiling_dbtp) s.ceiling = limiter_ceiling_gain(v.ceiling_dbtp);
    s.settings = v;
}

void true_peak_limiter_reset(Limiter& s) noexcept {
    reset_signal(s);
    s.trim = s.trim_target;
}

TruePeakWindow reconstruction_sums(std::span<const LimiterFrame, kLimiterHistory> frames,
                                   const ReconstructionKernel& kernel, std::size_t older) noexcept {
    // Per part (older, newer): left, right, weighted left, weighted right.
    const ReconstructionSumsKernel add_window = reconstruction_kernels().sums;
    ReconstructionWindowSums sums{};
    add_window(frames.data(), kernel, 0, older, sums[0]);
    add_window(frames.data(), kernel, older, kLimiterHistory, sums[1]);
    return window_bounds(sums);
}

namespace {

#if defined(__SSE2__)
// Four phases at a time, each lane the scalar terms; the largest over the
// phases ignores a NaN term as std::max from 0 does, and no term is -0 (a sum
// of magnitudes), so the order of the comparisons does not show.
[[gnu::always_inline]] inline TruePeakWindow window_bounds(const ReconstructionWindowSums& sums) noexcept {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 zero = _mm_setzero_ps();
    TruePeakWindow out;
    int previous = 0;
    int current = 0;
    int next = 0;
    for (std::size_t c = 0; c < 2; ++c) {
        __m128 largest = zero;
        for (std::size_t k = 0; k < kReconstructionPhases; k += 4) {
            const __m128 a = _mm_loadu_ps(sums[0][c].data() + k);
            const __m128 b = _mm_loadu_ps(sums[0][c + 2].data() + k);
            const __m128 d = _mm_loadu_ps(sums[1][c].data() + k);
            const __m128 t = _mm_loadu_ps(sums[1][c + 2].data() + k);
            const __m128 r = _mm_sub_ps(a, b);
            const __m128 s = _mm_sub_ps(_mm_add_ps(b, d), t);
            const __m128 total =
                _mm_add_ps(_mm_add_ps(_mm_andnot_ps(sign, r), _mm_andnot_ps(sign, s)), _mm_andnot_ps(sign, t));
            // maxps gives its second operand when the first is NaN.
            largest = _mm_max_ps(total, largest);
            previous |= _mm_movemask_ps(_mm_cmpneq_ps(r, zero));
            current |= _mm_movemask_ps(_mm_cmpneq_ps(s, zero));
            next |= _mm_movemask_ps(_mm_cmpneq_ps(t, zero));
        }
        largest = _mm_max_ps(_mm_movehl_ps(largest, largest), largest);
        largest = _mm_max_ps(_mm_shuffle_ps(largest, largest, 1), largest);
        (c == 0 ? out.left : out.right) = _mm_cvtss_f32(largest);
    }
    out.previous = previous != 0;
    out.current = current != 0;
    out.next = next != 0;
    return out;
}
#else
[[gnu::always_inline]] inline TruePeakWindow window_bounds(const ReconstructionWindowSums& sums) noexcept {
    TruePeakWindow out;
    for (std::size_t c = 0; c < 2; ++c) {
        float bound = 0.0f;
#pragma GCC unroll 8
        for (std::size_t k = 0; k < kReconstructionPhases; ++k) {
            const float r = sums[0][c][k] - sums[0][c + 2][k];
            const float s = sums[0][c + 2][k] + sums[1][c][k] - sums[1][c + 2][k];
            const float t = sums[1][c + 2][k];
            bound = std::max(bound, std::fabs(r) + std::fabs(s) + std::fabs(t));
            out.previous |= !(r == 0.0f);
            out.current |= !(s == 0.0f);
            out.next |= !(t == 0.0f);
        }
        (c == 0 ? out.left : out.right) = bound;
    }
    return out;
}

#endif

}  // namespace

TruePeakWindow true_peak_window(Limiter& s, const LimiterFrame& frame, std::size_t older) noexcept {
    check(older <= kLimiterHistory, "true-peak window split beyond the history");
    if (!store_history(s, frame)) return {};
    const std::span<const LimiterFrame, kLimiterHistory> window(s.history.data() + s.history_index, kLimiterHistory);
    return reconstruction_sums(window, *s.kernel, older);
}

StereoFrame true_peak_limiter_process(Limiter& s, float left, float right) noexcept {
    const std::uint64_t c = s.frame % kLimiterBlock;
    const LimiterFrame f = limiter_input(s, c, left, right);
    return limiter_output(s, f, true_peak_window(s, f, kLimiterBlock - c));
}

void true_peak_limiter_process_run(Limiter& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    constexpr std::size_t F = kReconstructionFrames;
    const ReconstructionKernels& kernels = reconstruction_kernels();
    // At least every value of the history as the run found it and of the frames since.
    float magnitude = -1.0f;
    // Groups left before the bound is tried again: after a window over the
    // ceiling the next ones most likely are too.
    std::size_t loud = 0;
    CentreChoice centre;
    std::size_t t = 0;
    while (t < in.size()) {
        const std::uint64_t c = s.frame % kLimiterBlock;
        // A group stays inside one block, so its windows' splits step down by one.
        if (in.size() - t < F || kLimiterBlock - c < F) {
            out[t] = true_peak_limiter_process(s, static_cast<float>(in[t].left), static_cast<float>(in[t].right));
            if (magnitude >= 0.0f) {
                const std::size_t newest = static_cast<std::size_t>(s.history_index) + kLimiterHistory - 1;
                magnitude = std::max(magnitude, largest_magnitude(s.history.data() + newest, 1));
            }
            ++t;
            continue;
        }
        if (magnitude < 0.0f) {
            magnitude = largest_magnitude(s.history.data() + s.history_index, kLimiterHistory);
        }
        std::array<LimiterFrame, F> frames;
        std::array<bool, F> signal{};
        std::array<ReconstructionWindowSums, F> sums;
        // The group's windows lie in the ring's doubled entries from p + 1 on
        // once the frames' upper copies are in, unless the ring's index wraps
        // inside the group; the lower copies, which would overwrite the first
        // windows' oldest frames, wait. Where it wraps the windows read from a
        // copy of the history.
        const std::size_t p = static_cast<std::size_t>(s.history_index);
        const bool in_place = p + F <= kLimiterHistory;
        std::array<LimiterFrame, kLimiterHistory + F - 1> history;
        for (std::size_t i = 0; i < F; ++i) {
            frames[i] =
                limiter_input(s, c + i, static_cast<float>(in[t + i].left), static_cast<float>(in[t + i].right));
            signal[i] = store_history_deferred(s, frames[i], !in_place || i == 0);
            if (in_place) continue;
            if (i == 0) {
                std::copy_n(s.history.data() + s.history_index, kLimiterHistory, history.data());
            } else {
                history[kLimiterHistory - 1 + i] = frames[i];
            }
        }
        const LimiterFrame* window = in_place ? s.history.data() + p + 1 : history.data();
        magnitude = std::max(magnitude, largest_magnitude(frames.data(), F));
        const bool under = loud == 0 && group_under_ceiling(s, window, kLimiterBlock - c, magnitude, kernels, centre);
        if (!under) {
            kernels.frames(window, *s.kernel, kLimiterBlock - c, sums);
            loud = loud == 0 ? kLoudGroups : loud - 1;
        }
        if (in_place) {
            for (std::size_t i = 1; i < F; ++i) s.history[p + i] = frames[i];
        }
        for (std::size_t i = 0; i < F; ++i) {
            out[t + i] = limiter_output(s, frames[i], signal[i] && !under ? window_bounds(sums[i]) : TruePeakWindow{});
        }
        t += F;
    }
}

namespace {

inline LimiterFrame limiter_input(Limiter& s, std::uint64_t c, float left, float right) noexcept {
    if (std::fabs(s.trim_target - s.trim) < 1e-7f) {
        s.trim = s.trim_target;
    } else {
        s.trim += (s.trim_target - s.trim) * s.trim_coefficient;
    }
    const float u = static_cast<float>(c) / 128.0f;
    const float w = u + (u * u * u * (u * (6.0f * u - 15.0f) + 10.0f) - u) * s.settings.gain_contour;
    const float l = trimmed(left, s.trim);
    const float r = trimmed(right, s.trim);
    // One four-lane product (× 1 keeps l and r, which are finite), so that
    // the frame is one store, which a whole-frame load right after can take
    // from the store buffer.
    using Lanes = float __attribute__((vector_size(16)));
    const Lanes frame = Lanes{l, r, l, r} * Lanes{1.0f, 1.0f, w, w};
    LimiterFrame out;
    std::memcpy(out.data(), &frame, sizeof frame);
    return out;
}

bool store_history_deferred(Limiter& s, const LimiterFrame& frame, bool lower) noexcept {
    const std::size_t i = static_cast<std::size_t>(s.history_index);
    s.history_count = s.history_count + (has_signal(frame) ? 1 : 0) - (has_signal(s.history[i]) ? 1 : 0);
    if (lower) s.history[i] = frame;
    s.history[i + kLimiterHistory] = frame;
    s.history_index = i + 1 == kLimiterHistory ? 0 : i + 1;
    return s.history_count != 0;
}

bool store_history(Limiter& s, const LimiterFrame& frame) noexcept { return store_history_deferred(s, frame, true); }

StereoFrame limiter_output(Limiter& s, const LimiterFrame& f, const TruePeakWindow& peak) noexcept {
    const std::uint64_t b = s.frame / kLimiterBlock;
    const std::uint64_t c = s.frame % kLimiterBlock;
    if (c == 0) s.slots[slot_of(b, 1)] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float ql = peak.left > s.ceiling ? s.ceiling / peak.left : 1.0f;
    const float qr = peak.right > s.ceiling ? s.ceiling / peak.right : 1.0f;
    const std::array<std::pair<bool, int>, 3> flags = {{{peak.previous, -1}, {peak.current, 0}, {peak.next, 1}}};
    for (const auto& [set, offset] : flags) {
        if (!set) continue;
        std::array<float, 4>& slot = s.slots[slot_of(b, offset)];
        require(slot[0], ql);
        require(slot[1], qr);
    }
    if (c == kLimiterBlock - 1 && s.frame >= kLimiterBlock) finish_block(s, s.slots[slot_of(b, -1)]);
    LimiterFrame& stored = s.delay[s.frame % kLimiterDelay];
    const LimiterFrame x = stored;
    s.delay_count = s.delay_count + (has_signal(f) ? 1 : 0) - (has_signal(x) ? 1 : 0);
    stored = f;
    StereoFrame out{};
    if (s.frame >= kLimiterDelay) {
        const std::array<float, 4>& a = s.slots[slot_of(b, -3)];
        const std::array<float, 4>& next = s.slots[slot_of(b, -2)];
        auto gained = [](float v, float vw, float ga, float gb) { return ga == gb ? v * ga : (v - vw) * ga + vw * gb; };
        out = {gained(x[0], x[2], a[2], next[2]), gained(x[1], x[3], a[3], next[3])};
    }
    ++s.frame;
    return out;
}

}  // namespace

}  // namespace orrin::fx
