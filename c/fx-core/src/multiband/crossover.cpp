/*
 * Splits a signal into low, mid and high bands with five state-variable sections, for one channel
 * or for both side by side. Sections 0 and 1 cut at the lower frequency, 2 and 3 cut the remainder
 * at the upper one, and section 4 only turns the low band's phase. The mono form keeps its
 * integrators inside the sections, while the stereo form keeps them in its own `ic1` and `ic2` and
 * takes only coefficients from the sections.
 */
#include "orrin/fx/multiband/crossover.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "multiband/crossover_kernels.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/filter/svf/flushed.hpp"

namespace orrin::fx {
namespace {

// 1/sqrt(2): at this Q, all-pass minus the squared low-pass leaves a pure fourth-order high-pass;
// another Q would leave a second-order term in the high band.
constexpr double kButterworthQ = 0.7071067811865476;

using Pair = StereoCrossover::Pair;

double flush(double v) noexcept { return filter::flush_subnormal64(v); }
Pair flush(Pair v) noexcept { return crossover_detail::flush_pair(v); }

// The binary64 state-variable tick over one channel's integrators or both
// channels' side by side, the new integrators flushed.
template <class T>
crossover_detail::SectionOutputs<T> tick(const filter::SvfDesign64& d, T& ic1, T& ic2, T x) noexcept {
    // The lambda picks the overload for T; the bare name `flush` is overloaded and could not be
    // deduced as the template argument.
    return crossover_detail::section_tick(d, ic1, ic2, x, [](T v) { return flush(v); });
}

template <class T>
T all_pass(const filter::SvfDesign64& section, T v, T band) noexcept {
    return crossover_detail::section_all_pass(section, v, band);
}

template <class T>
struct Split {
    T low;
    T high;
};

// Fourth-order low-pass, and the first section's all-pass minus it.
template <class T>
Split<T> lr4_pair_split(const filter::SvfDesign64& a, const filter::SvfDesign64& b, T* ic1, T* ic2, T x) noexcept {
    const crossover_detail::SectionOutputs<T> first = tick(a, ic1[0], ic2[0], x);
    const T low = tick(b, ic1[1], ic2[1], first.low).low;
    // Low plus high equals the first section's all-pass of x, so `a` and `b` must share cutoff and
    // Q.
    return {low, all_pass(a, x, first.band) - low};
}

// The three bands from the five sections, integrators at ic1[i], ic2[i].
template <class T>
std::array<T, 3> split(const std::array<filter::SvfDesign64, 5>& s, T* ic1, T* ic2, T x) noexcept {
    const Split<T> first = lr4_pair_split(s[0], s[1], ic1, ic2, x);
    const Split<T> second = lr4_pair_split(s[2], s[3], ic1 + 2, ic2 + 2, first.high);
    // Mid plus high is section 2's all-pass of `first.high`, so the low band needs the same phase
    // turn or the bands would partly cancel when summed. A constant input of 1 settles to low 1,
    // mid 0, high 0.
    const T low = all_pass(s[4], first.low, tick(s[4], ic1[4], ic2[4], first.low).band);
    return {low, second.low, second.high};
}

void tune(std::array<filter::SvfDesign64, 5>& sections, FrequencyPair pair) noexcept {
    sections[0].set_cutoff_q(pair.low, kButterworthQ);
    sections[1].set_cutoff_q(pair.low, kButterworthQ);
    for (std::size_t i = 2; i < 5; ++i) sections[i].set_cutoff_q(pair.high, kButterworthQ);
}

}  // namespace

// The drive's curve and monitor weights both start here, so they glide alike.
filter::ParameterRamp weight_ramp(double value, float sample_rate) noexcept {
    return filter::parameter_ramp_coefficient(value, 4.0, sample_rate);
}

Crossover crossover_new(FrequencyPair pair, float sample_rate) noexcept {
    Crossover c;
    c.sections.fill(filter::SvfDesign64::create(sample_rate));
    crossover_set_frequencies(c, pair);
    return c;
}

void crossover_set_frequencies(Crossover& c, FrequencyPair pair) noexcept { tune(c.sections, pair); }

Bands crossover_split(Crossover& c, double x) noexcept {
    std::array<double, 5> ic1{};
    std::array<double, 5> ic2{};
    for (std::size_t i = 0; i < 5; ++i) {
        ic1[i] = c.sections[i].ic1eq;
        ic2[i] = c.sections[i].ic2eq;
    }
    const std::array<double, 3> b = split(c.sections, ic1.data(), ic2.data(), x);
    for (std::size_t i = 0; i < 5; ++i) {
        c.sections[i].ic1eq = ic1[i];
        c.sections[i].ic2eq = ic2[i];
    }
    return {b[0], b[1], b[2]};
}

void crossover_reset(Crossover& c) noexcept {
    for (filter::SvfDesign64& s : c.sections) s.ic1eq = s.ic2eq = 0.0;
}

bool crossover_at_rest(const Crossover& c) noexcept {
    // Exact zero is reachable because the tick flushes subnormal integrators; a NaN compares
    // unequal and counts as not at rest.
    return std::all_of(c.sections.begin(), c.sections.end(),
                       [](const filter::SvfDesign64& s) { return s.ic1eq == 0.0 && s.ic2eq == 0.0; });
}

StereoCrossover stereo_crossover_new(FrequencyPair pair, float sample_rate) noexcept {
    StereoCrossover c;
    c.sections = crossover_new(pair, sample_rate).sections;
    return c;
}

void crossover_set_frequencies(StereoCrossover& c, FrequencyPair pair) noexcept { tune(c.sections, pair); }

StereoBands crossover_split(StereoCrossover& c, double left, double right) noexcept {
    const std::array<Pair, 3> b = split(c.sections, c.ic1.data(), c.ic2.data(), Pair{left, right});
    // `b` is indexed band first, then channel; the result is grouped by channel.
    return {{b[0][0], b[1][0], b[2][0]}, {b[0][1], b[1][1], b[2][1]}};
}

void crossover_split_run(StereoCrossover& c, std::span<const WideFrame> in, std::span<StereoBands> out) noexcept {
    // `out` may be longer, as for a short last piece: 2 frames into 4 entries leave the last 2
    // untouched.
    check(out.size() >= in.size(), "a crossover run writes the bands of every input frame");
    crossover_kernels().run(c, in.data(), out.data(), in.size());
}

void crossover_reset(StereoCrossover& c) noexcept {
    c.ic1 = {};
    c.ic2 = {};
}

bool crossover_at_rest(const StereoCrossover& c) noexcept {
    for (std::size_t i = 0; i < 5; ++i) {
        for (std::size_t k = 0; k < 2; ++k) {
            if (!(c.ic1[i][k] == 0.0 && c.ic2[i][k] == 0.0)) return false;
        }
    }
    return true;
}

}  // namespace orrin::fx
