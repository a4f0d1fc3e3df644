/*
 * Builds the engine for an output from a scene after validating the output config. For a saved
 * scene it also compares sample rates, because instruments holding material prepared at the
 * scene's rate are not admitted at another. Both builders end in the same scene build and wrap its
 * errors as config errors.
 */
#include "orrin/synth/output/prepare_engine.hpp"

#include <algorithm>

namespace orrin::synth {
namespace {

// Material in any one of these places is enough; an empty mixture slot does not count.
bool holds_prepared_sources(const compile::CompiledPatch& program) noexcept {
    const compile::PreviousSources& s = program.assets.sources;
    return !s.banks.empty() || !s.spectrum_banks.empty() || !s.prepared_samples.empty() || !s.reconstructions.empty() ||
           std::ranges::any_of(program.assets.mixtures, [](const auto& m) { return m.has_value(); });
}

}  // namespace

// A sampler is bound to its rate in all cases, a piano only when it has a bank, and a modular
// instrument only when its program holds prepared sources.
bool rate_bound_entry(const InstrumentSpec& spec) noexcept {
    if (const auto* modular = std::get_if<ModularInstrumentSpec>(&spec.settings)) {
        return holds_prepared_sources(*modular->program);
    }
    if (std::holds_alternative<SamplerInstrumentSpec>(spec.settings)) return true;
    if (const auto* piano = std::get_if<PianoInstrumentSpec>(&spec.settings)) return piano->bank.has_value();
    return false;
}

Status<OutputConfigError> check_output_engine(const OutputConfig& config, const SavedScene& scene, float rate) {
    ORRIN_TRY(validate_output_config(config));
    // At equal rates each instrument passes. If the scene was saved at 48000 and the engine rate
    // is 44100, one sampler track fails the check, while a scene without rate-bound tracks goes
    // through.
    if (static_cast<float>(scene.sample_rate) == engine_rate(rate)) return {};
    for (const SceneTrack& track : scene.description.tracks) {
        if (rate_bound_entry(track.instrument)) {
            return fail(OutputConfigError(
                OutputRenderError(SynthesisStorageError(SynthesisStorageError::Admission::SourcesNotAdmitted))));
        }
    }
    return {};
}

Result<Engine, OutputConfigError> prepare_output_engine(const OutputConfig& config, const SavedScene& scene,
                                                        std::optional<dsp::ResourceLimits> limits, float rate,
                                                        const SceneInstrumentFactory& factory,
                                                        const EffectGraphs* graphs) {
    ORRIN_TRY(check_output_engine(config, scene, rate));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto built,
                                build_engine_from_scene(scene.config, scene.description, limits, rate, factory, graphs),
                                OutputConfigError);
    return built;
}

// There is no SavedScene here, so the rate check is not run.
Result<Engine, OutputConfigError> prepare_output_engine(const OutputConfig& config, const SceneDescription& description,
                                                        const SceneEngineConfig& settings,
                                                        std::optional<dsp::ResourceLimits> limits, float rate,
                                                        const SceneInstrumentFactory& factory,
                                                        const EffectGraphs* graphs) {
    ORRIN_TRY(validate_output_config(config));
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto built, build_engine_from_scene(settings, description, limits, rate, factory, graphs), OutputConfigError);
    return built;
}

}  // namespace orrin::synth
