// The multiband compressor's three band cores side by side, band b in lane b
// (lane 3 repeats band 2): the sidechains' mean squares and levels in
// binary64 lanes, the level logarithms through the detectors' table, the gain
// computers and smoothing in binary32 lanes. Each lane does the frame step's
// operations in its order, so every tier gives its bits. Only the AVX tiers
// have an entry: at the baseline the four-wide binary64 lanes and their
// conversions cost more than the cores' own run forms (about 290 against 230
// ns a frame).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/features.hpp"
#include "orrin/fx/dynamics/compressor.hpp"
#include "shared/level_lanes.hpp"

#if defined(__AVX__)
#include <immintrin.h>
#endif

namespace orrin::fx {

// One frame of the three bands, band b's channels in lane b.
struct alignas(32) BandLanesFrame {
    std::array<double, 4> left;
    std::array<double, 4> right;
};

// The three cores' steady settings and the state their steps change.
struct BandCoreLanes {
    std::array<double, 4> averaging;
    std::array<double, 4> blend;
    std::array<double, 4> square_left;
    std::array<double, 4> square_right;
    std::array<float, 4> threshold;
    std::array<float, 4> slope;  // 1 / ratio - 1
    std::array<float, 4> knee;
    std::array<float, 4> range;
    std::array<float, 4> attack;
    std::array<float, 4> release;
    std::array<float, 4> gain_db;
};

// `frames` frames (cores that compressor_core_steady finds steady, without
// hold or program release): frame t's gains in dB at gain_db[4 t + lane].
using BandCoresKernel = void (*)(BandCoreLanes& lanes, const BandLanesFrame* in, float* gain_db,
                                 std::size_t frames) noexcept;

struct BandCoreKernels {
    CpuTier tier = CpuTier::baseline;
    BandCoresKernel step = nullptr;  // none: the cores' own run forms
};

const TierTable<BandCoreKernels>& band_core_kernel_tiers() noexcept;
// The widest tier of this processor, chosen on the first call.
const BandCoreKernels& band_core_kernels() noexcept;

namespace band_core_detail {

extern const BandCoreKernels kBandCoreKernelsAvx;

namespace {

using Lanes4d = double __attribute__((vector_size(32)));
using Lanes4f = float __attribute__((vector_size(16)));
using Mask4d = std::int64_t __attribute__((vector_size(32)));
using Mask4f = std::int32_t __attribute__((vector_size(16)));
using Bits4f = std::uint32_t __attribute__((vector_size(16)));

template <class V, class A>
V load(const A& a) noexcept {
    V v;
    static_assert(sizeof v == sizeof a);
    std::memcpy(&v, a.data(), sizeof v);
    return v;
}

template <class V, class A>
void store(A& a, V v) noexcept {
    std::memcpy(a.data(), &v, sizeof v);
}

inline Mask4f finite(Lanes4f x) noexcept { return (orrin::bit_cast<Bits4f>(x) & 0x7f800000u) != 0x7f800000u; }

template <class V>
V square_root(V x) noexcept {
#if defined(__AVX__)
    return reinterpret_cast<V>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
#else
    return V{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

// detector_level_db of four levels.
[[gnu::always_inline]] inline Lanes4f level_db(Lanes4f x) noexcept {
    return level_lanes::level_db<detector_level_db>(x);
}

// SidechainDetector::process (filters off, ramps held), loudest_of,
// detector_level_db and detector_gain_step_db (no hold, no program release:
// the coefficient is the attack or the release) in each lane. A template, so
// that the baseline units that include this compile none of its 32-byte code.
template <class Frame = BandLanesFrame>
void step_band_cores(BandCoreLanes& lanes, const Frame* in, float* gain_db, std::size_t frames) noexcept {
    static_assert(std::is_same_v<Frame, BandLanesFrame>);
    const auto averaging = load<Lanes4d>(lanes.averaging);
    const auto blend = load<Lanes4d>(lanes.blend);
    const auto threshold = load<Lanes4f>(lanes.threshold);
    const auto slope = load<Lanes4f>(lanes.slope);
    const auto knee = load<Lanes4f>(lanes.knee);
    const auto range = load<Lanes4f>(lanes.range);
    const auto attack = load<Lanes4f>(lanes.attack);
    const auto release = load<Lanes4f>(lanes.release);
    const Lanes4f half_knee = knee / 2.0f;
    const Lanes4f twice_knee = 2.0f * knee;
    const Mask4f kneed = knee > 0.0f;
    const Mask4f capped = range > 0.0f;
    const Mask4d blended = blend != 0.0;
    const bool any_blended = (blended[0] | blended[1] | blended[2] | blended[3]) != 0;
    auto square_left = load<Lanes4d>(lanes.square_left);
    auto square_right = load<Lanes4d>(lanes.square_right);
    auto gain = load<Lanes4f>(lanes.gain_db);
    // Stage by stage over up to 64 frames: the sidechains (their mean squares
    // carried), then the curves (no state, so frames overlap), then the
    // smoothing (its gain carried). Each value sees the frame step's operations.
    constexpr std::size_t kPiece = 64;
    std::array<Lanes4f, kPiece> curve;
    for (std::size_t start = 0; start < frames; start += kPiece) {
        const std::size_t n = std::min(kPiece, frames - start);
        for (std::size_t j = 0; j < n; ++j) {
            const Frame& frame = in[start + j];
            // Inputs as binary32, those not finite as 0.
            const Lanes4f xf = __builtin_convertvector(load<Lanes4d>(frame.left), Lanes4f);
            const Lanes4f yf = __builtin_convertvector(load<Lanes4d>(frame.right), Lanes4f);
            const Lanes4d x = __builtin_convertvector(finite(xf) != 0 ? xf : Lanes4f{}, Lanes4d);
            const Lanes4d y = __builtin_convertvector(finite(yf) != 0 ? yf : Lanes4f{}, Lanes4d);
            // channel_level.
            square_left = (x * x - square_left) * averaging + square_left;
            square_right = (y * y - square_right) * averaging + square_right;
            square_left = square_left < 1e-24 ? Lanes4d{} : square_left;
            square_right = square_right < 1e-24 ? Lanes4d{} : square_right;
            Lanes4d level_left = x < 0.0 ? -x : x;
            Lanes4d level_right = y < 0.0 ? -y : y;
            if (any_blended) {
                const Lanes4d rms_left = level_left + blend * (square_root(square_left) - level_left);
                const Lanes4d rms_right = level_right + blend * (square_root(square_right) - level_right);
                level_left = blended != 0 ? rms_left : level_left;
                level_right = blended != 0 ? rms_right : level_right;
            }
            const Lanes4f left = __builtin_convertvector(level_left, Lanes4f);
            const Lanes4f right = __builtin_convertvector(level_right, Lanes4f);
            // loudest_of: the right where the left is NaN, else the larger.
            curve[j] = left != left ? right : (left < right ? right : left);
        }
        for (std::size_t j = 0; j < n; ++j) {
            // soft_knee_curve, then the cap.
            const Lanes4f o = level_db(curve[j]) - threshold;
            const Lanes4f g = level_lanes::soft_knee(o, slope, half_knee, twice_knee, kneed);
            curve[j] = (capped & ~(g >= -range)) != 0 ? -range : g;
        }
        for (std::size_t j = 0; j < n; ++j) {
            // The attack or the release.
            const Lanes4f g = curve[j];
            const Lanes4f coefficient = ((g < 0.0f) & (gain >= g)) != 0 ? attack : release;
            gain = gain + (g - gain) * coefficient;
            std::memcpy(gain_db + 4 * (start + j), &gain, sizeof gain);
        }
    }
    store(lanes.square_left, square_left);
    store(lanes.square_right, square_right);
    store(lanes.gain_db, gain);
}

}  // namespace
}  // namespace band_core_detail
}  // namespace orrin::fx
