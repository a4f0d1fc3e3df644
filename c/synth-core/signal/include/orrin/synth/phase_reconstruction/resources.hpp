// The shared phase resources of a compiled patch: interpolation weights,
// decimator law and sine table, built once into one read-only block that every
// oscillator voice reads without locking.
#pragma once

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/phase_reconstruction/decimator/laws.hpp"
#include "orrin/synth/phase_reconstruction/interpolation/kernel.hpp"
#include "orrin/synth/phase_reconstruction/sine/kernel/packed.hpp"

#include <expected>
#include <optional>

namespace orrin::synth {

struct PhaseResources {
    InterpolationWeights weights;
    DecimatorLaw law;
    SineTable sine;
};

using PhaseResourceBlock = dsp::SharedHandle<PhaseResources>;

// Bytes and allocations a phase resource block takes from the budget (one
// allocation).
dsp::StorageSize phase_resource_block_size() noexcept;

// Builds the block inside `reservation`, which must hold exactly the block's
// size; none builds it without accounting.
PhaseResourceBlock make_phase_resources(std::optional<dsp::SynthesisReservation> reservation);

// Reserves the block from `budget` and builds it; a refused reservation is
// returned unchanged.
std::expected<PhaseResourceBlock, dsp::SynthesisResourceError> build_phase_resources(
    const dsp::SynthesisBudget& budget);

}  // namespace orrin::synth
