// The graph toolbar's zoom buttons beside the add-module arrow, enabled and
// disabled, and the workspace with its three panes (circuit, monitor with the
// stopped scope, inspector), in the dark and the light theme, drawn by the
// reference renderer against golden PNGs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "golden_capture.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;

TEST(WorkspaceGolden, ZoomButtonsAndTheAddModuleArrow) {
    for (const bool dark : {true, false}) {
        // The list is declared outside the callback so that the records can still be searched once
        // the drawing is finished.
        NamedElementList elements;
        const auto toolbar = [&](gui::Ui& ui) {
            // Cleared at the start of each run, so the list describes a single pass and no id
            // piles up when the callback runs again.
            elements.clear();
            for (const bool enabled : {true, false}) {
                ui.horizontal([&](gui::Ui& row) {
                    add_module_arrow(
                        row, enabled, [](gui::Ui& menu) { gui::label(menu, "Oscillator"); }, elements);
                    (void)graph_zoom_buttons(row, enabled ? 0.85f : 2.0f, 0.25f, 2.0f);
                });
            }
        };
        const gui::testing::Drawing d = vale::testing::themed_drawing(
            "workspace_toolbar", orrin::testing::build_path(ORRIN_VALE_GOLDENS), {300, 80}, dark, 3, toolbar);
        EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        EXPECT_NE(elements.find("graph-palette"), nullptr);
    }
}

TEST(WorkspaceGolden, TheThreePanes) {
    for (const bool dark : {true, false}) {
        NamedElementList elements;
        const auto workspace = [&](gui::Ui& ui) {
            elements.clear();
            const auto circuit = [](gui::Ui& pane) { gui::label(pane, "Circuit"); };
            const auto monitor = [](gui::Ui& column, gui::Rect pane, NamedElementList& recorded) {
                workspace_monitor_pane(column, pane, ScopeInput{std::nullopt, false}, recorded);
            };
            const auto details = [](gui::Ui& pane) { gui::label(pane, "Module details"); };
            // The inspector pane is handed the address of this object, so it has to live until
            // themed_drawing has returned.
            const FunctionRef<void(gui::Ui&)> shown = details;
            const auto inspector = [&](gui::Ui& column, gui::Rect pane, NamedElementList& recorded) {
                workspace_inspector_pane(column, pane, &shown, recorded);
            };
            const auto side = [&](gui::Ui& column) {
                workspace_sidebar_column(column, SidebarPanes{monitor, inspector}, elements);
            };
            // The calls nest: the split root draws circuit and side, side draws the sidebar
            // column, and the column calls monitor and inspector with the list they record into.
            workspace_split_root(ui, ui.available_rect(), WorkspacePanes{circuit, side}, elements);
        };
        const gui::testing::Drawing d = vale::testing::themed_drawing(
            "workspace_three_panes", orrin::testing::build_path(ORRIN_VALE_GOLDENS), {900, 560}, dark, 3, workspace);
        EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        // The handle belongs to the outer split and the oscilloscope to the monitor pane two
        // levels further in, so finding both shows that records from each level reach the same
        // list.
        for (const char* id : {"workspace-sidebar-resize", "output-oscilloscope"}) {
            EXPECT_NE(elements.find(id), nullptr) << id;
        }
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
