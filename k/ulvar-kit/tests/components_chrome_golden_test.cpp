// The window chrome and the status, toast, progress and settings pieces in
// both themes, drawn by the reference renderer and compared with golden PNGs
// (text within the tolerance the text goldens allow when the text libraries
// differ).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"
#include "orrin/ulvar/gui/text/font.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/progress_bar.hpp"
#include "orrin/ulvar/kit/components/settings_row.hpp"
#include "orrin/ulvar/kit/components/settings_section.hpp"
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"
#include "orrin/ulvar/kit/components/status_pill.hpp"
#include "orrin/ulvar/kit/components/toast_stack.hpp"
#include "orrin/ulvar/kit/components/window_frame.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using gui::testing::Surface;

// One cell of a golden: frames of input, each built with `build`.
struct Cell {
    gui::Vec2 size;
    std::vector<std::vector<gui::Event>> frames;
    std::function<void(gui::Context&, const Theme&)> build;
};

Theme golden_theme(bool dark) {
    Theme t = dark ? Theme::dark_palette() : Theme::light_palette();
    t.reduced_motion = true;
    t.comfortable = false;
    return t;
}

Surface render(const Cell& cell, bool dark) {
    Harness h(cell.size);
    install_fonts(h.ctx());
    const Theme theme = golden_theme(dark);
    gui::TexturesDelta textures;
    const gui::FullOutput* out = nullptr;
    for (const auto& events : cell.frames) {
        out = &h.run_frame(events, [&](gui::Context& ctx) {
            set_theme(theme, ctx);
            gui::Painter(ctx, gui::LayerId::background(), ctx.screen_rect())
                .rect_filled(ctx.screen_rect(), {}, theme.background);
            cell.build(ctx, theme);
        });
        for (const auto& t : out->textures_delta.set) textures.set.push_back(t);
    }
    gui::testing::TextureStore store;
    Surface target(static_cast<std::uint64_t>(cell.size.x), static_cast<std::uint64_t>(cell.size.y));
    gui::testing::render(store, target, gui::tessellate(out->shapes, 1.0f), textures, 1.0f);
    return target;
}

// The cells side by side.
Surface strip(const std::vector<Cell>& cells, bool dark) {
    std::vector<Surface> drawn;
    std::uint64_t w = 0, h = 0;
    for (const Cell& c : cells) {
        drawn.push_back(render(c, dark));
        w += drawn.back().width;
        h = std::max(h, drawn.back().height);
    }
    Surface out(w, h);
    std::uint64_t x0 = 0;
    for (const Surface& s : drawn) {
        for (std::uint64_t y = 0; y < s.height; ++y) {
            for (std::uint64_t x = 0; x < s.width; ++x) out.at(x0 + x, y) = s.at(x, y);
        }
        x0 += s.width;
    }
    return out;
}

void expect_golden(const std::string& name, const Surface& s) {
    EXPECT_EQ(
        gui::testing::compare_golden(ORRIN_KIT_GOLDENS, name, s, std::filesystem::current_path() / "golden-failures",
                                     gui::text_library_versions()),
        "");
}

gui::Ui root(gui::Context& ctx, gui::Rect rect) {
    return gui::Ui(ctx, gui::id_of("golden"), gui::LayerId::background(), rect);
}

Cell controls_cell(bool active, bool maximized, bool hovered) {
    std::vector<std::vector<gui::Event>> frames{{}, {}};
    if (hovered) frames[0].push_back(Harness::move({40, 17}));
    return {{72, 34}, frames, [=](gui::Context& ctx, const Theme&) {
                ctx.input_mut([&](gui::InputState& s) { s.maximized = maximized; });
                gui::Ui ui = root(ctx, {{8, 4}, {72, 30}});
                window_controls(ui, style_metrics(ctx), maximized, active, window_control_labels(10));
            }};
}

TEST(ChromeGolden, WindowControlsAndHairline) {
    for (const bool dark : {true, false}) {
        const std::vector<Cell> cells{
            controls_cell(true, false, false),
            controls_cell(false, false, false),
            controls_cell(true, false, true),
            controls_cell(true, true, true),
            {{96, 34}, {{}}, [](gui::Context& ctx, const Theme&) { paint_root_hairline(ctx); }},
        };
        expect_golden(std::string("chrome_controls_") + (dark ? "dark" : "light"), strip(cells, dark));
    }
}

TEST(ChromeGolden, StatusLinesOfEachKindAndTheStatusBar) {
    for (const bool dark : {true, false}) {
        const Cell cell{
            {420, 190}, {{}, {}}, [](gui::Context& ctx, const Theme& theme) {
                const std::string_view parts[] = {"48 kHz", "", "2.1 ms"};
                const std::string_view messages[] = {"Ready", "Sound loaded", "Saved to disk",
                                                     "Output device is slow to answer",
                                                     "Render failed: the patch has a cycle"};
                for (std::uint8_t kind = 0; kind < 5; ++kind) {
                    const gui::Rect r{{0, kind * 31.0f}, {420, kind * 31.0f + 29}};
                    gui::Ui ui = root(ctx, r);
                    ui.painter().rect_filled(r, {}, theme.surface);
                    gui::Ui inner(ui, gui::UiBuilder{.max_rect = gui::Rect{{14, r.min.y}, {408, r.max.y}}});
                    status_line(inner, {.message = messages[kind], .readout_parts = parts, .kind = kind}, theme);
                }
                gui::Ui ui = root(ctx, ctx.screen_rect());
                status_bar(ui,
                           {.line = {.readout = "CPU 4 %", .message = "Idle", .id_salt = 9}, .rounded_bottom = true});
                paint_root_hairline(ctx);
            }};
        expect_golden(std::string("chrome_status_") + (dark ? "dark" : "light"), render(cell, dark));
    }
}

TEST(ChromeGolden, ToastsAtThreeAnchors) {
    for (const bool dark : {true, false}) {
        const Cell cell{
            {560, 360}, {{}, {}}, [](gui::Context& ctx, const Theme&) {
                const Toast bottom_right[] = {{.title = "Sound saved",
                                               .message = "Warm pad\r\nin My sounds",
                                               .action = "Open",
                                               .id = 1,
                                               .kind = ToastKind::Success}};
                const Toast top_right[] = {
                    {.title = "Device lost", .message = "Reconnecting", .id = 2, .kind = ToastKind::Danger}};
                const Toast bottom_centre[] = {{.title = "Tip",
                                                .message = "Double-click a divider to reset it",
                                                .id = 3,
                                                .kind = ToastKind::Info,
                                                .dismissible = false}};
                ToastStack::show(ctx, {.area_id = gui::id_of("t0"), .max_width = 220}, bottom_right);
                ToastStack::show(ctx, {.area_id = gui::id_of("t1"), .anchor = ToastAnchor::TopRight, .max_width = 220},
                                 top_right);
                ToastStack::show(ctx,
                                 {.area_id = gui::id_of("t2"),
                                  .anchor = ToastAnchor::BottomCentre,
                                  .custom_margin = true,
                                  .margin = 150,
                                  .max_width = 240},
                                 bottom_centre);
            }};
        expect_golden(std::string("chrome_toasts_") + (dark ? "dark" : "light"), render(cell, dark));
    }
}

TEST(ChromeGolden, ProgressPillsSettingsRowsAndHeadings) {
    for (const bool dark : {true, false}) {
        const Cell cell{
            {440, 420}, {{}, {}}, [](gui::Context& ctx, const Theme& theme) {
                gui::Ui ui = root(ctx, {{12, 10}, {428, 410}});
                ui.set_item_spacing({6, 8});
                progress_bar(ui, {.label = "Rendering", .fraction = 0.425f, .bar_height = 8, .show_percent = true});
                progress_bar(ui, {.label = "Starting",
                                  .salt = 1,
                                  .fraction = 0.01f,
                                  .bar_height = 8,
                                  .emphasis = Emphasis::Success,
                                  .show_percent = true});
                progress_bar(ui, {.label = "Scanning",
                                  .value_text = "12 of 40",
                                  .salt = 2,
                                  .bar_height = 4,
                                  .emphasis = Emphasis::Warning,
                                  .busy = true});
                progress_bar(ui, {.salt = 3, .fraction = 1.0f, .bar_height = 10, .emphasis = Emphasis::Danger});
                ui.horizontal([](gui::Ui& row) {
                    status_pill(row, "Idle", Emphasis::Neutral);
                    status_pill(row, "Live", Emphasis::Info);
                    status_pill(row, "Saved", Emphasis::Success);
                    status_pill(row, "Slow", Emphasis::Warning);
                    status_pill(row, "Failed", Emphasis::Danger);
                    status_pill(row, "", Emphasis::Info);
                });
                const SettingsRowStyle style{theme.text, theme.muted};
                settings_row::show(ui, style, KitIcon::Settings, "Sample rate", "Used when the device allows it", 300);
                settings_row::show(ui, style, static_cast<KitIcon>(kKitIconCount), "Buffer size", std::nullopt, 300);
                settings_section(
                    ui, {.description = "Where sound goes", .title = "Output", .icon = KitIcon::Info, .divider = true});
                const auto trailing = [](gui::Ui& row) {
                    flat_button(row, {.label = "Reset", .size = ControlSize::Small});
                };
                settings_section(ui, {.overline = "préférences", .title = "Appearance", .prominent = true},
                                 FunctionRef<void(gui::Ui&)>(trailing));
            }};
        expect_golden(std::string("chrome_widgets_") + (dark ? "dark" : "light"), render(cell, dark));
    }
}

Cell divider_cell(std::vector<std::vector<gui::Event>> frames) {
    return {{120, 80}, std::move(frames), [](gui::Context& ctx, const Theme&) {
                static float stored = 56;
                gui::Ui ui = root(ctx, {{0, 0}, {120, 80}});
                split_pane::show(
                    ui, {.default_size = 56, .min_primary = 20, .min_secondary = 20}, stored, [](gui::Ui&) {},
                    [](gui::Ui&) {});
                stored = 56;
            }};
}

TEST(ChromeGolden, DividerIdleHoveredDragged) {
    for (const bool dark : {true, false}) {
        const std::vector<Cell> cells{
            divider_cell({{}, {}}),
            divider_cell({{Harness::move({60, 40})}, {}}),
            divider_cell({{Harness::move({60, 40})}, {Harness::press({60, 40})}, {Harness::move({60, 70})}}),
        };
        expect_golden(std::string("chrome_dividers_") + (dark ? "dark" : "light"), strip(cells, dark));
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
