/*
 * Turns the stored preferences text into an appearance and a language and back, and judges whether
 * a save may replace what is stored. Decoding keeps a digest of the text it read; encoding
 * compares that digest with the text stored at the time of the save, so a change made in between
 * is noticed and not overwritten. A text that was refused blocks encoding until the replace flag
 * is set. Encoding updates the LoadedPreferences record, so the same record must be passed from
 * one save to the next.
 */
#include <span>

#include "orrin/base/assert.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/vale/state/preferences.hpp"

namespace orrin::vale::app {

namespace {

using ulvar::kit::Appearance;
using ulvar::kit::Language;

// Hashes the raw bytes, so two texts that differ only in spacing have different digests.
synth::Digest digest_of(std::string_view text) {
    return synth::sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// An exact match: "Dark" or " dark" gives nothing, whereas language_of forgives case and
// surrounding space.
std::optional<Appearance> appearance_of(std::string_view word) {
    if (word == "system") return Appearance::System;
    if (word == "light") return Appearance::Light;
    if (word == "dark") return Appearance::Dark;
    return std::nullopt;
}

std::string_view appearance_word(Appearance appearance) {
    switch (appearance) {
        case Appearance::System: return "system";
        case Appearance::Light: return "light";
        case Appearance::Dark: return "dark";
    }
    // Reached only by a value outside the enumerators; dark is also what refused() falls back to.
    return "dark";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Trimmed of white space and lower-cased (ASCII only).
std::optional<Language> language_of(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    std::string code(text);
    for (char& c : code)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::string_view c = code;
    // The separator is part of the prefix, so " EN-us " becomes "en-us" and is English, but "eng"
    // is not.
    if (c == "en" || c.starts_with("en-") || c.starts_with("en_")) return Language::English;
    if (c == "zh" || c == "zh-cn" || c == "zh_cn" || c == "zh-hans" || c == "zh_hans" || c.starts_with("zh-hans-") ||
        c.starts_with("zh-cn-"))
        return Language::ChineseSimplified;
    return std::nullopt;
}

// The three members in their order, each once, and nothing else.
bool has_exactly_the_three_members(const json::Value& root) {
    constexpr std::string_view kNames[]{"version", "appearance", "language"};
    std::size_t i = 0;
    for (const json::Member& member : root.members()) {
        // The bound is tested first, so a fourth member is refused before kNames is read past its
        // end. A repeated "version" fails at index 1, where "appearance" is expected.
        if (i == std::size(kNames) || member.name != kNames[i]) return false;
        ++i;
    }
    // A record that stops early ends here: with "version" alone i is 1, not 3.
    return i == std::size(kNames);
}

// Works on a copy that keeps present and digest, so a later replacement can still be checked
// against the refused text.
DecodedPreferences refused(DecodedPreferences decoded, SettingsOutcome outcome) {
    decoded.appearance = Appearance::Dark;
    decoded.language = Language::English;
    decoded.outcome = outcome;
    return decoded;
}

}  // namespace

std::string_view settings_outcome_text(SettingsOutcome outcome) noexcept {
    switch (outcome) {
        case SettingsOutcome::Unreadable: return "Saved settings could not be read. The original settings are kept.";
        case SettingsOutcome::OtherVersion:
            return "Saved settings use another version. The original settings are kept.";
        case SettingsOutcome::UnsupportedAppearance:
            return "Saved settings use an unsupported appearance. The original settings are kept.";
        case SettingsOutcome::UnsupportedLanguage:
            return "Saved settings use an unsupported language. The original settings are kept.";
        case SettingsOutcome::ChangedElsewhere: return "Saved settings changed. Review them before replacing them.";
        case SettingsOutcome::InAgreement: return "Settings saved.";
    }
    return "Saved settings could not be read. The original settings are kept.";
}

DecodedPreferences decode_stored_preferences(std::optional<std::string_view> text) {
    DecodedPreferences decoded;
    // Nothing stored is no refusal: the defaults of DecodedPreferences stand and present is not
    // set.
    if (!text) return decoded;
    decoded.present = true;
    // Taken before the checks, so that a refused text has a digest too; encode_stored_preferences
    // needs it to see that the same text is still stored.
    decoded.digest = digest_of(*text);
    if (text->size() > kMaxPreferencesBytes) return refused(decoded, SettingsOutcome::Unreadable);
    const auto document = json::Document::parse(*text);
    if (!document || !document->root().is_object() || !has_exactly_the_three_members(document->root()))
        return refused(decoded, SettingsOutcome::Unreadable);
    const json::Value root = document->root();
    // The unchecked dereference of find() relies on the member check above, as do the two further
    // down.
    const json::Value version = *root.find("version");
    // An integer written as such: 1.0 and 1e0 are other versions.
    if (!version.is_integer() || version.raw() != "1") return refused(decoded, SettingsOutcome::OtherVersion);
    const json::Value appearance = *root.find("appearance");
    const auto chosen = appearance.is_string() ? appearance_of(appearance.string()) : std::nullopt;
    if (!chosen) return refused(decoded, SettingsOutcome::UnsupportedAppearance);
    const json::Value language = *root.find("language");
    const auto spoken = language.is_string() ? language_of(language.string()) : std::nullopt;
    if (!spoken) return refused(decoded, SettingsOutcome::UnsupportedLanguage);
    decoded.appearance = *chosen;
    decoded.language = *spoken;
    return decoded;
}

// The order of the keys matters: has_exactly_the_three_members refuses any other. "zh-CN" reads
// back because language_of lower-cases it first.
std::string preferences_text(Appearance appearance, Language language) {
    json::Writer writer(json::Layout::Compact);
    writer.begin_object();
    writer.key("version");
    writer.signed_integer(1);
    writer.key("appearance");
    writer.string(appearance_word(appearance));
    writer.key("language");
    writer.string(language == Language::ChineseSimplified ? "zh-CN" : "en");
    writer.end_object();
    auto text = std::move(writer).finish();
    check(text.has_value(), "the preferences record is always written");
    return *std::move(text);
}

std::variant<std::string, SettingsOutcome> encode_stored_preferences(LoadedPreferences& loaded,
                                                                     std::optional<std::string_view> current,
                                                                     Language language, Appearance appearance) {
    if (loaded.outcome != SettingsOutcome::InAgreement && !loaded.replace) return loaded.outcome;
    // Two absent texts count as unchanged, one absent and one present as changed, and two present
    // ones are compared by digest.
    const bool changed = current.has_value() != loaded.present || (current && digest_of(*current) != loaded.digest);
    if (changed) {
        // The record now describes the text found, so a later call compares against that.
        // Permission to replace is withdrawn because it was given for the earlier text.
        loaded.present = current.has_value();
        loaded.digest = current ? digest_of(*current) : synth::Digest{};
        loaded.outcome = SettingsOutcome::ChangedElsewhere;
        loaded.replace = false;
        return SettingsOutcome::ChangedElsewhere;
    }
    std::string text = preferences_text(appearance, language);
    // The record already describes the new text before it is stored, so the caller must store it;
    // otherwise the next call reports ChangedElsewhere.
    loaded.present = true;
    loaded.digest = digest_of(text);
    loaded.replace = false;
    loaded.outcome = SettingsOutcome::InAgreement;
    return text;
}

}  // namespace orrin::vale::app
