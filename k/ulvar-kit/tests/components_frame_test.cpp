/*
 * Draws every control in one wrapped row, frame after frame, and checks that a frame after the
 * warm-up performs no heap allocation. The input, output, tessellator and primitive list live
 * outside the loop and are passed in again each time, so their storage can be reused. Only the
 * time changes between frames.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/search_field.hpp"
#include "orrin/ulvar/kit/components/text_field.hpp"
#include "orrin/ulvar/kit/components/toggle_switch.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"

namespace orrin::ulvar::kit {
namespace {

// A shell keeps its input, output, tessellator and meshes from frame to
// frame; with warm galleys a steady frame of every control then allocates
// nothing: icons, field frames, spacing and meshes reuse the frame before's.
TEST(KitControls, SteadyFrameOfEveryControlAllocatesNothing) {
    gui::Context ctx;
    std::string search = "pad", field = "text", secret = "hunter2";
    bool on = true;
    const auto build = [&](gui::Context& c) {
        gui::Ui ui(c, gui::id_of("controls"), gui::LayerId::background(), {{0, 0}, {800, 600}});
        ui.horizontal_wrapped([&](gui::Ui& row) {
            for (int i = 0; i < 40; ++i) button(row, {.tooltip = "Settings", .icon = static_cast<KitIcon>(i)});
            flat_button(row, {.label = "Apply",
                              .shortcut = gui::KeyboardShortcut{gui::Modifiers::ctrl_key(), gui::Key::S},
                              .leading_icon = KitIcon::Save});
            search_field(row, {.width = 160, .text = search, .placeholder = "Search", .key_hint = "/"});
            // The two text fields get different salts so that their ids stay apart within the same
            // row.
            text_field(row, {.state = FieldState::caution("Slow"), .width = 160, .id_salt = 1, .text = field});
            text_field(row, {.width = 160, .id_salt = 2, .text = secret, .secret = true});
            toggle_switch(row, {.label = "On", .value = on});
        });
    };
    gui::RawInput raw;
    raw.screen_rect = {{0, 0}, {800, 600}};
    gui::FullOutput out;
    gui::Tessellator tessellator;
    std::vector<gui::ClippedPrimitive> primitives;
    double time = 0.0;
    // Four frames fill the caches and grow the buffers. The guard must come after them, or it
    // would count that first growth.
    for (int frame = 0; frame < 4; ++frame) {
        raw.time = time += 1.0 / 60.0;
        ctx.run(raw, build, out);
        tessellator.run(out.shapes, 1.0f, primitives);
    }
    raw.time = time += 1.0 / 60.0;
    orrin::testing::AllocationGuard guard;
    ctx.run(raw, build, out);
    tessellator.run(out.shapes, 1.0f, primitives);
    EXPECT_EQ(guard.counts().allocations, 0u);
    // Guards against an empty pass: a frame that drew nothing would allocate nothing either.
    EXPECT_FALSE(primitives.empty());
}

}  // namespace
}  // namespace orrin::ulvar::kit
