// The menu bar with its File menu and a submenu open, and the select closed
// and open beside segmented controls, in both themes, drawn by the reference
// renderer and compared with golden PNGs.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"
#include "orrin/ulvar/gui/text/font.hpp"
#include "orrin/ulvar/kit/components/segmented_control.hpp"
#include "orrin/ulvar/kit/components/select.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/menu/item.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;

constexpr gui::Vec2 kScreen{560, 340};

// Frames of a scene; the last one's picture is compared with the golden.
struct Scene {
    Harness h{kScreen};
    Theme theme;
    gui::TexturesDelta textures;
    const gui::FullOutput* out = nullptr;

    explicit Scene(bool dark) {
        install_fonts(h.ctx());
        theme = dark ? Theme::dark_palette() : Theme::light_palette();
        theme.reduced_motion = true;
        theme.comfortable = false;
    }
    void frame(std::vector<gui::Event> events, const std::function<void(gui::Ui&)>& build) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            set_theme(theme, ctx);
            gui::Ui ui(ctx, gui::id_of("scene"), gui::LayerId::background(), {{0, 0}, kScreen});
            apply_menu_style(ui.style_mut(), theme);
            ui.painter().rect_filled({{0, 0}, kScreen}, {}, theme.background);
            build(ui);
        });
        for (const auto& t : out->textures_delta.set) textures.set.push_back(t);
    }
    std::string compare(const std::string& name) {
        gui::testing::TextureStore store;
        gui::testing::Surface target(static_cast<std::uint64_t>(kScreen.x), static_cast<std::uint64_t>(kScreen.y));
        gui::testing::render(store, target, gui::tessellate(out->shapes, 1.0f), textures, 1.0f);
        return gui::testing::compare_golden(ORRIN_KIT_GOLDENS, name + (theme.dark ? "_dark" : "_light"), target,
                                            std::filesystem::current_path() / "golden-failures",
                                            gui::text_library_versions());
    }
};

void file_menu(gui::Ui& ui, const MenuIds& ids, gui::Response& recent) {
    menu_content(ui, ids, [&](gui::Ui& rows) {
        const auto ctrl = [](gui::Key k) { return gui::KeyboardShortcut{gui::Modifiers::ctrl_key(), k}; };
        menu_item(rows, {.label = "New sound", .shortcut = ctrl(gui::Key::N), .icon = KitIcon::Plus});
        menu_item(rows, {.label = "Open…", .shortcut = ctrl(gui::Key::O), .icon = KitIcon::FolderOpen});
        menu_item(rows, {.label = "Show grid", .ticked = true, .icon = KitIcon::Home});
        menu_item(rows, {.label = "Revert", .enabled = false, .icon = KitIcon::Undo});
        menu_separator(rows);
        recent =
            menu_bar_menu(rows, "Recent", [](gui::Ui& sub, const MenuIds& sub_ids, const HoverSwitch&, const Theme&) {
                menu_content(sub, sub_ids, [](gui::Ui& r) {
                    menu_item(r, MenuItem::from_label("Warm pad"));
                    menu_item(r, MenuItem::from_label("Glass bell"));
                });
            }).response;
        menu_row(rows, KitIcon::Settings, gui::Color32::rgb(20, 184, 166), "Preferences", true);
        menu_item(rows, {.label = "Delete sound",
                         .shortcut = gui::KeyboardShortcut{{}, gui::Key::Delete},
                         .destructive = true,
                         .icon = KitIcon::Trash});
    });
}

TEST(MenusGolden, MenuBarWithFileAndASubmenuOpenInBothThemes) {
    for (const bool dark : {true, false}) {
        Scene s(dark);
        gui::Response file, recent;
        const auto build = [&](gui::Ui& ui) {
            gui::menu::bar(ui, [&](gui::Ui& bar) {
                menu_bar(bar, [&](gui::Ui& b) {
                    file =
                        menu_bar_menu(b, "File", [&](gui::Ui& m, const MenuIds& ids, const HoverSwitch&, const Theme&) {
                            file_menu(m, ids, recent);
                        }).response;
                    for (const char* h : {"Edit", "View"}) {
                        menu_bar_menu(b, h, [](gui::Ui& m, const MenuIds& ids, const HoverSwitch&, const Theme&) {
                            menu_content(m, ids, [](gui::Ui& r) { menu_item(r, MenuItem::from_label("Undo")); });
                        });
                    }
                });
            });
        };
        s.frame({}, build);
        const gui::Pos2 at = file.rect.center();
        s.frame({Harness::move(at)}, build);
        s.frame({Harness::press(at), Harness::release(at)}, build);
        s.frame({}, build);
        const gui::Pos2 over = recent.rect.center();
        s.frame({Harness::move(over)}, build);
        for (int i = 0; i < 3; ++i) s.frame({}, build);
        EXPECT_EQ(s.compare("menu_bar_file"), "") << dark;
    }
}

TEST(MenusGolden, SelectClosedAndOpenWithSegmentsInBothThemes) {
    for (const bool dark : {true, false}) {
        Scene s(dark);
        static const std::vector<SelectOption> kWaves{{.label = "Sine", .icon = KitIcon::Waveform},
                                                      {.secondary = "bright and buzzy", .label = "Saw"},
                                                      {.label = "Square"},
                                                      {.label = "Noise", .enabled = false}};
        std::size_t closed = 0, open = 1, seg_a = 1, seg_b = 0, seg_c = 2;
        std::string query;
        gui::Response box;
        const std::vector<Segment> plain{{"Mono"}, {"Poly"}, {"Legato"}};
        const std::vector<Segment> icons{{"Play", KitIcon::Play}, {"Stop", KitIcon::Stop, false}, {"Loop"}};
        gui::Id focus_seg = gui::Id::from_raw(1);
        bool request = false;
        const auto build = [&](gui::Ui& ui) {
            ui.set_item_spacing({8, 10});
            ui.add_space(6);
            ui.horizontal([&](gui::Ui& row) {
                row.add_space(6);
                select::show(row, {.width = 170, .id_salt = 1}, closed, kWaves);
                box = select::show(row, {.width = 150, .id_salt = 2, .query = &query, .search_placeholder = "Filter"},
                                   open, kWaves);
                row.add_enabled_ui(false, [&](gui::Ui& off) {
                    select::show(off, {.width = 120, .id_salt = 3, .prompt = "Disabled"}, closed, kWaves);
                });
            });
            ui.add_space(230);
            ui.horizontal([&](gui::Ui& row) {
                row.add_space(6);
                segmented_control(row, {.id_salt = 1}, seg_a, plain);
                segmented_control(row, {.id_salt = 2, .size = ControlSize::Large}, seg_b, icons);
                if (request) row.ctx().request_focus(focus_seg);
                focus_seg = id_with_str(gui::child_id(id_with(row.id(), 3), "segments"), "seg", 1);
                segmented_control(row, {.width = 110, .id_salt = 3}, seg_c, plain);
            });
        };
        s.frame({}, build);
        const gui::Pos2 at = box.rect.center();
        s.frame({Harness::move(at)}, build);
        s.frame({Harness::press(at), Harness::release(at)}, build);
        s.frame({Harness::move({500, 330})}, build);
        request = true;
        s.frame({}, build);
        request = false;
        for (int i = 0; i < 2; ++i) s.frame({}, build);
        EXPECT_EQ(s.compare("select_segments"), "") << dark;
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
