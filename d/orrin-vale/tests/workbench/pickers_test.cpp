/*
 * Tests the automation pickers first as plain functions that turn a filter text into entries,
 * element names and resolved ids, and then as widgets drawn inside an accessibility panel fixture.
 * The drawn tests keep the filter and the choice in locals outside a body callback, and hand that
 * callback to the fixture for a frame and for each click. They read the result back from element
 * records, access nodes and row names. The callback has to store a returned choice itself, or the
 * next drawing would still show the old one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "a11y_panel_fixture.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/vale/workbench/graph/pickers.hpp"

namespace orrin::vale::workbench {
namespace {

// Keeps the order in which the entries come back, so the comparisons below check the order of the
// list as well as its content.
std::vector<std::string> global_labels(std::string_view filter) {
    std::vector<std::string> out;
    for (std::uint8_t i : global_picker_entries(PickerFilter{filter})) out.emplace_back(global_control_label(i));
    return out;
}

TEST(AutomationPickers, GlobalControlsMatchLabelOrVariantNameAndNeverListPlayMode) {
    using Labels = std::vector<std::string>;
    EXPECT_EQ(global_labels("velocity"), (Labels{"Velocity amount", "Legato velocity"}));
    EXPECT_EQ(global_labels("GAIN"), (Labels{"Voice gain"}));
    // The label "Reference frequency" does not contain this text; the match comes from the variant
    // name ReferenceHz, compared without regard to case.
    EXPECT_EQ(global_labels("referencehz"), (Labels{"Reference frequency"}));
    EXPECT_TRUE(global_labels("play").empty());
    EXPECT_TRUE(global_labels("playmode").empty());
    EXPECT_TRUE(global_labels(std::string(10000, 'x')).empty());
    // Index 19 is used below although 19 entries are listed, so an entry is a control number and
    // not a position in the list.
    EXPECT_EQ(global_labels("").size(), 19u);
    EXPECT_EQ(global_picker_element(5), "automation-global:VelocityAmount");
    EXPECT_EQ(global_picker_element(19), "automation-global:ReferenceHz");
}

TEST(AutomationPickers, MacrosMatchByNameOrDecimalIdAndResolveById) {
    std::vector<synth::MacroSpec> macros(6);
    // The ids are deliberately out of order, so a result sorted by id would differ from one in
    // vector order.
    const std::pair<std::uint32_t, const char*> rows[] = {{12, "Cutoff"}, {7, "Room 12"}, {112, "Drive"},
                                                          {120, "Tone"},  {3, "Width"},   {21, "ΣΟΦΟΣ"}};
    for (std::size_t i = 0; i < macros.size(); ++i) {
        macros[i].id = rows[i].first;
        macros[i].name = rows[i].second;
    }
    // The results are positions in the vector, not ids. Position 0 matches by id 12, position 1 by
    // the name "Room 12", and positions 2 and 3 because 112 and 120 contain the digits; 3 and 21
    // do not.
    EXPECT_EQ(macro_picker_entries(macros, PickerFilter{"12"}), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(macro_picker_entries(macros, PickerFilter{""}).size(), 6u);
    EXPECT_TRUE(macro_picker_entries(macros, PickerFilter{"nothing"}).empty());
    // Greek capitals match their lower-case spelling.
    EXPECT_EQ(macro_picker_entries(macros, PickerFilter{"σοφος"}), (std::vector<std::size_t>{5}));
    ASSERT_NE(resolve_macro(macros, 112), nullptr);
    EXPECT_EQ(resolve_macro(macros, 112)->name, "Drive");
    // Resolving compares the whole id, unlike the filter, and an id that no macro has gives null.
    EXPECT_EQ(resolve_macro(macros, 113), nullptr);
    EXPECT_EQ(macro_picker_element(120), "automation-macro:120");
}

// ---- The drawn pickers ----

namespace gui = ulvar::gui;
using DrawnPicker = testing::A11yPanel;

TEST(AutomationPickers, TheGlobalPickerFiltersItsOpenListAndReportsItsComboBox) {
    DrawnPicker p;
    std::string filter = "velocity";
    std::uint8_t current = 0;
    const auto body = [&](gui::Ui& ui, PanelOutput& out) {
        if (const auto chosen = global_control_picker(ui, filter, current, out.elements)) current = *chosen;
    };
    p.frame({}, body);
    const ElementRecord* field = p.elements.find("automation-global-filter");
    ASSERT_NE(field, nullptr);
    EXPECT_FLOAT_EQ(field->rect.width(), kPickerFilterWidth);
    const gui::AccessNode* combo = p.node(gui::id_of("automation-global"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->role, gui::Role::ComboBox);
    // The closed combo names the current control 0 even though "velocity" does not match it: the
    // filter narrows the list, not the shown choice.
    EXPECT_EQ(combo->name, "Attack");

    p.click("automation-global", body);
    EXPECT_EQ(p.rows("automation-global:"),
              (std::vector<std::string>{"automation-global:VelocityAmount", "automation-global:LegatoVelocity"}));
    p.click("automation-global:LegatoVelocity", body);
    // The stored value is the control's own number 9, not its row 1 in the filtered list.
    EXPECT_EQ(current, 9u);
    EXPECT_EQ(p.node(gui::id_of("automation-global"))->name, "Legato velocity");
}

TEST(AutomationPickers, TheMacroAndParameterCombosShowTheirChoiceOrTheirPrompt) {
    std::vector<synth::MacroSpec> macros(3);
    const std::pair<std::uint32_t, const char*> rows[] = {{12, "Cutoff"}, {112, ""}, {5, "Drive"}};
    for (std::size_t i = 0; i < macros.size(); ++i) {
        macros[i].id = rows[i].first;
        macros[i].name = rows[i].second;
    }
    struct Case {
        std::uint32_t current;
        std::string_view text;
    };
    // The second case is a macro that exists with an empty name, which is shown as it is; the
    // prompt appears for 99, an id found in no macro.
    for (const Case c : {Case{12, "Cutoff"}, Case{112, ""}, Case{99, kChooseMacroText}}) {
        DrawnPicker p;
        std::string filter = "12";
        const auto body = [&](gui::Ui& ui, PanelOutput& out) {
            // The returned choice is dropped here, so the combo keeps showing the case's own id
            // while its list is open.
            macro_target_picker(ui, filter, macros, c.current, out.elements);
        };
        p.frame({}, body);
        const gui::AccessNode* combo = p.node(gui::id_of("automation-macro"));
        ASSERT_NE(combo, nullptr) << c.current;
        EXPECT_EQ(combo->role, gui::Role::ComboBox);
        EXPECT_EQ(combo->name, c.text);
        p.click("automation-macro", body);
        EXPECT_EQ(p.rows("automation-macro:"),
                  (std::vector<std::string>{"automation-macro:12", "automation-macro:112"}));
    }

    synth::NodeSpec module;
    module.id = synth::NodeId{4};
    module.kind = synth::NodeKind::oscillator(synth::OscillatorWaveform{});
    const auto descriptors = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(module.kind));
    ASSERT_FALSE(descriptors.empty());
    std::optional<synth::ParameterId> current;
    DrawnPicker p;
    std::string filter;
    const auto body = [&](gui::Ui& ui, PanelOutput& out) {
        if (const auto chosen = parameter_target_picker(ui, filter, module, current, out.elements)) current = chosen;
    };
    p.frame({}, body);
    EXPECT_EQ(p.node(gui::id_of("automation-parameter"))->name, kChooseParameterText);
    p.click("automation-parameter", body);
    EXPECT_EQ(p.rows("automation-parameter:").size(), descriptors.size());
    // The row is named by the parameter's text, while the combo shows the descriptor's label once
    // the row is chosen.
    const std::string last = "automation-parameter:" + std::string(descriptors.back().parameter.text().view());
    p.click(last, body);
    ASSERT_TRUE(current);
    EXPECT_EQ(*current, descriptors.back().parameter);
    EXPECT_EQ(p.node(gui::id_of("automation-parameter"))->name, descriptors.back().label);
}

}  // namespace
}  // namespace orrin::vale::workbench
