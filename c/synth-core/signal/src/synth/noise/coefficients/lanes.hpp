// The section formulas over one vector of stages, written once for both
// vector widths. V supplies the lane operations; every operation is the
// scalar kernel's, in its order, so each lane gives the scalar bits.
#pragma once

#include <cstddef>

#include "constants.hpp"
#include "orrin/synth/noise/coefficients/retuner.hpp"

namespace orrin::synth::noise {

// Holds the fields of a SectionDesign for several stages at once, one stage per lane.
template <class V>
struct LaneDesign {
    typename V::type k0, k1, k2, u2;
};

template <class V>
LaneDesign<V> lane_design(typename V::type u) noexcept {
    using namespace design_constants;
    LaneDesign<V> d;
    d.u2 = V::mul(u, u);
    const auto s = V::sqrt(V::add(V::mul(V::set(kSqrtScale), d.u2), V::set(kSqrtOffset)));
    const auto c = V::div(V::add(V::set(1.0), s), V::set(2.0));
    const auto m = V::sub(V::set(kMOffset), V::mul(V::set(kMScale), d.u2));
    // k0 and k2 are the two roots of k² - ck + m/16 = 0. k0 takes the plus sign, and k2 follows
    // from the product m/16, which saves a second root and avoids subtracting nearly equal
    // numbers.
    d.k0 = V::div(V::add(c, V::sqrt(V::sub(V::mul(c, c), V::div(m, V::set(4.0))))), V::set(2.0));
    d.k1 = V::div(V::sub(V::set(1.0), s), V::set(2.0));
    d.k2 = V::div(m, V::mul(V::set(16.0), d.k0));
    return d;
}

// A quadratic in x whose coefficients depend on the squared ratio v. At x = 0 it is 1 for any
// finite v, so the gain built from two such terms is then 1.
template <class V>
typename V::type lane_unity_term(typename V::type v, typename V::type x, typename V::type x2) noexcept {
    using namespace design_constants;
    const auto quadratic = V::mul(V::sub(V::set(kMOffset), V::mul(V::set(kMScale), v)), x2);
    const auto linear = V::mul(V::sub(v, V::set(kQOffset)), x);
    return V::add(V::add(quadratic, linear), V::set(1.0));
}

// Handles whole vectors from first onwards and leaves the rest to retune_sections: with four lanes
// and seven stages, stages 0 to 3 run here and 4 to 6 there.
template <class V>
void retune_lanes(const RetuneRequest& request, double x_scalar, SectionDesign* poles, NoiseSection* sections,
                  std::size_t first) noexcept {
    using namespace design_constants;
    constexpr std::size_t kLanes = V::lanes;
    const auto rate = V::set(request.rate);
    const auto pi = V::set(kPi);
    // Multiplied in scalar first because retune_sections groups it this way; another grouping
    // could round differently.
    const auto zero_scale = V::set(kPi * request.shelf);
    const auto x = V::set(x_scalar);
    const auto x2 = V::set(x_scalar * x_scalar);
    std::size_t i = first;
    for (; i + kLanes <= request.stage_count; i += kLanes) {
        const auto f = V::load(request.centres + i);
        alignas(64) double k0[kLanes], k1[kLanes], k2[kLanes], u2[kLanes];
        LaneDesign<V> p;
        // Poles depend on the rate and centres but not on the shelf, so a shelf change alone can
        // reuse them. In that case poles must already hold an earlier design for these stages.
        if (request.redesign_poles) {
            p = lane_design<V>(V::div(rate, V::mul(pi, f)));
            V::store(k0, p.k0);
            V::store(k1, p.k1);
            V::store(k2, p.k2);
            V::store(u2, p.u2);
            // Turns the lanes back into one struct per stage, the layout that the scalar kernel
            // also reads and writes.
            for (std::size_t l = 0; l < kLanes; ++l) poles[i + l] = {k0[l], k1[l], k2[l], u2[l]};
        } else {
            for (std::size_t l = 0; l < kLanes; ++l) {
                k0[l] = poles[i + l].k0;
                k1[l] = poles[i + l].k1;
                k2[l] = poles[i + l].k2;
                u2[l] = poles[i + l].u2;
            }
            p = {V::load(k0), V::load(k1), V::load(k2), V::load(u2)};
        }
        const LaneDesign<V> z = lane_design<V>(V::div(rate, V::mul(zero_scale, f)));
        // The gain comes from the pole and zero terms at the same x, and scales only the numerator
        // below.
        const auto g = V::sqrt(V::div(lane_unity_term<V>(p.u2, x, x2), lane_unity_term<V>(z.u2, x, x2)));
        const auto a1 = V::div(p.k1, p.k0);
        const auto a2 = V::div(p.k2, p.k0);
        // Both outcomes are computed for all lanes and then picked per lane, since stages in one
        // vector can differ. A shelf of 1 makes the ratios identical, so the numerator copies the
        // denominator and no rounding from g remains.
        const auto equal = V::equal(p.u2, z.u2);
        const auto b0 = V::select(equal, V::set(1.0), V::div(V::mul(g, z.k0), p.k0));
        const auto b1 = V::select(equal, a1, V::div(V::mul(g, z.k1), p.k0));
        const auto b2 = V::select(equal, a2, V::div(V::mul(g, z.k2), p.k0));
        alignas(64) double o_a1[kLanes], o_a2[kLanes], o_b0[kLanes], o_b1[kLanes], o_b2[kLanes];
        V::store(o_a1, a1);
        V::store(o_a2, a2);
        V::store(o_b0, b0);
        V::store(o_b1, b1);
        V::store(o_b2, b2);
        for (std::size_t l = 0; l < kLanes; ++l) {
            NoiseSection& s = sections[i + l];
            s.a1 = o_a1[l];
            s.a2 = o_a2[l];
            s.b0 = o_b0[l];
            s.b1 = o_b1[l];
            s.b2 = o_b2[l];
        }
    }
    // Continues at i, so no stage is computed twice.
    if (i < request.stage_count) retune_sections(request, x_scalar, poles, sections, i);
}

}  // namespace orrin::synth::noise
