// Running totals of the phase-reconstruction work counters over many render
// steps. Sums saturate instead of wrapping, and a saturation is remembered.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/phase_reconstruction/integration_error.hpp"

namespace orrin::synth {

struct PhaseMixtureWorkTotal {
    static constexpr std::size_t kCounters = 32;
    // Index of `candidate_panels`, the first counter; the others follow in the
    // integrator's order.
    static constexpr std::size_t kCandidatePanels = 0;

    std::uint64_t calls = 0;
    std::array<std::uint64_t, kCounters> counters{};
    bool overflowed = false;

    // total += part counter by counter; a wrapping sum becomes 2^64 − 1 and
    // sets the flag, which either operand also passes on.
    static void saturating_add(PhaseMixtureWorkTotal& total, const PhaseMixtureWorkTotal& part) noexcept;
    // One render step's counters, widened, with a call count of 1.
    static void add_step(PhaseMixtureWorkTotal& total, const PhaseMixtureWork& step) noexcept;

    friend bool operator==(const PhaseMixtureWorkTotal&, const PhaseMixtureWorkTotal&) = default;
};

}  // namespace orrin::synth
