#include <optional>

#include <gtest/gtest.h>

#include "busy_kit_screen.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace orrin::ulvar::kit {
namespace {

TEST(KitBusyScreen, SettledFrameRunsOnePass) {
    gui::testing::Harness h({1440, 900}, 1.0 / 60.0);
    install_fonts(h.ctx());
    testing::BusyScreen screen;
    Theme theme = Theme::dark_palette();
    const auto build = [&](gui::Context& ctx) {
        set_theme(theme, ctx);
        screen.build(ctx);
    };
    for (int i = 0; i < 40; ++i) h.run_frame(build);
    const auto before = orrin::testing::thread_heap_counts();
    const gui::FullOutput* out = &h.run_frame(build);
    const std::uint64_t allocations = orrin::testing::thread_heap_counts().allocations - before.allocations;
    EXPECT_EQ(out->passes, 1u);
    EXPECT_TRUE(out->discards.empty());
    EXPECT_GT(out->shapes.size(), 400u);
    RecordProperty("allocations", static_cast<int>(allocations));
}

}  // namespace
}  // namespace orrin::ulvar::kit

namespace orrin::ulvar::kit {
namespace {

// The pieces without icons allocate nothing once settled (the icon pen and
// some controls still do, so the whole busy screen does not).
TEST(KitBusyScreen, SettledChromeAllocatesNothing) {
    gui::testing::Harness h({1440, 900}, 1.0 / 60.0);
    install_fonts(h.ctx());
    float side = 300.0f;
    bool guard_frame = false;
    const auto build = [&](gui::Context& ctx) {
        set_theme(Theme::dark_palette(), ctx);
        std::optional<orrin::testing::AllocationGuard> guard;
        if (guard_frame) guard.emplace();
        gui::Ui title(ctx, gui::id_of("title"), gui::LayerId::background(), {{0, 0}, {1440, 34}});
        window_controls(title, style_metrics(ctx), false, true, window_control_labels(10));
        gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 34}, {1440, 900}});
        status_bar(root, {.line = {.readout = "CPU 4 %", .message = "Ready", .id_salt = 11}, .rounded_bottom = true});
        split_pane::show(
            root, {.salt = 1, .default_size = 300, .min_primary = 100, .min_secondary = 100}, side,
            [](gui::Ui& left) {
                for (std::uint64_t i = 0; i < 5; ++i)
                    progress_bar(left, {.label = "Render", .salt = i, .fraction = 0.4f});
            },
            [](gui::Ui& right) { status_pill(right, "Live", Emphasis::Success); });
        window_frame_interaction(ctx);
        paint_root_hairline(ctx);
    };
    for (int i = 0; i < 10; ++i) h.run_frame(build);
    guard_frame = true;
    EXPECT_EQ(h.run_frame(build).passes, 1u);
}

}  // namespace
}  // namespace orrin::ulvar::kit
