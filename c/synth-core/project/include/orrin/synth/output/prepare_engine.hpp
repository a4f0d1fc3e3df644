// The engine a live output plays, built for the output: its configuration is
// checked first, and an engine built from a saved scene also needs every
// entry whose data depends on the sample rate to have been prepared at the
// engine's rate. Every refusal shows as the one text of its error.
#pragma once

#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/engine/from_scene.hpp"
#include "orrin/synth/output/config.hpp"
#include "orrin/synth/scene/document/scene.hpp"

namespace orrin::synth {

// Whether the track's data was prepared for one sample rate: modular
// programs holding prepared sources, samplers and pianos with a bank.
bool rate_bound_entry(const InstrumentSpec& spec) noexcept;

// The configuration check, then the scene's rate-bound entries against the
// engine's rate; a scene saved at another rate with such an entry is refused
// as storage that was not admitted.
Status<OutputConfigError> check_output_engine(const OutputConfig& config, const SavedScene& scene, float rate);

// From a saved scene: `check_output_engine`, then the engine built from the
// scene's description and settings.
Result<Engine, OutputConfigError> prepare_output_engine(const OutputConfig& config, const SavedScene& scene,
                                                        std::optional<dsp::ResourceLimits> limits, float rate,
                                                        const SceneInstrumentFactory& factory,
                                                        const EffectGraphs* graphs = nullptr);
// From a design without a saved scene: the configuration check, then the
// engine.
Result<Engine, OutputConfigError> prepare_output_engine(const OutputConfig& config, const SceneDescription& description,
                                                        const SceneEngineConfig& settings,
                                                        std::optional<dsp::ResourceLimits> limits, float rate,
                                                        const SceneInstrumentFactory& factory,
                                                        const EffectGraphs* graphs = nullptr);

}  // namespace orrin::synth
