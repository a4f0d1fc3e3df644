/*
 * Puts the interpolation weights, decimator law and sine table into one block together with its
 * budget reservation. The reservation is made first, so a refused budget returns before a table is
 * computed.
 */
#include "orrin/synth/phase_reconstruction/resources.hpp"

namespace orrin::synth {

dsp::StorageSize phase_resource_block_size() noexcept { return PhaseResourceBlock::block_size(); }

std::expected<PhaseResourceBlock, dsp::SynthesisResourceError> build_phase_resources(
    const dsp::SynthesisBudget& budget) {
    const dsp::StorageSize size = phase_resource_block_size();
    ORRIN_ASSIGN_OR_RETURN(auto reservation, budget.reserve(size.bytes, size.allocations));
    return make_phase_resources(std::move(reservation));
}

PhaseResourceBlock make_phase_resources(std::optional<dsp::SynthesisReservation> reservation) {
    // An empty optional builds the same tables with no reservation attached.
    return PhaseResourceBlock(std::move(reservation),
                              PhaseResources{build_interpolation_weights(), build_decimator_law(), build_sine_table()});
}

}  // namespace orrin::synth
