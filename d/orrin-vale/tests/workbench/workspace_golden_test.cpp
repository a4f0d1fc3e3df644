// The graph toolbar's zoom buttons beside the add-module arrow, enabled and
// disabled, in the dark and the light theme, drawn by the reference renderer
// against golden PNGs.
#include <gtest/gtest.h>

#include <string>

#include "golden_capture.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;

TEST(WorkspaceGolden, ZoomButtonsAndTheAddModuleArrow) {
    for (const bool dark : {true, false}) {
        NamedElementList elements;
        const auto toolbar = [&](gui::Ui& ui) {
            elements.clear();
            for (const bool enabled : {true, false}) {
                ui.horizontal([&](gui::Ui& row) {
                    add_module_arrow(
                        row, enabled, [](gui::Ui& menu) { gui::label(menu, "Oscillator"); }, elements);
                    (void)graph_zoom_buttons(row, enabled ? 0.85f : 2.0f, 0.25f, 2.0f);
                });
            }
        };
        const gui::testing::Drawing d =
            vale::testing::themed_drawing("workspace_toolbar", ORRIN_VALE_GOLDENS, {300, 80}, dark, 3, toolbar);
        EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        EXPECT_NE(elements.find("graph-palette"), nullptr);
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
