// The slot the application keeps for its stored settings: what was last read
// or written under the preferences key (by its SHA-256), the status of that
// text and the user's confirmation. Saves never overwrite a text that could
// not be read, or one another writer changed since, until the user confirms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/codec/preferences/stored.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::service {

using codec::Appearance;
using codec::LanguageCode;

enum class PreferencesStatus : std::uint8_t {
    Unreadable = 0,
    UnsupportedVersion = 1,
    UnsupportedAppearance = 2,
    UnsupportedLanguage = 3,
    Changed = 4,
    InOrder = 5,
};

// The text the application shows for a status; empty for InOrder.
std::string message(PreferencesStatus status);

struct PreferencesSlot {
    bool stored_present = false;
    synth::Digest stored_sha256{};
    // Set by the application when the user confirms replacing settings whose
    // status is not InOrder; every save clears it.
    bool replace_confirmed = false;
    PreferencesStatus status = PreferencesStatus::InOrder;
    LanguageCode language = LanguageCode::English;
    Appearance appearance = Appearance::Dark;
};

// The slot for the text stored under the key, nullopt when it holds nothing.
PreferencesSlot decode_stored_preferences(std::optional<std::string_view> stored);

// The text to store for `language` and `appearance`, or the status that
// refuses the save. `current` is the stored text read just before the call.
Result<std::string, PreferencesStatus> encode_stored_preferences(PreferencesSlot& slot,
                                                                 std::optional<std::string_view> current,
                                                                 LanguageCode language, Appearance appearance);

}  // namespace orrin::service
