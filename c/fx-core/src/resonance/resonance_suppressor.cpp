#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <variant>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "octave/svf_cascade.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/filter/svf/flushed.hpp"
#include "resonance/resonance_ops.hpp"
#include "shared/level_lanes.hpp"
#include "shared/studio_helpers.hpp"
#include "shared/svf_tuning.hpp"
#include "shared/transpose4.hpp"

namespace orrin::fx {
namespace {

enum Control : std::size_t {
    kLowHz,
    kHighHz,
    kRangeDb,
    kProminenceDb,
    kThresholdDb,
    kQ,
    kPersistenceMs,
    kAttackMs,
    kReleaseMs,
    kMix,
    kDifference,
};

constexpr double kSemitone = 1.059463094359;

double power_db(double power) noexcept { return 10.0 * math::log10(std::max(power, 1e-18)); }
// max(a, b) taking b when a is NaN.
double max_or_second(double a, double b) noexcept { return std::isnan(a) ? b : std::max(a, b); }
double depth_of_cut(double cut_db) noexcept { return 1.0 - math::pow(10.0, -0.05 * cut_db); }
float clean(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

using Quad = float __attribute__((vector_size(16)));

Quad load_quad(const void* p) noexcept {
    Quad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store_quad(float* p, Quad v) noexcept { std::memcpy(p, &v, sizeof v); }

// Lanes 0-1 or 2-3 widened exactly (left to itself the compiler widens each lane alone).
filter::Lanes2d widened_low(Quad q) noexcept {
#if defined(__SSE2__)
    return reinterpret_cast<filter::Lanes2d>(_mm_cvtps_pd(reinterpret_cast<__m128>(q)));
#else
    return filter::Lanes2d{q[0], q[1]};
#endif
}

filter::Lanes2d widened_high(Quad q) noexcept {
#if defined(__SSE2__)
    const __m128 x = reinterpret_cast<__m128>(q);
    return reinterpret_cast<filter::Lanes2d>(_mm_cvtps_pd(_mm_movehl_ps(x, x)));
#else
    return filter::Lanes2d{q[2], q[3]};
#endif
}

// Two frames' channels narrowed to binary32 in four lanes (left, right, left, right).
[[gnu::always_inline]] inline level_lanes::Lanes4f two_frames_narrowed(const WideFrame* frames) noexcept {
    level_lanes::Lanes4d x;
    static_assert(sizeof x == 2 * sizeof(WideFrame));
    std::memcpy(&x, frames, sizeof x);
    return __builtin_convertvector(x, level_lanes::Lanes4f);
}

// Swaps or butterflies of the stepped transform per frame.
constexpr std::uint64_t kStepsPerFrame = 128;

// Written before they are read: no clearing of their defaults.
template <class T, std::size_t N>
union Scratch {
    std::array<T, N> items;
    Scratch() noexcept {}
};

// The largest analysis a run transforms in stack scratch (the shapes' largest).
constexpr std::uint64_t kScratchPoints = 2048;

}  // namespace

ResonancePeaks find_resonance_peaks(std::span<const double> spectrum, std::span<const double> prefix,
                                    const ResonanceDetection& p, double beta) noexcept {
    ResonancePeaks slots{};
    const std::size_t len = spectrum.size();
    check(len >= 3 && prefix.size() == len + 1, "resonance spectrum and prefix sums agree");
    const double first = std::max(1.0, std::floor(p.low_hz / beta));
    const double last = std::min(std::ceil(p.high_hz / beta), static_cast<double>(len - 2));
    if (!(last >= first)) return slots;
    const auto k1 = static_cast<std::size_t>(first);
    const auto k2 = static_cast<std::size_t>(last);
    const double threshold = 0.7 * math::pow(10.0, p.floor_db / 10.0);
    check(!(p.maximum_cut_db < 0.0), "clamp bounds in order");
    const auto mean = [&](std::size_t a, std::size_t b) {
        return a < b ? (prefix[b] - prefix[a]) / static_cast<double>(b - a) : 0.0;
    };
    // The level of the last candidate's right neighbour: a candidate two bins on
    // has it as its left one (no two neighbouring bins both rise above theirs).
    std::size_t right_at = std::numeric_limits<std::size_t>::max();
    double right_db = 0.0;
    // 10^(-prominence / 10), a hair larger: the background that rules out a
    // cut before the levels' logarithms (a bound, not a value any result takes).
    // Only where its roundings stay far inside that hair: prominences from
    // -100 to 200 dB, powers up to 1e30.
    const double prominence_ratio = math::pow(10.0, -0.1 * p.prominence_db) * 1.001;
    const bool bounded = prominence_ratio >= 1e-20 && prominence_ratio <= 1e10;
    for (std::size_t k = k1; k <= k2; ++k) {
        const double here = spectrum[k];
        if (!(here >= threshold && here > spectrum[k - 1] && here > spectrum[k + 1])) continue;

        const std::size_t e = k / 35 < 3 ? 2 : k / 35;
        const std::size_t f = e + (k / 10 < 6 ? 5 : k / 10);
        const std::size_t e_far = e + (k < 44 ? 10 : k / 4);
        const auto left_mean = [&](std::size_t reach) {
            const std::size_t start = k > reach ? std::max<std::size_t>(1, k - reach) : 1;
            return k > e ? mean(start, k - e) : 0.0;
        };
        const auto right_mean = [&](std::size_t reach) {
            return k + 1 + e < len ? mean(k + 1 + e, std::min(len, k + 1 + reach)) : 0.0;
        };
        const double background = max_or_second(max_or_second(left_mean(f), right_mean(f)),
                                                0.45 * max_or_second(left_mean(e_far), right_mean(e_far)));
        if (bounded && here <= 1e30 && background <= 1e30) {
            // The interpolated level is at most c + (c - min(a, b)) / 8 in dB: a
            // background at least that much over the peak less the prominence
            // leaves no cut, which the comparison shows without a logarithm
            // (to the eighth power; an overflow there rules out as well).
            const double peak = std::max(here, 1e-18);
            const double low = std::max(std::min(spectrum[k - 1], spectrum[k + 1]), 1e-18);
            const double u = std::max(background, 1e-18) / (peak * prominence_ratio);
            const double u2 = u * u;
            const double u4 = u2 * u2;
            if (u4 * u4 * low >= peak) continue;
        }
        const double a = right_at == k - 1 ? right_db : power_db(spectrum[k - 1]);
        const double c = power_db(here);
        const double b = power_db(spectrum[k + 1]);
        right_at = k + 1;
        right_db = b;
        const double delta = std::clamp(0.5 * (a - b) / (a - 2.0 * c + b), -0.5, 0.5);
        const double level = c - 0.25 * (a - b) * delta;
        if (level < p.floor_db) continue;
        const double phi = (static_cast<double>(k) + delta) * beta;
        if (!(phi >= p.low_hz && phi <= p.high_hz)) continue;
        const double cut =
            std::min(p.maximum_cut_db, std::max(0.0, 0.65 * (level - power_db(background) - p.prominence_db))) *
            std::clamp((level - p.floor_db) / 12.0, 0.0, 1.0);
        if (!(cut > 0.0)) continue;

        const double spacing = std::max(phi / (1.6 * p.q), 2.25 * beta);
        const auto near = [&](const ResonancePeak& s) { return std::abs(s.frequency - phi) < spacing; };
        if (std::any_of(slots.begin(), slots.end(), [&](const ResonancePeak& s) { return near(s) && s.cut >= cut; })) {
            continue;
        }
        for (ResonancePeak& s : slots) {
            if (near(s)) s = {};
        }
        ResonancePeak* smallest = &slots[0];
        for (ResonancePeak& s : slots) {
            if (s.cut < smallest->cut) smallest = &s;
        }
        if (cut > smallest->cut) *smallest = {phi, cut};
    }
    return slots;
}

// Its candidates' reach grows with their bin, so the last candidate's is the farthest.
std::size_t resonance_search_bins(std::size_t len, const ResonanceDetection& p, double beta) noexcept {
    const double first = std::max(1.0, std::floor(p.low_hz / beta));
    const double last = std::min(std::ceil(p.high_hz / beta), static_cast<double>(len - 2));
    if (!(last >= first)) return 0;
    const auto k = static_cast<std::size_t>(last);
    const std::size_t e = k / 35 < 3 ? 2 : k / 35;
    const std::size_t reach = e + std::max<std::size_t>(k < 44 ? 10 : k / 4, k / 10 < 6 ? 5 : k / 10);
    return std::min(len, std::max(k + 2, k + 1 + reach));
}

ResonanceAnalyzer::ResonanceAnalyzer(const ResonanceShape& shape)
    : fft_(shape.fft_size),
      ring_(2 * shape.fft_size),
      window_(shape.fft_size),
      real_(shape.fft_size),
      imaginary_(shape.fft_size),
      spectrum_(shape.fft_size / 2 + 1),
      prefix_(shape.fft_size / 2 + 2),
      shape_(shape),
      hop_countdown_(shape.fft_size),
      silent_(2 * shape.fft_size) {
    const std::uint64_t n = shape.fft_size;
    for (std::uint64_t i = 0; i < n; ++i) {
        window_[i] = static_cast<float>(
            0.5 - 0.5 * math::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n)));
    }
    for (auto& cascade : antialias_) cascade = butterworth12_lowpass(shape.sample_rate, 0.39 * shape.analysis_rate);
    // The stepped transform's frames, counted once; the whole transform's
    // first call (its tier choice) made here, off the render thread.
    fft::FftCursor cursor;
    for (step_calls_ = 1; !fft_.forward_steps(real_, imaginary_, cursor, kStepsPerFrame); ++step_calls_) {
    }
    fft_.forward(real_, imaginary_);
    if (shape.fft_size >= 64) fft::forward_of_reversed_blocked(fft_, std::span(real_), std::span(imaginary_));
    std::fill(real_.begin(), real_.end(), 0.0f);
    std::fill(imaginary_.begin(), imaginary_.end(), 0.0f);
    // A run's analysis finishes before its window's frames leave the ring
    // (a finish may capture them again).
    check(n < 256 || (n + 31) / 32 - 1 + step_calls_ <= ring_.size() - n, "resonance analysis within its ring");
    mirrored_window_ = true;
    for (std::uint64_t i = 1; i < n / 2; ++i)
        mirrored_window_ = mirrored_window_ && same_bits(window_[i], window_[n - i]);
}

void ResonanceAnalyzer::reset() noexcept {
    for (auto& cascade : antialias_) svf_clear_states(cascade);
    std::fill(ring_.begin(), ring_.end(), std::array<float, 2>{});
    write_index_ = 0;
    silent_ = ring_.size();
    decimation_counter_ = 0;
    hop_countdown_ = shape_.fft_size;
    phase_ = Phase::Idle;
    ahead_ = 0;
    spectrum_ready_ = false;
    peaks_ready_ = false;
    transform_in_scratch_ = false;
}

dsp::StorageSize ResonanceAnalyzer::buffers() const noexcept {
    const auto bytes = [](const auto& v) { return dsp::StorageSize::of_buffer(v.size() * sizeof(v[0])); };
    const std::array<dsp::StorageSize, 9> parts = {
        bytes(ring_),
        bytes(window_),
        bytes(real_),
        bytes(imaginary_),
        bytes(spectrum_),
        bytes(prefix_),
        bytes(fft_.cos_table()),
        bytes(fft_.sin_table()),
        bytes(fft_.swaps()),
    };
    dsp::StorageSize total;
    for (const dsp::StorageSize& part : parts) total = {total.bytes + part.bytes, total.allocations + part.allocations};
    return total;
}

std::optional<ResonancePeaks> ResonanceAnalyzer::push(float left, float right,
                                                      const ResonanceDetection& detection) noexcept {
    WideFrame frame{left, right};
    band_limit(std::span(&frame, 1));
    return push_limited(static_cast<float>(frame.left), static_cast<float>(frame.right), detection, false);
}

void ResonanceAnalyzer::band_limit(std::span<WideFrame> frames) noexcept {
    if (shape_.decimation <= 1) return;
    if (frames.size() == 1) {
        // One frame: each channel's cascade in place, without the lanes' set-up.
        frames[0] = {svf_lowpass_cascade(antialias_[0], frames[0].left),
                     svf_lowpass_cascade(antialias_[1], frames[0].right)};
        return;
    }
    // Frame by frame through the sections, so that a section's tick overlaps the next one's.
    constexpr std::size_t kSections = std::tuple_size_v<decltype(antialias_)::value_type>;
    std::array<SvfPairCoefficients, kSections> c;
    std::array<SvfPair, kSections> ic1;
    std::array<SvfPair, kSections> ic2;
    for (std::size_t i = 0; i < kSections; ++i) {
        c[i] = svf_pair_coefficients(antialias_[0][i]);
        ic1[i] = SvfPair{antialias_[0][i].ic1eq, antialias_[1][i].ic1eq};
        ic2[i] = SvfPair{antialias_[0][i].ic2eq, antialias_[1][i].ic2eq};
    }
    for (WideFrame& f : frames) {
        SvfPair x{f.left, f.right};
        for (std::size_t i = 0; i < kSections; ++i) x = svf_pair_tick(c[i], ic1[i], ic2[i], x).low;
        f = {x[0], x[1]};
    }
    for (std::size_t i = 0; i < kSections; ++i)
        svf_store_pair_states(antialias_[0][i], antialias_[1][i], {ic1[i], ic2[i]});
}

std::optional<ResonancePeaks> ResonanceAnalyzer::push_limited(float left, float right,
                                                              const ResonanceDetection& detection,
                                                              bool whole) noexcept {
    if (shape_.decimation > 1) {
        if (++decimation_counter_ < shape_.decimation) return std::nullopt;
        decimation_counter_ = 0;
    }
    const std::uint64_t n = shape_.fft_size;
    const std::uint64_t ring = ring_.size();
    check(write_index_ < ring, "resonance ring index inside its frames");
    ring_[write_index_] = {left, right};
    if (++write_index_ == ring) write_index_ = 0;
    silent_ = left == 0.0f && right == 0.0f ? std::min(silent_ + 1, ring) : 0;
    if (--hop_countdown_ == 0) {
        hop_countdown_ = n / 4;
        phase_ = Phase::Capturing;
        capture_start_ = (write_index_ + n) % ring;
        copied_ = 0;
        spectrum_ready_ = false;
        peaks_ready_ = false;
        transform_in_scratch_ = false;
    }
    switch (phase_) {
        case Phase::Idle: return std::nullopt;
        case Phase::Ahead: return --ahead_ == 0 ? finish(detection) : std::nullopt;
        case Phase::Capturing: {
            if (whole && copied_ == 0 && n >= 256) {
                copied_ = n;
                ahead_ = (n + 31) / 32 - 1 + step_calls_;
                if (silent_ >= n) {
                    // A window of zeros transforms to zeros of either sign: its power
                    // spectrum and sums are all +0, the transform itself read by nothing else.
                    if (!spectrum_zero_) {
                        std::fill(spectrum_.begin(), spectrum_.end(), 0.0);
                        std::fill(prefix_.begin(), prefix_.end(), 0.0);
                        spectrum_zero_ = true;
                    }
                } else {
                    analyse_whole(detection);
                    return ahead_or_finish(detection);
                }
                spectrum_ready_ = true;
                // The search is a function of the spectrum and the detection only
                // (one whose bound check would stop waits for the finish frame).
                if (!(detection.maximum_cut_db < 0.0)) {
                    early_peaks_ = search(detection);
                    early_detection_ = detection;
                    peaks_ready_ = true;
                }
                return ahead_or_finish(detection);
            }
            // The window's frames are all in the ring already; the stepped
            // capture takes 32 a frame, then the stepped transform's frames.
            const std::uint64_t frames = (n - copied_ + 31) / 32;
            const std::uint64_t limit = whole ? n : std::min(n, copied_ + 32);
            // The window's frames from capture_start_ on, wrapping once at the ring's end (n <= ring).
            std::uint64_t at = capture_start_ + copied_;
            if (at >= ring) at -= ring;
            for (std::uint64_t i = copied_; i < limit; ++i) {
                const std::array<float, 2>& frame = ring_[at];
                real_[i] = frame[0] * window_[i];
                imaginary_[i] = frame[1] * window_[i];
                if (++at == ring) at = 0;
            }
            copied_ = limit;
            if (whole) {
                ahead_ = frames - 1 + step_calls_;
                return transform_whole(detection);
            }
            if (limit == n) {
                phase_ = Phase::Transforming;
                cursor_ = {};
            }
            return std::nullopt;
        }
        case Phase::Transforming: break;
    }
    if (whole && cursor_ == fft::FftCursor{}) {
        ahead_ = step_calls_ - 1;
        return transform_whole(detection);
    }
    if (!fft_.forward_steps(real_, imaginary_, cursor_, kStepsPerFrame)) return std::nullopt;
    return finish(detection);
}

// The whole transform has the stepped one's bits; its peaks wait for the frame the steps would end on.
std::optional<ResonancePeaks> ResonanceAnalyzer::transform_whole(const ResonanceDetection& detection) noexcept {
    fft_.forward(real_, imaginary_);
    return ahead_or_finish(detection);
}

std::optional<ResonancePeaks> ResonanceAnalyzer::ahead_or_finish(const ResonanceDetection& detection) noexcept {
    if (ahead_ == 0) return finish(detection);
    phase_ = Phase::Ahead;
    return std::nullopt;
}

namespace {

// The low `bits` bits of v reversed (1 <= bits <= 64).
std::uint64_t reversed_bits(std::uint64_t v, unsigned bits) noexcept {
    v = ((v >> 1) & 0x5555555555555555u) | ((v & 0x5555555555555555u) << 1);
    v = ((v >> 2) & 0x3333333333333333u) | ((v & 0x3333333333333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((v & 0x0F0F0F0F0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FF00FF00FFu) | ((v & 0x00FF00FF00FF00FFu) << 8);
    v = ((v >> 16) & 0x0000FFFF0000FFFFu) | ((v & 0x0000FFFF0000FFFFu) << 16);
    v = (v >> 32) | (v << 32);
    return v >> (64 - bits);
}

// Where the blocked transform takes place q: 8a + b of its 64-block at 8b + a.
constexpr std::uint64_t blocked_place(std::uint64_t q) noexcept {
    return (q & ~std::uint64_t{63}) | ((q & 7) << 3) | ((q >> 3) & 7);
}

// The power spectrum's first `bins` bins of an n-point transform and their running sums from 0.
void power_spectrum(const float* real, const float* imaginary, std::uint64_t n, std::uint64_t bins, double* spectrum,
                    double* prefix) noexcept {
    const double scale = (2.0 / static_cast<double>(n)) * (2.0 / static_cast<double>(n));
    // The running sum kept in a register: the chain's latency, not a store's reload.
    double sum = 0.0;
    prefix[0] = sum;
    const auto add = [&](std::uint64_t k, double power) {
        spectrum[k] = power;
        sum = sum + power;
        prefix[k + 1] = sum;
    };
    const auto bin = [&](std::uint64_t k) {
        const std::uint64_t m = k == 0 ? 0 : n - k;
        const double re_k = real[k];
        const double im_k = imaginary[k];
        const double re_m = real[m];
        const double im_m = imaginary[m];
        const double p_left = (re_k + re_m) * (re_k + re_m) + (im_k - im_m) * (im_k - im_m);
        const double p_right = (re_k - re_m) * (re_k - re_m) + (im_k + im_m) * (im_k + im_m);
        add(k, scale * (std::isnan(p_left) ? p_right : std::max(p_left, p_right)));
    };
    // Bins k and k + 1 at once, the same operations in each lane.
    const auto bin_pair = [&](std::uint64_t k) {
        const auto lanes = [](const float* v, std::uint64_t i, std::uint64_t j) { return filter::Lanes2d{v[i], v[j]}; };
        const filter::Lanes2d re_k = lanes(real, k, k + 1);
        const filter::Lanes2d im_k = lanes(imaginary, k, k + 1);
        const filter::Lanes2d re_m = lanes(real, n - k, n - k - 1);
        const filter::Lanes2d im_m = lanes(imaginary, n - k, n - k - 1);
        const filter::Lanes2d p_left = (re_k + re_m) * (re_k + re_m) + (im_k - im_m) * (im_k - im_m);
        const filter::Lanes2d p_right = (re_k - re_m) * (re_k - re_m) + (im_k + im_m) * (im_k + im_m);
        // std::max(l, r) is l < r ? r : l; a NaN left takes the right.
        const filter::Lanes2d larger = p_left < p_right ? p_right : p_left;
        const filter::Lanes2d power = filter::Lanes2d{scale, scale} * (p_left != p_left ? p_right : larger);
        add(k, power[0]);
        add(k + 1, power[1]);
    };
    // Bins k..k + 3: four floats of each array widened in pairs, the mirror's
    // reversed first; then bin_pair's operations on each pair.
    const auto bin_quad = [&](std::uint64_t k) {
        const auto mirrored = [](const float* v, std::uint64_t i) {
            const Quad q = load_quad(v + i - 3);
            return __builtin_shufflevector(q, q, 3, 2, 1, 0);
        };
        const Quad re_k4 = load_quad(real + k);
        const Quad im_k4 = load_quad(imaginary + k);
        const Quad re_m4 = mirrored(real, n - k);
        const Quad im_m4 = mirrored(imaginary, n - k);
        std::array<filter::Lanes2d, 2> powers;
        for (std::size_t h = 0; h < 2; ++h) {
            const auto half = [h](Quad q) { return h == 0 ? widened_low(q) : widened_high(q); };
            const filter::Lanes2d re_k = half(re_k4);
            const filter::Lanes2d im_k = half(im_k4);
            const filter::Lanes2d re_m = half(re_m4);
            const filter::Lanes2d im_m = half(im_m4);
            const filter::Lanes2d p_left = (re_k + re_m) * (re_k + re_m) + (im_k - im_m) * (im_k - im_m);
            const filter::Lanes2d p_right = (re_k - re_m) * (re_k - re_m) + (im_k + im_m) * (im_k + im_m);
            const filter::Lanes2d larger = p_left < p_right ? p_right : p_left;
            powers[h] = filter::Lanes2d{scale, scale} * (p_left != p_left ? p_right : larger);
        }
        add(k, powers[0][0]);
        add(k + 1, powers[0][1]);
        add(k + 2, powers[1][0]);
        add(k + 3, powers[1][1]);
    };
    if (bins == 0) return;
    bin(0);
    std::uint64_t k = 1;
    for (; k + 4 <= bins; k += 4) bin_quad(k);
    for (; k + 2 <= bins; k += 2) bin_pair(k);
    for (; k < bins; ++k) bin(k);
}

}  // namespace

void ResonanceAnalyzer::capture_reversed(float* re, float* im) const noexcept {
    // Element i of the window goes to place(i): bit-reversed, then moved in its
    // 64-block's transposed square. Each bit of i lands on its own bit, so
    // place(i) is the sum of its bits' places. Bits 0-1 of i land on the top two
    // bits of the place, bits d-4 and d-5 on its bits 0 and 1: four runs of four
    // frames (vectors over bits 0-1), transposed, are four runs of four places.
    // The products are the frame form's, one multiply each.
    const std::uint64_t n = shape_.fft_size;
    const auto d = static_cast<unsigned>(std::countr_zero(n));
    check(d >= 8 && ring_.size() >= n, "resonance capture holds whole quads");
    const std::uint64_t ring = ring_.size();
    const auto place = [d](std::uint64_t i) { return blocked_place(reversed_bits(i, d)); };
    // The input offset of the run that lands on places t..: bit d-4 -> place 1, bit d-5 -> place 2.
    const std::array<std::uint64_t, 4> runs = {0, std::uint64_t{1} << (d - 4), std::uint64_t{1} << (d - 5),
                                               (std::uint64_t{1} << (d - 4)) | (std::uint64_t{1} << (d - 5))};
    const std::array<std::uint64_t, 4> columns = {place(0), place(1), place(2), place(3)};
    // Locals: the stores through the arrays would otherwise reload the members.
    const float* window = window_.data();
    const std::array<float, 2>* frames = ring_.data();
    const std::uint64_t start = capture_start_;
    const float* cosines = fft_.cos_table().data();
    const float* sines = fft_.sin_table().data();
    // A mirrored window's second half is read from its first (half its lines).
    const std::uint64_t direct = mirrored_window_ ? 4 : 8;
    // Bits 2..d-6 vary fastest: each of the four runs reads the ring and the window in order.
    const std::uint64_t lows = std::uint64_t{1} << (d - 7);
    for (std::uint64_t high = 0; high < 8; ++high) {
        const bool mirrored = high >= direct;
        for (std::uint64_t low = 0; low < lows; ++low) {
            const std::uint64_t base = (high << (d - 3)) | (low << 2);
            const std::uint64_t to = place(base);
            {
                // The tables the transform uses next, a line of each an iteration
                // (n / 16 of them): their misses overlap the capture's work.
                const std::uint64_t line = (high * lows + low) << 4;
                __builtin_prefetch(cosines + line);
                __builtin_prefetch(sines + line);
            }
            if (high + 1 < 8) {
                // The next eighth's frames, 16 an iteration: its older frames are cold,
                // and its four runs are too short for the hardware to see them coming.
                const std::uint64_t next = ((high + 1) << (d - 3)) + (low << 4);
                std::uint64_t at = start + next;
                if (at >= ring) at -= ring;
                __builtin_prefetch(frames + at);
                __builtin_prefetch(frames + (at + 8) % ring);
                if (high + 1 < direct) __builtin_prefetch(window + next);
            }
            std::array<Quad, 4> left;
            std::array<Quad, 4> right;
            for (std::size_t r = 0; r < 4; ++r) {
                const std::uint64_t i = base + runs[r];
                std::uint64_t at = start + i;
                if (at >= ring) at -= ring;
                std::array<std::array<float, 2>, 4> wrapped;
                const std::array<float, 2>* from = frames + at;
                if (at + 4 > ring) {
                    // A run across the ring's end.
                    for (std::size_t c = 0; c < 4; ++c) wrapped[c] = frames[(at + c) % ring];
                    from = wrapped.data();
                }
                const Quad p = load_quad(from);
                const Quad q = load_quad(from + 2);
                Quad w;
                if (mirrored) {
                    // window[i + c] is window[n - i - c], i >= n / 2.
                    const Quad m = load_quad(window + (n - i - 3));
                    w = __builtin_shufflevector(m, m, 3, 2, 1, 0);
                } else {
                    w = load_quad(window + i);
                }
                left[r] = __builtin_shufflevector(p, q, 0, 2, 4, 6) * w;
                right[r] = __builtin_shufflevector(p, q, 1, 3, 5, 7) * w;
            }
            lanes4::transpose(left);
            lanes4::transpose(right);
            for (std::size_t c = 0; c < 4; ++c) {
                store_quad(re + to + columns[c], left[c]);
                store_quad(im + to + columns[c], right[c]);
            }
        }
    }
}

void ResonanceAnalyzer::analyse_whole(const ResonanceDetection& detection) noexcept {
    const std::uint64_t n = shape_.fft_size;
    // Scratch the block's other work keeps in cache, rather than the members'
    // lines, cold by now and dead until the next analysis.
    const bool scratch = n <= kScratchPoints;
    alignas(64) Scratch<float, kScratchPoints> re_scratch;
    alignas(64) Scratch<float, kScratchPoints> im_scratch;
    float* re = scratch ? re_scratch.items.data() : real_.data();
    float* im = scratch ? im_scratch.items.data() : imaginary_.data();
    capture_reversed(re, im);
    fft::forward_of_reversed_blocked(fft_, std::span(re, n), std::span(im, n));
    transform_in_scratch_ = scratch;
    const std::size_t len = spectrum_.size();
    if (detection.maximum_cut_db < 0.0) {
        // The search's bound check would stop: the whole spectrum waits for the finish frame.
        power_spectrum(re, im, n, len, spectrum_.data(), prefix_.data());
        spectrum_zero_ = false;
        spectrum_ready_ = true;
        return;
    }
    alignas(64) Scratch<double, kScratchPoints / 2 + 1> spectrum_scratch;
    alignas(64) Scratch<double, kScratchPoints / 2 + 2> prefix_scratch;
    double* spectrum = scratch ? spectrum_scratch.items.data() : spectrum_.data();
    double* prefix = scratch ? prefix_scratch.items.data() : prefix_.data();
    if (!scratch) spectrum_zero_ = false;
    // Only the bins the search reads; a finish whose detection differs takes
    // the whole spectrum from the transform.
    power_spectrum(re, im, n, resonance_search_bins(len, detection, bin_width()), spectrum, prefix);
    early_peaks_ = find_resonance_peaks(std::span<const double>(spectrum, len),
                                        std::span<const double>(prefix, len + 1), detection, bin_width());
    early_detection_ = detection;
    peaks_ready_ = true;
}

void ResonanceAnalyzer::write_ring(std::span<const WideFrame> frames) noexcept {
    const std::uint64_t ring = ring_.size();
    check(write_index_ < ring, "resonance ring index inside its frames");
    std::size_t t = 0;
    while (t < frames.size()) {
        const std::size_t k = std::min<std::size_t>(frames.size() - t, ring - write_index_);
        std::array<float, 2>* to = ring_.data() + write_index_;
        // Past the stretch's last frame that is not zero: its zeros at the end follow.
        std::size_t sounding = 0;
        std::size_t i = 0;
        // Two frames at a time in four lanes, each lane the frame's own conversion.
        for (; i + 2 <= k; i += 2) {
            const level_lanes::Lanes4f x = two_frames_narrowed(frames.data() + t + i);
            std::memcpy(to + i, &x, sizeof x);
            const level_lanes::Mask4f sounds = x != 0.0f;
            sounding = (sounds[2] | sounds[3]) != 0 ? i + 2 : (sounds[0] | sounds[1]) != 0 ? i + 1 : sounding;
        }
        for (; i < k; ++i) {
            const auto l = static_cast<float>(frames[t + i].left);
            const auto r = static_cast<float>(frames[t + i].right);
            to[i] = {l, r};
            sounding = l == 0.0f && r == 0.0f ? sounding : i + 1;
        }
        silent_ = sounding == 0 ? std::min<std::uint64_t>(silent_ + k, ring) : k - sounding;
        write_index_ += k;
        if (write_index_ == ring) write_index_ = 0;
        t += k;
    }
}

std::size_t ResonanceAnalyzer::push_run(std::span<const WideFrame> frames, const ResonanceDetection& detection,
                                        std::optional<ResonancePeaks>& peaks) noexcept {
    peaks.reset();
    const std::size_t count = frames.size();
    std::size_t done = 0;
    const auto one = [&] {
        peaks = push_limited(static_cast<float>(frames[done].left), static_cast<float>(frames[done].right), detection,
                             true);
        ++done;
    };
    while (done < count) {
        const bool ahead = phase_ == Phase::Ahead;
        // The next frame that does more than fill the ring: the hop's, or the analysis' end before it.
        const std::uint64_t until = ahead && ahead_ < hop_countdown_ ? ahead_ : hop_countdown_;
        if (shape_.decimation > 1 || !(ahead || phase_ == Phase::Idle) || until == 0) {
            one();
            if (peaks) return done;
            continue;
        }
        const std::uint64_t quiet = std::min<std::uint64_t>(until - 1, count - done);
        write_ring(frames.subspan(done, quiet));
        hop_countdown_ -= quiet;
        if (ahead) ahead_ -= quiet;
        done += quiet;
        if (done == count) break;
        one();
        if (peaks) return done;
    }
    return done;
}

std::optional<ResonancePeaks> ResonanceAnalyzer::finish(const ResonanceDetection& detection) noexcept {
    phase_ = Phase::Idle;
    if (peaks_ready_) {
        peaks_ready_ = false;
        const ResonanceDetection& d = early_detection_;
        if (same_bits(d.low_hz, detection.low_hz) && same_bits(d.high_hz, detection.high_hz) &&
            same_bits(d.prominence_db, detection.prominence_db) && same_bits(d.floor_db, detection.floor_db) &&
            same_bits(d.maximum_cut_db, detection.maximum_cut_db) && same_bits(d.q, detection.q)) {
            spectrum_ready_ = false;
            return early_peaks_;
        }
    }
    if (!spectrum_ready_) {
        if (transform_in_scratch_) {
            // The window is still in the ring: fewer frames than its length came since.
            capture_reversed(real_.data(), imaginary_.data());
            fft::forward_of_reversed_blocked(fft_, std::span(real_), std::span(imaginary_));
            transform_in_scratch_ = false;
        }
        compute_spectrum(spectrum_.size());
    }
    spectrum_ready_ = false;
    return search(detection);
}

ResonancePeaks ResonanceAnalyzer::search(const ResonanceDetection& detection) const noexcept {
    // No bin of a zero spectrum rises above its neighbours (the search's bound checked as it does).
    if (spectrum_zero_ && !(detection.maximum_cut_db < 0.0)) return ResonancePeaks{};
    return find_resonance_peaks(spectrum_, prefix_, detection, bin_width());
}

void ResonanceAnalyzer::compute_spectrum(std::uint64_t bins) noexcept {
    spectrum_zero_ = false;
    check(bins <= spectrum_.size(), "resonance spectrum bins inside the half spectrum");
    power_spectrum(real_.data(), imaginary_.data(), shape_.fft_size, bins, spectrum_.data(), prefix_.data());
}

NotchBand NotchBand::create(float rate) noexcept {
    NotchBand band;
    band.designs = {filter::SvfDesign64::create(rate), filter::SvfDesign64::create(rate)};
    return band;
}

namespace {

std::array<NotchBand, 4> fresh_bands(float rate) noexcept {
    const NotchBand band = NotchBand::create(rate);
    return {band, band, band, band};
}

}  // namespace

ResonanceSuppressor::ResonanceSuppressor(const ResonanceShape& shape, std::span<const double> values)
    : analyzer(shape),
      bands(fresh_bands(shape.sample_rate)),
      steal_release(studio::time_constant_coefficient(2.5, shape.sample_rate)),
      glide(studio::time_constant_coefficient(7.0, shape.sample_rate)),
      sample_rate(shape.sample_rate) {
    const double initial =
        values.size() > kDifference && std::isfinite(values[kDifference]) ? values[kDifference] : 0.0;
    difference = filter::parameter_ramp_coefficient(initial, 4.0, shape.sample_rate);
    copies.fill(std::numeric_limits<double>::quiet_NaN());
    resonance_suppressor_update(*this, values);
}

void resonance_suppressor_update(ResonanceSuppressor& s, std::span<const double> v) noexcept {
    check(v.size() == ResonanceSuppressor::kControls, "resonance descriptor shape");
    bool any = false;
    for (std::size_t i = 0; i < v.size(); ++i) any |= !(v[i] == s.copies[i]);
    if (!any) return;
    const double rate = s.sample_rate;
    const double high_limit = std::min(0.42 * rate, 12500.0);
    check(high_limit >= 300.0, "clamp bounds in order");
    const double high = std::clamp(v[kHighHz], 300.0, high_limit);
    const double low_limit = std::min(high / kSemitone, 10000.0);
    check(low_limit >= 90.0, "clamp bounds in order");
    s.detection = {std::clamp(v[kLowHz], 90.0, low_limit), high, v[kProminenceDb], v[kThresholdDb], v[kRangeDb], v[kQ]};
    s.mix = v[kMix];
    s.persistence_ms = v[kPersistenceMs];
    if (std::isfinite(v[kDifference])) s.difference.target = v[kDifference];
    if (!(v[kAttackMs] == s.copies[kAttackMs])) s.attack = studio::time_constant_coefficient(v[kAttackMs], rate);
    if (!(v[kReleaseMs] == s.copies[kReleaseMs])) s.release = studio::time_constant_coefficient(v[kReleaseMs], rate);
    std::copy_n(v.begin(), s.copies.size(), s.copies.begin());
}

void resonance_match_bands(ResonanceSuppressor& s, ResonancePeaks peaks) noexcept {
    const double beta = s.analyzer.bin_width();
    const double hop_ms = 250.0 / beta;
    const double q = s.detection.q;
    std::array<bool, 4> matched{};
    for (std::size_t b = 0; b < s.bands.size(); ++b) {
        NotchBand& band = s.bands[b];
        const double t = band.target_frequency;
        if (t == 0.0) continue;
        const double radius = std::max(t / (2.0 * q), 1.4 * beta);
        ResonancePeak* closest = nullptr;
        for (ResonancePeak& peak : peaks) {
            const double distance = std::abs(peak.frequency - t);
            if (!(peak.cut > 0.0 && distance < radius)) continue;
            if (closest == nullptr || distance < std::abs(closest->frequency - t)) closest = &peak;
        }
        if (closest != nullptr) {
            band.hold_ms = band.active ? std::min(band.hold_ms + hop_ms, 500.0) : 0.0;
            band.active = true;
            band.steal = false;
            band.target_frequency = closest->frequency;
            band.target_depth = band.hold_ms >= s.persistence_ms ? depth_of_cut(closest->cut) : 0.0;
            *closest = {};
            matched[b] = true;
        } else {
            band.target_depth = 0.0;
            band.hold_ms = 0.0;
            band.active = false;
            if (band.depth == 0.0) band.target_frequency = 0.0;
        }
    }
    // Largest cut first, ties kept in slot order (an insertion sort: std::stable_sort may allocate).
    for (std::size_t i = 1; i < peaks.size(); ++i) {
        for (std::size_t j = i; j > 0 && peaks[j].cut > peaks[j - 1].cut; --j) std::swap(peaks[j], peaks[j - 1]);
    }
    for (const ResonancePeak& peak : peaks) {
        if (!(peak.cut > 0.0)) break;
        NotchBand* taker = nullptr;
        for (std::size_t b = 0; b < s.bands.size() && taker == nullptr; ++b) {
            if (!matched[b] && s.bands[b].depth < 0.0002) {
                taker = &s.bands[b];
                matched[b] = true;
            }
        }
        if (taker != nullptr) {
            taker->centre = taker->target_frequency = peak.frequency;
            taker->depth = 0.0;
            taker->hold_ms = 0.0;
            for (filter::SvfDesign64& d : taker->designs) {
                d.set_cutoff_q(peak.frequency, q);
                d.ic1eq = d.ic2eq = 0.0;
            }
            taker->active = true;
            taker->steal = false;
            taker->target_depth = s.persistence_ms == 0.0 ? depth_of_cut(peak.cut) : 0.0;
            continue;
        }
        NotchBand* victim = nullptr;
        for (NotchBand& band : s.bands) {
            if (band.active || band.steal) continue;
            if (victim == nullptr || band.depth < victim->depth) victim = &band;
        }
        if (victim != nullptr) victim->steal = true;
    }
}

namespace {

// K bands over the frames of `wet`, frame t at retune phase (retune + t) % 8,
// frame by frame through the bands in their order: a band's frame sees what
// the bands before it left of that frame, as one band after another over all
// the frames gives, while the bands' recursions overlap.
// Both channels' designs always get the same tuning: the left's serves both.
template <std::size_t K>
void run_bands(const ResonanceSuppressor& s, const std::array<NotchBand*, 4>& which, std::span<SvfPair> wet,
               std::size_t retune) noexcept {
    struct Lane {
        double release, target, frequency, depth, centre, damping;
        SvfPair ic1, ic2;
        SvfPairCoefficients c;
        bool resting;
    };
    std::array<Lane, K> lanes;
    for (std::size_t j = 0; j < K; ++j) {
        const NotchBand& band = *which[j];
        const filter::SvfDesign64& left = band.designs[0];
        const filter::SvfDesign64& right = band.designs[1];
        lanes[j] = {band.steal ? max_or_second(s.release, s.steal_release) : s.release,
                    band.target_depth,
                    band.target_frequency,
                    band.depth,
                    band.centre,
                    left.k,
                    SvfPair{left.ic1eq, right.ic1eq},
                    SvfPair{left.ic2eq, right.ic2eq},
                    svf_pair_coefficients(left),
                    false};
    }
    // Held in locals: the retuning's stores could otherwise be taken to change them.
    const double q = s.detection.q;
    const double attack = s.attack;
    const double glide = s.glide;
    for (std::size_t t = 0; t < wet.size(); ++t) {
        // Each band's depth and centre, which no frame's signal reaches, first.
        std::array<std::size_t, 4> live;
        std::size_t count = 0;
        for (std::size_t j = 0; j < K; ++j) {
            Lane& b = lanes[j];
            if (b.resting) continue;
            const double k = b.depth < b.target ? attack : b.release;
            b.depth = (b.target - b.depth) * k + b.depth;
            if (b.depth < 1e-7 && b.target == 0.0) {
                b.depth = 0.0;
                b.ic1 = b.ic2 = svf_both(0.0);
                b.resting = true;
                continue;
            }
            b.centre = (b.frequency - b.centre) * glide + b.centre;
            live[count++] = j;
        }
        if (count == 0) break;
        if ((retune + t) % 8 == 0) {
            // Two bands' tunings at once where there are two.
            for (std::size_t i = 0; i < count; i += 2) {
                filter::SvfDesign64& first = which[live[i]]->designs[0];
                if (i + 1 < count) {
                    filter::SvfDesign64& second = which[live[i + 1]]->designs[0];
                    filter::svf_set_cutoff_q_pair(first, second, lanes[live[i]].centre, lanes[live[i + 1]].centre, q);
                } else {
                    first.set_cutoff_q(lanes[live[i]].centre, q);
                }
            }
            for (std::size_t i = 0; i < count; ++i) {
                const filter::SvfDesign64& left = which[live[i]]->designs[0];
                take_tuning(which[live[i]]->designs[1], left);
                lanes[live[i]].c = svf_pair_coefficients(left);
                lanes[live[i]].damping = left.k;
            }
        }
        SvfPair x = wet[t];
        for (std::size_t i = 0; i < count; ++i) {
            Lane& b = lanes[live[i]];
            const SvfPair passed = svf_pair_tick(b.c, b.ic1, b.ic2, x).band;
            x -= passed * svf_both(b.damping) * svf_both(b.depth);
        }
        wet[t] = x;
    }
    for (std::size_t j = 0; j < K; ++j) {
        NotchBand& band = *which[j];
        band.depth = lanes[j].depth;
        band.centre = lanes[j].centre;
        svf_store_pair_states(band.designs[0], band.designs[1], {lanes[j].ic1, lanes[j].ic2});
    }
}

// The bands not at rest with no target (such a band stays so for the rest of the frames) over `wet`.
void run_bands(ResonanceSuppressor& s, std::span<SvfPair> wet, std::size_t retune) noexcept {
    std::array<NotchBand*, 4> which{};
    std::size_t count = 0;
    for (NotchBand& band : s.bands) {
        if (!(band.depth == 0.0 && band.target_depth == 0.0)) which[count++] = &band;
    }
    switch (count) {
        case 0: return;
        case 1: return run_bands<1>(s, which, wet, retune);
        case 2: return run_bands<2>(s, which, wet, retune);
        case 3: return run_bands<3>(s, which, wet, retune);
        default: return run_bands<4>(s, which, wet, retune);
    }
}

// Up to N frames in the frame step's order: the analysis frame by frame (a
// finished one retunes the bands before its frame), each band over the
// frames between, then the mix. `whole` as in push_limited.
template <std::size_t N>
void process_frames(ResonanceSuppressor& s, std::span<const WideFrame> in, std::span<StereoFrame> out,
                    bool whole) noexcept {
    const std::size_t n = in.size();
    check(n <= N && out.size() == n, "resonance frames within their scratch");
    Scratch<WideFrame, N> dry_scratch;
    Scratch<WideFrame, N> limited_scratch;
    std::array<WideFrame, N>& dry = dry_scratch.items;
    std::array<SvfPair, N> wet;
    std::size_t first = 0;
    // Two frames at a time in four lanes, each lane the frame's own clean().
    for (; first + 2 <= n; first += 2) {
        const level_lanes::Lanes4f x = two_frames_narrowed(in.data() + first);
        const level_lanes::Lanes4d y =
            __builtin_convertvector(level_lanes::finite(x) != 0 ? x : level_lanes::Lanes4f{}, level_lanes::Lanes4d);
        std::memcpy(static_cast<void*>(dry.data() + first), &y, sizeof y);
        std::memcpy(wet.data() + first, &y, sizeof y);
    }
    for (std::size_t t = first; t < n; ++t) {
        dry[t] = {clean(static_cast<float>(in[t].left)), clean(static_cast<float>(in[t].right))};
        wet[t] = SvfPair{dry[t].left, dry[t].right};
    }
    std::array<WideFrame, N>& limited = limited_scratch.items;
    const WideFrame* analysed = dry.data();
    if (s.analyzer.shape().decimation > 1) {
        std::copy_n(dry.begin(), n, limited.begin());
        s.analyzer.band_limit(std::span(limited.data(), n));
        analysed = limited.data();
    }
    const std::size_t retune = s.retune;
    std::size_t from = 0;
    const auto bands_to = [&](std::size_t to) {
        run_bands(s, std::span(wet.data() + from, to - from), retune + from);
        from = to;
    };
    // Decimating shapes keep the frame loop: their ring takes one frame in several.
    if (whole && s.analyzer.shape().decimation == 1) {
        for (std::size_t t = 0; t < n;) {
            std::optional<ResonancePeaks> peaks;
            t += s.analyzer.push_run(std::span(analysed + t, n - t), s.detection, peaks);
            if (peaks) {
                bands_to(t - 1);
                resonance_match_bands(s, *peaks);
            }
        }
    } else {
        for (std::size_t t = 0; t < n; ++t) {
            const float l = static_cast<float>(analysed[t].left);
            const float r = static_cast<float>(analysed[t].right);
            if (const std::optional<ResonancePeaks> peaks = s.analyzer.push_limited(l, r, s.detection, whole)) {
                bands_to(t);
                resonance_match_bands(s, *peaks);
            }
        }
    }
    bands_to(n);
    s.retune = static_cast<std::uint8_t>((retune + n) % 8);
    const double m = s.mix;
    const auto mixed = [&](double dry_value, double wet_value, double d) {
        const double u = (dry_value - wet_value) * m;
        const double base = dry_value - u;
        return static_cast<float>((u - base) * d + base);
    };
    const auto emit = [&](std::size_t t, double d) {
        const WideFrame x = dry[t];
        out[t] = m == 0.0 && d == 0.0 ? StereoFrame{static_cast<float>(x.left), static_cast<float>(x.right)}
                                      : StereoFrame{mixed(x.left, wet[t][0], d), mixed(x.right, wet[t][1], d)};
    };
    // A difference ramp whose step gives its own bits back gives them on every later step too.
    filter::ParameterRamp probe = s.difference;
    filter::parameter_ramp_step(probe);
    if (n > 1 && same_bits(probe.value, s.difference.value)) {
        const double d = probe.value;
        std::size_t t = 0;
        if (!(m == 0.0 && d == 0.0)) {
            // Two frames at a time in four lanes, each lane mixed()'s operations.
            using level_lanes::Lanes4d;
            const Lanes4d mix = Lanes4d{} + m;
            const Lanes4d difference = Lanes4d{} + d;
            for (; t + 2 <= n; t += 2) {
                Lanes4d x;
                Lanes4d y;
                std::memcpy(&x, dry.data() + t, sizeof x);
                std::memcpy(&y, wet.data() + t, sizeof y);
                const Lanes4d u = (x - y) * mix;
                const Lanes4d base = x - u;
                const level_lanes::Lanes4f z =
                    __builtin_convertvector((u - base) * difference + base, level_lanes::Lanes4f);
                std::memcpy(static_cast<void*>(out.data() + t), &z, sizeof z);
            }
        }
        for (; t < n; ++t) emit(t, d);
        return;
    }
    for (std::size_t t = 0; t < n; ++t) emit(t, filter::parameter_ramp_step(s.difference));
}

constexpr std::size_t kRunChunk = 256;

}  // namespace

StereoFrame resonance_suppressor_process(ResonanceSuppressor& s, StereoFrame in) noexcept {
    const WideFrame frame{in.left, in.right};
    StereoFrame out;
    process_frames<1>(s, std::span(&frame, 1), std::span(&out, 1), false);
    return out;
}

void resonance_suppressor_process_run(ResonanceSuppressor& s, std::span<const WideFrame> in,
                                      std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    for (std::size_t t = 0; t < in.size(); t += kRunChunk) {
        const std::size_t n = std::min(kRunChunk, in.size() - t);
        process_frames<kRunChunk>(s, in.subspan(t, n), out.subspan(t, n), true);
    }
}

void resonance_suppressor_reset(ResonanceSuppressor& s) noexcept {
    s.analyzer.reset();
    s.bands = fresh_bands(s.sample_rate);
    if (std::isfinite(s.difference.target)) s.difference.value = s.difference.target;
    s.retune = 0;
}

bool resonance_suppressor_at_rest(const ResonanceSuppressor& s) noexcept {
    for (const NotchBand& band : s.bands) {
        for (const filter::SvfDesign64& d : band.designs) {
            if (!(d.ic1eq == 0.0 && d.ic2eq == 0.0)) return false;
        }
    }
    return true;
}

namespace detail {

ResonanceSuppressor* StudioOps<StudioKind::Resonance>::construct(const StorageShape& shape,
                                                                 std::span<const double> values) {
    const auto* resonance = std::get_if<ResonanceShape>(&shape);
    check(resonance != nullptr, kPlannedLayoutMessage);
    return new ResonanceSuppressor(*resonance, values);
}

bool StudioOps<StudioKind::Resonance>::matches(const State& state, const StorageShape& shape) noexcept {
    const auto* resonance = std::get_if<ResonanceShape>(&shape);
    return resonance != nullptr && *resonance == state.analyzer.shape();
}

dsp::StorageSize StudioOps<StudioKind::Resonance>::allocation(const State& state) noexcept {
    const dsp::StorageSize buffers = state.analyzer.buffers();
    return {sizeof(State) + buffers.bytes, 1 + buffers.allocations};
}

}  // namespace detail
}  // namespace orrin::fx
