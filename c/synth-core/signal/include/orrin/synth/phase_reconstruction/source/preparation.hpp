// Preparation of a phase reconstruction for one entry (frame) of a wavetable
// bank, on the compiling thread: first the target the moment source
// reconstructs, then its decimator step (the shared law and zeroed point and
// enclosure states). Each step refuses with its own code; nothing is kept from
// a refused preparation.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/synth/phase_reconstruction/decimator/kernel.hpp"
#include "orrin/synth/phase_reconstruction/resources.hpp"
#include "orrin/synth/wavetable/bank.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace orrin::synth {

// The bank frame a moment source reconstructs. The bank must outlive it.
struct ReconstructionTarget {
    const WavetableBank* bank = nullptr;
    std::size_t entry = 0;
    std::size_t level_count = 0;
    std::size_t frame_size = 0;
};

enum class TargetPreparationError : std::uint8_t {
    EmptyBank = 1,         // "phase reconstruction bank has no levels"
    EntryOutOfRange = 2,   // "phase reconstruction entry is outside the bank"
    NonfiniteSamples = 3,  // "phase reconstruction entry holds non-finite samples"
};

std::string message(TargetPreparationError error);

// Checks that `entry` names a frame present in every level of `bank` with
// finite samples.
std::expected<ReconstructionTarget, TargetPreparationError> prepare_reconstruction_target(const WavetableBank& bank,
                                                                                          std::size_t entry);
std::expected<ReconstructionTarget, TargetPreparationError> prepare_reconstruction_target(const WavetableBank&& bank,
                                                                                          std::size_t entry) = delete;

// The point and enclosure states of the step with the law they read.
struct PreparedDecimatorStep {
    PhaseResourceBlock resources;
    std::unique_ptr<DecimatorState<double>> point;
    std::unique_ptr<DecimatorState<dsp::RoundedInterval>> bound;
};

enum class DecimatorPreparationError : std::uint8_t {
    MissingResources = 1,  // "phase reconstruction requires the shared phase resources"
    StateAllocation = 2,   // "phase reconstruction decimator states could not be allocated"
};

std::string message(DecimatorPreparationError error);

// What the preparation starts from: the shared phase resources of the
// compiled patch, when the resource planning built them.
struct PhaseReconstructionState {
    std::optional<PhaseResourceBlock> resources;
};

std::expected<PreparedDecimatorStep, DecimatorPreparationError> prepare_decimator_step(
    const PhaseReconstructionState& state, const ReconstructionTarget& target);

struct PreparedPhaseReconstruction {
    ReconstructionTarget target;
    PreparedDecimatorStep decimator;
};

// The refusal of either step with its code.
struct PhaseReconstructionPreparationError {
    enum class Step : std::uint8_t { Target, Decimator };
    Step step = Step::Target;
    std::uint8_t code = 0;
    std::string message() const;
};

std::expected<PreparedPhaseReconstruction, PhaseReconstructionPreparationError> prepare_phase_reconstruction(
    const PhaseReconstructionState& state, const WavetableBank& bank, std::size_t entry);

}  // namespace orrin::synth
