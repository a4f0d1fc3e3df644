#include "orrin/synth/scene/document/stream_binding.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::synth {

Status<SynthesisStorageError> PerformanceProject::bound_to_stream(StreamIdentity stream) const noexcept {
    ORRIN_TRY(scene_bound_to_stream(scene_.description, stream));
    if (const ReplacementBinding* binding = replacements()) {
        for (const ReplacementEntry& entry : binding->entries) {
            // A wrapper reports the scene of the source it wraps; effects have none.
            const SavedScene* scene = entry.program ? entry.program->scene() : nullptr;
            if (scene != nullptr) ORRIN_TRY(scene_bound_to_stream(scene->description, stream));
        }
    }
    return {};
}

}  // namespace orrin::synth
