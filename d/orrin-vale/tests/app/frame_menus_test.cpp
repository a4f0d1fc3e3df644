// The menus and the canvas as the application's frame hands them its state:
// View ▸ Graph fits the canvas, the Sound menu's library rows follow the
// library sound open in the browser, and undo and redo keep the canvas
// selection within the design.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_frames.hpp"

namespace orrin::vale::app {
namespace {

namespace fs = std::filesystem;
namespace gui = ulvar::gui;
using testing::AppFrames;

TEST(FrameMenus, ViewGraphFitsTheCanvasAgainAndLeavesTheOutputEffects) {
    AppFrames f;
    workbench::GraphPanelState& graph = f.state.panels.sound_view.graph;
    ASSERT_FALSE(graph.canvas.fit_request) << "the first frames fitted the start sound";
    const float fitted = graph.canvas.zoom;
    graph.canvas.zoom = 0.2f;
    graph.canvas.pan = {300.0f, -200.0f};
    graph.effects_focus = true;
    f.frames();
    ASSERT_EQ(graph.canvas.zoom, 0.2f);
    f.click("menu-view");
    f.click("graph-open");
    EXPECT_FLOAT_EQ(graph.canvas.zoom, fitted);
    EXPECT_NE(graph.canvas.zoom, 0.2f);
    EXPECT_FALSE(graph.effects_focus);
}

// The Sound menu's export and delete rows follow the library sound open in
// the browser, and do their work.
TEST(FrameMenusConcurrent, ExportAndDeleteFollowTheOpenLibrarySound) {
    testing::TempFolder folder;
    AppFrames f;
    const std::string library = (folder.path / "presets").string();
    ASSERT_EQ(open_library_folder(f.state, library), std::nullopt);
    f.finish_jobs();
    f.state.panels.sound_metadata.reset_with_name("Kept pad");
    apply_action(f.state, actions::SaveCurrentSoundToLibrary{}, f.h.ctx());
    f.finish_jobs();
    ASSERT_EQ(f.state.library.listing()->entries.size(), 1u);
    const std::string file = f.state.library.listing()->entries[0].identity.file_name;
    f.state.panels.sound_metadata.selection.reset();
    f.frames();

    f.click("menu-sound");
    EXPECT_TRUE(f.enabled("sound-import-preset"));
    EXPECT_FALSE(f.enabled("sound-export-preset")) << "no library sound open";
    EXPECT_FALSE(f.enabled("sound-delete-preset"));
    f.key(gui::Key::Escape);

    f.click("browser-user:" + file);
    f.finish_jobs();
    f.click("menu-sound");
    ASSERT_TRUE(f.enabled("sound-export-preset"));
    ASSERT_TRUE(f.enabled("sound-delete-preset"));
    const fs::path exported = folder.path / "exported.bnpreset";
    f.dialogs->saves_answered.push_back(exported.string());
    f.click("sound-export-preset");
    f.finish_jobs();
    EXPECT_TRUE(fs::is_regular_file(exported)) << f.state.status;

    f.click("menu-sound");
    f.click("sound-delete-preset");
    f.finish_jobs();
    ASSERT_EQ(f.state.library.listing()->entries.size(), 1u);
    EXPECT_TRUE(f.state.library.listing()->entries[0].identity.in_trash) << f.state.status;
    f.click("menu-sound");
    EXPECT_FALSE(f.enabled("sound-export-preset")) << "the open sound is in the trash";
}

// Undo and redo move the design under the canvas: a selected cable that
// redo removes again is no longer selected, and its inspector goes.
TEST(FrameCanvasConcurrent, UndoAndRedoOfACableRemovalNeverLeaveTheSelectionOutOfRange) {
    AppFrames f;
    const std::size_t cables = f.design().cables.size();
    ASSERT_GE(cables, 2u);
    const std::string last = "graph-cable:" + std::to_string(cables - 1);
    const auto selected = [&] { return f.state.panels.sound_view.graph.canvas.selected_cable; };
    const auto in_range = [&] { return !selected() || selected()->index < f.design().cables.size(); };

    ASSERT_TRUE(f.click(last));
    ASSERT_TRUE(selected());
    ASSERT_TRUE(f.click("graph-disconnect"));
    f.finish_jobs();
    ASSERT_EQ(f.design().cables.size(), cables - 1) << f.state.status;
    EXPECT_TRUE(in_range());

    f.click("menu-edit");
    f.click("undo");
    ASSERT_EQ(f.design().cables.size(), cables);
    ASSERT_TRUE(f.click(last));
    ASSERT_TRUE(selected());
    EXPECT_NE(f.find("graph-footer"), nullptr);

    f.click("menu-edit");
    f.click("redo");
    ASSERT_EQ(f.design().cables.size(), cables - 1);
    EXPECT_TRUE(in_range());
    EXPECT_FALSE(selected());
    EXPECT_EQ(f.find("graph-footer"), nullptr);
}

}  // namespace
}  // namespace orrin::vale::app
