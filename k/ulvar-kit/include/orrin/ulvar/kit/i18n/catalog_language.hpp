// Interface languages, catalogs of texts by key with their lookup order
// (active language, then English, then the key), plural categories and
// decimal commas.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/ulvar/kit/i18n/catalog_format.hpp"

namespace orrin::ulvar::kit {

enum class Language : std::uint8_t {
    English = 0,
    ChineseSimplified = 1,
    ChineseTraditional = 2,
    Japanese = 3,
    Korean = 4,
    German = 5,
    French = 6,
    Spanish = 7,
    Portuguese = 8,
    Russian = 9,
};
inline constexpr std::size_t kLanguageCount = 10;
// An optional language byte with nothing stored.
inline constexpr std::uint8_t kNoLanguage = 10;

// "en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru".
std::string_view language_code(Language language);
// An optional language byte as a language: 10 and anything unknown are English.
Language language_or_english(std::uint8_t language);

enum class PluralCategory : std::uint8_t { One = 0, Few = 1, Many = 2, Other = 3 };
PluralCategory plural_category(Language language, std::uint64_t n);

struct CatalogEntry {
    std::string_view key;
    std::string_view text;
};

struct LanguageTable {
    std::span<const CatalogEntry> entries;
    Language language = Language::English;
};

// The keys of one counted message.
struct PluralKey {
    std::string_view other;
    std::optional<std::string_view> one;
    std::optional<std::string_view> few;
    std::optional<std::string_view> many;
};

// Borrows its tables; built where needed.
struct Catalog {
    std::span<const CatalogEntry> english;
    std::span<const LanguageTable> languages;
    Language active = Language::English;

    // The active language's text, else the English, else the key.
    std::string_view lookup(std::string_view key) const;
    static std::optional<std::string_view> find_entry(std::span<const CatalogEntry> entries, std::string_view key);
    // The counted message for `count`, filled with "count" and `args`, into
    // `out` (replacing it), which keeps its storage: with at most three
    // `args`, a text that fits allocates nothing.
    void lookup_count(std::string& out, const PluralKey& key, std::uint64_t count,
                      std::span<const MessageArg> args) const;
    // The same as an owned text.
    std::string lookup_count(const PluralKey& key, std::uint64_t count, std::span<const MessageArg> args) const {
        std::string out;
        lookup_count(out, key, count, args);
        return out;
    }

private:
    // The first table of the active language, when it is not English.
    const LanguageTable* active_table() const;
};

namespace catalog_language {
// Replaces the first "." by "," for languages that write a decimal comma,
// when the text (less one leading U+2212) is a plain decimal number.
std::string localize_decimal(Language language, std::string text);
}  // namespace catalog_language

}  // namespace orrin::ulvar::kit
