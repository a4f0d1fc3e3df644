// The application's saved settings as one small JSON text: the interface
// appearance and language. The reader refuses with a reason code and never
// changes the stored text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orrin::codec {

inline constexpr std::string_view kPreferencesKey = "orrin-vale.preferences.v1";
inline constexpr std::size_t kMaxPreferencesBytes = 16384;

enum class Appearance : std::uint8_t { System = 0, Light = 1, Dark = 2 };

// The first two interface languages.
enum class LanguageCode : std::uint8_t { English = 0, SimplifiedChinese = 1 };

enum class PreferencesRefusal : std::uint8_t {
    Unreadable = 0,
    UnsupportedVersion = 1,
    UnsupportedAppearance = 2,
    UnsupportedLanguage = 3,
};

std::string message(PreferencesRefusal refusal);

struct Preferences {
    LanguageCode language = LanguageCode::English;
    Appearance appearance = Appearance::Dark;
    friend bool operator==(const Preferences&, const Preferences&) = default;
};

struct StoredPreferences {
    static std::expected<Preferences, PreferencesRefusal> decode(std::string_view text);
    static std::expected<std::string, PreferencesRefusal> encode(LanguageCode language, Appearance appearance);
};

std::optional<LanguageCode> parse_language_tag(std::string_view text);
std::optional<Appearance> parse_appearance(std::string_view text);

}  // namespace orrin::codec
