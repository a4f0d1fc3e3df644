// Per-trajectory memo for the harmonic Cauchy bounds: every harmonic bounded
// along one phase polynomial evaluates the same phase quantities at the same
// few power-of-two radii. The plan keeps the coefficient magnitudes, the growth
// sums of the radius search, the excursion sums S(rho) for the five most recent
// radii, and per radius the exponential factor of the last harmonic asked for.
// A memoised value is always the value computed without the plan. Not shared
// between threads; no allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/base/lifetime.hpp"
#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::dsp {

inline constexpr std::size_t kPhasePlanTerms = 20;
inline constexpr std::size_t kPhasePlanSlots = 5;
inline constexpr std::size_t kPhasePlanGrowthSums = 31;

using PhaseMagnitudes = std::array<double, kPhasePlanTerms>;

struct RadiusSlot {
    static constexpr std::uint64_t kRefused = 0;    // factor computed, exponential refused
    static constexpr std::uint64_t kValid = 1;      // factor computed and valid
    static constexpr std::uint64_t kExcursion = 2;  // excursion stored, factor not yet computed
    static constexpr std::uint64_t kVacant = 3;

    std::uint64_t state = kVacant;
    double factor = 0.0;         // e >= exp(upper end of K S)
    std::uint64_t harmonic = 0;  // the harmonic the factor belongs to
    double radius = 0.0;         // compared bit for bit
    RoundedInterval excursion;   // S(rho) = sum_{j>=1} M_j rho^j
};

struct HarmonicFactor {
    bool ok = false;
    double factor = 0.0;
    friend bool operator==(const HarmonicFactor&, const HarmonicFactor&) = default;
};

// What a plan has memoised. None of it reads the phase's coefficient 0, so it
// serves every phase that agrees with the plan's from coefficient 1 on.
struct PhasePlanMemo {
    std::array<double, kPhasePlanGrowthSums> growth_sums{};
    std::array<RadiusSlot, kPhasePlanSlots> slots{};
    std::uint64_t next_slot = 0;
    std::uint32_t growth_mask = 0;
};

class PhasePlan {
public:
    // The phase polynomial (at most 20 coefficients) must outlive the plan
    // and stay unchanged.
    explicit PhasePlan(std::span<const RoundedInterval> phase) noexcept;
    template <class R>
    requires OwningTemporary<R>
    explicit PhasePlan(R&& phase) = delete;

    std::span<const RoundedInterval> phase() const noexcept { return phase_; }

    // M_j = magnitude of Q_j, zero beyond the phase length; computed once.
    const PhaseMagnitudes& magnitudes() noexcept;

    // s1(rho) = sum_j j M_j rho^j in binary64, memoised for rho = 2^k, k = 0 .. 30.
    double growth_sum(double rho, const PhaseMagnitudes& m) noexcept;

    // S(rho) as an interval, memoised round-robin in the five slots for
    // rho = 2^k, k = 0 .. 30.
    RoundedInterval excursion(double rho, const PhaseMagnitudes& m) noexcept;

    // The bound e >= exp(upper end of K S), memoised in the slot of rho for the
    // last harmonic asked. `s` must be what excursion() returned for rho.
    HarmonicFactor harmonic_factor(double rho, std::uint64_t harmonic, RoundedInterval k, RoundedInterval s) noexcept;

    const std::array<RadiusSlot, kPhasePlanSlots>& slots() const noexcept { return memo_.slots; }
    std::uint64_t next_slot() const noexcept { return memo_.next_slot; }
    std::uint32_t growth_mask() const noexcept { return memo_.growth_mask; }

    const PhasePlanMemo& memo() const noexcept { return memo_; }
    // Takes over a memo made along a phase whose coefficients 1.. have the
    // same bits as this plan's; the caller checks that.
    void adopt(const PhasePlanMemo& memo) noexcept { memo_ = memo; }

private:
    std::span<const RoundedInterval> phase_;
    std::optional<PhaseMagnitudes> magnitudes_;
    PhasePlanMemo memo_;
};

namespace detail {
// The unmemoised forms, shared with the harmonic bound so that a plan never
// changes a result.
double phase_growth_sum(const PhaseMagnitudes& m, double rho) noexcept;
RoundedInterval phase_excursion(const PhaseMagnitudes& m, double rho) noexcept;
HarmonicFactor exponential_factor(RoundedInterval k, RoundedInterval s) noexcept;
}  // namespace detail

}  // namespace orrin::dsp
