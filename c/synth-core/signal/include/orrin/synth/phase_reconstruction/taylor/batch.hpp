// Rigorous Taylor coefficients (orders 0..24) of up to four mixture sources
// that share one phase, at a phase interval. The sources' prepared records
// come from the reconstruction tables; the harmonic sum itself is the numeric
// core's batch.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/dsp/periodic/harmonic/table.hpp"
#include "orrin/dsp/periodic/taylor/batch.hpp"

namespace orrin::synth {

// Row i belongs to harmonic i + 1: entry 0 its first-order factor, entry k
// the factor carrying order k - 1 to order k + 1.
using DerivativeFactorTable = dsp::HarmonicTable;

inline constexpr std::size_t kTaylorOrders = dsp::kTaylorTerms;

// The prepared record of one mixture source, as the Taylor stages read it.
struct HarmonicSource {
    std::span<const dsp::HarmonicCoefficient> coefficients;  // entry i: harmonic i + 1
    const DerivativeFactorTable* factors = nullptr;
    std::array<double, kTaylorOrders> bounds{};  // a priori bounds B_0..B_24
    dsp::RoundedInterval phase_scale{};          // turns to radians, for the midpoint phasor
    std::uint8_t zero = 0;                       // 1: all coefficients zero whatever the list holds

    std::uint64_t count() const noexcept { return coefficients.size(); }
    dsp::TaylorSource taylor_source() const noexcept {
        return {coefficients, factors, &bounds, phase_scale, zero == 1};
    }
};

using TaylorEntry = std::optional<dsp::TaylorCoefficients>;
using TaylorBatch = std::array<TaylorEntry, 4>;

// Entries of sources[0..n-1] on [lower, upper]; n outside 1..4 gives four
// absent slots, and slots at and beyond n are absent.
TaylorBatch build_taylor_batch(const std::array<const HarmonicSource*, 4>& sources, std::uint64_t n, double lower,
                               double upper) noexcept;

}  // namespace orrin::synth
