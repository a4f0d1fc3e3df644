#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/dsp/enclosure/packed.hpp"
#include "orrin/synth/phase_reconstruction/panel/context.hpp"

namespace orrin::synth {

PhaseTrajectory history_trajectory(const PhaseControlHistory& history) noexcept {
    PhaseTrajectory t;
    t.linear = history.constant_rate() ? 1 : 0;
    t.increment = history.entries[kBlockStartKnot].increment;
    for (std::size_t k = 0; k < kTrajectoryKnots; ++k) {
        const PhaseHistoryEntry& e = history.entries[k];
        t.knots[k] = {e.phase, e.controls.modulation, e.controls.level, e.controls.position, e.controls.frequency};
    }
    // Each entry's phase is wrapped into [0, 1); the trajectory runs without wraps.
    for (std::size_t k = kBlockStartKnot + 1; k < kTrajectoryKnots; ++k) {
        t.knots[k].phase = t.knots[k - 1].phase + history.entries[k - 1].increment;
    }
    for (std::size_t k = kBlockStartKnot; k-- > 0;) {
        t.knots[k].phase = t.knots[k + 1].phase - history.entries[k].increment;
    }
    return t;
}

MomentWavetableResources MomentWavetableResources::bind(const MixtureTemplateHandle& mixture, double lookup_rate,
                                                        dsp::SharedHandle<PrefilterLaw> prefilter,
                                                        dsp::SharedHandle<DecimatorLaw> decimator) {
    MomentWavetableResources r{std::nullopt, WavetablePreparationFault::InvalidRate, std::move(prefilter),
                               std::move(decimator)};
    auto binding = bind_template_rate(mixture, lookup_rate);
    auto geometry = binding ? bind_rate_geometry(std::move(*binding), std::nullopt)
                            : Result<MixtureGeometry, ReconstructionPreparationError>(std::unexpected(binding.error()));
    if (geometry) {
        r.reconstruction.emplace(std::nullopt, std::move(*geometry));
    } else {
        const auto code = static_cast<std::uint8_t>(geometry.error());
        r.failure = code <= static_cast<std::uint8_t>(WavetablePreparationFault::ReaderPreparation)
                        ? static_cast<WavetablePreparationFault>(code)
                        : WavetablePreparationFault::NonfiniteBounds;
    }
    return r;
}

std::unique_ptr<MomentWavetableSource> MomentWavetableSource::create(MomentWavetableResources resources, float rate,
                                                                     double start) {
    auto source = std::unique_ptr<MomentWavetableSource>(new MomentWavetableSource{
        std::move(resources), PhaseControlHistory::create(rate, start), {},
        PhaseMixtureSettings::moment_source(dsp::packed_level() != 0 ? 1 : 0), {}});
    source->moment.alignment.emplace();
    return source;
}

std::expected<double, MomentSourceError> MomentWavetableSource::next_sample(const PhaseControls& controls) noexcept {
    PhaseControlHistory next = history;
    next.push(controls);
    const PhaseTrajectory trajectory = history_trajectory(next);
    check(resources.reconstruction.has_value(), "prepared source reconstruction");
    const MixtureGeometry& geometry = **resources.reconstruction;
    const MixtureContext context{&geometry, source_tables(geometry), settings};
    const auto out = moment_source_step(moment, context, *resources.prefilter, *resources.decimator, trajectory);
    if (!out) return std::unexpected(out.error());
    history = next;
    return out->value;
}

void MomentWavetableSource::restart(double start) noexcept {
    history.restart(start);
    moment.reset();
    moment.work = {};
}

void MomentWavetableSource::copy_from(const MomentWavetableSource& other) noexcept {
    check(moment.alignment.has_value() == other.moment.alignment.has_value(), "checkpoint alignment");
    history = other.history;
    moment = other.moment;
    cache = other.cache;
}

}  // namespace orrin::synth
