// What the sound browser rail lists and highlights: the whole query as one
// phrase, unlike the library window's terms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/infra/preset_store/library.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/sound_metadata_form.hpp"
#include "orrin/vale/state/window_states.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::app {

// The search text trimmed of White_Space, in full lower case.
std::string rail_query(std::string_view search);
// An untrashed entry whose lower-case title or search text holds the query.
bool rail_user_sound_matches(const infra::PresetEntry& entry, std::string_view query);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;
// The selected entry whose title is the design's name, ASCII case ignored.
bool rail_current_user_row(const SoundMetadataForm& form, const infra::PresetEntry& entry,
                           std::string_view design_name);

// 0 Poly, 1 Bass, 2 Lead, 3 Pad, 4 Motion, 5 FX, 6 All.
std::string browser_category_label(ulvar::gui::Context& ctx, std::uint8_t category);
// The factory sound's category (0..=5).
std::uint8_t factory_sound_category(std::uint8_t index);
// In the category (6 keeps all), and the lower-case name or category label
// holds the query.
bool rail_factory_sound_matches(ulvar::gui::Context& ctx, std::uint8_t index, std::string_view query,
                                std::uint8_t category);

struct SoundRailInput {
    const infra::PresetLibrary* listing = nullptr;
    bool busy = false;
    std::string_view design_name;
};

struct SoundRailOutput {
    std::vector<AppAction>& actions;
    workbench::NamedElementList& elements;
};

// The header with the count, the search field, the category chips and the
// Yours and Factory sections. A click on a user sound while metadata edits
// are pending only opens the library window.
void sound_browser_rail(ulvar::gui::Ui& ui, const SoundRailInput& input, SoundRailState& rail, SoundMetadataForm& form,
                        SoundRailOutput out);

}  // namespace orrin::vale::app
