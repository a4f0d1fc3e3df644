/*
 * Checks text lookup in the kit's catalogs in two layers. The Catalog tests build small tables and
 * templates by hand and pin the rules: which plural category a number takes, where a missing key
 * falls back to, how braces are filled in and when a decimal point becomes a comma. The KitTexts
 * tests then compare the kit's own tables row by row with the English one, and follow the language
 * stored in a gui context through to a lookup.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/ulvar/kit/i18n/kit_texts.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {
namespace {

using catalog_format::format_message;
using catalog_language::localize_decimal;

// Russian goes by the last digits: 21 is One, but 11 is Many, and 112 is Many because it ends in
// 12, while 104 is Few. French, Portuguese and Spanish take Many at an exact million; in French
// and Portuguese 1000001 drops back to Other.
TEST(Catalog, PluralCategoriesByLanguage) {
    using enum PluralCategory;
    // clang-format off
    const struct { Language lang; std::uint64_t n; PluralCategory want; } cases[] = {
        {Language::Russian, 1, One}, {Language::Russian, 21, One}, {Language::Russian, 11, Many},
        {Language::Russian, 2, Few}, {Language::Russian, 3, Few}, {Language::Russian, 4, Few},
        {Language::Russian, 22, Few}, {Language::Russian, 104, Few}, {Language::Russian, 0, Many},
        {Language::Russian, 12, Many}, {Language::Russian, 13, Many}, {Language::Russian, 14, Many},
        {Language::Russian, 112, Many},
        {Language::French, 0, One}, {Language::French, 1, One}, {Language::French, 1000000, Many},
        {Language::French, 2000000, Many}, {Language::French, 1000001, Other},
        {Language::Portuguese, 0, One}, {Language::Portuguese, 1000000, Many}, {Language::Portuguese, 1000001, Other},
        {Language::Spanish, 0, Other}, {Language::Spanish, 1, One}, {Language::Spanish, 1000000, Many},
        {Language::English, 1, One}, {Language::English, 0, Other}, {Language::German, 2, Other},
        {Language::Japanese, 1, Other}, {Language::Korean, 1000000, Other},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(plural_category(c.lang, c.n), c.want) << static_cast<int>(c.lang) << " " << c.n;
    }
}

// A lookup tries the first table of the active language, then English, and at last returns the key
// itself as the text.
TEST(Catalog, LookupOrderAndCountedMessages) {
    constexpr CatalogEntry english[] = {
        {"a", "A"}, {"only.en", "English only"}, {"n.one", "{count} thing"}, {"n.other", "{count} things"}};
    constexpr CatalogEntry ru_first[] = {{"a", "А"}, {"n.other", "{count} вещи"}, {"n.many", "{count} вещей"}};
    constexpr CatalogEntry ru_second[] = {{"only.en", "second table"}};
    constexpr CatalogEntry de[] = {{"n.other", "{count} Dinge"}};
    // Order matters when two tables claim the same language: ru_first hides ru_second completely,
    // even for keys that ru_first lacks.
    const LanguageTable tables[] = {
        {ru_first, Language::Russian}, {ru_second, Language::Russian}, {de, Language::German}};
    Catalog c{english, tables, Language::Russian};
    EXPECT_EQ(c.lookup("a"), "А");
    EXPECT_EQ(c.lookup("only.en"), "English only");  // a miss in the first table is not looked up in a second
    EXPECT_EQ(c.lookup("nowhere"), "nowhere");
    const PluralKey no_few{"n.other", "n.one", std::nullopt, "n.many"};
    // 3 is Few in Russian, but this key names no few form, so the other form is used. 5 is Many
    // and has a form of its own.
    EXPECT_EQ(c.lookup_count(no_few, 3, {}), "3 вещи");
    EXPECT_EQ(c.lookup_count(no_few, 5, {}), "5 вещей");
    // The computed count shadows a caller's own.
    const MessageArg own_count[] = {{"count", "x"}};
    EXPECT_EQ(c.lookup_count(no_few, 11, own_count), "11 вещей");
    c.active = Language::German;
    // 1 is One in German; with no one form in the key, n.other serves for a single item too.
    EXPECT_EQ(c.lookup_count({"n.other", std::nullopt, std::nullopt, std::nullopt}, 1, {}), "1 Dinge");
    c.active = Language::English;
    EXPECT_EQ(c.lookup_count({"n.other", std::nullopt, std::nullopt, std::nullopt}, 1, {}), "1 things");
    // A form that is named but found in no table does not fall back to n.other: its key comes out
    // as the text.
    EXPECT_EQ(c.lookup_count({"n.other", "n.missing", std::nullopt, std::nullopt}, 1, {}), "n.missing");
    // The largest 64-bit unsigned count must print in full, so it may not pass through a signed or
    // floating type on the way.
    EXPECT_EQ(c.lookup_count({"n.other", "n.one", std::nullopt, std::nullopt}, 18446744073709551615u, {}),
              "18446744073709551615 things");
}

// Doubled braces stand for one literal brace, and a brace group that is no known name stays as
// written: in "{a{b}" the first brace is kept and {b} becomes B. A decimal comma is put in only
// when the whole string is a number with one point, so "12.5" changes in French but "12.5 s" and
// "1.2.3" do not.
TEST(Catalog, TemplatesAndDecimalCommas) {
    // The first of two arguments with the same name wins, so {name} gives N. The value "{x}" shows
    // that inserted text is not scanned for placeholders again.
    const MessageArg args[] = {{"name", "N"}, {"b", "B"}, {"count", "{x}"}, {"name", "second"}};
    // clang-format off
    const struct { std::string_view templ, want; } cases[] = {
        {"{{name}}", "{name}"}, {"{{{name}}}", "{N}"}, {"{a{b}", "{aB"}, {"{ name }", "{ name }"}, {"{}", "{}"},
        {"{1x}", "{1x}"}, {"a}b", "a}b"}, {"x {count", "x {count"}, {"{", "{"}, {"}", "}"}, {"", ""},
        {"{missing} {name}", "{missing} N"}, {"{count}", "{x}"}, {"{na-me}", "{na-me}"}, {"}}{{", "}{"},
        {"{é}", "{é}"}, {"{_a1}", "{_a1}"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(format_message(c.templ, args), c.want) << c.templ;

    // clang-format off
    const struct { Language lang; std::string_view in, want; } decimals[] = {
        {Language::French, "12.5", "12,5"}, {Language::French, "\u22123.25", "\u22123,25"},
        {Language::French, "1e3", "1e3"}, {Language::French, "1.2.3", "1.2.3"}, {Language::French, "12.5 s", "12.5 s"},
        {Language::German, "-0.5e-3", "-0,5e-3"}, {Language::Russian, ".5", ",5"}, {Language::Spanish, ".", "."},
        {Language::English, "12.5", "12.5"}, {Language::Japanese, "12.5", "12.5"}, {Language::Portuguese, "1.e", "1.e"},
    };
    // clang-format on
    for (const auto& d : decimals) EXPECT_EQ(localize_decimal(d.lang, std::string(d.in)), d.want) << d.in;
}

// Walks the string one encoded character at a time, checking lead and continuation bytes; an empty
// string passes.
bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xC3 shifted right by 5 is 6, so two
        // bytes. A stray continuation byte such as 0x80 matches no pattern and gives 0.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length is checked before the inner loop, which would otherwise read past the end of
        // a cut-off character.
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        }
        i += len;
    }
    return true;
}

// The placeholder names of a text, in order (with repeats).
std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> names;
    for (std::size_t i = text.find('{'); i != std::string_view::npos; i = text.find('{', i + 1)) {
        const std::size_t end = text.find('}', i);
        // An opening brace with no closing one ends the scan; the names found so far are kept.
        if (end == std::string_view::npos) break;
        names.emplace_back(text.substr(i + 1, end - i - 1));
    }
    return names;
}

TEST(KitTexts, EveryTableHasTheEnglishKeysAndPlaceholders) {
    ASSERT_EQ(KIT_CATALOG.english.size(), kKitTextCount);
    ASSERT_EQ(KIT_CATALOG.languages.size(), 9u);
    std::set<std::string_view> keys;
    for (const CatalogEntry& e : KIT_CATALOG.english) EXPECT_TRUE(keys.insert(e.key).second) << e.key;
    for (std::size_t t = 0; t < KIT_CATALOG.languages.size(); ++t) {
        const LanguageTable& table = KIT_CATALOG.languages[t];
        // Tables sit in enum order with English, value 0, left out: French has value 6 and so must
        // be at index 5.
        EXPECT_EQ(static_cast<std::size_t>(table.language), t + 1);
        // This has to stop the test on a mismatch, because the loop below indexes both tables with
        // the same row number.
        ASSERT_EQ(table.entries.size(), kKitTextCount) << language_code(table.language);
        for (std::size_t row = 0; row < kKitTextCount; ++row) {
            const CatalogEntry& en = KIT_CATALOG.english[row];
            const CatalogEntry& tr = table.entries[row];
            const std::string where =
                std::string(language_code(table.language)) + " row " + std::to_string(row) + " " + std::string(en.key);
            EXPECT_EQ(tr.key, en.key) << where;
            EXPECT_TRUE(valid_utf8(tr.text)) << where;
            // placeholders() does not understand doubled braces, so a translation containing them
            // would make the name comparison below meaningless.
            EXPECT_EQ(tr.text.find("{{"), std::string_view::npos) << where;
            EXPECT_EQ(tr.text.find("}}"), std::string_view::npos) << where;
            std::vector<std::string> want = placeholders(en.text);
            std::vector<std::string> got = placeholders(tr.text);
            // The set drops repeats, so equal sizes mean that no placeholder occurs twice in the
            // translation.
            EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << where;
            // Both lists are sorted because a translation may put its placeholders in another
            // order than English does.
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << where;
        }
    }
    EXPECT_EQ(KIT_CATALOG.english[90].text, "Starting...");
    EXPECT_EQ(KIT_CATALOG.english[54].text, "Latest: {latest}  (min {min} \u00b7 max {max})");
}

TEST(KitTexts, LookupsByLanguageAndTheKitLanguageState) {
    // kit_text returns the raw template, with {count} still in place; lookup_count is what fills
    // it in.
    EXPECT_EQ(kit_text(9, "command.count.many"), "{count} команд");
    EXPECT_EQ(kit_text(kNoLanguage, "window.close"), "Close");
    EXPECT_EQ(kit_text(0, "window.close"), "Close");
    EXPECT_EQ(kit_text(5, "window.close"), "Schließen");
    EXPECT_EQ(kit_text(3, "app.key"), "app.key");
    const Catalog ru = KIT_CATALOG.with_active(Language::Russian);
    EXPECT_EQ(ru.lookup_count(kCommandCountKey, 5, {}), "5 команд");
    EXPECT_EQ(ru.lookup_count(kCommandCountKey, 3, {}), "3 команды");
    EXPECT_EQ(ru.lookup_count(kCommandCountKey, 21, {}), "21 команда");
    const Catalog ja = KIT_CATALOG.with_active(Language::Japanese);
    for (const std::uint64_t n : {0u, 1u, 7u})
        EXPECT_EQ(ja.lookup_count(kSearchResultKey, n, {}), std::to_string(n) + " 件");
    EXPECT_EQ(ja.lookup("orrin.app.key"), "orrin.app.key");

    gui::testing::Harness h;
    gui::Context& ctx = h.ctx();
    EXPECT_EQ(active_kit_language(ctx), kNoLanguage);
    EXPECT_EQ(kit_catalog(ctx).lookup("window.close"), "Close");
    // Setting the language changes the active number in the context and also persists its code,
    // here "fr", under the selection key.
    set_kit_language(ctx, Language::French);
    EXPECT_EQ(active_kit_language(ctx), 6);
    EXPECT_EQ(ctx.memory().get_persisted<std::string>(fixed_id(kLanguageSelectionKey)), "fr");
    {
        // The guard covers a lookup through the context and one by number; neither may allocate on
        // the heap. The number 3 selects Japanese even though the context is set to French.
        orrin::testing::AllocationGuard guard;
        EXPECT_EQ(kit_catalog(ctx).lookup("window.close"), "Fermer");
        EXPECT_EQ(kit_text(3, "roll.strip"), "16分3連符");
        EXPECT_EQ(guard.counts().allocations, 0u);
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
