/*
 * Runs the integration of a phase mixture by trying the affine stage first and the general cell
 * loop second. integrate_phase_mixture clears the work counters, prepares the trajectory and its
 * channel polynomials, and then calls integrate_affine_block over the whole block. A completed or
 * failed stage settles the result, while a declined one leads on to integrate_cells. Amplitude
 * coefficients found on the way are kept in value_row and passed through validate_controls, which
 * seeds the tables used by the loop.
 */
#include "orrin/synth/phase_reconstruction/integration/integrator.hpp"

#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/phase_reconstruction/integration/affine/carrier/stage.hpp"

namespace orrin::synth {

namespace {

// Rows of a triangular table lie one after another, row k starting at k(k + 1) / 2: k = 2, a = 1
// gives 3 + 1 = 4. Column a must not exceed k, or the index falls into a later row.
std::size_t full_index(std::size_t k, std::size_t a) noexcept { return k * (k + 1) / 2 + a; }

void seed(FullChannelTable& table, std::size_t k, std::size_t a, Enclosure value) noexcept {
    check(k < kChannelCoefficients && full_index(k, a) < table.size(), "channel table seed inside the table");
    TableCell& cell = table[full_index(k, a)];
    check(cell.filled == 0, "channel table cell seeded once");
    cell = {1, value};
}

std::unexpected<PhaseMixtureIntegrationError> invalid_trajectory() noexcept {
    return std::unexpected(PhaseMixtureIntegrationError{PhaseMixtureFailure::InvalidTrajectory, 0, 0.0, 1.0, {}});
}

}  // namespace

void validate_controls(ValidatedControls& out, const ChannelPolynomials& polynomials, const AffineCells& affine,
                       std::uint64_t identity, std::uint8_t kernel_mode) noexcept {
    // Clearing the tables first lets the same object be filled again, since seed rejects a cell
    // that is already marked as filled.
    out.tables = {};
    out.whole_cell = {};
    for (std::size_t c = 0; c < kControlChannels; ++c) {
        const ChannelPolynomial& p = polynomials.channels[c];
        for (std::size_t k = 1; k <= p.degree; ++k) seed(out.tables[c], k, 1, p.slope_cell(k));
    }
    for (std::size_t k = 0; k < kChannelCoefficients; ++k) {
        // Column 0 of the amplitude channel is seeded only where a value is present; the slopes
        // above occupy column 1.
        if (affine[k]) seed(out.tables[1], k, 0, *affine[k]);
    }
    ControlChannels& ch = out.channels;
    for (std::size_t c = 0; c < kControlChannels; ++c) {
        ch.views[c] = ChannelView(polynomials.channels[c].coefficients(), out.tables[c], TableShape::Full,
                                  polynomials.channels[c].degree);
    }
    ch.errors = polynomials.errors;
    ch.identity = identity;
    // This pointer leads back into out itself, so out must stay in place for as long as its
    // channels are used.
    ch.whole_cell = &out.whole_cell;
    ch.kernel_mode = kernel_mode;
}

std::expected<MixtureMoments, PhaseMixtureIntegrationError> integrate_phase_mixture(const MixtureContext& context,
                                                                                    const PhaseTrajectory& trajectory,
                                                                                    PhaseMixtureWork& work) noexcept {
    work = {};
    const auto prepared = prepare_trajectory(trajectory);
    if (!prepared) return invalid_trajectory();
    check(!context.tables.sources.empty(), "mixture geometry holds a source record");
    const HarmonicSource& first = context.tables.sources.front();
    const auto polynomials = prepare_channels(*prepared);
    if (!polynomials) return invalid_trajectory();
    // Only the first source's bounds are tested here, and NaN is caught by the finiteness test.
    for (const double b : first.bounds) {
        if (!std::isfinite(b) || b < 0.0) return invalid_trajectory();
    }
    AffineCellTable value_row{};
    const AffineStageContext stage{context.geometry, context.tables, &*polynomials, &value_row, context.settings};
    const auto affine_out = integrate_affine_block(stage, trajectory, 0, kBlockCells, work);
    if (affine_out.kind == StageOutcome<MixtureMoments>::Kind::Completed) return affine_out.value;
    // A failure is final and is not retried by the cell loop; the error takes a copy of the
    // counters reached so far.
    if (affine_out.kind == StageOutcome<MixtureMoments>::Kind::Failed) {
        return std::unexpected(PhaseMixtureIntegrationError{affine_out.failure, affine_out.cell, 0.0, 1.0, work});
    }
    // Declined: the amplitude coefficients the stage read seed the panel route.
    AffineCells affine{};
    for (std::size_t k = 0; k < kChannelCoefficients; ++k) {
        if (value_row[k].filled != 0) affine[k] = value_row[k].value;
    }
    ValidatedControls controls;
    // The address of the first source serves as the identity, so it is tied to where the tables
    // lie in memory and not to their contents.
    validate_controls(controls, *polynomials, affine, orrin::bit_cast<std::uintptr_t>(&first),
                      context.settings.kernel_mode);
    const MixtureControls cell_loop{context.geometry, &controls.channels, context.settings, context.tables};
    return integrate_cells(cell_loop, trajectory, work);
}

}  // namespace orrin::synth
