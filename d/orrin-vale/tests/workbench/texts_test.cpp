/*
 * Checks the texts the workbench shows: compact and exact numbers, parameter hover texts, unit and
 * bank labels, port names and module kinds. Most cases look words up in a small Chinese table
 * through two catalogs that differ just in the active language. The last case reads the
 * application's own catalog from a GUI context and switches its language.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {
namespace {

namespace pv = parameter_value;
using ulvar::kit::CatalogEntry;
using ulvar::kit::Language;
using ulvar::kit::LanguageTable;

// The entry for slope_offset differs from its two parts joined, so a result shows which lookup was
// used. Words such as Mixer and wobble have no entry on purpose of the fallback cases.
const CatalogEntry kChinese[] = {
    {"slope", "斜率"},
    {"offset", "偏移"},
    {"slope_offset", "斜率偏移整体"},
    {"osc", "振荡器"},
    {"row", "行"},
    {"Filter", "滤波器"},
    {"{name} \u00b7 bank #{bank}", "{name}·库 #{bank}"},
    {"{name}: {value}", "{name}：{value}"},
    {"Cutoff", "截止"},
    {"Open", "打开"},
    {"semitones", "半音"},
    {"Range: {min} \u2026 {max} {unit}\nControl smoothing: {ms} ms\nParameter: {id}",
     "范围：{min} … {max} {unit}\n控制平滑：{ms} 毫秒\n参数：{id}"},
    {"granular", "颗粒"},
};
const LanguageTable kTables[] = {{kChinese, Language::ChineseSimplified}};
const Catalog kZh{{}, kTables, Language::ChineseSimplified};
// Holds the same Chinese table as the other catalog, so English results come from the active
// language and not from missing entries.
const Catalog kEn{{}, kTables, Language::English};

TEST(ValueTexts, CompactNumbersAndTheirPrecision) {
    // The flag says whether the value is shown as binary64 or first narrowed to binary32. Plain
    // notation runs from 0.0001 up to just below 1000000, and outside that range an exponent is
    // used: 0.0000999 becomes 9.99e-5.
    const std::vector<std::tuple<double, bool, std::string>> cases = {
        {0.0001, true, "0.0001"},
        {0.0000999, true, "9.99e-5"},
        {1000000, true, "1e6"},
        {0.00001234, true, "1.234e-5"},
        {2500000, true, "2.5e6"},
        {999999.9, true, "999999.9"},
        {0.5, true, "0.5"},
        {-0.0, true, "-0"},
        {0.0, false, "0"},
        {-2.5e-7, true, "-2.5e-7"},
        {std::numeric_limits<double>::infinity(), true, "inf"},
        {-std::numeric_limits<double>::infinity(), false, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), true, "NaN"},
        {static_cast<double>(0.1f), false, "0.1"},
        {static_cast<double>(0.1f), true, "0.10000000149011612"},
        {1e-7, true, "1e-7"},
        {1e39, false, "inf"},  // past binary32 once narrowed
        {123456.7, true, "123456.7"},
    };
    for (const auto& [value, binary64, text] : cases) EXPECT_EQ(format_compact_number(value, binary64), text) << value;
    // The same value reads 1e-7 in compact form, while this function writes the digits out.
    EXPECT_EQ(shortest_text(1e-7, true), "0.0000001");
}

TEST(ValueTexts, ExactValuesShowTheirBits) {
    EXPECT_EQ(exact_value_text("Value", pv::Single{1.0f}), "Value binary32: 1\nIEEE-754 bits: 0x3f800000");
    EXPECT_EQ(exact_value_text("Value", pv::Double{1.0}), "Value binary64: 1\nIEEE-754 bits: 0x3ff0000000000000");
    // Base and target keep their own widths, so one text can show 8 hex digits for one value and
    // 16 for the other.
    EXPECT_EQ(base_target_text(pv::Single{0.5f}, pv::Double{-2.0}),
              "Base binary32: 0.5\nIEEE-754 bits: 0x3f000000\nTarget binary64: -2\nIEEE-754 bits: 0xc000000000000000");
    // The flag selects the opening sentence: true describes an effective parameter, false a
    // published module output.
    EXPECT_EQ(live_value_hover_text(pv::Double{0.25}, true),
              "Effective parameter after smoothing and modulation, before processor configuration.\n"
              "Binary64: 0.25\nIEEE-754 bits: 0x3fd0000000000000");
    EXPECT_EQ(live_value_hover_text(pv::Single{1e-6f}, false),
              "Published module output at the recorded graph sub-sample.\nBinary32: 1e-6\nIEEE-754 bits: 0x358637bd");
}

TEST(ValueTexts, ParameterHoverTextUnitsAndBankLabels) {
    synth::ParameterDescriptor d{"Level",
                                 0.0f,
                                 1.0f,
                                 0.5f,
                                 20.0f,
                                 synth::ParameterId{},
                                 synth::ParameterUnit::Plain,
                                 synth::ParameterScale::Linear};
    const std::string hover = parameter_hover_text(kEn, d);
    // A plain unit has an empty label, but the template's space before it remains, hence the blank
    // ahead of the line break.
    EXPECT_EQ(hover, "Range: 0 \u2026 1 \nControl smoothing: 20 ms\nParameter: ratio");
    d.unit = synth::ParameterUnit::HalfSteps;
    // The bound is a float and is shown as -0.1. Formatted as binary64 it would show the longer
    // digits of its rounded value.
    d.minimum = -0.1f;
    EXPECT_EQ(parameter_hover_text(kZh, d), "范围：-0.1 … 1 半音\n控制平滑：20 毫秒\n参数：ratio");
    // Semitones is the one unit label with an entry in the table, so the others stay as they are
    // even in Chinese. A number cast to the enum, 12, gives an empty label.
    const std::vector<std::pair<synth::ParameterUnit, std::string>> units = {
        {synth::ParameterUnit::Hertz, "Hz"},
        {synth::ParameterUnit::Milliseconds, "ms"},
        {synth::ParameterUnit::HalfSteps, "半音"},
        {synth::ParameterUnit::Cents, "cent"},
        {synth::ParameterUnit::Plain, ""},
        {synth::ParameterUnit::Phase, "cycles"},
        {synth::ParameterUnit::ModulationIndex, "rad"},
        {synth::ParameterUnit::Choice, ""},
        {synth::ParameterUnit::Decibels, "dB"},
        {synth::ParameterUnit::Slope, "dB/oct"},
        {synth::ParameterUnit::Q, "Q"},
        {synth::ParameterUnit::Rate, "units/s"},
        {static_cast<synth::ParameterUnit>(12), ""},
    };
    for (const auto& [unit, label] : units) {
        d.unit = unit;
        EXPECT_EQ(descriptor_unit_label(kZh, d), label);
    }
    // The name and the bank number are taken out of the label and put into the translated
    // template. A label without a bank part is looked up as it stands.
    EXPECT_EQ(translate_bank_label(kZh, "Filter \u00b7 bank #3"), "滤波器·库 #3");
    EXPECT_EQ(translate_bank_label(kZh, "Filter"), "滤波器");
    // A name without an entry keeps its name inside the translated template.
    EXPECT_EQ(translate_bank_label(kZh, "Mixer \u00b7 bank #12"), "Mixer·库 #12");
    EXPECT_EQ(translate_bank_label(kEn, "Filter \u00b7 bank #3"), "Filter \u00b7 bank #3");
}

TEST(Names, PortNamesAndModuleKindsInBothLanguages) {
    // English just turns underscores into spaces. Chinese tries the whole name first, then the
    // parts between underscores, with trailing digits split off and leading zeros dropped: osc007
    // becomes the word for osc and 7. One word without an entry leaves the whole name
    // untranslated. A 20-digit number beyond the signed 64-bit range keeps its digits.
    const std::vector<std::tuple<const Catalog*, std::string, std::string>> cases = {
        {&kEn, "row1", "row1"},
        {&kEn, "slope_offset", "slope offset"},
        {&kZh, "slope_offset", "斜率偏移整体"},  // the whole name's entry wins
        {&kZh, "slope_2", "斜率2"},
        {&kZh, "osc01", "振荡器1"},
        {&kZh, "offset_osc007_row", "偏移振荡器7行"},
        {&kZh, "slope__offset", "斜率偏移"},  // an empty middle part
        {&kZh, "wobble_2", "wobble_2"},       // a word without entry
        {&kZh, "slope_wobble", "slope_wobble"},
        {&kZh, "row_12345678901234567890", "行12345678901234567890"},
        {&kZh, "osc_000", "振荡器0"},
    };
    for (const auto& [catalog, name, shown] : cases) EXPECT_EQ(translate_port_name(*catalog, name), shown) << name;
    EXPECT_EQ(module_kind_key(synth::NodeKindCode::Granular), "granular");
    EXPECT_EQ(module_kind_key(synth::NodeKindCode::Performance), "performance");
    // The array is indexed by the numeric value of the kind code, so its order has to follow the
    // enum.
    EXPECT_EQ(MODULE_KIND_NAMES[static_cast<std::size_t>(synth::NodeKindCode::UnitDelay)], "unit delay");
    EXPECT_EQ(translated_module_kind_name(kZh, synth::NodeKindCode::Granular), "颗粒");
    EXPECT_EQ(translated_module_kind_name(kEn, synth::NodeKindCode::Granular), "granular");
    // The table has no entry for this kind, so its key is shown even in Chinese.
    EXPECT_EQ(translated_module_kind_name(kZh, synth::NodeKindCode::Vca), "vca");
}

TEST(Names, NameValueLabelsTranslateBothPartsAndTheCatalogFollowsTheInterfaceLanguage) {
    EXPECT_EQ(name_value_text(kZh, "Cutoff", "Open"), "截止：打开");
    EXPECT_EQ(name_value_text(kEn, "Cutoff", "Open"), "Cutoff: Open");
    ulvar::gui::testing::Harness h;
    EXPECT_EQ(app_catalog(h.ctx()).active, Language::English);
    EXPECT_EQ(app_catalog(h.ctx()).lookup("Cutoff"), "Cutoff");
    // The language is stored with the context, so the next call to app_catalog picks it up.
    ui::set_interface_language(h.ctx(), Language::ChineseSimplified);
    EXPECT_EQ(app_catalog(h.ctx()).active, Language::ChineseSimplified);
    // The application's wording differs from the entry in the table above, which shows that its
    // own catalog is used here.
    EXPECT_EQ(app_catalog(h.ctx()).lookup("Cutoff"), "截止频率");
    EXPECT_EQ(name_value_text(app_catalog(h.ctx()), "Cutoff", "Open"), "截止频率：打开");
}

}  // namespace
}  // namespace orrin::vale::workbench
