// Checks made before saved material is played against an engine: the audio
// files a saved scene refers to must still hold the content they held when it
// was saved, for an engine stream every prepared resource of the scene must
// belong to that stream, and the engine is then built from the saved scene.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/from_scene.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/scene/document/error.hpp"
#include "orrin/synth/scene/document/scene.hpp"

namespace orrin::synth {

// Every external asset in order: a file that cannot be read is Io, one whose
// size or digest differs is AssetMismatch; the first failure ends the check.
Status<SceneError> verify_asset_digests(const SavedScene& scene);

// The digests of the project's scene, then its engine built at the scene's
// rate; a refused build is Policy carrying the engine's error.
Result<Engine, SceneError> verify_project_assets(const PerformanceProject& project,
                                                 const SceneInstrumentFactory& factory,
                                                 const EffectGraphs* graphs = nullptr);
// The same for the engine of `stream`: between the digests and the build,
// every entry of the project's scene must belong to the stream; a refusal is
// Policy carrying the storage error.
Result<Engine, SceneError> verify_project_assets(const PerformanceProject& project, StreamIdentity stream,
                                                 const SceneInstrumentFactory& factory,
                                                 const EffectGraphs* graphs = nullptr);

}  // namespace orrin::synth
