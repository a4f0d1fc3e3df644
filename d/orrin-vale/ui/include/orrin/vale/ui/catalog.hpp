// The application's text catalogs in English and Simplified Chinese: texts
// under dotted keys (APP_KEYS) and the translations of the other wordings
// keyed by their English text (APP_TEXTS, no English table: English returns
// the key). The record is chosen afresh for every lookup from the interface
// language; nothing is cached or indexed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"

namespace orrin::vale::ui {

inline constexpr std::size_t kAppKeyCount = 100;
inline constexpr std::size_t kAppTextCount = 1485;

// One catalog's two records over the same tables.
struct AppCatalog {
    ulvar::kit::Catalog english;
    ulvar::kit::Catalog chinese;

    // The zh-CN record for the zh-CN byte; English for everything else
    // (English, nothing stored, a language only the kit translates).
    const ulvar::kit::Catalog& for_language(std::uint8_t language) const noexcept {
        return language == static_cast<std::uint8_t>(ulvar::kit::Language::ChineseSimplified) ? chinese : english;
    }
};

extern const AppCatalog APP_KEYS;
extern const AppCatalog APP_TEXTS;

// Lookups in the context's interface language.
std::string_view app_key_text(ulvar::gui::Context& ctx, std::string_view key);
std::string_view app_text(ulvar::gui::Context& ctx, std::string_view english);
// The worded template's translation filled with the named values.
std::string app_text_format(ulvar::gui::Context& ctx, std::string_view english,
                            std::span<const ulvar::kit::MessageArg> args);

}  // namespace orrin::vale::ui
