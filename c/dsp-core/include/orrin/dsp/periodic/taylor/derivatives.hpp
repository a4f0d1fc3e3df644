// The derivative-bound record of one periodic source
//   f(t) = sum_{k=1..n} 2 Re(c_k e^(2 pi i k t)),  t in turns,
// with a priori bounds B_m >= sup_t |f^(m)(t) / m!| for m = 0 .. 24. Built at
// preparation time, immutable afterwards, shared read-only between threads.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/dsp/periodic/harmonic/certificate.hpp"
#include "orrin/dsp/periodic/harmonic/table.hpp"

namespace orrin::dsp {

inline constexpr std::size_t kTaylorDegree = 24;
inline constexpr std::size_t kTaylorTerms = kTaylorDegree + 1;

class TaylorDerivatives {
public:
    // Absent for an empty slice, a count other than `expected_count`, a table
    // with fewer rows than coefficients, a non-finite coefficient, or a bound
    // that is not finite.
    static std::optional<TaylorDerivatives> create(std::span<const HarmonicCoefficient> harmonics,
                                                   SharedHandle<HarmonicTable> table, std::size_t expected_count);

    std::span<const HarmonicCoefficient> harmonics() const noexcept { return harmonics_; }
    const HarmonicTable& table() const noexcept { return *table_; }
    const SharedHandle<HarmonicTable>& shared_table() const noexcept { return table_; }
    const std::array<double, kTaylorTerms>& bounds() const noexcept { return bounds_; }
    RoundedInterval two_pi() const noexcept { return two_pi_; }
    bool all_zero() const noexcept { return all_zero_; }

private:
    TaylorDerivatives(std::vector<HarmonicCoefficient> harmonics, SharedHandle<HarmonicTable> table,
                      const std::array<double, kTaylorTerms>& bounds, RoundedInterval two_pi, bool all_zero);

    std::vector<HarmonicCoefficient> harmonics_;
    SharedHandle<HarmonicTable> table_;
    std::array<double, kTaylorTerms> bounds_{};
    RoundedInterval two_pi_;
    bool all_zero_ = false;
};

}  // namespace orrin::dsp
