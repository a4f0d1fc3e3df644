/*
 * Produces one wavetable sample per call from a short window of recent phase controls. bind turns
 * a mixture template and a lookup rate into reconstruction geometry or a fault code, and create
 * joins those resources to a fresh history and moment state. next_sample then pushes the controls,
 * turns the window into a trajectory and runs the moment step on it. A source can be created
 * without a reconstruction, but next_sample checks for one, so callers must look at the bind
 * result first.
 */
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/phase_reconstruction/panel/context.hpp"

namespace orrin::synth {

// The increment is taken at the block start knot, which the assertion ties to the middle of the
// history, so the knots after it come from newer pushes. linear is 1 only when the whole window
// shares one increment.
PhaseTrajectory history_trajectory(const PhaseControlHistory& history) noexcept {
    static_assert(kPhaseHistoryMiddle == kBlockStartKnot && kPhaseHistoryLength == kTrajectoryKnots);
    PhaseTrajectory t;
    t.linear = history.constant_rate() ? 1 : 0;
    t.increment = history.entries[kBlockStartKnot].increment;
    const auto phases = history.unwrapped_phases();
    for (std::size_t k = 0; k < kTrajectoryKnots; ++k) {
        const PhaseHistoryEntry& e = history.entries[k];
        t.knots[k] = {phases[k], e.controls.modulation, e.controls.level, e.controls.position, e.controls.frequency};
    }
    return t;
}

MomentWavetableResources MomentWavetableResources::bind(const MixtureTemplateHandle& mixture, double lookup_rate,
                                                        MomentPrefilterHandle prefilter,
                                                        PhaseResourceBlock source_plan) {
    // failure starts as InvalidRate and keeps that value when binding succeeds, so it has meaning
    // only while reconstruction is empty.
    MomentWavetableResources r{std::nullopt, WavetablePreparationFault::InvalidRate, std::move(prefilter),
                               std::move(source_plan)};
    auto binding = bind_template_rate(mixture, lookup_rate);
    auto geometry = binding ? bind_rate_geometry(std::move(*binding), std::nullopt)
                            : Result<MixtureGeometry, ReconstructionPreparationError>(std::unexpected(binding.error()));
    if (geometry) {
        r.reconstruction.emplace(std::nullopt, std::move(*geometry));
    } else {
        // The two error enums are matched by number: codes up to ReaderPreparation carry over
        // unchanged and larger ones become NonfiniteBounds, so renumbering either enum changes the
        // reported fault.
        const auto code = static_cast<std::uint8_t>(geometry.error());
        r.failure = code <= static_cast<std::uint8_t>(WavetablePreparationFault::ReaderPreparation)
                        ? static_cast<WavetablePreparationFault>(code)
                        : WavetablePreparationFault::NonfiniteBounds;
    }
    return r;
}

std::unique_ptr<MomentWavetableSource> MomentWavetableSource::create(MomentWavetableResources resources, float rate,
                                                                     double start) {
    // Must be read before resources is moved into the new source below.
    const std::uint8_t wide = resources.prefilter->wide_kernel;
    auto source =
        std::unique_ptr<MomentWavetableSource>(new MomentWavetableSource{std::move(resources),
                                                                         PhaseControlHistory::create(rate, start),
                                                                         {},
                                                                         PhaseMixtureSettings::moment_source(wide),
                                                                         {}});
    source->moment.alignment.emplace();
    return source;
}

std::expected<double, MomentSourceError> MomentWavetableSource::next_sample(const PhaseControls& controls) noexcept {
    // The push goes to a copy that is stored back only after the step succeeds, so an error return
    // leaves history as it was.
    PhaseControlHistory next = history;
    next.push(controls);
    const PhaseTrajectory trajectory = history_trajectory(next);
    check(resources.reconstruction.has_value(), "prepared source reconstruction");
    const MixtureGeometry& geometry = **resources.reconstruction;
    const MixtureContext context{&geometry, source_tables(geometry), settings};
    ORRIN_ASSIGN_OR_RETURN(const auto out, moment_source_step(moment, context, resources.prefilter->law(),
                                                              resources.source_plan->law, trajectory));
    history = next;
    return out.value;
}

void MomentWavetableSource::restart(double start) noexcept {
    history.restart(start);
    moment.reset();
    moment.work = {};
}

// Takes over history, moment state and cache, but leaves this source's resources and settings in
// place.
void MomentWavetableSource::copy_from(const MomentWavetableSource& other) noexcept {
    check(moment.alignment.has_value() == other.moment.alignment.has_value(), "checkpoint alignment");
    history = other.history;
    moment = other.moment;
    cache = other.cache;
}

}  // namespace orrin::synth
