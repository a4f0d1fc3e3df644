// The amplitude of one mixture component over a cell piece as a polynomial
// in the piece variable u (channel 1 times up to two affine images of the
// channels), and a rigorous bound of the order-24 truncation term of
// amplitude x source(phase), shared out to the eight lanes by their weights.
// The bound is a Cauchy estimate along the phase polynomial when one applies,
// else a majorant series over the whole piece. Fixed sizes, no allocation.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "orrin/dsp/cauchy/bounds.hpp"
#include "orrin/synth/phase_reconstruction/channels.hpp"
#include "orrin/synth/phase_reconstruction/taylor/batch.hpp"
#include "orrin/synth/phase_reconstruction/taylor/series.hpp"

namespace orrin::synth {

struct AmplitudeFactor {
    Enclosure scale{};
    Enclosure offset{};
    std::uint8_t selector = 0;  // 0: channel 1 (amplitude), 1: channel 3 (position), other: channel 2 (frequency)
};

struct AmplitudeFactorSet {
    std::array<ChannelCoefficients, 3> polynomials{};
    std::array<std::uint64_t, 3> degrees{};
    std::uint64_t count = 0;

    // Absent unless 1 <= count <= 3 and the used lists are finite.
    static std::optional<AmplitudeFactorSet> create(const std::array<ChannelCoefficients, 3>& lists,
                                                    std::uint64_t count) noexcept;
};

// The Cauchy estimate's memo for one cell piece: the piece's own phase
// expansion (channel 0) and the tables filled on first use.
struct PhaseCauchyCache {
    const Enclosure* phase = nullptr;
    std::size_t length = 0;
    dsp::PhasePlan plan;
    dsp::RadiusPowerCache powers;

    explicit PhaseCauchyCache(const CellControls& cell) noexcept
        : phase(cell.expansions[0].data()),
          length(kChannelCoefficients),
          plan(std::span<const Enclosure>(cell.expansions[0])) {}
};

// A panel's Cauchy memo, handed on to later panels of the same call: a steady
// frequency gives every cell the same phase coefficients from 1 on, and the
// memo reads no others.
struct CauchyCarry {
    bool present = false;
    ChannelCoefficients phase{};
    dsp::PhasePlanMemo plan;
    dsp::RadiusPowerCache powers;
};

// Seeds a fresh cache from the carry when their phases have the same bits from
// coefficient 1 on.
void take_cauchy_carry(const CauchyCarry& carry, PhaseCauchyCache& cache) noexcept;
void keep_cauchy_carry(const PhaseCauchyCache& cache, CauchyCarry& carry) noexcept;

struct AmplitudeSolution {
    const CellControls* cell_controls = nullptr;
    const HarmonicSource* source = nullptr;
    Series25 amplitude_product{};
    std::array<double, kLanes> lane_bounds{};
    double remainder_bound = 0.0;
};

// 1: the cell, factor count or cache does not belong to the control set;
// 2: a numeric failure (non-finite factors or products, bad source bounds, no bound).
enum class AmplitudeSolveError : std::uint8_t { Mismatch = 1, NoBound = 2 };
std::string message(AmplitudeSolveError error);

std::expected<AmplitudeSolution, AmplitudeSolveError> solve_amplitude(
    const ControlChannels& channels, const CellControls& cell, const HarmonicSource& source,
    std::span<const AmplitudeFactor> factors, std::uint64_t count, PhaseCauchyCache& cache) noexcept;

std::optional<ChannelCoefficients> apply_amplitude_factor(const AmplitudeFactor& factor,
                                                          const ChannelCoefficients& polynomial) noexcept;

std::optional<AmplitudeFactorSet> build_amplitude_factors(const ChannelCoefficients& channel1,
                                                          const ChannelCoefficients& channel3,
                                                          const ChannelCoefficients& channel2,
                                                          std::span<const AmplitudeFactor> factors,
                                                          std::uint64_t count) noexcept;

// The lists multiplied and truncated to 25 coefficients.
std::optional<Series25> amplitude_product(const AmplitudeFactorSet& set) noexcept;

// R: the larger magnitude of the piece's normalized ends (a NaN one ignored).
double piece_radius(const CellControls& cell) noexcept;

struct RemainderBound {
    bool ok = false;
    double bound = 0.0;
};

RemainderBound remainder_bound(const CellControls& cell, const HarmonicSource& source, const AmplitudeFactorSet& set,
                               std::span<const AmplitudeFactor> factors, std::uint64_t count,
                               PhaseCauchyCache* cache) noexcept;

// sum_i outer_i inner^i up to u^24 (at most 25 outer terms used).
Series25 compose_majorant(std::span<const Enclosure> outer, const ChannelCoefficients& inner) noexcept;

}  // namespace orrin::synth
