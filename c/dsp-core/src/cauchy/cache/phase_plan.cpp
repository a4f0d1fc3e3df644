/*
 * Evaluates a phase polynomial's growth, excursion and exponential factor at a radius, and lets
 * PhasePlan remember them between harmonics. Results are kept for radii that power_of_two_exponent
 * accepts; excursion fills a slot, and harmonic_factor can only add its factor to a slot already
 * there. The lookups write to the plan without a lock, so threads must not use one plan at the
 * same time.
 */
#include "orrin/dsp/cauchy/cache/phase_plan.hpp"

#include <bit>

#include "orrin/base/assert.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/dsp/cauchy/exp_bound.hpp"
#include "periodic/cell_taylor/radius.hpp"

namespace orrin::dsp {

namespace detail {

double phase_growth_sum(const PhaseMagnitudes& m, double rho) noexcept {
    return plain_horner(m, rho).scaled_derivative;
}

RoundedInterval phase_excursion(const PhaseMagnitudes& m, double rho) noexcept {
    // The constant coefficient is left out, so magnitudes {5, 2, 1} at rho = 2 give an inner sum
    // of 2 + 1 * 2 = 4 and an excursion of 8, before outward rounding.
    const RoundedInterval inner = magnitude_horner(std::span<const double>(m).subspan(1), rho);
    return interval_mul_exact_zero(inner, RoundedInterval::point(rho));
}

HarmonicFactor exponential_factor(RoundedInterval k, RoundedInterval s) noexcept {
    const double u = interval_mul_exact_zero(k, s).upper;
    const std::optional<double> e = exp_upper_bound(u);
    if (!e) return {};
    return {true, *e};
}

}  // namespace detail

PhasePlan::PhasePlan(std::span<const RoundedInterval> phase) noexcept : phase_(phase) {
    check(phase.size() <= kPhasePlanTerms, "phase plan polynomial longer than 20 coefficients");
}

const PhaseMagnitudes& PhasePlan::magnitudes() noexcept {
    if (!magnitudes_) magnitudes_ = detail::magnitudes_of<kPhasePlanTerms>(phase_);
    return *magnitudes_;
}

double PhasePlan::growth_sum(double rho, const PhaseMagnitudes& m) noexcept {
    const std::optional<unsigned> k = detail::power_of_two_exponent(rho);
    if (!k) return detail::phase_growth_sum(m, rho);
    const std::uint32_t bit = std::uint32_t{1} << *k;
    // The mask tells a stored sum from an empty entry, as 0.0 is itself a possible sum. Lookups go
    // by radius alone, so `m` must be this plan's own magnitudes.
    if ((memo_.growth_mask & bit) == 0) {
        memo_.growth_sums[*k] = detail::phase_growth_sum(m, rho);
        memo_.growth_mask |= bit;
    }
    return memo_.growth_sums[*k];
}

RoundedInterval PhasePlan::excursion(double rho, const PhaseMagnitudes& m) noexcept {
    if (!detail::power_of_two_exponent(rho)) return detail::phase_excursion(m, rho);
    for (const RadiusSlot& slot : memo_.slots) {
        if (slot.state != RadiusSlot::kVacant && same_bits(slot.radius, rho)) return slot.excursion;
    }
    const RoundedInterval s = detail::phase_excursion(m, rho);
    RadiusSlot& slot = memo_.slots[memo_.next_slot];
    // Resetting the state drops the factor of the radius that held this slot before; otherwise it
    // could be returned for the new one.
    slot.state = RadiusSlot::kExcursion;
    slot.radius = rho;
    slot.excursion = s;
    memo_.next_slot = (memo_.next_slot + 1) % kPhasePlanSlots;
    return s;
}

HarmonicFactor PhasePlan::harmonic_factor(double rho, std::uint64_t harmonic, RoundedInterval k,
                                          RoundedInterval s) noexcept {
    for (RadiusSlot& slot : memo_.slots) {
        if (slot.state == RadiusSlot::kVacant || !same_bits(slot.radius, rho)) continue;
        // Refusals are remembered too. A slot holds one harmonic's factor, so another harmonic
        // overwrites it while the excursion stays.
        if (slot.state != RadiusSlot::kExcursion && slot.harmonic == harmonic) {
            return {slot.state == RadiusSlot::kValid, slot.factor};
        }
        const HarmonicFactor f = detail::exponential_factor(k, s);
        slot.state = f.ok ? RadiusSlot::kValid : RadiusSlot::kRefused;
        slot.factor = f.factor;
        slot.harmonic = harmonic;
        return f;
    }
    return detail::exponential_factor(k, s);
}

}  // namespace orrin::dsp
