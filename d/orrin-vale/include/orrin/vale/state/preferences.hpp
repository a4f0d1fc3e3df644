// The two user preferences (appearance and interface language) as one small
// JSON record under one key of the shell's store. Writing never silently
// replaces stored settings this program could not read or that another
// instance changed since they were read: the user must choose to replace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/synth/project/document/sha256.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/ulvar/shell/store.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kPreferencesKey = "orrin-vale.preferences.v1";
// A longer stored text is refused unread.
inline constexpr std::size_t kMaxPreferencesBytes = 16384;

// The result of the last read or write of the preferences.
enum class SettingsOutcome : std::uint8_t {
    Unreadable = 0,
    OtherVersion = 1,
    UnsupportedAppearance = 2,
    UnsupportedLanguage = 3,
    ChangedElsewhere = 4,
    InAgreement = 5,
};
// The status text each outcome shows; "Settings saved." for agreement.
std::string_view settings_outcome_text(SettingsOutcome outcome) noexcept;

inline constexpr std::string_view kReplacementPendingText = "Settings replacement will be saved with this session.";

// The base of the conflict check at save time.
struct LoadedPreferences {
    // A value existed under the key when it was last read or written.
    bool present = false;
    // SHA-256 of that text.
    synth::Digest digest{};
    // The user chose to replace the stored value.
    bool replace = false;
    SettingsOutcome outcome = SettingsOutcome::InAgreement;
    friend bool operator==(const LoadedPreferences&, const LoadedPreferences&) = default;
};

struct DecodedPreferences {
    ulvar::kit::Appearance appearance = ulvar::kit::Appearance::Dark;
    ulvar::kit::Language language = ulvar::kit::Language::English;
    SettingsOutcome outcome = SettingsOutcome::InAgreement;
    bool present = false;
    synth::Digest digest{};
};

// Any text (or none) gives an outcome; a failed one reads as dark and English.
DecodedPreferences decode_stored_preferences(std::optional<std::string_view> text);

// The compact record of a stored language (en or zh-CN).
std::string preferences_text(ulvar::kit::Appearance appearance, ulvar::kit::Language language);

// The text to write, or the outcome that forbids writing; updates `loaded`.
std::variant<std::string, SettingsOutcome> encode_stored_preferences(LoadedPreferences& loaded,
                                                                     std::optional<std::string_view> current,
                                                                     ulvar::kit::Language language,
                                                                     ulvar::kit::Appearance appearance);

// What `load_preferences` read.
struct LoadedSettings {
    ulvar::kit::ThemeOptions theme;
    ulvar::kit::Language language = ulvar::kit::Language::English;
    LoadedPreferences loaded;
};
// No store reads as no stored text.
LoadedSettings load_preferences(const ulvar::shell::Store* store);

// Writes the record under the key when allowed; the shell flushes the store
// right after its save hook. No store writes nothing and agrees.
SettingsOutcome store_preferences(LoadedPreferences& loaded, ulvar::shell::Store* store, ulvar::kit::ThemeOptions theme,
                                  ulvar::kit::Language language);

// The application state's members that the preferences read and write.
struct PreferenceFields {
    ulvar::kit::ThemeOptions& theme_options;
    ulvar::kit::Language& language;
    LoadedPreferences& loaded_preferences;
    SettingsOutcome& settings_outcome;
    std::string& status;
};

// Once, by the application's creator.
void apply_loaded_settings(const PreferenceFields& state, const ulvar::shell::Store* store);
// The shell's save hook's share for the preferences.
void app_save(const PreferenceFields& state, ulvar::shell::Store* store);
// The user's choice to replace the stored settings at the next save; asked
// for when the current outcome is a refusal, the status is set either way.
void replace_unreadable_settings(const PreferenceFields& state);

}  // namespace orrin::vale::app
