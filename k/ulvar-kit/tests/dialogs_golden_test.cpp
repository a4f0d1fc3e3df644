// The kit's dialogs over a window in both themes, drawn by the reference
// renderer and compared with golden PNGs (text within the tolerance the text
// goldens allow when the text libraries differ).
#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/golden.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"
#include "orrin/ulvar/gui/text/font.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/callout.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/ulvar/kit/dialogs/about.hpp"
#include "orrin/ulvar/kit/dialogs/surface/sheet.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace orrin::ulvar::kit {
namespace {

constexpr gui::Vec2 kScreen{560, 420};

// The window beneath a dialog: a background with a little content.
void workspace(gui::Context& ctx, const Theme& theme) {
    gui::Ui ui(ctx, gui::id_of("workspace"), gui::LayerId::background(), {{0, 0}, kScreen});
    ui.painter().rect_filled({{0, 0}, kScreen}, {}, theme.background);
    gui::Ui inner(ui, gui::UiBuilder{.max_rect = gui::Rect{{16, 16}, {544, 404}}});
    gui::label(inner, "Patch: Warm Pad", {.size = 14.0f, .color = theme.text});
    gui::label(inner, "Oscillator · Filter · Envelope", {.size = 12.0f, .color = theme.muted});
}

const std::array<AboutFact, 2> kFacts{{{"Engine", "4.2.1", 1}, {"Sample rate", "48 kHz", 0}}};

void modal_scene(gui::Context& ctx) {
    modal::show(
        ctx,
        {.id = gui::id_of("unsaved"),
         .title = "Unsaved changes",
         .close_label = "Close",
         .description = "Warm Pad has edits that are not saved.",
         .width = 380.0f,
         .icon = KitIcon::Warning,
         .badge_kind = BadgeKind::Warning},
        [](gui::Ui& ui) { gui::label(ui, "Your edits will be permanently lost if you continue without saving."); },
        [](gui::Ui& ui) {
            ui.with_layout(gui::Layout::right_to_left(), [](gui::Ui& row) {
                flat_button(row, {.label = "Save", .variant = ControlVariant::Primary});
                flat_button(row, {.label = "Discard", .variant = ControlVariant::DangerSoft});
            });
        });
}

void titled_sheet_scene(gui::Context& ctx) {
    sheet::show(
        {.header = SheetTitled{.icon = KitIcon::CloudDownload,
                               .status = 1,
                               .title = "Downloading update",
                               .subtitle = "Version 1.5.0"},
         .id = gui::id_of("update"),
         .close_label = "Close",
         .width = 400.0f},
        ctx,
        [](gui::Ui& ui) {
            ui.horizontal([](gui::Ui& row) {
                paint_status_tile(row, theme_for_ui(row), {nullptr, KitIcon::CloudDownload}, 1, true, 50.0f, 0.0f);
                gui::label(row, "Fetching the installer…");
            });
            return SheetFlags{};
        },
        [](gui::Ui& ui) { flat_button(ui, {.label = "Cancel", .variant = ControlVariant::Secondary}); });
}

void bare_sheet_scene(gui::Context& ctx) {
    sheet::show({.header = SheetBare{true}, .id = gui::id_of("bare"), .close_label = "Close", .width = 320.0f}, ctx,
                [](gui::Ui& ui) {
                    gui::label(ui, "A bare sheet has no header band; its close button floats in the corner.");
                    return SheetFlags{};
                });
}

void about_scene(gui::Context& ctx) {
    about_dialog::show({.folder = AboutFolder{"Presets", "/home/ann/Music/Orrin Vale"},
                        .product_id = "orrin-vale",
                        .product_name = "Orrin Vale",
                        .version = "1.4.0",
                        .description = "A modular synthesizer.",
                        .facts = kFacts,
                        .id = gui::id_of("about"),
                        .width = 460.0f,
                        .show_notices = true,
                        .show_shortcuts = true},
                       ctx);
}

void callouts_scene(gui::Context& ctx) {
    gui::Ui ui(ctx, gui::id_of("callouts"), gui::LayerId::background(), {{0, 0}, kScreen});
    ui.painter().rect_filled({{0, 0}, kScreen}, {}, theme_for_ctx(ctx).background);
    gui::Ui wide(ui, gui::UiBuilder{.max_rect = gui::Rect{{20, 20}, {540, 200}}});
    callout::show(wide, {.action_label = "Retry",
                         .message = "The download stopped before it finished.",
                         .detail = "Check the connection and try again.",
                         .dismiss_label = "Dismiss",
                         .status = 3,
                         .dismissible = true});
    gui::Ui narrow(ui, gui::UiBuilder{.max_rect = gui::Rect{{20, 200}, {156, 400}}});
    callout::show(narrow, {.action_label = "Restart",
                           .message = "Update installed.",
                           .detail = "Restart to finish.",
                           .dismiss_label = "Dismiss",
                           .status = 2,
                           .dismissible = true});
}

struct Scene {
    const char* name;
    void (*build)(gui::Context&);
    bool german = false;
    bool workspace = true;
};

TEST(DialogsGolden, DialogsInBothThemes) {
    const Scene scenes[] = {
        {"modal_warning", modal_scene},   {"sheet_titled", titled_sheet_scene},
        {"sheet_bare", bare_sheet_scene}, {"about_en", about_scene},
        {"about_de", about_scene, true},  {"callouts", callouts_scene, false, false},
    };
    for (const Scene& scene : scenes) {
        for (const bool dark : {true, false}) {
            gui::testing::Harness h(kScreen);
            install_fonts(h.ctx());
            Theme theme = dark ? Theme::dark_palette() : Theme::light_palette();
            theme.comfortable = false;
            gui::TexturesDelta textures;
            const gui::FullOutput* out = nullptr;
            // Past the end of every entrance, with the sizes settled.
            for (int i = 0; i < 6; ++i) {
                out = &h.run_frame([&](gui::Context& ctx) {
                    set_theme(theme, ctx);
                    if (scene.german) set_kit_language(ctx, Language::German);
                    if (scene.workspace) workspace(ctx, theme);
                    scene.build(ctx);
                });
                for (const auto& t : out->textures_delta.set) textures.set.push_back(t);
            }
            gui::testing::TextureStore store;
            gui::testing::Surface target(static_cast<std::uint64_t>(kScreen.x), static_cast<std::uint64_t>(kScreen.y));
            gui::testing::render(store, target, gui::tessellate(out->shapes, 1.0f), textures, 1.0f);
            const std::string name = std::string("dialogs_") + scene.name + (dark ? "_dark" : "_light");
            EXPECT_EQ(gui::testing::compare_golden(ORRIN_KIT_GOLDENS, name, target,
                                                   std::filesystem::current_path() / "golden-failures",
                                                   gui::text_library_versions()),
                      "");
        }
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
