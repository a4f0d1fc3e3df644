// Failures of reading, writing and building a scene. The numbering is that of
// the scene error kinds; the kinds that carry a text or a wrapped error join
// this list with the scene document.
#pragma once

#include <cstdint>
#include <string_view>

#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {

enum class SceneError : std::uint8_t {
    InvalidSampleRate = 0,
    TooLarge = 1,
    InvalidFile = 2,
    UnsupportedVersion = 3,
    MissingExternalAsset = 4,
    AssetMismatch = 5,
    UnsupportedSource = 6,
};

std::string_view message(SceneError error) noexcept;

// A refused append: the size-limit error, whatever the kind of refusal.
constexpr SceneError scene_write_error(WriteStatus) noexcept { return SceneError::TooLarge; }
// A failed read: truncated or malformed input is an invalid file, a count
// above its bound the size-limit error.
constexpr SceneError scene_read_error(ReadCode code) noexcept {
    return code == ReadCode::Limit ? SceneError::TooLarge : SceneError::InvalidFile;
}

}  // namespace orrin::synth
