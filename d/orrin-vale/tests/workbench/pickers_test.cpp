#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orrin/vale/workbench/graph/pickers.hpp"

namespace orrin::vale::workbench {
namespace {

std::vector<std::string> global_labels(std::string_view filter) {
    std::vector<std::string> out;
    for (std::uint8_t i : global_picker_entries(PickerFilter{filter})) out.emplace_back(global_control_label(i));
    return out;
}

TEST(AutomationPickers, GlobalControlsMatchLabelOrVariantNameAndNeverListPlayMode) {
    using Labels = std::vector<std::string>;
    EXPECT_EQ(global_labels("velocity"), (Labels{"Velocity amount", "Legato velocity"}));
    EXPECT_EQ(global_labels("GAIN"), (Labels{"Voice gain"}));
    EXPECT_EQ(global_labels("referencehz"), (Labels{"Reference frequency"}));
    EXPECT_TRUE(global_labels("play").empty());
    EXPECT_TRUE(global_labels("playmode").empty());
    EXPECT_TRUE(global_labels(std::string(10000, 'x')).empty());
    EXPECT_EQ(global_labels("").size(), 19u);
    EXPECT_EQ(global_picker_element(5), "automation-global:VelocityAmount");
    EXPECT_EQ(global_picker_element(19), "automation-global:ReferenceHz");
}

TEST(AutomationPickers, MacrosMatchByNameOrDecimalIdAndResolveById) {
    std::vector<synth::MacroSpec> macros(6);
    const std::pair<std::uint32_t, const char*> rows[] = {{12, "Cutoff"}, {7, "Room 12"}, {112, "Drive"},
                                                          {120, "Tone"},  {3, "Width"},   {21, "ΣΟΦΟΣ"}};
    for (std::size_t i = 0; i < macros.size(); ++i) {
        macros[i].id = rows[i].first;
        macros[i].name = rows[i].second;
    }
    EXPECT_EQ(macro_picker_entries(macros, PickerFilter{"12"}), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(macro_picker_entries(macros, PickerFilter{""}).size(), 6u);
    EXPECT_TRUE(macro_picker_entries(macros, PickerFilter{"nothing"}).empty());
    // Greek capitals match their lower-case spelling.
    EXPECT_EQ(macro_picker_entries(macros, PickerFilter{"σοφος"}), (std::vector<std::size_t>{5}));
    ASSERT_NE(resolve_macro(macros, 112), nullptr);
    EXPECT_EQ(resolve_macro(macros, 112)->name, "Drive");
    EXPECT_EQ(resolve_macro(macros, 113), nullptr);
    EXPECT_EQ(macro_picker_element(120), "automation-macro:120");
}

TEST(AutomationPickers, AVariationRowsHzMaximumIsCappedByTheRate) {
    struct Case {
        double maximum;
        bool hz;
        double rate;
        double shown;
    };
    const Case cases[] = {{24000, true, 48000, 21600}, {24000, true, 192000, 24000}, {20000, true, 48000, 20000},
                          {NAN, true, 48000, 21600},   {5000, true, 1000, 5000},     {1e9, true, 1e7, 384000},
                          {24000, false, 48000, 24000}};
    for (const Case& c : cases) {
        EXPECT_EQ(variation_target_maximum(c.maximum, c.hz, c.rate), c.shown) << c.maximum << " at " << c.rate;
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
