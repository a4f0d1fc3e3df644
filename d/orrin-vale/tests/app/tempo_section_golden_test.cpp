// The tempo map section with five points, dark and light, against golden PNGs.
#include <gtest/gtest.h>

#include <string>

#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/automation/editing/tempo.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;

// Draws the section in a new harness per theme and compares the third frame with the reference
// image named after that theme.
TEST(TempoSectionGolden, FivePointsInBothThemes) {
    constexpr gui::Vec2 kSize{520.0f, 470.0f};
    for (const bool dark : {true, false}) {
        gui::testing::Harness h(kSize);
        ui::setup_gui(h.ctx());
        ui::app_theme({.comfortable = false,
                       .reduced_motion = true,
                       .appearance = dark ? ulvar::kit::Appearance::Dark : ulvar::kit::Appearance::Light},
                      h.ctx());
        AutomationEditorState editor;
        editor.tempo.enabled = true;
        // The last field is the curve index, and the rows cover 0, 1 and 2. The selected index 2
        // is the row at position 8.
        editor.tempo.rows = {{"0", "120", 1}, {"4", "96", 2}, {"8", "140", 0}, {"12", "132", 1}, {"16", "100", 1}};
        editor.tempo.selected = 2;
        workbench::NamedElementList elements;
        const auto screen = [&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
                // Names are recorded anew in each frame, so the list is emptied before the section
                // draws.
                elements.clear();
                (void)tempo_map_toggle(u, editor, elements);
            });
        };
        // Texture uploads are reported as changes per frame. The drawing uses the third frame's
        // shapes but may need textures sent in the first two, so the uploads of all three are
        // gathered here.
        gui::TexturesDelta textures;
        for (int i = 0; i < 3; ++i) {
            const gui::FullOutput& frame = h.run_frame(screen);
            for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
            if (i < 2) continue;
            // Reached just once, at i equal to 2, so moving the gathered textures out inside the
            // loop leaves no later pass without them.
            const gui::testing::Drawing d{std::string("tempo_section_five_points") + (dark ? "_dark" : "_light"),
                                          orrin::testing::build_path(ORRIN_VALE_APP_GOLDENS),
                                          1.0f,
                                          gui::text_library_versions(),
                                          {gui::testing::frame_cell(kSize, 1.0f, frame.shapes, std::move(textures))}};
            EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        }
        EXPECT_FALSE(editor.draft_pending());  // drawing alone changes nothing
    }
}

}  // namespace
}  // namespace orrin::vale::views
