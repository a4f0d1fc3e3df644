/*
 * Ties the text tables to four constant catalog records and answers lookups from them. A lookup
 * reads the language byte from the context, picks a record with for_language and hands it the key,
 * so a language change shows at the next call.
 */
#include "orrin/vale/ui/catalog.hpp"

#include "catalog/tables.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::vale::ui {

namespace {

using ulvar::kit::Catalog;
using ulvar::kit::Language;
using ulvar::kit::LanguageTable;

constexpr LanguageTable kKeyLanguages[]{{catalog_tables::APP_KEY_CHINESE, Language::ChineseSimplified}};
constexpr LanguageTable kTextLanguages[]{{catalog_tables::APP_TEXT_CHINESE, Language::ChineseSimplified}};

}  // namespace

// constinit makes the compiler refuse a run-time initialiser, so the records are ready before any
// dynamic initialiser in another source file runs.
constinit const AppCatalog APP_KEYS{
    Catalog{catalog_tables::APP_KEY_ENGLISH, kKeyLanguages, Language::English},
    Catalog{catalog_tables::APP_KEY_ENGLISH, kKeyLanguages, Language::ChineseSimplified},
};
constinit const AppCatalog APP_TEXTS{
    Catalog{{}, kTextLanguages, Language::English},
    Catalog{{}, kTextLanguages, Language::ChineseSimplified},
};

std::string_view app_key_text(ulvar::gui::Context& ctx, std::string_view key) {
    return APP_KEYS.for_language(interface_language(ctx)).lookup(key);
}

std::string_view app_text(ulvar::gui::Context& ctx, std::string_view english) {
    return APP_TEXTS.for_language(interface_language(ctx)).lookup(english);
}

// Translates first and fills afterwards, so `english` has to be the unfilled template; a text with
// its values already in place would not match a table key.
std::string app_text_format(ulvar::gui::Context& ctx, std::string_view english,
                            std::span<const ulvar::kit::MessageArg> args) {
    return ulvar::kit::catalog_format::format_message(app_text(ctx, english), args);
}

}  // namespace orrin::vale::ui
