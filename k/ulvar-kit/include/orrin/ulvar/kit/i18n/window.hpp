// The kit's language: kept in the context's memory, read by every widget that
// shows kit texts, and the lookup of one kit text in a language.
#pragma once

#include <cstdint>
#include <string_view>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"

namespace orrin::ulvar::kit {

// The kit's text for the key in an optional language byte (10 and 0 give
// English), else the English text, else the key.
std::string_view kit_text(std::uint8_t language, std::string_view key);

// The kit's active language byte, 10 until `set_kit_language` ran.
std::uint8_t active_kit_language(gui::Context& ctx);
// Stores the selection (persisted, as its code) and the active language.
void set_kit_language(gui::Context& ctx, Language language);
// The kit catalog with the kit's active language (none taken as English).
Catalog kit_catalog(gui::Context& ctx);

}  // namespace orrin::ulvar::kit
