/*
 * Looks up the kit's texts by language and keeps the chosen language in the context's memory. A
 * choice is written twice: persisted as a code string, and as a temp value, which is the one the
 * catalog lookup here reads.
 */
#include "orrin/ulvar/kit/i18n/window.hpp"

#include <string>

#include "orrin/ulvar/kit/i18n/kit_texts.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

std::string_view kit_text(std::uint8_t language, std::string_view key) {
    for (const LanguageTable& t : KIT_CATALOG.languages) {
        if (static_cast<std::uint8_t>(t.language) != language) continue;
        if (!t.entries.empty()) {
            if (const auto text = Catalog::find_entry(t.entries, key)) return *text;
        }
        break;
    }
    // A text missing in the language falls back to English, and a key unknown there too is
    // returned itself, so the view can point into the caller's key.
    return Catalog::find_entry(KIT_CATALOG.english, key).value_or(key);
}

std::uint8_t active_kit_language(gui::Context& ctx) {
    const auto stored = ctx.memory().get_temp<Language>(fixed_id(kLanguageActiveKey));
    return stored ? static_cast<std::uint8_t>(*stored) : kNoLanguage;
}

void set_kit_language(gui::Context& ctx, Language language) {
    ctx.memory().insert_persisted<std::string>(fixed_id(kLanguageSelectionKey), std::string(language_code(language)));
    ctx.memory().insert_temp<Language>(fixed_id(kLanguageActiveKey), language);
}

Catalog kit_catalog(gui::Context& ctx) {
    return KIT_CATALOG.with_active(language_or_english(active_kit_language(ctx)));
}

}  // namespace orrin::ulvar::kit
