/*
 * Checks how stored preferences are decoded into a slot and when a save may replace them. The slot
 * remembers what it was decoded from, and a save compares that with the store's current text
 * before it encodes new text. A mismatch or an unsupported text blocks saving until
 * replace_confirmed is set, and a successful save uses the confirmation up. The tests pass the
 * store's content in as strings, so no real store is touched.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "orrin/service/cli/preferences.hpp"

namespace orrin::service {
namespace {

using SlotStatus = PreferencesStatus;

// Serves both as stored input and as the exact text a save of the defaults must produce, key order
// included.
const std::string kDarkEnglish = R"({"version":1,"appearance":"dark","language":"en"})";

// The status of a save, InOrder with the text when it wrote.
SlotStatus save(PreferencesSlot& slot, std::optional<std::string_view> current, std::string* written = nullptr,
                LanguageCode language = LanguageCode::English, Appearance appearance = Appearance::Dark) {
    // Encoding changes the slot as well: it records the new text or the refusal, so consecutive
    // calls on one slot build on each other.
    auto text = encode_stored_preferences(slot, current, language, appearance);
    if (!text) return text.error();
    // Assigned only after encoding is done, because `current` may be a view of this same string.
    if (written) *written = *text;
    return SlotStatus::InOrder;
}

TEST(PreferencesSlot, AnEmptyStoreGivesTheDefaultsAndTheFirstSaveWritesThem) {
    // nullopt stands for a store without the key, which is in order and not an error.
    PreferencesSlot slot = decode_stored_preferences(std::nullopt);
    EXPECT_FALSE(slot.stored_present);
    EXPECT_EQ(slot.status, SlotStatus::InOrder);
    EXPECT_EQ(slot.language, LanguageCode::English);
    EXPECT_EQ(slot.appearance, Appearance::Dark);
    std::string written;
    EXPECT_EQ(save(slot, std::nullopt, &written), SlotStatus::InOrder);
    EXPECT_EQ(written, kDarkEnglish);
    EXPECT_TRUE(slot.stored_present);
    // The next save finds its own text and writes again.
    EXPECT_EQ(save(slot, written, &written, LanguageCode::SimplifiedChinese, Appearance::Light), SlotStatus::InOrder);
    EXPECT_EQ(written, R"({"version":1,"appearance":"light","language":"zh-CN"})");
}

// Both an object with its keys in any order and the array [version, appearance, language] are
// accepted. Language tags are trimmed and matched without regard to case, so " EN-gb " is English,
// but appearance must match exactly and "Dark" is refused. The padded texts mark the limit: 16384
// bytes are read, 16385 are not. A refused text gives both defaults, even if one of its values was
// valid: version 2 with "light" still yields Dark.
TEST(PreferencesSlot, StoredTextsDecodeToTheirStatus) {
    // clang-format off
    const struct { std::string text; SlotStatus status; LanguageCode language; Appearance appearance; } cases[] = {
        {R"([1,"light","zh-CN"])", SlotStatus::InOrder, LanguageCode::SimplifiedChinese, Appearance::Light},
        {R"({"language":" EN-gb ","version":1,"appearance":"system"})", SlotStatus::InOrder, LanguageCode::English, Appearance::System},
        {kDarkEnglish + std::string(16384 - kDarkEnglish.size(), ' '), SlotStatus::InOrder, LanguageCode::English, Appearance::Dark},
        {kDarkEnglish + std::string(16385 - kDarkEnglish.size(), ' '), SlotStatus::Unreadable, LanguageCode::English, Appearance::Dark},
        {R"({"version":1,"appearance":"dark","language":"en","theme":1})", SlotStatus::Unreadable, LanguageCode::English, Appearance::Dark},
        {R"({"version":2,"appearance":"light","language":"en"})", SlotStatus::UnsupportedVersion, LanguageCode::English, Appearance::Dark},
        {R"({"version":1,"appearance":"Dark","language":"en"})", SlotStatus::UnsupportedAppearance, LanguageCode::English, Appearance::Dark},
        {R"({"version":1,"appearance":"light","language":"zh-TW"})", SlotStatus::UnsupportedLanguage, LanguageCode::English, Appearance::Dark},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Cut to 80 characters because the padded cases are over 16000 long.
        SCOPED_TRACE(c.text.substr(0, 80));
        const PreferencesSlot slot = decode_stored_preferences(c.text);
        // Present even when the text could not be used, which separates a bad store from an empty
        // one.
        EXPECT_TRUE(slot.stored_present);
        EXPECT_EQ(slot.status, c.status);
        EXPECT_EQ(slot.language, c.language);
        EXPECT_EQ(slot.appearance, c.appearance);
    }
}

TEST(PreferencesSlot, AChangedStoreIsNotOverwrittenUntilConfirmed) {
    const std::string other = R"({"version":1,"appearance":"light","language":"en"})";
    const struct {
        const char* what;
        std::optional<std::string_view> current;
    } changes[] = {{"rewritten by another writer", other}, {"key removed", std::nullopt}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        PreferencesSlot slot = decode_stored_preferences(kDarkEnglish);
        ASSERT_EQ(slot.status, SlotStatus::InOrder);
        // The slot was decoded from kDarkEnglish, so other text or a missing key means that
        // someone else changed the store.
        EXPECT_EQ(save(slot, change.current), SlotStatus::Changed);
        EXPECT_EQ(slot.status, SlotStatus::Changed);
        EXPECT_EQ(save(slot, change.current), SlotStatus::Changed);  // refused until confirmed
        slot.replace_confirmed = true;
        std::string written;
        EXPECT_EQ(save(slot, change.current, &written), SlotStatus::InOrder);
        EXPECT_EQ(written, kDarkEnglish);
        // One confirmation covers one write. The save after it passes without another, because the
        // slot now expects the text just written.
        EXPECT_FALSE(slot.replace_confirmed);
        EXPECT_EQ(save(slot, written), SlotStatus::InOrder);
    }
    // A store filled by another writer after an empty start is a change too.
    PreferencesSlot slot = decode_stored_preferences(std::nullopt);
    // An empty start counts as a known state too: text found where none was expected is a change.
    EXPECT_EQ(save(slot, other), SlotStatus::Changed);
    // A change seen after the confirmation refuses again.
    slot.replace_confirmed = true;
    // The confirmation was given for the store holding `other`. The text is now kDarkEnglish, so
    // the save is refused and the confirmation is dropped, although this is the very text it would
    // write.
    EXPECT_EQ(save(slot, kDarkEnglish), SlotStatus::Changed);
    EXPECT_FALSE(slot.replace_confirmed);
}

TEST(PreferencesSlot, AnUnsupportedStoreRefusesSavesUntilConfirmed) {
    const std::string stored = R"({"version":1,"appearance":"Dark","language":"en"})";
    PreferencesSlot slot = decode_stored_preferences(stored);
    ASSERT_EQ(slot.status, SlotStatus::UnsupportedAppearance);
    // The store has not changed since decoding; the refusal comes from the unsupported value
    // alone, and repeating the save does not wear it down.
    EXPECT_EQ(save(slot, stored), SlotStatus::UnsupportedAppearance);
    EXPECT_EQ(save(slot, stored), SlotStatus::UnsupportedAppearance);
    slot.replace_confirmed = true;
    std::string written;
    EXPECT_EQ(save(slot, stored, &written), SlotStatus::InOrder);
    EXPECT_EQ(written, kDarkEnglish);
    EXPECT_EQ(message(SlotStatus::Changed), "Saved settings changed. Review them before replacing them.");
    // A slot in order has nothing to tell the user, so its text is empty.
    EXPECT_EQ(message(SlotStatus::InOrder), "");
}

}  // namespace
}  // namespace orrin::service
