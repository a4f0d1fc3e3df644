#include "orrin/fx/multiband/crossover.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/filter/svf/flushed.hpp"

namespace orrin::fx {
namespace {

constexpr double kButterworthQ = 0.7071067811865476;

double all_pass(const filter::SvfDesign64& section, double v, double band) noexcept {
    return v - 2.0 * section.k * band;
}

struct Split {
    double low = 0.0;
    double high = 0.0;
};

// Fourth-order low-pass, and the first section's all-pass minus it.
Split lr4_pair_split(filter::SvfDesign64& a, filter::SvfDesign64& b, double x) noexcept {
    const filter::SvfOutputs64 first = filter::svf_tick_flushed(a, x);
    const double low = filter::svf_tick_flushed(b, first.low).low;
    return {low, all_pass(a, x, first.band) - low};
}

}  // namespace

filter::ParameterRamp weight_ramp(double value, float sample_rate) noexcept {
    return filter::parameter_ramp_coefficient(value, 4.0, sample_rate);
}

Crossover crossover_new(FrequencyPair pair, float sample_rate) noexcept {
    Crossover c;
    c.sections.fill(filter::SvfDesign64::create(sample_rate));
    crossover_set_frequencies(c, pair);
    return c;
}

void crossover_set_frequencies(Crossover& c, FrequencyPair pair) noexcept {
    c.sections[0].set_cutoff_q(pair.low, kButterworthQ);
    c.sections[1].set_cutoff_q(pair.low, kButterworthQ);
    for (std::size_t i = 2; i < 5; ++i) c.sections[i].set_cutoff_q(pair.high, kButterworthQ);
}

Bands crossover_split(Crossover& c, double x) noexcept {
    const Split first = lr4_pair_split(c.sections[0], c.sections[1], x);
    const Split second = lr4_pair_split(c.sections[2], c.sections[3], first.high);
    const double low = all_pass(c.sections[4], first.low, filter::svf_tick_flushed(c.sections[4], first.low).band);
    return {low, second.low, second.high};
}

void crossover_reset(Crossover& c) noexcept {
    for (filter::SvfDesign64& s : c.sections) s.ic1eq = s.ic2eq = 0.0;
}

bool crossover_at_rest(const Crossover& c) noexcept {
    return std::all_of(c.sections.begin(), c.sections.end(),
                       [](const filter::SvfDesign64& s) { return s.ic1eq == 0.0 && s.ic2eq == 0.0; });
}

}  // namespace orrin::fx
