// The kit's controls side by side in both themes, drawn by the reference
// renderer and compared with golden PNGs (text within the tolerance the text
// goldens allow when the text libraries differ).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"
#include "orrin/ulvar/gui/text/font.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/search_field.hpp"
#include "orrin/ulvar/kit/components/text_field.hpp"
#include "orrin/ulvar/kit/components/toggle_switch.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"

namespace orrin::ulvar::kit {
namespace {

constexpr gui::Vec2 kScreen{560, 420};

void gallery(gui::Ui& ui, const Theme& theme, bool focus_search) {
    ui.painter().rect_filled({{0, 0}, kScreen}, {}, theme.background);
    ui.set_item_spacing({6, 6});
    for (const ControlVariant v : {ControlVariant::Primary, ControlVariant::Secondary, ControlVariant::Quiet,
                                   ControlVariant::DangerSoft, ControlVariant::Danger}) {
        ui.horizontal([&](gui::Ui& row) {
            for (const IconButtonSize s : {IconButtonSize::Auto, IconButtonSize::Small, IconButtonSize::Medium,
                                           IconButtonSize::Landscape, IconButtonSize::Large}) {
                button(row, {.tooltip = "Settings", .icon = KitIcon::Settings, .variant = v, .size = s});
            }
            button(row, {.icon = KitIcon::Bell, .badge = BadgeKind::Accent, .variant = v, .selected = true});
            row.add_enabled_ui(false, [&](gui::Ui& off) { button(off, {.icon = KitIcon::Trash, .variant = v}); });
            flat_button(row, {.label = "Save", .leading_icon = KitIcon::Save, .variant = v});
            flat_button(row, {.label = "Sync", .badge = BadgeKind::Success, .variant = v});
            row.add_enabled_ui(false, [&](gui::Ui& off) { flat_button(off, {.label = "Off", .variant = v}); });
        });
    }
    ui.horizontal([&](gui::Ui& row) {
        flat_button(row, {.label = "Open",
                          .min_width = 160,
                          .shortcut = gui::KeyboardShortcut{gui::Modifiers::ctrl_key(), gui::Key::ArrowDown},
                          .trailing_icon = KitIcon::ChevronRight,
                          .size = ControlSize::Large});
        flat_button(row, {.label = "Selected", .size = ControlSize::Medium, .selected = true});
    });
    static std::string empty, query = "warm pad", focused = "bass";
    ui.horizontal([&](gui::Ui& row) {
        search_field(row, {.width = 170, .id_salt = 1, .text = empty, .placeholder = "Search", .key_hint = "/"});
        search_field(row, {.width = 170, .id_salt = 2, .text = query, .placeholder = "Search"});
        if (focus_search) row.ctx().request_focus(part_id(id_with(row.id(), 3), "input"));
        search_field(row, {.width = 170, .id_salt = 3, .text = focused, .placeholder = "Search"});
    });
    static std::string plain = "Plain", valid = "Valid", caution = "Caution", invalid = "Invalid", secret = "hunter2";
    ui.horizontal([&](gui::Ui& row) {
        text_field(row, {.width = 130, .id_salt = 10, .text = plain, .leading_icon = KitIcon::Search});
        text_field(row, {.state = FieldState::valid(), .width = 130, .id_salt = 11, .text = valid});
        text_field(row, {.state = FieldState::caution("Slow"), .width = 130, .id_salt = 12, .text = caution});
        text_field(row, {.state = FieldState::invalid("Bad"), .width = 130, .id_salt = 13, .text = invalid});
    });
    ui.horizontal([&](gui::Ui& row) {
        text_field(row, {.width = 130, .id_salt = 14, .text = secret, .secret = true});
        text_field(row, {.width = 130, .id_salt = 15, .text = plain, .prefix = "$", .suffix = "ms"});
        static bool off = false, on = true, labelled = true;
        toggle_switch(row, {.label = "Off", .value = off});
        toggle_switch(row, {.label = "On", .value = on});
        toggle_switch(row, {.label = "Hidden", .value = labelled, .show_label = false});
    });
}

TEST(ComponentsGolden, GalleryInBothThemesAtOneAndTwoPixelsPerPoint) {
    for (const bool dark : {true, false}) {
        for (const float ppp : {1.0f, 2.0f}) {
            gui::testing::Harness h(kScreen);
            h.set_pixels_per_point(ppp);
            install_fonts(h.ctx());
            Theme theme = dark ? Theme::dark_palette() : Theme::light_palette();
            theme.reduced_motion = true;
            theme.comfortable = false;
            gui::TexturesDelta textures;
            const gui::FullOutput* out = nullptr;
            for (int i = 0; i < 3; ++i) {
                out = &h.run_frame([&](gui::Context& ctx) {
                    set_theme(theme, ctx);
                    gui::Ui ui(ctx, gui::id_of("gallery"), gui::LayerId::background(), {{0, 0}, kScreen});
                    gallery(ui, theme, i == 1);
                });
                for (const auto& t : out->textures_delta.set) textures.set.push_back(t);
            }
            gui::testing::TextureStore store;
            gui::testing::Surface target(static_cast<std::uint64_t>(kScreen.x * ppp),
                                         static_cast<std::uint64_t>(kScreen.y * ppp));
            gui::testing::render(store, target, gui::tessellate(out->shapes, ppp), textures, ppp);
            const std::string name = std::string("controls_gallery_") + (dark ? "dark_" : "light_") +
                                     std::to_string(static_cast<int>(ppp)) + "x";
            EXPECT_EQ(gui::testing::compare_golden(ORRIN_KIT_GOLDENS, name, target,
                                                   std::filesystem::current_path() / "golden-failures",
                                                   gui::text_library_versions()),
                      "");
        }
    }
}

// One control per cell, each drawn from its own frames with keyboard focus
// on it, since only one widget holds focus in a frame.
TEST(ComponentsGolden, FocusedControlsInBothThemesAtOneAndTwoPixelsPerPoint) {
    constexpr gui::Vec2 kCell{150, 40};
    constexpr int kCells = 4;
    for (const bool dark : {true, false}) {
        for (const float ppp : {1.0f, 2.0f}) {
            Theme theme = dark ? Theme::dark_palette() : Theme::light_palette();
            theme.reduced_motion = true;
            theme.comfortable = false;
            const auto cell_w = static_cast<std::uint64_t>(kCell.x * ppp);
            const auto cell_h = static_cast<std::uint64_t>(kCell.y * ppp);
            gui::testing::Surface strip(cell_w * kCells, cell_h);
            for (int cell = 0; cell < kCells; ++cell) {
                gui::testing::Harness h(kCell);
                h.set_pixels_per_point(ppp);
                install_fonts(h.ctx());
                std::string text = "Focused";
                bool on = true;
                gui::Id focus = gui::Id::from_raw(1);
                gui::TexturesDelta textures;
                const gui::FullOutput* out = nullptr;
                for (int i = 0; i < 3; ++i) {
                    out = &h.run_frame([&](gui::Context& ctx) {
                        set_theme(theme, ctx);
                        if (i == 1) ctx.request_focus(focus);
                        gui::Ui ui(ctx, gui::id_of("focus"), gui::LayerId::background(), {{0, 0}, kCell});
                        ui.painter().rect_filled({{0, 0}, kCell}, {}, theme.background);
                        gui::Ui inner(ui, gui::UiBuilder{.max_rect = gui::Rect{{6, 8}, {144, 34}}});
                        switch (cell) {
                            case 0:
                                focus = button(inner, {.icon = KitIcon::Settings,
                                                       .variant = ControlVariant::Secondary,
                                                       .size = IconButtonSize::Medium})
                                            .id;
                                break;
                            case 1:
                                focus = flat_button(inner, {.label = "Focus", .variant = ControlVariant::Primary}).id;
                                break;
                            case 2: focus = text_field(inner, {.width = 130, .id_salt = 1, .text = text}).id; break;
                            default: focus = toggle_switch(inner, {.label = "On", .value = on}).id; break;
                        }
                    });
                    for (const auto& t : out->textures_delta.set) textures.set.push_back(t);
                }
                gui::testing::TextureStore store;
                gui::testing::Surface target(cell_w, cell_h);
                gui::testing::render(store, target, gui::tessellate(out->shapes, ppp), textures, ppp);
                for (std::uint64_t y = 0; y < cell_h; ++y) {
                    for (std::uint64_t x = 0; x < cell_w; ++x) {
                        strip.at(static_cast<std::uint64_t>(cell) * cell_w + x, y) = target.at(x, y);
                    }
                }
            }
            const std::string name = std::string("controls_focused_") + (dark ? "dark_" : "light_") +
                                     std::to_string(static_cast<int>(ppp)) + "x";
            EXPECT_EQ(gui::testing::compare_golden(ORRIN_KIT_GOLDENS, name, strip,
                                                   std::filesystem::current_path() / "golden-failures",
                                                   gui::text_library_versions()),
                      "");
        }
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
