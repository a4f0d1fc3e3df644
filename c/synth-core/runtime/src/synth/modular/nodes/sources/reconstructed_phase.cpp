/*
 * Produces one output sample per control row. Each call pushes the row into a history, copies the
 * history into a window, derives a block of sub-sample phases and gains from it, evaluates the
 * kernel at those phases and integrates the values into one sample. The history and the work area
 * both last between calls, so restarting or copying a source has to treat the two together.
 */
#include "orrin/synth/modular/nodes/sources/reconstructed_phase.hpp"

#include <numbers>

namespace orrin::synth {

ReconstructedPhaseSource ReconstructedPhaseSource::create(PhaseResourceBlock plan, float sample_rate,
                                                          double start_phase) {
    // Read before the call below, because plan is moved from there.
    const std::uint8_t mode = plan->weights.mode;
    return ReconstructedPhaseSource{PhaseSourceWork::create(mode, std::move(plan)),
                                    PhaseControlHistory::create(sample_rate, start_phase)};
}

double ReconstructedPhaseSource::next_sample(const PhaseControls& controls) noexcept {
    history.push(controls);
    const PhaseResources& plan = *work.owner();
    PhaseSourceArea& area = work.area();
    const auto phases = history.unwrapped_phases();
    for (std::size_t f = 0; f < kPhaseHistoryLength; ++f) {
        const PhaseControls& c = history.entries[f].controls;
        // Each entry takes three neighbouring slots: entry 2 fills window[6] to window[8].
        area.window[3 * f] = phases[f];
        area.window[3 * f + 1] = c.modulation;
        area.window[3 * f + 2] = c.level;
    }
    // A constant rate skips the trajectory fit: the phase is the exact ramp.
    integrate_block_panels(plan.weights, area.window, history.constant_rate(), area.subsamples,
                           history.entries[kPhaseHistoryMiddle].increment);
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    for (std::size_t k = 0; k < kSubsamples; ++k) {
        // The second third of subsamples is in radians and is divided down to cycles; the first
        // third is already in cycles, and the last third is the gain applied after the kernel.
        area.phases[k] = area.subsamples[kSubsamples + k] / kTwoPi + area.subsamples[k];
    }
    run_integration_kernel(area.values, plan.sine.mode, plan.sine, area.phases);
    for (std::size_t k = 0; k < kSubsamples; ++k)
        area.values[k] = area.values[k] * area.subsamples[2 * kSubsamples + k];
    return integrate_segment(area.decimator, plan.law, area.values);
}

void ReconstructedPhaseSource::restart(double start_phase) noexcept {
    history.restart(start_phase);
    work.area() = PhaseSourceArea{};
}

void ReconstructedPhaseSource::copy_from(const ReconstructedPhaseSource& other) noexcept {
    work.area() = other.work.area();
    history = other.history;
}

}  // namespace orrin::synth
