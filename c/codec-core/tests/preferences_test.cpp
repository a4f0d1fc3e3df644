/*
 * Pins down how stored preferences are read and written: which language tags parse_language_tag
 * accepts, which refusal StoredPreferences::decode gives for a bad record, and the exact text
 * encode produces. The first two tests walk tables of input and expected result, printing the
 * input on a mismatch. The last one checks the size limit and feeds encoded text back to decode.
 */
#include "orrin/codec/preferences/stored.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orrin::codec {
namespace {

TEST(StoredPreferences, LanguageTags) {
    // Case and surrounding white space don't matter, including the UTF-8 bytes of U+3000 and
    // U+00A0. An underscore is accepted in zh_cn but not in zh_hans_cn or zh-cn_x, and eng shows
    // that a matching prefix isn't enough.
    const std::pair<std::string_view, std::optional<LanguageCode>> cases[] = {
        {"EN", LanguageCode::English},
        {"  en-US\t", LanguageCode::English},
        {"en_GB", LanguageCode::English},
        {"zh", LanguageCode::SimplifiedChinese},
        {"ZH-CN", LanguageCode::SimplifiedChinese},
        {"zh_cn", LanguageCode::SimplifiedChinese},
        {"zh-Hans", LanguageCode::SimplifiedChinese},
        {"zh-Hans-CN", LanguageCode::SimplifiedChinese},
        {"zh-CN-x", LanguageCode::SimplifiedChinese},
        {"\xE3\x80\x80zh\xC2\xA0", LanguageCode::SimplifiedChinese},
        {"zh-Hant", std::nullopt},
        {"zh-TW", std::nullopt},
        {"zh_hans_cn", std::nullopt},
        {"zh-cn_x", std::nullopt},
        {"eng", std::nullopt},
        {"fr", std::nullopt},
        {"e", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [tag, expected] : cases) EXPECT_EQ(parse_language_tag(tag), expected) << tag;
}

TEST(StoredPreferences, DecodeRefusalsInOrder) {
    using R = PreferencesRefusal;
    // Records with several faults fix the order of the checks: structure first, then version,
    // appearance and language. Version 2 with Dark and fr is refused for its version alone. Keys
    // may be reordered and an array is read by position, but an extra or missing key makes the
    // record unreadable.
    const std::pair<std::string, std::expected<Preferences, R>> cases[] = {
        {R"({"version":1,"appearance":"light","language":" ZH-hans "})",
         Preferences{LanguageCode::SimplifiedChinese, Appearance::Light}},
        {R"([1,"system","en"])", Preferences{LanguageCode::English, Appearance::System}},
        {R"({"language":"en","version":1,"appearance":"dark"} )", Preferences{LanguageCode::English, Appearance::Dark}},
        {R"({"version":1,"appearance":"dark","language":"en","extra":0})", std::unexpected(R::Unreadable)},
        {R"({"version":1,"appearance":"dark"})", std::unexpected(R::Unreadable)},
        {R"({"version":"1","appearance":"dark","language":"en"})", std::unexpected(R::Unreadable)},
        {R"({"version":1,"appearance":"dark","language":"en"}x)", std::unexpected(R::Unreadable)},
        {"not json", std::unexpected(R::Unreadable)},
        {R"({"version":2,"appearance":"Dark","language":"fr"})", std::unexpected(R::UnsupportedVersion)},
        {R"({"version":1,"appearance":"Dark","language":"fr"})", std::unexpected(R::UnsupportedAppearance)},
        {R"({"version":1,"appearance":"dark","language":"fr"})", std::unexpected(R::UnsupportedLanguage)},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(StoredPreferences::decode(text), expected) << text;
}

TEST(StoredPreferences, SizeLimitAndRoundTrip) {
    std::string record = R"({"version":1,"appearance":"dark","language":"en"})";
    // Trailing spaces keep the JSON valid, so only the length decides: exactly
    // kMaxPreferencesBytes passes and one byte more is refused.
    std::string padded = record + std::string(kMaxPreferencesBytes - record.size(), ' ');
    EXPECT_TRUE(StoredPreferences::decode(padded));
    padded.push_back(' ');
    EXPECT_EQ(StoredPreferences::decode(padded), std::unexpected(PreferencesRefusal::Unreadable));

    auto text = StoredPreferences::encode(LanguageCode::English, Appearance::System);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"version":1,"appearance":"system","language":"en"})");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(StoredPreferences::decode(*text), (Preferences{LanguageCode::English, Appearance::System}));
    EXPECT_EQ(StoredPreferences::encode(LanguageCode::SimplifiedChinese, Appearance::Dark),
              R"({"version":1,"appearance":"dark","language":"zh-CN"})");
}

}  // namespace
}  // namespace orrin::codec
