// Building an engine from a scene: the engine configuration is checked
// against the description first, so a scene with bad settings fails before
// anything is reserved; then the engine is assembled step by step and every
// refusal comes back as one OutputRenderError.
#pragma once

#include <functional>
#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/error.hpp"
#include "orrin/synth/engine/scene.hpp"

namespace orrin::synth {

// Latency in samples of a modular program: 0, 19 or 24.5 at oversampling 1,
// 2 or 4. Other instruments count 0.
float scene_track_latency(const InstrumentSpec& spec) noexcept;

// MPE entries against a scene, as when a replacement brings a new scene to a
// running engine: every zone track must be one of the scene's modular tracks.
Status<InstrumentBuildError> check_scene_midi_inputs(std::span<const MpeInputConfig> entries,
                                                     const SceneDescription& description);

// In order: the musical time, the effects setup against the track count
// (its bus structure only, without an effects library), the MPE entries (zone tracks must be
// existing modular tracks), with a work budget every track modular, with
// replacement a finite reservation in 0..=65536, a tail capacity in 1..=64 and
// every track's latency within the reservation.
Status<OutputRenderError> validate_scene_engine_settings(const SceneEngineConfig& settings,
                                                         const SceneDescription& description,
                                                         const EffectGraphs* graphs = nullptr);

// Turns a track's instrument into the builder the engine calls.
using SceneInstrumentFactory = std::function<InstrumentBuilder(const InstrumentSpec&)>;

// Validates, plans the effects at the engine's rate, then builds the engine
// at `rate` (with the limits when given), its MPE inputs, its work budget, its
// replacement policy and its effects. A setup with buses needs `graphs`: an
// engine is never built without the effects its scene asks for.
Result<Engine, OutputRenderError> build_engine_from_scene(const SceneEngineConfig& settings,
                                                          const SceneDescription& description,
                                                          std::optional<dsp::ResourceLimits> limits, float rate,
                                                          const SceneInstrumentFactory& factory,
                                                          const EffectGraphs* graphs = nullptr);

}  // namespace orrin::synth
