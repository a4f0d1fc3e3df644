/*
 * Tests two interface catalogs: APP_KEYS, whose rows are named by dotted identifiers, and
 * APP_TEXTS, whose keys are the English wording itself. The first tests walk whole tables and
 * compare key sets and placeholder names, so a translation that loses a row or a {name} fails. The
 * later ones pin single lookups, the filling of templates and the choice of language through a GUI
 * context. A lookup that finds nothing gives back its key, and the tests use this both to expect
 * English from APP_TEXTS and to notice a missing translation.
 */
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/ui/lookups.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::vale::ui {
namespace {

namespace kit = ulvar::kit;
using ulvar::gui::testing::Harness;

// Reaches the Chinese rows through the english record, because both records refer to one shared
// languages array; the pointer comparison checks that it is the same array and not an equal one.
std::span<const kit::CatalogEntry> chinese_table(const AppCatalog& catalog) {
    EXPECT_EQ(catalog.english.languages.size(), 1u);
    EXPECT_EQ(catalog.english.languages.data(), catalog.chinese.languages.data());
    EXPECT_EQ(catalog.english.languages[0].language, kit::Language::ChineseSimplified);
    return catalog.english.languages[0].entries;
}

// The placeholder names of a text, sorted, with repeats.
std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> names;
    // Each search resumes one past the last opening brace. In "{voices} voices · {rate} Hz" the
    // first pair is at 0 and 7, so the name has 7 - 0 - 1 = 6 characters, and the result is
    // "rate", "voices".
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        // With no closing brace after this point, a later opening brace can't have one either, so
        // the scan ends.
        if (close == std::string_view::npos) break;
        const auto name = text.substr(open + 1, close - open - 1);
        if (kit::catalog_format::is_placeholder_name(name)) names.emplace_back(name);
    }
    // Sorting lets a translation put its placeholders in another order, while the repeats that are
    // kept still make a dropped or doubled one show up.
    std::sort(names.begin(), names.end());
    return names;
}

// A set alone would hide a repeated key, so the failed insert is reported here by name. The views
// point at the entries' own key text.
std::set<std::string_view> keys_of(std::span<const kit::CatalogEntry> entries) {
    std::set<std::string_view> keys;
    for (const auto& e : entries) EXPECT_TRUE(keys.insert(e.key).second) << "repeated key " << e.key;
    return keys;
}

TEST(AppCatalogs, KeyedTablesHoldTheSameKeysOnceWithTheirPlaceholders) {
    const auto english = APP_KEYS.english.english;
    const auto chinese = chinese_table(APP_KEYS);
    // These two stop the test on a wrong size, since the loop below indexes both tables up to
    // kAppKeyCount.
    ASSERT_EQ(english.size(), kAppKeyCount);
    ASSERT_EQ(chinese.size(), kAppKeyCount);
    EXPECT_EQ(keys_of(english), keys_of(chinese));
    EXPECT_EQ(APP_KEYS.chinese.english.data(), english.data());
    // Rows are paired by position, so both tables need the same key order; the set comparison
    // above does not look at order.
    for (std::size_t i = 0; i < kAppKeyCount; ++i) {
        EXPECT_EQ(placeholders(english[i].text), placeholders(chinese[i].text)) << english[i].key;
        EXPECT_FALSE(chinese[i].text.empty()) << english[i].key;
    }
    EXPECT_TRUE(keys_of(english).contains("file.export_vst3"));
}

TEST(AppCatalogs, WordedTableHoldsEveryTextOnceWithATranslationOfTheSamePlaceholders) {
    // The worded catalog needs no English rows: a miss returns the key, which is already the
    // English text.
    EXPECT_TRUE(APP_TEXTS.english.english.empty());
    EXPECT_TRUE(APP_TEXTS.chinese.english.empty());
    const auto rows = chinese_table(APP_TEXTS);
    ASSERT_EQ(rows.size(), kAppTextCount);
    EXPECT_EQ(keys_of(rows).size(), kAppTextCount);
    for (const auto& row : rows) {
        EXPECT_FALSE(row.text.empty()) << row.key;
        EXPECT_EQ(placeholders(row.key), placeholders(row.text)) << row.key;
        // Some texts span several lines, so the translation must keep the same number of line
        // breaks as its key.
        EXPECT_EQ(std::count(row.key.begin(), row.key.end(), '\n'), std::count(row.text.begin(), row.text.end(), '\n'))
            << row.key;
    }
    // Every factory sound's display name is a worded key.
    for (const BuiltinPreset preset : BuiltinPreset::all())
        EXPECT_NE(APP_TEXTS.chinese.lookup(BuiltinPreset::display_name(preset)), BuiltinPreset::display_name(preset));
}

TEST(AppCatalogs, LookupsInBothLanguages) {
    struct Case {
        const AppCatalog& catalog;
        std::string_view key, english, chinese;
    };
    // The rows cover hits and misses. "menu.nothing" comes back unchanged in both languages, and
    // in each APP_TEXTS row the English column equals the key.
    const Case cases[]{
        {APP_KEYS, "menu.file", "File", "文件"},
        {APP_KEYS, "about.open", "About Orrin Vale…", "关于 Orrin Vale…"},
        {APP_KEYS, "scope.stale", "No new audio", "暂无新音频"},
        {APP_KEYS, "menu.nothing", "menu.nothing", "menu.nothing"},
        {APP_TEXTS, "Save sound…", "Save sound…", "保存音色…"},
        {APP_TEXTS, "Start audio to play and edit your sound live.", "Start audio to play and edit your sound live.",
         "就绪"},
        {APP_TEXTS, "{voices} voices · {rate} Hz", "{voices} voices · {rate} Hz", "{voices} 个发声音部 · {rate} Hz"},
        {APP_TEXTS, "Classic subtractive", "Classic subtractive", "经典减法合成"},
        // Three dots are not the ellipsis the key holds.
        {APP_TEXTS, "Save sound...", "Save sound...", "Save sound..."},
        {APP_TEXTS, "A wording nobody wrote", "A wording nobody wrote", "A wording nobody wrote"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.catalog.english.lookup(c.key), c.english) << c.key;
        EXPECT_EQ(c.catalog.chinese.lookup(c.key), c.chinese) << c.key;
    }
}

TEST(AppCatalogs, KeysKeepTheirNonAsciiCharactersAndLineBreaks) {
    const std::string_view keys[]{
        "Preparing tuning…",                                                                 // U+2026
        "{name} · {count} scale intervals",                                                  // U+00B7
        "Sine–triangle",                                                                     // U+2013
        "Exported {path} — add its parent folder in your DAW's VST3 scan paths and rescan",  // U+2014
        "{frames} frames × {samples} samples · prepared mipmaps {bytes} bytes",              // U+00D7
        "Connection {index}: #{from} {source} → #{to} {input}",                              // U+2192
        "Global wheel, pressure, CC74 and pedal; bend ±2 semitones.",                        // U+00B1
        "Vertical scale: −4 … +4 source amplitude",                                          // U+2212
        "Range: {min} … {max} {unit}\nControl smoothing: {ms} ms\nParameter: {id}",
    };
    // An unmatched key would come back as itself, so a difference proves that the key matched with
    // its special characters intact.
    for (const auto key : keys) EXPECT_NE(APP_TEXTS.chinese.lookup(key), key) << key;
}

TEST(AppCatalogs, TemplatesAreFilledAfterTheLookup) {
    const kit::MessageArg args[]{{"count", "3"}};
    // The lookup must see the unfilled template: "3 routes · newest first" is not a key, so
    // filling first would miss the translation.
    EXPECT_EQ(APP_TEXTS.chinese.lookup("{count} routes · newest first"), "{count} 条调制连线 · 最新在前");
    EXPECT_EQ(kit::catalog_format::format_message(APP_TEXTS.chinese.lookup("{count} routes · newest first"), args),
              "3 条调制连线 · 最新在前");
    EXPECT_EQ(kit::catalog_format::format_message(APP_KEYS.chinese.lookup("effects.serial_count"), args),
              "3 个效果 · 立体声");
}

TEST(AppCatalogs, TheContextsLanguageChoosesTheRecordEachLookup) {
    Harness h;
    const kit::MessageArg args[]{{"count", "2"}};
    struct Case {
        std::optional<kit::Language> language;
        std::string_view file, save, routes;
    };
    // The case without a language must stay first, because all cases share one harness and a
    // language set in an earlier frame could carry over. Japanese has no table here and falls back
    // to English, even right after Chinese.
    const Case cases[]{
        {std::nullopt, "File", "Save sound…", "2 routes · newest first"},
        {kit::Language::ChineseSimplified, "文件", "保存音色…", "2 条调制连线 · 最新在前"},
        {kit::Language::Japanese, "File", "Save sound…", "2 routes · newest first"},
        {kit::Language::English, "File", "Save sound…", "2 routes · newest first"},
    };
    for (const Case& c : cases) {
        h.run_frame([&](ulvar::gui::Context& ctx) {
            if (c.language) set_interface_language(ctx, *c.language);
            EXPECT_EQ(app_key_text(ctx, "menu.file"), c.file);
            EXPECT_EQ(app_text(ctx, "Save sound…"), c.save);
            EXPECT_EQ(app_text_format(ctx, "{count} routes · newest first", args), c.routes);
        });
    }
}

TEST(AppLookups, FactorySoundsHaveIconsAndOpaqueColours) {
    for (const FactorySound& sound : FACTORY_SOUNDS) EXPECT_EQ(sound.colour.a, 255);
    EXPECT_EQ(FACTORY_SOUNDS[2].icon, 207);
    EXPECT_EQ(FACTORY_SOUNDS[2].colour, ulvar::gui::Color32::rgb(0xA7, 0x8B, 0xFA));
    EXPECT_EQ(FACTORY_SOUNDS[27].icon, 177);
    // The display name doubles as the APP_TEXTS key, so renaming a preset without its row would
    // return the English name here.
    EXPECT_EQ(APP_TEXTS.chinese.lookup(BuiltinPreset::display_name(BuiltinPreset(27))), "工程同步序列");
}

}  // namespace
}  // namespace orrin::vale::ui
