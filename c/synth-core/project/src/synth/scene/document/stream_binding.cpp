/*
 * Checks that the sound sources used by a scene's tracks are admitted to a given stream. Tracks
 * are tested in scene order, and the first error is returned as it stands, so later tracks are not
 * looked at.
 */
#include "orrin/synth/scene/document/stream_binding.hpp"

#include "orrin/synth/modular/compile/storage/queries.hpp"

namespace orrin::synth {
namespace {

Status<SynthesisStorageError> sources_not_admitted() {
    return std::unexpected(SynthesisStorageError(SynthesisStorageError::Admission::SourcesNotAdmitted));
}

// A modular program answers through stream_ownership, whose result is passed on whole. An
// instrument that is neither modular, sampler nor piano has nothing to test here and passes.
Status<SynthesisStorageError> track_bound_to_stream(const InstrumentSpec& spec, StreamIdentity stream) noexcept {
    if (const auto* modular = std::get_if<ModularInstrumentSpec>(&spec.settings)) {
        return compile::stream_ownership(*modular->program, stream);
    }
    if (const auto* sampler = std::get_if<SamplerInstrumentSpec>(&spec.settings)) {
        if (!admitted_to(sampler->sample->stream, stream)) return sources_not_admitted();
    }
    // A piano without a bank passes; with one, a single layer that is not admitted refuses the
    // track.
    if (const auto* piano = std::get_if<PianoInstrumentSpec>(&spec.settings); piano != nullptr && piano->bank) {
        for (const PianoBankLayer& layer : (*piano->bank)->layers) {
            if (!admitted_to(layer.sample->stream, stream)) return sources_not_admitted();
        }
    }
    return {};
}

}  // namespace

Status<SynthesisStorageError> scene_bound_to_stream(const SceneDescription& scene, StreamIdentity stream) noexcept {
    for (const SceneTrack& track : scene.tracks) {
        if (auto bound = track_bound_to_stream(track.instrument, stream); !bound) return bound;
    }
    return {};
}

}  // namespace orrin::synth
