/*
 * Adds up work counters that stop at the 64-bit maximum instead of wrapping, with one flag shared
 * by all fields to record it.
 */
#include "orrin/synth/modular/nodes/utilities/work.hpp"

namespace orrin::synth {

namespace {

void add_saturating(std::uint64_t& total, std::uint64_t part, bool& overflowed) noexcept {
    // The builtin stores the wrapped sum even when it overflows, so total has to be overwritten.
    if (__builtin_add_overflow(total, part, &total)) {
        total = UINT64_MAX;
        overflowed = true;
    }
}

}  // namespace

void PhaseMixtureWorkTotal::saturating_add(PhaseMixtureWorkTotal& total, const PhaseMixtureWorkTotal& part) noexcept {
    // A part that was capped earlier makes the merged total inexact too, even if no addition here
    // overflows.
    total.overflowed = total.overflowed || part.overflowed;
    add_saturating(total.calls, part.calls, total.overflowed);
    for (std::size_t i = 0; i < kCounters; ++i) add_saturating(total.counters[i], part.counters[i], total.overflowed);
}

void PhaseMixtureWorkTotal::add_step(PhaseMixtureWorkTotal& total, const PhaseMixtureWork& step) noexcept {
    PhaseMixtureWorkTotal part;
    part.calls = 1;
    part.counters[kCandidatePanels] = step.candidate_panels;
    saturating_add(total, part);
}

}  // namespace orrin::synth
