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

template <class V>
void lane_step(const PartialPhaseFrame& f, std::size_t i, std::size_t count) noexcept {
    using T = typename V::type;
    const bool whole = count == V::lanes;
    const auto load = [&](const double* p) { return whole ? V::load(p + i) : V::load_first(p + i, count); };
    const auto store = [&](double* p, T v) { whole ? V::store(p + i, v) : V::store_first(p + i, v, count); };
    const T ratio = load(f.ratio);
    const T g = V::div(V::mul(V::set(f.f0), ratio), V::set(f.rate));
    const T before = load(f.phase);
    store(f.phase, lanes::wrap_unit<V>(V::add(before, g)));
    const T turn = V::mul(V::set(2.0 * std::numbers::pi), V::add(before, load(f.offset)));
    store(f.angle, V::add(V::mul(ratio, V::set(f.pm)), turn));
    store(f.fade, fade_of<V>(g));
}

template <class V>
void phases_of(const PartialPhaseFrame& f) noexcept {
    std::size_t i = 0;
    for (; i + V::lanes <= f.n; i += V::lanes) lane_step<V>(f, i, V::lanes);
    if (i < f.n) lane_step<V>(f, i, f.n - i);
}

template <class V>
constexpr PartialKernels kernels_of(CpuTier tier) noexcept {
    return {tier, phases_of<V>};
}

}  // namespace

// The tier units' entries, constant-initialised: naming them runs no code of
// their tier.
extern const PartialKernels kPartialKernelsAvx;
extern const PartialKernels kPartialKernelsAvx512f;

}  // namespace orrin::synth::partial_kernel_detail
