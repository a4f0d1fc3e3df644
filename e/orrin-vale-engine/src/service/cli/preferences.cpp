/*
 * Reads and writes the saved settings text while guarding against overwriting something the user
 * has not seen. Decoding fills a slot with the settings, a status and the digest of the text, and
 * encoding later compares that digest with the text stored now. The slot is the shared state, so
 * the same one must go through both calls.
 */
#include "orrin/service/cli/preferences.hpp"

#include <cstdint>

namespace orrin::service {
namespace {

// A refusal of the record's reader is the status of the same code.
static_assert(static_cast<int>(PreferencesStatus::Unreadable) ==
              static_cast<int>(codec::PreferencesRefusal::Unreadable));
// decode_stored_preferences casts a refusal straight to a status. Only the first and last codes
// are compared, so those in between must keep the same order in both enums.
static_assert(static_cast<int>(PreferencesStatus::UnsupportedLanguage) ==
              static_cast<int>(codec::PreferencesRefusal::UnsupportedLanguage));

synth::Digest digest_of(std::string_view text) {
    return synth::sha256({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

std::string message(PreferencesStatus status) {
    switch (status) {
        case PreferencesStatus::Unreadable: return "Saved settings could not be read. The original settings are kept.";
        case PreferencesStatus::UnsupportedVersion:
            return "Saved settings use another version. The original settings are kept.";
        case PreferencesStatus::UnsupportedAppearance:
            return "Saved settings use an unsupported appearance. The original settings are kept.";
        case PreferencesStatus::UnsupportedLanguage:
            return "Saved settings use an unsupported language. The original settings are kept.";
        case PreferencesStatus::Changed: return "Saved settings changed. Review them before replacing them.";
        case PreferencesStatus::InOrder: return {};
    }
    return {};
}

PreferencesSlot decode_stored_preferences(std::optional<std::string_view> stored) {
    PreferencesSlot slot;
    if (!stored) return slot;
    slot.stored_present = true;
    // Recorded before decoding, so a text that cannot be read can still be recognised as unchanged
    // when it is to be replaced.
    slot.stored_sha256 = digest_of(*stored);
    const auto preferences = codec::StoredPreferences::decode(*stored);
    if (!preferences) {
        slot.status = static_cast<PreferencesStatus>(preferences.error());
        return slot;
    }
    slot.language = preferences->language;
    slot.appearance = preferences->appearance;
    return slot;
}

Result<std::string, PreferencesStatus> encode_stored_preferences(PreferencesSlot& slot,
                                                                 std::optional<std::string_view> current,
                                                                 LanguageCode language, Appearance appearance) {
    // Any status but InOrder blocks the save until the replacement is confirmed.
    if (slot.status != PreferencesStatus::InOrder && !slot.replace_confirmed) return fail(slot.status);
    const std::optional<synth::Digest> current_digest =
        current ? std::optional(digest_of(*current)) : std::optional<synth::Digest>();
    // A text that appeared or vanished counts as changed. The digests are compared only when both
    // exist, so the dereference is valid.
    const bool changed =
        slot.stored_present != current.has_value() || (slot.stored_present && *current_digest != slot.stored_sha256);
    if (changed) {
        // Later saves compare against the text seen now, once confirmed.
        slot.stored_present = current.has_value();
        slot.stored_sha256 = current_digest.value_or(synth::Digest{});
        // A confirmation covers only the text it was given for, so the next save needs a new one.
        slot.replace_confirmed = false;
        slot.status = PreferencesStatus::Changed;
        return fail(PreferencesStatus::Changed);
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, codec::StoredPreferences::encode(language, appearance),
                                [](codec::PreferencesRefusal) { return PreferencesStatus::Unreadable; });
    slot.stored_present = true;
    // The slot now treats the returned text as stored. If the caller does not store it, the next
    // save finds a difference and answers Changed.
    slot.stored_sha256 = digest_of(text);
    slot.replace_confirmed = false;
    slot.status = PreferencesStatus::InOrder;
    return text;
}

}  // namespace orrin::service
