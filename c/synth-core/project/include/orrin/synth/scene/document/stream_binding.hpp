// Whether a scene's prepared material belongs to one engine stream: a modular
// track's compiled program with its sources, a sampler's sample and every
// layer sample of a piano bank. Other instruments prepare nothing and always
// belong.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/synth/engine/scene.hpp"
#include "orrin/synth/engine/stream_identity.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"

namespace orrin::synth {

// The tracks in order; the first that does not belong decides:
// SourcesNotAdmitted for prepared sources of another stream (or of none),
// PatchNotAdmitted for a modular program or document that is.
Status<SynthesisStorageError> scene_bound_to_stream(const SceneDescription& scene, StreamIdentity stream) noexcept;

}  // namespace orrin::synth
