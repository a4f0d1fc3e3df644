/*
 * Converts preferences to and from a small JSON object holding a version and two names. Decoding
 * goes from bytes to a parsed document, then to raw fields, and only then to enumerators, so each
 * stage has its own refusal. Encoding uses the same appearance table in the other direction, with
 * the enumerator's value as the index. Language is asymmetric: one fixed tag per language is
 * written, but many spellings are read.
 */
#include "orrin/codec/preferences/stored.hpp"

#include <array>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/base/white_space.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::codec {
namespace {

// The order is part of the contract: parse_appearance casts an index to Appearance and encode
// casts back, so reordering one side alone would swap meanings.
constexpr std::array<std::string_view, 3> kAppearanceNames{"system", "light", "dark"};
constexpr std::array<std::string_view, 2> kLanguageNames{"en", "zh-CN"};
constexpr json::Field kFields[] = {{"version"}, {"appearance"}, {"language"}};

}  // namespace

// Trims white space and lowers ASCII capitals before comparing, so " EN_us " becomes "en_us" and
// gives English. A tag that matches no rule, such as "fr", gives nullopt.
std::optional<LanguageCode> parse_language_tag(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    std::string tag(trimmed);
    for (char& c : tag) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::size_t n = tag.size();
    if (n == 1) return std::nullopt;
    if (n == 2) {
        if (tag == "en") return LanguageCode::English;
        if (tag == "zh") return LanguageCode::SimplifiedChinese;
        return std::nullopt;
    }
    // The separator is required, so "en-gb" matches but "eng" does not.
    if (tag.starts_with("en-") || tag.starts_with("en_")) return LanguageCode::English;
    if (n == 7 && (tag == "zh-hans" || tag == "zh_hans")) return LanguageCode::SimplifiedChinese;
    // Five-character tags end here, so "zh-tw" is refused; "en-us" has already returned above.
    if (n == 5)
        return (tag == "zh-cn" || tag == "zh_cn") ? std::optional(LanguageCode::SimplifiedChinese) : std::nullopt;
    if (n == 3 || n == 4) return std::nullopt;
    // The trailing hyphen keeps "zh-hansx" out while "zh-hans-cn" passes.
    if (n >= 8 && tag.starts_with("zh-hans-")) return LanguageCode::SimplifiedChinese;
    if (tag.starts_with("zh-cn-")) return LanguageCode::SimplifiedChinese;
    return std::nullopt;
}

std::string message(PreferencesRefusal refusal) {
    switch (refusal) {
        case PreferencesRefusal::Unreadable: return "stored preferences are unreadable";
        case PreferencesRefusal::UnsupportedVersion: return "stored preferences have an unsupported version";
        case PreferencesRefusal::UnsupportedAppearance: return "stored preferences name an unsupported appearance";
        case PreferencesRefusal::UnsupportedLanguage: return "stored preferences name an unsupported language";
    }
    // Reached only when the value equals none of the enumerators above.
    return "stored preferences are unreadable";
}

std::optional<Appearance> parse_appearance(std::string_view text) {
    for (std::size_t i = 0; i < kAppearanceNames.size(); ++i) {
        if (text == kAppearanceNames[i]) return static_cast<Appearance>(i);
    }
    return std::nullopt;
}

std::expected<Preferences, PreferencesRefusal> StoredPreferences::decode(std::string_view text) {
    if (text.size() > kMaxPreferencesBytes) return std::unexpected(PreferencesRefusal::Unreadable);
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(PreferencesRefusal::Unreadable);
    std::uint32_t version = 0;
    std::string appearance;
    std::string language;
    auto ok = json::read_record(doc->root(), {"struct StoredPreferences", kFields},
                                [&](std::size_t i, const json::Value& v) -> Status<json::Error> {
                                    // The index is the position in kFields: 0 is the version, 1
                                    // the appearance and 2 the language. Reordering that table
                                    // means changing this callback too.
                                    if (i == 0) {
                                        ORRIN_ASSIGN_OR_RETURN(version, json::read_u32(v));
                                        return {};
                                    }
                                    ORRIN_ASSIGN_OR_RETURN((i == 1 ? appearance : language), json::read_string(v));
                                    return {};
                                });
    if (!ok) return std::unexpected(PreferencesRefusal::Unreadable);
    // Checked ahead of the names, so a record of another version is reported as such even if its
    // names are unknown here.
    if (version != 1) return std::unexpected(PreferencesRefusal::UnsupportedVersion);
    const auto look = parse_appearance(appearance);
    if (!look) return std::unexpected(PreferencesRefusal::UnsupportedAppearance);
    const auto lang = parse_language_tag(language);
    if (!lang) return std::unexpected(PreferencesRefusal::UnsupportedLanguage);
    return Preferences{*lang, *look};
}

std::expected<std::string, PreferencesRefusal> StoredPreferences::encode(LanguageCode language, Appearance appearance) {
    const auto lang = static_cast<std::size_t>(language);
    const auto look = static_cast<std::size_t>(appearance);
    // An enum can hold a value outside its enumerators, which would index past the end of a name
    // table.
    if (lang >= kLanguageNames.size() || look >= kAppearanceNames.size()) {
        return std::unexpected(PreferencesRefusal::Unreadable);
    }
    // The output cap is the size limit that decode applies, so text returned here is never too
    // long to be read back.
    json::Writer w(json::Layout::Compact, kMaxPreferencesBytes, 128);
    w.begin_object();
    w.key("version");
    w.unsigned_integer(1);
    w.key("appearance");
    w.string(kAppearanceNames[look]);
    w.key("language");
    w.string(kLanguageNames[lang]);
    w.end_object();
    auto text = std::move(w).finish();
    if (!text) return std::unexpected(PreferencesRefusal::Unreadable);
    return std::move(*text);
}

}  // namespace orrin::codec
