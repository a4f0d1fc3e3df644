// The return decimator's tap sums over one lane type, instantiated once per
// tier unit with that tier's lanes; the scalar process sums through the same
// definitions with one lane, so every tier gives its bits.
#pragma once

#include <cstddef>

#include "orrin/base/cpu/lanes/scalar.hpp"
#include "orrin/synth/modular/runtime/output/return_kernels.hpp"

namespace orrin::synth::return_kernel_detail {
namespace {

constexpr std::size_t kHalfbandTaps = 24;
constexpr std::size_t kFinalTaps = 79;

// One tap sum: from -0.0, each tap's product added in tap order, never fused.
// `value(k)` is tap k's input.
template <class V, class Value>
typename V::type tap_sum(const double* taps, std::size_t count, Value value) noexcept {
    typename V::type sum = V::set(-0.0);
    for (std::size_t k = 0; k < count; ++k) sum = V::add(sum, V::mul(V::set(taps[k]), value(k)));
    return sum;
}

// The half-band output from its tap sum and its centre input (the implied 0.5 tap).
template <class V>
typename V::type halfband_output(typename V::type sum, typename V::type centre) noexcept {
    return V::add(V::mul(V::set(0.5), centre), sum);
}

// B vectors of V as one lane type, so that B chains of adds are in flight
// at once: a chain is latency-bound, and a run has few outputs.
template <class V, std::size_t B>
struct Block {
    // A plain array member: std::array would drop the vector type's attributes.
    struct type {
        typename V::type v[B];
    };
    static constexpr std::size_t lanes = B * V::lanes;

    static type set(double x) noexcept {
        type r;
        for (std::size_t b = 0; b < B; ++b) r.v[b] = V::set(x);
        return r;
    }
    static type load(const double* p) noexcept {
        type r;
        for (std::size_t b = 0; b < B; ++b) r.v[b] = V::load(p + b * V::lanes);
        return r;
    }
    static type add(const type& x, const type& y) noexcept {
        type r;
        for (std::size_t b = 0; b < B; ++b) r.v[b] = V::add(x.v[b], y.v[b]);
        return r;
    }
    static type mul(const type& x, const type& y) noexcept {
        type r;
        for (std::size_t b = 0; b < B; ++b) r.v[b] = V::mul(x.v[b], y.v[b]);
        return r;
    }
    // The first n values, all of them from n = lanes.
    static void store_first(double* p, const type& v, std::size_t n) noexcept {
        for (std::size_t b = 0; b < B; ++b) {
            const std::size_t at = b * V::lanes;
            if (n >= at + V::lanes) {
                V::store(p + at, v.v[b]);
            } else if (n > at) {
                V::store_first(p + at, v.v[b], n - at);
            }
        }
    }
};

struct Halfband {
    template <class W>
    static void block(const ReturnTapRun& r, std::size_t n) noexcept {
        const auto sum =
            tap_sum<W>(r.taps, kHalfbandTaps, [&](std::size_t i) { return W::load(r.seconds + 23 + n - i); });
        W::store_first(r.out + n, halfband_output<W>(sum, W::load(r.firsts + 12 + n)), r.count - n);
    }
};

struct Final {
    template <class W>
    static void block(const ReturnTapRun& r, std::size_t n) noexcept {
        const auto sum = tap_sum<W>(r.taps, kFinalTaps, [&](std::size_t k) {
            return W::load((k % 2 == 0 ? r.seconds : r.firsts) + 39 + n - k / 2);
        });
        W::store_first(r.out + n, sum, r.count - n);
    }
};

// Four vectors at a time while more than three are left, then the rest in
// one block of one to three.
template <class V, class Stage>
void run_of(const ReturnTapRun& r) noexcept {
    constexpr std::size_t w = V::lanes;
    std::size_t n = 0;
    for (; n < r.count && r.count - n > 3 * w; n += 4 * w) Stage::template block<Block<V, 4>>(r, n);
    const std::size_t rest = (r.count - n + w - 1) / w;
    if (rest == 3) {
        Stage::template block<Block<V, 3>>(r, n);
    } else if (rest == 2) {
        Stage::template block<Block<V, 2>>(r, n);
    } else if (rest == 1) {
        Stage::template block<Block<V, 1>>(r, n);
    }
}

template <class V>
constexpr ReturnKernels kernels_of(CpuTier tier) noexcept {
    return {tier, run_of<V, Halfband>, run_of<V, Final>};
}

}  // namespace

// The tier units' entries, constant-initialised: naming them runs no code of
// their tier.
extern const ReturnKernels kReturnKernelsAvx;
extern const ReturnKernels kReturnKernelsAvx512f;

}  // namespace orrin::synth::return_kernel_detail
