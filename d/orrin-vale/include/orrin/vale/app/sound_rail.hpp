// What the sound browser rail lists and highlights: the whole query as one
// phrase, unlike the library window's terms.
#pragma once

#include <string>
#include <string_view>

#include "orrin/infra/preset_store/library.hpp"
#include "orrin/vale/app/sound_metadata_form.hpp"

namespace orrin::vale::app {

// The search text trimmed of White_Space, in full lower case.
std::string rail_query(std::string_view search);
// An untrashed entry whose lower-case title or search text holds the query.
bool rail_user_sound_matches(const infra::PresetEntry& entry, std::string_view query);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;
// The selected entry whose title is the design's name, ASCII case ignored.
bool rail_current_user_row(const SoundMetadataForm& form, const infra::PresetEntry& entry,
                           std::string_view design_name);

}  // namespace orrin::vale::app
