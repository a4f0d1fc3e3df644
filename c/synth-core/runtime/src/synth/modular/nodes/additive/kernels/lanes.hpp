// The partial phase frame over one lane type, instantiated once per tier unit
// with that tier's lanes. A short tail runs as one vector whose unused lanes
// hold 0 and are not written back.
#pragma once

#include <cstddef>
#include <numbers>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/nodes/additive/partial_kernels.hpp"

namespace orrin::synth::partial_kernel_detail {
namespace {

// partial_fade: 1 up to |g| = 0.4, 0 from 0.45 (and for NaN), a smoothstep between.
template <class V>
typename V::type fade_of(typename V::type g) noexcept {
    const typename V::type a = V::abs(g);
    const typename V::type t = V::div(V::sub(V::set(0.45), a), V::set(0.05));
    typename V::type r = V::mul(V::mul(V::sub(V::set(3.0), V::mul(V::set(2.0), t)), t), t);
    r = V::select(V::less(a, V::set(0.45)), r, V::set(0.0));
    return V::select(V::greater_equal(V::set(0.4), a), V::set(1.0), r);
}

// Lanes i.. of a frame, `count` of them (a short tail when below the width):
// loads pad with 0, stores leave the elements past the tail as they are.
template <class V>
struct Lanes {
    std::size_t i;
    std::size_t count;
    typename V::type load(const double* p) const noexcept {
        return count == V::lanes ? V::load(p + i) : V::load_first(p + i, count);
    }
    void store(double* p, typename V::type v) const noexcept {
        if (count == V::lanes) {
            V::store(p + i, v);
        } else {
            V::store_first(p + i, v, count);
        }
    }
};

template <class V, class Step>
void over_lanes(std::size_t n, Step step) noexcept {
    std::size_t i = 0;
    for (; i + V::lanes <= n; i += V::lanes) step(Lanes<V>{i, V::lanes});
    if (i < n) step(Lanes<V>{i, n - i});
}

template <class V>
void steps_of(const PartialStepFrame& f) noexcept {
    over_lanes<V>(f.n, [&](const Lanes<V>& l) {
        const typename V::type g = V::div(V::mul(V::set(f.f0), l.load(f.ratio)), V::set(f.rate));
        l.store(f.step, g);
        l.store(f.fade, fade_of<V>(g));
    });
}

template <class V>
void phases_of(const PartialPhaseFrame& f) noexcept {
    over_lanes<V>(f.n, [&](const Lanes<V>& l) {
        const typename V::type before = l.load(f.phase);
        const typename V::type turn = V::mul(V::set(2.0 * std::numbers::pi), V::add(before, l.load(f.offset)));
        l.store(f.angle, V::add(V::mul(l.load(f.ratio), V::set(f.pm)), turn));
        l.store(f.phase, lanes::wrap_unit<V>(V::add(before, l.load(f.step))));
    });
}

template <class V>
constexpr PartialKernels kernels_of(CpuTier tier) noexcept {
    return {tier, steps_of<V>, phases_of<V>};
}

}  // namespace

// The tier units' entries, constant-initialised: naming them runs no code of
// their tier.
extern const PartialKernels kPartialKernelsAvx;
extern const PartialKernels kPartialKernelsAvx512f;

}  // namespace orrin::synth::partial_kernel_detail
