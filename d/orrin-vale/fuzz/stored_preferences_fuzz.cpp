// Any text under the preferences key gives an outcome. One in agreement
// re-encodes to the compact record, which decodes to the same appearance and
// language; a refusal reads as dark and English.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/vale/state/preferences.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::vale::app;
    namespace kit = orrin::ulvar::kit;
    // The view has a length and no terminator, so the text may contain NUL bytes and must not be
    // read past its size.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const DecodedPreferences decoded = decode_stored_preferences(text);
    orrin::check(decoded.present, "a stored text is present");
    const auto outcome = static_cast<std::uint8_t>(decoded.outcome);
    orrin::check(outcome <= 3 || decoded.outcome == SettingsOutcome::InAgreement, "decoding gives outcome 0-3 or 5");
    // A refusal ends here, since the round trip below needs an appearance and language that were
    // really read.
    if (decoded.outcome != SettingsOutcome::InAgreement) {
        orrin::check(decoded.appearance == kit::Appearance::Dark && decoded.language == kit::Language::English,
                     "a refusal reads as dark and English");
        return 0;
    }
    // Carries the digest of the same text that is passed as stored below, so the encoder sees a
    // record unchanged since loading and has no cause to refuse.
    LoadedPreferences loaded{.present = true, .digest = decoded.digest, .replace = false, .outcome = decoded.outcome};
    const auto encoded = encode_stored_preferences(loaded, text, decoded.language, decoded.appearance);
    // Gives null when the encoder returned something other than text, so it is checked before
    // being dereferenced.
    const auto* written = std::get_if<std::string>(&encoded);
    orrin::check(written != nullptr, "agreement with the stored text writes");
    orrin::check(*written == preferences_text(decoded.appearance, decoded.language), "the compact record");
    const DecodedPreferences again = decode_stored_preferences(*written);
    // The digest must survive the rewrite as well as the two settings.
    orrin::check(again.outcome == SettingsOutcome::InAgreement && again.appearance == decoded.appearance &&
                     again.language == decoded.language && again.digest == loaded.digest,
                 "the record decodes to what was encoded");
    return 0;
}
