// Arbitrary bytes as the stored preferences text and as a language tag: a
// record that reads writes back to a text that reads as the same record and
// writes the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/codec/preferences/stored.hpp"

using namespace orrin::codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)parse_language_tag(text);
    (void)parse_appearance(text);

    // Two leading bytes as raw codes: values outside the enums are refused, never written.
    if (size >= 2) {
        const auto language = static_cast<LanguageCode>(data[0]);
        const auto appearance = static_cast<Appearance>(data[1]);
        const auto text_of = StoredPreferences::encode(language, appearance);
        const bool known = data[0] <= 1 && data[1] <= 2;
        if (text_of.has_value() != known) std::abort();
        if (known) {
            const auto back = StoredPreferences::decode(*text_of);
            if (!back || back->language != language || back->appearance != appearance) std::abort();
        }
    }

    const auto read = StoredPreferences::decode(text);
    if (!read) return 0;
    if (size > kMaxPreferencesBytes) std::abort();
    const auto written = StoredPreferences::encode(read->language, read->appearance);
    if (!written) std::abort();
    const auto again = StoredPreferences::decode(*written);
    if (!again || *again != *read) std::abort();
    const auto rewritten = StoredPreferences::encode(again->language, again->appearance);
    if (!rewritten || *rewritten != *written) std::abort();
    return 0;
}
