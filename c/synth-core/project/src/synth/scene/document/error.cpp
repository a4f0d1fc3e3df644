#include "orrin/synth/scene/document/error.hpp"

namespace orrin::synth {

std::string_view message(SceneError error) noexcept {
    switch (error) {
        case SceneError::InvalidSampleRate: return "scene sample rate must be 8..=384kHz";
        case SceneError::TooLarge: return "scene exceeds its bounded document/assets/notes limit";
        case SceneError::InvalidFile: return "invalid or noncanonical scene file";
        case SceneError::UnsupportedVersion: return "unsupported scene schema or engine/work-model contract";
        case SceneError::MissingExternalAsset: return "streamed scene asset requires an explicit resolver";
        case SceneError::AssetMismatch: return "external scene asset content differs from its saved reference";
        case SceneError::UnsupportedSource: return "scene source requires piano-streaming support";
    }
    return {};
}

}  // namespace orrin::synth
