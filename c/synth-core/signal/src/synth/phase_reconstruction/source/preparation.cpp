/*
 * Prepares what a phase reconstruction needs: a checked target inside a wavetable bank and a pair
 * of decimator states. The target comes first, and the first step that fails ends the preparation.
 * Its error is narrowed to a byte and stored beside the step that produced it, and the text is
 * looked up from that pair only when someone asks for it.
 */
#include "orrin/synth/phase_reconstruction/source/preparation.hpp"

#include <cmath>
#include <new>

namespace orrin::synth {

std::string message(TargetPreparationError error) {
    switch (error) {
        case TargetPreparationError::EmptyBank: return "phase reconstruction bank has no levels";
        case TargetPreparationError::EntryOutOfRange: return "phase reconstruction entry is outside the bank";
        case TargetPreparationError::NonfiniteSamples: return "phase reconstruction entry holds non-finite samples";
    }
    return "phase reconstruction target refused";
}

std::string message(DecimatorPreparationError error) {
    switch (error) {
        case DecimatorPreparationError::MissingResources:
            return "phase reconstruction requires the shared phase resources";
        case DecimatorPreparationError::StateAllocation:
            return "phase reconstruction decimator states could not be allocated";
    }
    return "phase reconstruction decimator refused";
}

// The byte alone does not say which enum it came from, so step picks the type to cast back to. The
// two fields must be written together, as prepare_phase_reconstruction does.
std::string PhaseReconstructionPreparationError::message() const {
    return step == Step::Target ? synth::message(static_cast<TargetPreparationError>(code))
                                : synth::message(static_cast<DecimatorPreparationError>(code));
}

// The entry must exist in each level of the bank and hold only finite samples there. The target
// stores the bank's address, so the bank must outlive it.
std::expected<ReconstructionTarget, TargetPreparationError> prepare_reconstruction_target(const WavetableBank& bank,
                                                                                          std::size_t entry) {
    const auto levels = bank.levels();
    if (levels.empty()) {
        return std::unexpected(TargetPreparationError::EmptyBank);
    }
    std::size_t frame_size = 0;
    for (const WavetableLevel& level : levels) {
        if (entry >= level.frames.size()) {
            return std::unexpected(TargetPreparationError::EntryOutOfRange);
        }
        for (const float s : level.frames[entry]) {
            if (!std::isfinite(s)) {
                return std::unexpected(TargetPreparationError::NonfiniteSamples);
            }
        }
        // Overwritten on each pass, so the target keeps the frame length of the last level.
        frame_size = level.frames[entry].size();
    }
    return ReconstructionTarget{&bank, entry, levels.size(), frame_size};
}

std::expected<PreparedDecimatorStep, DecimatorPreparationError> prepare_decimator_step(
    const PhaseReconstructionState& state, const ReconstructionTarget&) {
    if (!state.resources) {
        return std::unexpected(DecimatorPreparationError::MissingResources);
    }
    // The nothrow form turns a failed allocation into a null pointer, which the check below
    // reports as an error value. If only one of the two succeeded, its unique_ptr frees it on
    // return.
    std::unique_ptr<DecimatorState<double>> point(new (std::nothrow) DecimatorState<double>{});
    std::unique_ptr<DecimatorState<dsp::RoundedInterval>> bound(new (std::nothrow)
                                                                    DecimatorState<dsp::RoundedInterval>{});
    if (!point || !bound) {
        return std::unexpected(DecimatorPreparationError::StateAllocation);
    }
    return PreparedDecimatorStep{state.resources->share(), std::move(point), std::move(bound)};
}

std::expected<PreparedPhaseReconstruction, PhaseReconstructionPreparationError> prepare_phase_reconstruction(
    const PhaseReconstructionState& state, const WavetableBank& bank, std::size_t entry) {
    using Error = PhaseReconstructionPreparationError;
    auto target = prepare_reconstruction_target(bank, entry);
    if (!target) {
        return std::unexpected(Error{Error::Step::Target, static_cast<std::uint8_t>(target.error())});
    }
    auto decimator = prepare_decimator_step(state, *target);
    if (!decimator) {
        return std::unexpected(Error{Error::Step::Decimator, static_cast<std::uint8_t>(decimator.error())});
    }
    // The decimator step holds unique_ptrs and so has to be moved, while the target is copied.
    return PreparedPhaseReconstruction{*target, std::move(*decimator)};
}

}  // namespace orrin::synth
