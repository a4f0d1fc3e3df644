// A scene track's instrument in the scene document: the wire tag, the u64
// voice count, then the kind's settings. A sampler names its sample and a
// piano each layer's sample by position in the scene's asset table; a
// modular instrument carries its patch as pretty JSON text.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/instrument/description.hpp"
#include "orrin/synth/project/document/bytes.hpp"
#include "orrin/synth/scene/document/assets.hpp"
#include "orrin/synth/scene/document/error.hpp"
#include "orrin/synth/scene/document/pieces.hpp"

namespace orrin::synth {

class EffectGraphs;

inline constexpr std::uint32_t kOldestSceneLevel = 10;
inline constexpr std::uint32_t kNewestSceneLevel = 41;

// What a scene read builds with: with a budget, sample assets and compiled
// patches reserve their storage from it; both are admitted to `stream`.
struct SceneDecodeContext {
    std::optional<dsp::SynthesisBudget> budget;
    // Lets modular entries with matching sources share prepared assets.
    ModularCompileCache* cache = nullptr;
    // With an effects library the effects setup is prepared as on capture.
    const EffectGraphs* effects = nullptr;
    StreamIdentity stream = kNoStream;
};

// The patch schema version a scene level allows: levels 10..=24 allow 14..=28,
// level 25 allows 30, levels 26..=41 allow 31..=46; none outside 10..=41.
std::optional<std::uint32_t> scene_level_patch_schema(std::uint32_t level) noexcept;

// Enters a sampler's sample, or each layer sample of a piano in layer order.
Status<SceneError> intern_instrument_assets(const InstrumentSpec& spec, SceneAssetTable& table);

// Below level 24 the patch text carries the version the level allows; from
// level 24 on the patch keeps its own, and one newer than the level allows is
// UnsupportedVersion. Refused appends: TooLarge (cap) and InvalidFile.
Status<SceneError> encode_scene_instrument(const InstrumentSpec& spec, const SceneAssetTable& table,
                                           DocumentWriter& writer, std::uint32_t level);

Result<InstrumentSpec, SceneError> decode_scene_instrument(DocumentCursor& cursor, const SceneAssetTable& table,
                                                           const SceneDecodeContext& context);

}  // namespace orrin::synth
