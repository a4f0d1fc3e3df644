// The scene document "BNSCNE\r\n": a scene with its engine configuration and
// the sample assets its tracks play, as the immutable bytes that projects,
// recordings and replays embed. Only canonical documents are read: the reader
// rebuilds the scene from what it parsed, writes it again at the level of the
// header and refuses the input unless the bytes are identical.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/engine/scene.hpp"
#include "orrin/synth/project/document/sha256.hpp"
#include "orrin/synth/scene/document/error.hpp"
#include "orrin/synth/scene/document/instrument_bytes.hpp"

namespace orrin::synth {

inline constexpr std::uint32_t kMinSceneRate = 8000;
inline constexpr std::uint32_t kMaxSceneRate = 384000;

// An audio file outside the document, by content.
struct ExternalAssetReference {
    Digest sha256{};
    std::uint64_t size = 0;
    std::string path;
    friend bool operator==(const ExternalAssetReference&, const ExternalAssetReference&) = default;
};

using SceneBytes = dsp::SharedHandle<std::vector<std::uint8_t>>;

// Immutable once built; copies share the bytes and the assets.
struct SavedScene {
    SceneDescription description;
    SceneEngineConfig config;
    // Empty for every scene captured or read here.
    std::vector<ExternalAssetReference> external_assets;
    SceneBytes bytes;
    Digest digest{};
    std::uint32_t sample_rate = 48000;

    // Validates the scene for the rate, prepares its effects setup at the
    // rate when given the effects library (without one only the bus structure
    // is checked), chooses the schema level, writes the document and digests
    // it.
    static Result<SavedScene, SceneError> capture(std::uint32_t rate, SceneDescription description,
                                                  SceneEngineConfig config, const EffectGraphs* effects = nullptr);
};

// The lowest level that holds the modular tracks' patches: 23 below patch
// schema 28, then one level per schema version (28 -> 24 .. 46 -> 41); at
// least 28 when the work budget limits any of counters 8, 9 and 10.
std::uint32_t choose_scene_level(const SceneDescription& description, const SceneEngineConfig& config) noexcept;

// The level must be 10..=41 and admit every modular track's patch: from
// level 24 on its schema version, below 24 its content once stamped with the
// level's version.
Status<SceneError> check_scene_level(std::uint32_t level, const SceneDescription& description);

struct SceneDocument {
    static constexpr std::size_t kMaxBytes = 268'435'456;
    static constexpr std::size_t kMaxEffectsBytes = 8'388'608;

    // Version 3 with a musical time, else 2 with an effect bus, else 1.
    static Result<std::vector<std::uint8_t>, SceneError> encode(std::uint32_t rate, const SceneDescription& description,
                                                                const SceneEngineConfig& config, std::uint32_t level);
    static Result<SavedScene, SceneError> decode(std::span<const std::uint8_t> bytes,
                                                 const SceneDecodeContext& context);
};

}  // namespace orrin::synth
