// The ".bnpreset" file record: version, metadata, the patch and, as raw JSON
// texts never parsed here, the recipes, the output effects and the replay.
// Limits are checked before the costly work: the whole file before parsing,
// the embedded texts before they are read or compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/preset/document/metadata.hpp"
#include "orrin/sound_design/session/editing/error.hpp"

namespace orrin::sound_design {

inline constexpr std::size_t kMaxPresetBytes = 134'217'728;
inline constexpr std::size_t kMaxEmbeddedEffectsBytes = 1'048'576;

struct PresetWire {
    std::uint32_t version = 1;
    Metadata metadata;
    std::string patch;  // each text exactly as it stood in the file
    std::optional<std::string> recipe;
    std::optional<std::string> creation;
    std::optional<std::string> effects;
    std::optional<std::string> replay;
};

// The record after the size, version, combination, metadata and patch-size
// rules, in that order; the first broken one is the result.
Result<PresetWire, PresetError> parse_preset_wire(std::string_view bytes);

enum class PresetOrigin : std::uint8_t { Variation = 0, Creation = 1, Plain = 2 };

struct PresetSummary {
    Metadata metadata;
    PresetOrigin origin = PresetOrigin::Plain;
};

// What a library listing needs; the patch is not compiled, the effects not read.
Result<PresetSummary, PresetError> read_preset_summary(std::string_view bytes);

}  // namespace orrin::sound_design
