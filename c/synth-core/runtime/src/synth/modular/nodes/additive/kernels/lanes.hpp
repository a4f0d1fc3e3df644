// The partial kernels over one lane type, instantiated once per tier unit
// with that tier's lanes. A short tail runs as one vector whose unused lanes
// hold 0 and are not written back.
#pragma once

#include <algorithm>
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

// A phase and a step in [0, 1) sum to less than 2, so their wrap is the sum
// or the sum less 1, with the bits wrap_unit gives, and a phase in [0, 1)
// again.
template <class V>
typename V::type wrap_once(typename V::type x) noexcept {
    return V::select(V::less(x, V::set(1.0)), x, V::sub(x, V::set(1.0)));
}

// Whether every lane of v is in [0, 1).
template <class V>
bool within_unit(typename V::type v) noexcept {
    const auto inside = V::both(V::greater_equal(v, V::set(0.0)), V::less(v, V::set(1.0)));
    return V::bits(inside) == (1u << V::lanes) - 1u;
}

// Up to four lane groups of partials side by side, so that their phase
// recurrences overlap; each group writes its angles a square block of
// samples at a time.
template <class V>
void phase_runs_of(const PartialPhaseRun& f) noexcept {
    using T = typename V::type;
    constexpr std::size_t kLanes = V::lanes;
    constexpr std::size_t kGroups = 4;
    for (std::size_t first = 0; first < f.n; first += kGroups * kLanes) {
        Lanes<V> l[kGroups]{};
        T ratio[kGroups], offset[kGroups], step[kGroups], phase[kGroups];
        std::size_t groups = 0;
        // With every phase and step in [0, 1), each wrap of the run wraps once.
        bool once = true;
        for (; groups < kGroups && first + groups * kLanes < f.n; ++groups) {
            const std::size_t i = first + groups * kLanes;
            const Lanes<V> g{i, std::min(kLanes, f.n - i)};
            l[groups] = g;
            ratio[groups] = g.load(f.ratio);
            offset[groups] = g.load(f.offset);
            step[groups] = g.load(f.step);
            phase[groups] = g.load(f.phase);
            once = once && within_unit<V>(step[groups]) && within_unit<V>(phase[groups]);
        }
        const auto run = [&](auto wrap) noexcept {
            const auto angle_at = [&](std::size_t g, std::size_t s) {
                const T turn = V::mul(V::set(2.0 * std::numbers::pi), V::add(phase[g], offset[g]));
                const T angle = V::add(V::mul(ratio[g], V::set(f.pm[s])), turn);
                phase[g] = wrap(V::add(phase[g], step[g]));
                return angle;
            };
            std::size_t s = 0;
            for (; s + kLanes <= f.samples; s += kLanes) {
                T block[kGroups][kLanes];
                for (std::size_t j = 0; j < kLanes; ++j) {
                    for (std::size_t g = 0; g < groups; ++g) block[g][j] = angle_at(g, s + j);
                }
                for (std::size_t g = 0; g < groups; ++g) {
                    V::transpose(block[g]);
                    double* const rows = f.angle + l[g].i * f.samples + s;
                    for (std::size_t j = 0; j < l[g].count; ++j) V::store(rows + j * f.samples, block[g][j]);
                }
            }
            for (; s < f.samples; ++s) {
                for (std::size_t g = 0; g < groups; ++g) {
                    double angle[kLanes];
                    V::store(angle, angle_at(g, s));
                    for (std::size_t j = 0; j < l[g].count; ++j) f.angle[(l[g].i + j) * f.samples + s] = angle[j];
                }
            }
        };
        if (once) {
            run([](T x) noexcept { return wrap_once<V>(x); });
        } else {
            run([](T x) noexcept { return lanes::wrap_unit<V>(x); });
        }
        for (std::size_t g = 0; g < groups; ++g) l[g].store(f.phase, phase[g]);
    }
}

// Flattened: the sine inlines, so its constants stay out of the loop and no
// call frame is built per partial. Partial by partial over every lane group of
// samples, so that the groups' sines are independent work side by side and
// each group's sum waits on one addition a partial; every sample still adds
// its partials in order.
template <class V>
[[gnu::flatten]] void sums_of(const PartialSumFrame& f) noexcept {
    over_lanes<V>(f.samples, [&](const Lanes<V>& l) { l.store(f.sum, V::set(0.0)); });
    for (std::size_t k = 0; k < f.count; ++k) {
        const std::size_t i = f.sounding[k];
        const double* const angles = f.angle + i * f.samples;
        const typename V::type level = V::set(f.level[i]), fade = V::set(f.fade[i]);
        const typename V::type factor = V::set(double(f.factor[i]));
        over_lanes<V>(f.samples, [&](const Lanes<V>& l) {
            const typename V::type term = V::mul(V::mul(lanes::sine<V>(l.load(angles)), level), fade);
            l.store(f.sum, V::add(l.load(f.sum), V::mul(factor, term)));
        });
    }
}

template <class V>
constexpr PartialKernels kernels_of(CpuTier tier) noexcept {
    return {tier, steps_of<V>, phases_of<V>, phase_runs_of<V>, sums_of<V>};
}

}  // namespace

// The tier units' entries, constant-initialised: naming them runs no code of
// their tier.
extern const PartialKernels kPartialKernelsAvx;
extern const PartialKernels kPartialKernelsAvx512f;

}  // namespace orrin::synth::partial_kernel_detail
