// The harmonic carrier of the affine stage: when the phase advances at one
// constant rate over a block and nothing else moves, the cell moments of a
// fixed mixture of harmonic sources have a closed form per harmonic (a
// coefficient, a rotation for the cell's start phase and eight kernel values
// of the advance per cell). Rendering thread; allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/dsp/spectral_proof/trig.hpp"
#include "orrin/synth/phase_reconstruction/enclosure.hpp"
#include "orrin/synth/phase_reconstruction/integration_error.hpp"
#include "orrin/synth/phase_reconstruction/records.hpp"
#include "orrin/synth/phase_reconstruction/taylor/batch.hpp"

namespace orrin::synth {

// The affine phase of a block: start phase (cycles), advance over the block
// (cycles) and the constant controls.
struct AffinePhase {
    Enclosure start{};
    double increment = 0.0;
    double amplitude = 0.0;
    double position = 0.0;
    double frequency = 0.0;
};

// One source of the mixture with its coefficient (amplitude x frame weight x level weight).
struct WeightedSource {
    const HarmonicSource* source = nullptr;
    Enclosure coefficient{};
};

using CarrierMoments = std::array<std::array<Enclosure, kCellMoments>, kBlockCells>;

// Declined (the block goes on to the next route), completed, or failed at a cell.
template <class T>
struct StageOutcome {
    enum class Kind : std::uint8_t { Declined, Completed, Failed };
    Kind kind = Kind::Declined;
    T value{};
    PhaseMixtureFailure failure = PhaseMixtureFailure::WorkBudgetExceeded;
    std::uint64_t cell = 0;

    static StageOutcome declined() noexcept { return {}; }
    static StageOutcome completed(const T& v) noexcept { return {Kind::Completed, v, {}, 0}; }
    static StageOutcome failed(PhaseMixtureFailure f, std::uint64_t at) noexcept { return {Kind::Failed, {}, f, at}; }
};

// The larger-end distance of the cosine and sine enclosures from their
// midpoints, summed upwards; none unless finite and not negative.
std::optional<double> rotation_radius(const dsp::SinCosEnclosure& value, double cos_mid, double sin_mid) noexcept;

// k x a, each end moved one ulp outward; [0, 0] for a zero interval or k = 0,
// the whole line for an unordered product.
Enclosure enclosure_scale(Enclosure a, double k) noexcept;

// x + q with both ends clamped to [-1, 1].
Enclosure unit_clamped_shift(Enclosure q, double x) noexcept;

// The eight Bernstein moments of every cell of [first, end) of the weighted
// harmonic sum along the affine phase; cells outside stay [0, 0].
// `amplitude_scale` is the geometry's bound of the sources' magnitude.
StageOutcome<CarrierMoments> harmonic_carrier_moments(double accuracy_target, double amplitude_scale,
                                                      const AffinePhase& phase, std::span<const WeightedSource> sources,
                                                      std::uint64_t first, std::uint64_t end,
                                                      PhaseMixtureWork& work) noexcept;

// Each cell's moments widened by [-w, w] and admitted when every radius is
// within the accuracy target; declined otherwise.
StageOutcome<MixtureMoments> admit_carrier_cells(double accuracy_target, double widening, const CarrierMoments& moments,
                                                 std::uint64_t first, std::uint64_t end,
                                                 PhaseMixtureWork& work) noexcept;

}  // namespace orrin::synth
