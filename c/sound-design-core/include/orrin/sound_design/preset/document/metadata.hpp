// What a kept sound says about itself: title, description, tags and the
// favorite mark, with the one rule set every path applies before metadata is
// stored or written. Lengths are UTF-8 bytes; tags are told apart by their
// full Unicode lower-case form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/session/editing/error.hpp"

namespace orrin::sound_design {

struct Metadata {
    std::string title;
    std::string description;
    std::vector<std::string> tags;
    bool favorite = false;
    friend bool operator==(const Metadata&, const Metadata&) = default;
};

inline constexpr std::size_t kMaxTitleBytes = 512;
inline constexpr std::size_t kMaxMetadataDescriptionBytes = 8192;
inline constexpr std::size_t kMaxTags = 32;
inline constexpr std::size_t kMaxTagBytes = 128;

// The first broken rule as a preset refusal: title, then lengths and count,
// then each tag, then control characters in the title and the tags.
Status<PresetError> validate_metadata(const Metadata& metadata);

}  // namespace orrin::sound_design
