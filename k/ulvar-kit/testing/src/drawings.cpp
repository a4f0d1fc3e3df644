/*
 * Draws the kit's widgets off screen and packs the results as Drawings, each tied to a golden
 * path, a scale and one or more cells of shapes. Pictures come about in two ways: some functions
 * paint straight into a ShapeBuffer, others run a Harness through several frames and keep the
 * shapes of the last one. The frame route exists because rects, ids, hover and focus learned in
 * one frame are put to use in a later one, so the order and number of frames are part of a scene.
 * Texture uploads are gathered over those frames and handed over with the final shapes.
 * kit_drawings joins the output of all the makers into one list.
 */
#include "orrin/ulvar/kit/testing/drawings.hpp"
#include "orrin/testing/build_path.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/font.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/callout.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/ulvar/kit/components/progress_bar.hpp"
#include "orrin/ulvar/kit/components/search_field.hpp"
#include "orrin/ulvar/kit/components/segmented_control.hpp"
#include "orrin/ulvar/kit/components/select.hpp"
#include "orrin/ulvar/kit/components/settings_row.hpp"
#include "orrin/ulvar/kit/components/settings_section.hpp"
#include "orrin/ulvar/kit/components/slider_thumb.hpp"
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"
#include "orrin/ulvar/kit/components/status_pill.hpp"
#include "orrin/ulvar/kit/components/text_field.hpp"
#include "orrin/ulvar/kit/components/toast_stack.hpp"
#include "orrin/ulvar/kit/components/toggle_switch.hpp"
#include "orrin/ulvar/kit/components/window_frame.hpp"
#include "orrin/ulvar/kit/dialogs/about.hpp"
#include "orrin/ulvar/kit/dialogs/surface/sheet.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/menu/item.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::kit::testing {
namespace {

using gui::testing::DrawingCell;
using gui::testing::frame_cell;
using gui::testing::shape_cell;

// The scale is cut to a whole number, so 2.0 gives "text_sheet_2x", while 1.5 would give "_1x" and
// share a name with the 1.0 picture. Use whole scales here.
std::string scaled(const std::string& name, float ppp) { return name + "_" + std::to_string(int(ppp)) + "x"; }

// Starts a Drawing with no cells; callers push at least one afterwards. Makers whose picture holds
// text pass the text library versions, and the icon, paint and thumb sheets, which lay out no
// text, leave the string empty.
Drawing drawing(std::string name, float ppp, std::string versions = {}) {
    return {std::move(name), orrin::testing::build_path(ORRIN_KIT_GOLDENS), ppp, std::move(versions), {}};
}

// Serves as harness screen, background rect and cell size of the gallery, so the three agree. Rows
// added to the gallery must still fit in 420 points of height or this has to grow.
constexpr gui::Vec2 kGalleryScreen{560, 420};

// Lays out the whole gallery for one frame. It is called three times per picture, so everything it
// builds must get the same ids each time; focus_search is true on one of those calls and the focus
// then lasts in the context.
void gallery(gui::Ui& ui, const Theme& theme, bool focus_search) {
    ui.painter().rect_filled({{0, 0}, kGalleryScreen}, {}, theme.background);
    ui.set_item_spacing({6, 6});
    // One row per variant, and within it the same sequence: five icon sizes, a selected button
    // with a badge, a disabled icon button, then three text buttons with the last disabled. A new
    // variant gets all these states by being added to this list.
    for (const ControlVariant v : {ControlVariant::Primary, ControlVariant::Secondary, ControlVariant::Quiet,
                                   ControlVariant::DangerSoft, ControlVariant::Danger}) {
        ui.horizontal([&](gui::Ui& row) {
            for (const IconButtonSize s : {IconButtonSize::Auto, IconButtonSize::Small, IconButtonSize::Medium,
                                           IconButtonSize::Landscape, IconButtonSize::Large}) {
                button(row, {.tooltip = "Settings", .icon = KitIcon::Settings, .variant = v, .size = s});
            }
            button(row, {.icon = KitIcon::Bell, .badge = BadgeKind::Accent, .variant = v, .selected = true});
            // The disabled state comes from the enclosing ui and not from a button option, so the
            // button sits in a nested ui of its own and the rest of the row stays enabled.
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
    // The strings are static, so they outlive the frame and are shared by all the gallery pictures
    // of both themes and scales. No frame here sends input events, which is why the texts stay as
    // written; a scene that typed into them would change the pictures made after it.
    static std::string empty, query = "warm pad", focused = "bass";
    ui.horizontal([&](gui::Ui& row) {
        search_field(row, {.width = 170, .id_salt = 1, .text = empty, .placeholder = "Search", .key_hint = "/"});
        search_field(row, {.width = 170, .id_salt = 2, .text = query, .placeholder = "Search"});
        // The id is put together from the row's id, the salt 3 and the part name "input", to match
        // the third search field below. If that field's id_salt changes or it moves to another
        // row, this must follow, or the focus goes to an id that no widget has.
        if (focus_search) row.ctx().request_focus(part_id(id_with(row.id(), 3), "input"));
        search_field(row, {.width = 170, .id_salt = 3, .text = focused, .placeholder = "Search"});
    });
    // Static for the same reason as the search texts. The string plain backs two fields, salts 10
    // and 15, so an edit to one would show in the other.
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
        // Three separate flags, so that each switch keeps its own value over the frames.
        static bool off = false, on = true, labelled = true;
        toggle_switch(row, {.label = "Off", .value = off});
        toggle_switch(row, {.label = "On", .value = on});
        toggle_switch(row, {.label = "Hidden", .value = labelled, .show_label = false});
    });
}

// Turns reduced motion on so that a picture taken after two or three frames does not depend on how
// far an animation has got. The dialogs do not use this theme: they keep the palette's motion
// setting and run more frames instead.
Theme gallery_theme(bool dark) {
    Theme theme = dark ? Theme::dark_palette() : Theme::light_palette();
    theme.reduced_motion = true;
    theme.comfortable = false;
    return theme;
}

// Frames of a scene; the last one is the picture, drawn with the textures of
// all of them.
struct Frames {
    gui::testing::Harness h;
    gui::Vec2 size;
    gui::TexturesDelta textures;
    // Points at the output that the harness returns by reference, so it is not owned here. It is
    // null until the first run and is set again by each run.
    const gui::FullOutput* out = nullptr;

    // Fonts go into the harness's context before any frame, so the first layout already measures
    // with the kit's fonts and not with others.
    explicit Frames(gui::Vec2 screen) : h(screen), size(screen) { install_fonts(h.ctx()); }
    // Runs one frame with the given input and remembers its output. Events are consumed by the
    // frame, so a pointer move sent once is not sent again in the next run.
    void run(std::vector<gui::Event> events, FunctionRef<void(gui::Context&)> build) {
        out = &h.run_frame(std::move(events), build);
        // Uploads are appended in frame order. A glyph uploaded in the first frame is not uploaded
        // again when a later frame draws it, so the last frame's own delta would not be enough to
        // draw its text.
        for (const auto& t : out->textures_delta.set) textures.set.push_back(t);
    }
    // Call this once, after at least one run: it reads through out and moves the collected
    // textures away, so a second cell would come out with none. The scale is fixed at 1.0, which
    // is why the makers with 2x pictures drive a Harness themselves.
    DrawingCell cell() { return frame_cell(size, 1.0f, out->shapes, std::move(textures)); }
};

std::string themed(const std::string& name, bool dark) { return name + (dark ? "_dark" : "_light"); }

// The menu bar with its File menu and the Recent submenu open, and the select
// closed and open beside segmented controls.
constexpr gui::Vec2 kMenuScreen{560, 340};

// Builds the body of the File menu and reports the response of its Recent row through recent. That
// response is written only when the body is built, so a caller has to open the File menu before it
// reads the rect.
void file_menu(gui::Ui& ui, const MenuIds& ids, gui::Response& recent) {
    menu_content(ui, ids, [&](gui::Ui& rows) {
        const auto ctrl = [](gui::Key k) { return gui::KeyboardShortcut{gui::Modifiers::ctrl_key(), k}; };
        menu_item(rows, {.label = "New sound", .shortcut = ctrl(gui::Key::N), .icon = KitIcon::Plus});
        menu_item(rows, {.label = "Open…", .shortcut = ctrl(gui::Key::O), .icon = KitIcon::FolderOpen});
        menu_item(rows, {.label = "Show grid", .ticked = true, .icon = KitIcon::Home});
        menu_item(rows, {.label = "Revert", .enabled = false, .icon = KitIcon::Undo});
        menu_separator(rows);
        // The response kept is that of the row in the File menu, not of the submenu's contents,
        // since that row is where the pointer has to go to open the submenu.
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

// Runs `frame` over the menu scene's background and the kit's menu style.
struct MenuScene {
    // Declared with the full scene size, which is also used for the ui and its background below,
    // so the picture has no unpainted edge.
    Frames frames{kMenuScreen};
    Theme theme;

    explicit MenuScene(bool dark) : theme(gallery_theme(dark)) {}
    // Each frame sets the theme again and builds a new root ui under the same id, so that widget
    // state kept by id carries over from one frame to the next while the ui itself lives for one
    // frame.
    void frame(std::vector<gui::Event> events, const std::function<void(gui::Ui&)>& build) {
        frames.run(std::move(events), [&](gui::Context& ctx) {
            set_theme(theme, ctx);
            gui::Ui ui(ctx, gui::id_of("scene"), gui::LayerId::background(), {{0, 0}, kMenuScreen});
            // The menu style goes on this ui before build runs, since child uis take their style
            // from the parent at the time they are made. The background is painted first as well,
            // so that it lies under the scene.
            apply_menu_style(ui.style_mut(), theme);
            ui.painter().rect_filled({{0, 0}, kMenuScreen}, {}, theme.background);
            build(ui);
        });
    }
    // Finishes the scene: the last frame becomes the single cell, and its textures are moved out
    // with it. Take it after the final frame and once per scene. The theme suffix comes from the
    // theme itself, so "menu_bar_file" becomes "menu_bar_file_dark" for a dark one.
    Drawing drawing_of(const std::string& name) {
        Drawing d = drawing(themed(name, theme.dark), 1.0f, gui::text_library_versions());
        d.cells.push_back(frames.cell());
        return d;
    }
};

// The window beneath a dialog: a background with a little content.
constexpr gui::Vec2 kDialogScreen{560, 420};

// Gives dialogs something to cover, so that a backdrop or shadow is drawn over real content. It
// must run before the dialog is built in each frame.
void workspace(gui::Context& ctx, const Theme& theme) {
    gui::Ui ui(ctx, gui::id_of("workspace"), gui::LayerId::background(), {{0, 0}, kDialogScreen});
    ui.painter().rect_filled({{0, 0}, kDialogScreen}, {}, theme.background);
    // Insets the content by 16 points on each side: 560 - 16 = 544 and 420 - 16 = 404. A change to
    // kDialogScreen has to be carried into these numbers by hand.
    gui::Ui inner(ui, gui::UiBuilder{.max_rect = gui::Rect{{16, 16}, {544, 404}}});
    gui::label(inner, "Patch: Warm Pad", {.size = 14.0f, .color = theme.text});
    gui::label(inner, "Oscillator · Filter · Envelope", {.size = 12.0f, .color = theme.muted});
}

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
            // With a right-to-left layout the first button added takes the right edge, so Save
            // ends up rightmost and Discard to its left, the reverse of the order in the code.
            ui.with_layout(gui::Layout::right_to_left(), [](gui::Ui& row) {
                flat_button(row, {.label = "Save", .variant = ControlVariant::Primary});
                flat_button(row, {.label = "Discard", .variant = ControlVariant::DangerSoft});
            });
        });
}

// At namespace scope, so the facts outlive each call of about_scene and are the same in both
// languages and themes.
const std::array<AboutFact, 2> kFacts{{{"Engine", "4.2.1", 1}, {"Sample rate", "48 kHz", 0}}};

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
            // Default flags, so the body asks nothing special of the sheet and the scene stays the
            // same over all its frames.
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

// Used for both the English and the German picture. The scene sets no language itself:
// dialog_drawings picks it on the context before calling. All values shown are literals, so the
// picture does not depend on the machine that draws it.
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

// Paints its own background because dialog_drawings runs it without the workspace. The theme is
// read back from the context, as the scene's signature has no room for it, so set_theme must have
// run earlier in the frame.
void callouts_scene(gui::Context& ctx) {
    gui::Ui ui(ctx, gui::id_of("callouts"), gui::LayerId::background(), {{0, 0}, kDialogScreen});
    ui.painter().rect_filled({{0, 0}, kDialogScreen}, {}, theme_for_ctx(ctx).background);
    // The two callouts differ in room: this one has 540 - 20 = 520 points of width, the one below
    // 156 - 20 = 136, so the pair shows the layout both with space to spare and squeezed.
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

// One cell of a chrome golden: frames of input, each built with `build` over
// the theme's background.
struct ChromeCell {
    // Used both as the harness screen and as the size of the finished cell, so whatever build
    // draws outside it is not in the picture.
    gui::Vec2 size;
    // One entry per frame, so the length sets how many frames run: {{}, {}} means two frames
    // without input. At least one entry is needed, even an empty one, since the picture is taken
    // from the last frame run.
    std::vector<std::vector<gui::Event>> frames;
    // Called once per frame and for both themes, so it should draw the same thing each time. State
    // it keeps in statics is carried across frames, themes and cells.
    std::function<void(gui::Context&, const Theme&)> build;
};

// Each call makes its own harness, so hover, focus and widget state in one cell cannot reach the
// next.
DrawingCell chrome_cell(const ChromeCell& cell, bool dark) {
    Frames f(cell.size);
    const Theme theme = gallery_theme(dark);
    for (const auto& events : cell.frames) {
        // The events are copied into the run and not moved, because the same ChromeCell is drawn
        // again for the other theme.
        f.run(events, [&](gui::Context& ctx) {
            set_theme(theme, ctx);
            gui::Painter(ctx, gui::LayerId::background(), ctx.screen_rect())
                .rect_filled(ctx.screen_rect(), {}, theme.background);
            cell.build(ctx, theme);
        });
    }
    return f.cell();
}

// Both themes of a chrome golden made of `cells` side by side.
std::vector<Drawing> chrome_drawings(const std::string& name, const std::vector<ChromeCell>& cells) {
    // Gives two drawings, dark first and then light, each holding all the cells in the given
    // order. Five cells thus make two drawings of five cells, not ten drawings.
    std::vector<Drawing> out;
    for (const bool dark : {true, false}) {
        Drawing d = drawing(themed(name, dark), 1.0f, gui::text_library_versions());
        for (const ChromeCell& c : cells) d.cells.push_back(chrome_cell(c, dark));
        out.push_back(std::move(d));
    }
    return out;
}

// The id is fixed, so widgets under this root find their state again in the next frame. The rect
// is in screen points and lets a cell leave a margin around what it draws.
gui::Ui chrome_root(gui::Context& ctx, gui::Rect rect) {
    return gui::Ui(ctx, gui::id_of("golden"), gui::LayerId::background(), rect);
}

// Builds a cell with the window buttons in one combination of states. The two frames matter when
// hovered is set: the pointer arrives in the first, and the second is drawn with it already
// resting there.
ChromeCell controls_cell(bool active, bool maximized, bool hovered) {
    std::vector<std::vector<gui::Event>> frames{{}, {}};
    // The point is the middle of the root rect used below: (8 + 72) / 2 = 40 and (4 + 30) / 2 =
    // 17. Move it along with that rect, or the pointer may end up over another button or none.
    if (hovered) frames[0].push_back(gui::testing::Harness::move({40, 17}));
    // Captures by copy, because the closure is stored in the returned cell and runs after this
    // function's parameters are gone.
    return {{72, 34}, frames, [=](gui::Context& ctx, const Theme&) {
                // The maximized state is written into the input in each frame and also passed to
                // window_controls below, so code that reads either one sees the same answer.
                ctx.input_mut([&](gui::InputState& s) { s.maximized = maximized; });
                gui::Ui ui = chrome_root(ctx, {{8, 4}, {72, 30}});
                window_controls(ui, style_metrics(ctx), maximized, active, window_control_labels(10));
            }};
}

// Makes a split pane cell from a list of input frames; the caller's events alone decide whether
// the divider is at rest, hovered or dragged. Both panes are empty, so the divider is what the
// picture is about.
ChromeCell divider_cell(std::vector<std::vector<gui::Event>> frames) {
    return {{120, 80}, std::move(frames), [](gui::Context& ctx, const Theme&) {
                // One variable for all divider cells, frames and themes, as the static belongs to
                // the lambda and not to a cell. That is why it is put back to 56 after each show:
                // a size changed by a drag would otherwise carry into the next frame and into
                // later cells.
                static float stored = 56;
                gui::Ui ui = chrome_root(ctx, {{0, 0}, {120, 80}});
                split_pane::show(
                    ui, {.default_size = 56, .min_primary = 20, .min_secondary = 20}, stored, [](gui::Ui&) {},
                    [](gui::Ui&) {});
                stored = 56;
            }};
}

}  // namespace

// Lays out text directly with the fonts and a painter, with no harness and no widgets. Each scale
// starts over with its own context and layout, since glyphs are rasterised for a given number of
// pixels per point.
std::vector<Drawing> text_sheet_drawings() {
    std::vector<Drawing> out;
    for (const float ppp : {1.0f, 2.0f}) {
        gui::Context ctx;
        install_fonts(ctx);
        gui::Fonts& fonts = ctx.fonts();
        // Has to come before the first layout, as it tells the fonts which scale to work at.
        // Called later, the text above it would have been laid out without that scale.
        fonts.begin_frame(ppp);
        const auto style = ctx.style();
        // The families are read from the style that the context carries after the fonts are
        // installed, so the sheet follows the kit's own choice for body, button and heading text.
        const gui::FontFamily body = style->text_styles.at(gui::TextStyle::Body).family;
        const gui::FontFamily button_family = style->text_styles.at(gui::TextStyle::Button).family;
        const gui::FontFamily heading = style->text_styles.at(gui::TextStyle::Heading).family;

        gui::ShapeBuffer buffer;
        // Far larger than the sheet will get, so that no line is cut off by the painter's bounds.
        // The real size is worked out below from what was placed.
        const gui::Rect screen{{0, 0}, {4000, 1000}};
        gui::Painter p(buffer, gui::LayerId::background(), screen, &fonts);
        // Reserves the first place in the buffer for the background. Its size is known only after
        // the text is placed, but shapes are drawn in order, so a rect added at the end would
        // cover the text.
        const gui::ShapeIdx background = p.add_placeholder();
        const gui::Color32 ink{232, 234, 240, 255};
        float y = 4.0f, width = 0.0f;
        for (const float size : {10.5f, 12.0f, 13.0f, 15.5f, 22.0f}) {
            float x = 4.0f, row = 0.0f;
            // Paints one galley at the pen and moves the pen right by the rounded-up width plus a
            // gap of 8. A galley 100.3 points wide placed at 4 puts the next one at 4 + 101 + 8 =
            // 113, so each piece starts on a whole point. It also keeps the tallest height for the
            // line advance.
            auto put = [&](std::shared_ptr<const gui::Galley> g) {
                paint_galley(p, g, ink, {x, y});
                x += std::ceil(g->width()) + 8.0f;
                row = std::max(row, g->height());
            };
            put(fonts.layout_no_wrap("Menu settings 0123", {size, body}));
            put(fonts.layout_no_wrap("Menu settings 0123", {size, button_family}));
            put(fonts.layout_no_wrap("Menu settings 0123", {size, heading}));
            // Cyrillic here, and Chinese with a symbol on the next line, go through the same body
            // family as the Latin text, so the sheet also covers glyphs outside the Latin range.
            put(fonts.layout_no_wrap("Настройки звука", {size, body}));
            put(fonts.layout_no_wrap("设置 音色 ⏵", {size, body}));
            // The limit grows with the font size, 63 points at 10.5 and 132 at 22, so the label is
            // too long at all five sizes.
            put(layout_wrapped_text(p, "An elided row of a longer label", {size, body}, 6.0f * size).galley);
            // x already includes the gap after the last galley, so the widest line leaves 8 points
            // of margin on the right.
            width = std::max(width, x);
            y += std::ceil(row) + 4.0f;
        }
        p.set(background, gui::Shape{gui::RectShape{{{0, 0}, {width, y}}, {}, {30, 32, 38, 255}, {}}});

        gui::TexturesDelta delta;
        // Taken after all the layouts, because glyphs enter the atlas as text is laid out. Taken
        // earlier, it would lack those of the later lines.
        delta.set.push_back(*fonts.take_atlas_delta());
        Drawing d = drawing(scaled("text_sheet", ppp), ppp, gui::text_library_versions());
        d.cells.push_back(frame_cell({width, y}, ppp, buffer.shapes, std::move(delta)));
        out.push_back(std::move(d));
    }
    return out;
}

// Draws all icons at three sizes, one picture per pair of colours. Icons are shapes and not
// glyphs, so neither fonts nor textures are involved and shape_cell is enough.
std::vector<Drawing> icon_sheet_drawings() {
    struct Sheet {
        const char* name;
        gui::Color32 background;
        gui::Color32 ink;
    };
    const Sheet sheets[] = {
        {"icon_sheet_dark_on_light", gui::Color32::rgb(248, 249, 252), gui::Color32::rgb(23, 25, 31)},
        {"icon_sheet_light_on_dark", gui::Color32::rgb(14, 15, 20), gui::Color32::rgb(244, 245, 250)},
        {"icon_sheet_translucent", gui::Color32::rgb(248, 249, 252), gui::Color32{40, 44, 120, 160}},
    };
    constexpr unsigned kColumns = 23;
    std::vector<Drawing> out;
    for (const Sheet& sheet : sheets) {
        gui::ShapeBuffer buffer;
        // 52 is the largest cell, a 48-point icon plus 4, which makes the sheet 23 * 52 = 1196
        // points wide. The blocks of smaller icons use the same column count and so fill only part
        // of that width: 23 * 18 = 414 for size 14.
        const float width = kColumns * 52.0f;
        float y = 0;
        gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {width, 2000}});
        const gui::ShapeIdx background = p.add_placeholder();
        for (const float size : {14.0f, 20.0f, 48.0f}) {
            const float cell = size + 4;
            // Walks the enum by number, which relies on the KitIcon values running from 0 to
            // kKitIconCount - 1 without gaps.
            for (unsigned n = 0; n < kKitIconCount; ++n) {
                // Column is the remainder and row the quotient, with 2 points of padding on the
                // near side. For n = 25 at size 20 the cell is 24, the column 2 and the row 1, so
                // x = 50 and top = y + 26.
                const float x = static_cast<float>(n % kColumns) * cell + 2;
                const float top = y + static_cast<float>(n / kColumns) * cell + 2;
                paint_icon(static_cast<KitIcon>(n), p, gui::Rect{{x, top}, {x + size, top + size}}, sheet.ink);
            }
            // Rounds the number of rows up: 46 icons give 68 / 23 = 2 rows, and 47 give 69 / 23 =
            // 3. Plain division would let a part-filled last row run into the next block.
            y += cell * ((kKitIconCount + kColumns - 1) / kColumns);
        }
        p.set(background, gui::Shape{gui::RectShape{{{0, 0}, {width, y}}, {}, sheet.background, {}}});
        Drawing d = drawing(sheet.name, 1.0f);
        d.cells.push_back(shape_cell({width, y}, 1.0f, buffer.shapes));
        out.push_back(std::move(d));
    }
    return out;
}

// Paints the kit's drawing primitives by hand, without widgets. The shapes are recorded once in
// points and used for both scales, which works because no text is involved.
std::vector<Drawing> paint_faces_drawings() {
    gui::ShapeBuffer buffer;
    // The height is two strips of 75, one per theme. A change to the strip height or the number of
    // themes below must be made here as well.
    const float w = 360, h = 150;
    gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {w, h}});
    float y = 0;
    for (const bool dark : {true, false}) {
        const Theme t = dark ? Theme::dark_palette() : Theme::light_palette();
        p.rect_filled({{0, y}, {w, y + 75}}, {}, t.surface);
        const ControlColors primary = control_palette(t, ControlVariant::Primary, false);
        const ControlColors secondary = control_palette(t, ControlVariant::Secondary, false);
        // The order here is the stacking order: shadow, then the face over it, then the highlight
        // on top. The same rect and radius are repeated in all three calls so that their edges
        // line up. The shadow is stronger on dark, alpha 90 against 30.
        paint_shadow(p, {{10, y + 10}, {100, y + 38}}, gui::CornerRadius::same(8),
                     {{0, 2}, 6, 0, gui::Color32{0, 0, 0, static_cast<std::uint8_t>(dark ? 90 : 30)}});
        paint_gradient_round_rect(p, {{10, y + 10}, {100, y + 38}}, gui::CornerRadius::same(8),
                                  tint_color(primary.fill, false, 0.08f), primary.hover_fill);
        paint_top_highlight(p, {{10, y + 10}, {100, y + 38}}, gui::CornerRadius::same(8), {60, 60, 60, 60});
        paint_gradient_round_rect(p, {{115, y + 10}, {205, y + 38}}, gui::CornerRadius{12, 12, 2, 2}, secondary.fill,
                                  secondary.hover_fill);
        // Uses the same uneven corners as the face beneath it, 12 at one pair and 2 at the other,
        // so the picture shows whether the ring follows each corner on its own.
        paint_focus_ring(p, {{115, y + 10}, {205, y + 38}}, gui::CornerRadius{12, 12, 2, 2}, t.accent);
        // A radius of 40 on a square of 50 points is more than half the side, which is 25, so this
        // face covers corners that do not fit in the rect.
        paint_gradient_round_rect(p, {{220, y + 8}, {270, y + 58}}, gui::CornerRadius::same(40), t.accent, t.danger);
        // The opposite case from the face before: no rounding at all, on a rect that is 65 by 58
        // points.
        paint_gradient_round_rect(p, {{285, y + 8}, {350, y + 66}}, {}, t.raised, t.secondary);
        y += 75;
    }
    std::vector<Drawing> out;
    for (const float ppp : {1.0f, 2.0f}) {
        Drawing d = drawing(scaled("paint_faces", ppp), ppp);
        d.cells.push_back(shape_cell({w, h}, ppp, buffer.shapes));
        out.push_back(std::move(d));
    }
    return out;
}

// Shows the thumb at rest, hovered and dragged, one row per theme. As in paint_faces_drawings, the
// shapes are recorded once and reused for both scales.
std::vector<Drawing> slider_thumb_drawings() {
    gui::ShapeBuffer buffer;
    gui::Painter p(buffer, gui::LayerId::background(), gui::Rect{{0, 0}, {1000, 1000}});
    const gui::ShapeIdx background = p.add_placeholder();
    float y = 0;
    for (const bool dark : {true, false}) {
        const Theme theme = dark ? Theme::dark_palette() : Theme::light_palette();
        // 132 is three columns of 44 and 40 is the row height. Both are repeated in the steps
        // below and in the cell size, so an extra state means changing 132 in each place.
        p.rect_filled({{0, y}, {132, y + 40}}, {}, theme.surface);
        float x = 0;
        for (const auto& [hovered, dragged] : {std::pair{false, false}, {true, false}, {false, true}}) {
            // A bare Response with just the flags set stands for the interaction, so the states
            // can be drawn side by side in one pass without a pointer, which can be in only one
            // place at a time.
            gui::Response r;
            r.hovered = hovered;
            r.dragged = dragged;
            // The centre is put 22.3 points in, so it falls between pixels at both scales: 22.3
            // pixels at 1x and 44.6 at 2x. The picture thus depends on how the thumb treats a
            // fractional position.
            paint_slider_thumb(p, theme, {{x + 4, y + 8}, {x + 40, y + 32}}, r, y + 20, x + 22.3f);
            x += 44;
        }
        y += 40;
    }
    p.set(background, gui::Shape{gui::RectShape{{{0, 0}, {132, y}}, {}, gui::Color32::rgb(0, 0, 0), {}}});
    std::vector<Drawing> out;
    for (const float ppp : {1.0f, 2.0f}) {
        Drawing d = drawing(scaled("slider_thumb", ppp), ppp);
        d.cells.push_back(shape_cell({132, y}, ppp, buffer.shapes));
        out.push_back(std::move(d));
    }
    return out;
}

// Makes four pictures, both scales for dark and then both for light, with names such as
// "controls_gallery_dark_2x". Each one has its own harness, so focus and glyphs do not pass
// between them.
std::vector<Drawing> controls_gallery_drawings() {
    std::vector<Drawing> out;
    for (const bool dark : {true, false}) {
        for (const float ppp : {1.0f, 2.0f}) {
            gui::testing::Harness h(kGalleryScreen);
            // The scale is set before the first frame, so that all layouts and glyph uploads of
            // this harness are made at it. Glyphs from frames at mixed scales would end up
            // together in the collected textures.
            h.set_pixels_per_point(ppp);
            install_fonts(h.ctx());
            const Theme theme = gallery_theme(dark);
            gui::TexturesDelta textures;
            const gui::FullOutput* frame = nullptr;
            // The first frame lets the widgets appear, the second asks for focus, and the third is
            // drawn with the focus in place. Dropping the last would take the picture in the very
            // frame of the request.
            for (int i = 0; i < 3; ++i) {
                frame = &h.run_frame([&](gui::Context& ctx) {
                    set_theme(theme, ctx);
                    gui::Ui ui(ctx, gui::id_of("gallery"), gui::LayerId::background(), {{0, 0}, kGalleryScreen});
                    gallery(ui, theme, i == 1);
                });
                // Kept from all three frames, for the same reason as in Frames::run; the shapes
                // come from the last one alone.
                for (const auto& t : frame->textures_delta.set) textures.set.push_back(t);
            }
            Drawing d = drawing(scaled(std::string("controls_gallery_") + (dark ? "dark" : "light"), ppp), ppp,
                                gui::text_library_versions());
            d.cells.push_back(frame_cell(kGalleryScreen, ppp, frame->shapes, std::move(textures)));
            out.push_back(std::move(d));
        }
    }
    return out;
}

// One control per cell, each drawn from its own frames with keyboard focus
// on it, since only one widget holds focus in a frame.
std::vector<Drawing> focused_controls_drawings() {
    constexpr gui::Vec2 kCell{150, 40};
    // Must match the switch below. Its default branch is the fourth control, so a higher count
    // without a new case would just repeat the toggle.
    constexpr int kCells = 4;
    std::vector<Drawing> out;
    for (const bool dark : {true, false}) {
        for (const float ppp : {1.0f, 2.0f}) {
            const Theme theme = gallery_theme(dark);
            Drawing d = drawing(scaled(std::string("controls_focused_") + (dark ? "dark" : "light"), ppp), ppp,
                                gui::text_library_versions());
            for (int cell = 0; cell < kCells; ++cell) {
                // A new harness for each control, so that the focus asked for in one cell cannot
                // affect another.
                gui::testing::Harness h(kCell);
                h.set_pixels_per_point(ppp);
                install_fonts(h.ctx());
                // The edited values live outside the frame loop, so that the text field and the
                // switch see the same ones in all three frames.
                std::string text = "Focused";
                bool on = true;
                // A placeholder until the control has been built once. The first frame replaces it
                // with the real id, the second requests focus for that id, and the third shows it,
                // so the request must not come in the first frame.
                gui::Id focus = gui::Id::from_raw(1);
                gui::TexturesDelta textures;
                const gui::FullOutput* frame = nullptr;
                for (int i = 0; i < 3; ++i) {
                    frame = &h.run_frame([&](gui::Context& ctx) {
                        set_theme(theme, ctx);
                        if (i == 1) ctx.request_focus(focus);
                        gui::Ui ui(ctx, gui::id_of("focus"), gui::LayerId::background(), {{0, 0}, kCell});
                        ui.painter().rect_filled({{0, 0}, kCell}, {}, theme.background);
                        // Leaves at least 6 points free on each side of the 150 by 40 cell, so a
                        // focus ring drawn just outside a control still has room.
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
                    for (const auto& t : frame->textures_delta.set) textures.set.push_back(t);
                }
                d.cells.push_back(frame_cell(kCell, ppp, frame->shapes, std::move(textures)));
            }
            out.push_back(std::move(d));
        }
    }
    return out;
}

// Opens the File menu by a click and the Recent submenu by hovering, in eight frames per theme.
// The positions are read from responses of earlier frames and not written as numbers, so the scene
// survives changes of font or padding.
std::vector<Drawing> menu_bar_drawings() {
    using gui::testing::Harness;
    std::vector<Drawing> out;
    for (const bool dark : {true, false}) {
        MenuScene s(dark);
        // Filled in by the build below and read between frames. They live outside the lambda
        // because a pointer target must be known before the next frame starts.
        gui::Response file, recent;
        const auto build = [&](gui::Ui& ui) {
            gui::menu::bar(ui, [&](gui::Ui& bar) {
                menu_bar(bar, [&](gui::Ui& b) {
                    file =
                        menu_bar_menu(b, "File", [&](gui::Ui& m, const MenuIds& ids, const HoverSwitch&, const Theme&) {
                            file_menu(m, ids, recent);
                        }).response;
                    // Edit and View stay closed; they are there so that the bar shows an open menu
                    // next to closed ones. Their responses are not needed and are dropped.
                    for (const char* h : {"Edit", "View"}) {
                        menu_bar_menu(b, h, [](gui::Ui& m, const MenuIds& ids, const HoverSwitch&, const Theme&) {
                            menu_content(m, ids, [](gui::Ui& r) { menu_item(r, MenuItem::from_label("Undo")); });
                        });
                    }
                });
            });
        };
        // A frame without input, run for its layout alone: before it, file holds a default rect
        // and its centre would mean nothing.
        s.frame({}, build);
        const gui::Pos2 at = file.rect.center();
        s.frame({Harness::move(at)}, build);
        // The move came a frame earlier, so the button is already under the pointer when the press
        // arrives. Press and release in one frame make up the whole click.
        s.frame({Harness::press(at), Harness::release(at)}, build);
        // Builds the opened menu, and with it file_menu's body, which is what fills recent. The
        // centre read on the next line depends on this frame.
        s.frame({}, build);
        const gui::Pos2 over = recent.rect.center();
        s.frame({Harness::move(over)}, build);
        // The pointer stays where it is while these frames run, giving the submenu time to open
        // and to be laid out at its final size before the picture is taken.
        for (int i = 0; i < 3; ++i) s.frame({}, build);
        out.push_back(s.drawing_of("menu_bar_file"));
    }
    return out;
}

std::vector<Drawing> select_drawings() {
    using gui::testing::Harness;
    std::vector<Drawing> out;
    for (const bool dark : {true, false}) {
        MenuScene s(dark);
        // The options cover an icon, a secondary text, a bare label and a disabled entry. All
        // three select boxes share them, and closed and open are indexes into this list, so 0
        // means Sine and 1 means Saw.
        static const std::vector<SelectOption> kWaves{{.label = "Sine", .icon = KitIcon::Waveform},
                                                      {.secondary = "bright and buzzy", .label = "Saw"},
                                                      {.label = "Square"},
                                                      {.label = "Noise", .enabled = false}};
        // Declared inside the theme loop, so both pictures start from the same choices even if the
        // frames of the first one were to change them.
        std::size_t closed = 0, open = 1, seg_a = 1, seg_b = 0, seg_c = 2;
        std::string query;
        gui::Response box;
        const std::vector<Segment> plain{{"Mono"}, {"Poly"}, {"Legato"}};
        const std::vector<Segment> icons{{"Play", KitIcon::Play}, {"Stop", KitIcon::Stop, false}, {"Loop"}};
        gui::Id focus_seg = gui::Id::from_raw(1);
        // Raised for a single frame between two calls of build, which reads it by reference.
        bool request = false;
        const auto build = [&](gui::Ui& ui) {
            ui.set_item_spacing({8, 10});
            ui.add_space(6);
            ui.horizontal([&](gui::Ui& row) {
                row.add_space(6);
                select::show(row, {.width = 170, .id_salt = 1}, closed, kWaves);
                // The response is kept because its rect is where the click that opens the popup
                // has to land.
                box = select::show(row, {.width = 150, .id_salt = 2, .query = &query, .search_placeholder = "Filter"},
                                   open, kWaves);
                row.add_enabled_ui(false, [&](gui::Ui& off) {
                    select::show(off, {.width = 120, .id_salt = 3, .prompt = "Disabled"}, closed, kWaves);
                });
            });
            // Holds the space under the boxes free for the open popup, so the segmented controls
            // further down are not hidden by it.
            ui.add_space(230);
            ui.horizontal([&](gui::Ui& row) {
                row.add_space(6);
                segmented_control(row, {.id_salt = 1}, seg_a, plain);
                segmented_control(row, {.id_salt = 2, .size = ControlSize::Large}, seg_b, icons);
                // Comes before the id is worked out on the next line, so it uses the value from
                // the frame before. That holds here because request is first set after four frames
                // have run.
                if (request) row.ctx().request_focus(focus_seg);
                // Rebuilds the id of one segment from the row, the salt 3, the name "segments" and
                // the index 1. It has to match the control below it. The index is Poly while seg_c
                // = 2 selects Legato, so focus and selection are shown on different segments.
                focus_seg = id_with_str(gui::child_id(id_with(row.id(), 3), "segments"), "seg", 1);
                segmented_control(row, {.width = 110, .id_salt = 3}, seg_c, plain);
            });
        };
        s.frame({}, build);
        const gui::Pos2 at = box.rect.center();
        s.frame({Harness::move(at)}, build);
        s.frame({Harness::press(at), Harness::release(at)}, build);
        // Takes the pointer off the box after the click, so the picture does not show the box as
        // hovered.
        s.frame({Harness::move({500, 330})}, build);
        request = true;
        // The one frame that asks for focus. The two frames after it are drawn without a new
        // request, so the last shows focus that the control holds by itself.
        s.frame({}, build);
        request = false;
        for (int i = 0; i < 2; ++i) s.frame({}, build);
        out.push_back(s.drawing_of("select_segments"));
    }
    return out;
}

// Draws six scenes in two themes, twelve pictures in all, with names such as
// "dialogs_about_de_dark".
std::vector<Drawing> dialog_drawings() {
    struct Scene {
        const char* name;
        void (*build)(gui::Context&);
        // Both flags have defaults, so most rows of the table name just a scene and its function.
        // About in German sets the first, and callouts turns the second off because it paints its
        // own background.
        bool german = false;
        bool workspace = true;
    };
    const Scene scenes[] = {
        {"modal_warning", modal_scene},   {"sheet_titled", titled_sheet_scene},
        {"sheet_bare", bare_sheet_scene}, {"about_en", about_scene},
        {"about_de", about_scene, true},  {"callouts", callouts_scene, false, false},
    };
    std::vector<Drawing> out;
    for (const Scene& scene : scenes) {
        for (const bool dark : {true, false}) {
            // A new context per picture, so a language set for one scene does not stay on for the
            // next, and every dialog goes through its entrance from the start.
            Frames f(kDialogScreen);
            // Takes the palette directly and leaves reduced_motion as the palette has it, unlike
            // gallery_theme. Entrances may therefore run, which is what the larger number of
            // frames below is for.
            Theme theme = dark ? Theme::dark_palette() : Theme::light_palette();
            theme.comfortable = false;
            // Past the end of every entrance, with the sizes settled.
            for (int i = 0; i < 6; ++i) {
                f.run({}, [&](gui::Context& ctx) {
                    set_theme(theme, ctx);
                    // Set before the scene is built in each frame, because the dialog looks up its
                    // texts while it is being built. The theme comes first for the same reason.
                    if (scene.german) set_kit_language(ctx, Language::German);
                    if (scene.workspace) workspace(ctx, theme);
                    scene.build(ctx);
                });
            }
            Drawing d = drawing(themed(std::string("dialogs_") + scene.name, dark), 1.0f, gui::text_library_versions());
            d.cells.push_back(f.cell());
            out.push_back(std::move(d));
        }
    }
    return out;
}

// The first four cells are the window buttons: active, inactive, active with the pointer on them,
// and the same when maximized. The last cell paints the root hairline alone and needs a single
// frame, as it takes no input.
std::vector<Drawing> chrome_controls_drawings() {
    return chrome_drawings("chrome_controls",
                           {
                               controls_cell(true, false, false),
                               controls_cell(false, false, false),
                               controls_cell(true, false, true),
                               controls_cell(true, true, true),
                               {{96, 34}, {{}}, [](gui::Context& ctx, const Theme&) { paint_root_hairline(ctx); }},
                           });
}

// Stacks the five kinds of status line and puts a full status bar beneath them, all in one cell of
// 420 by 190.
std::vector<Drawing> chrome_status_drawings() {
    return chrome_drawings(
        "chrome_status",
        {{{420, 190}, {{}, {}}, [](gui::Context& ctx, const Theme& theme) {
              // The middle part is empty on purpose of coverage: the picture shows what a readout
              // does with a blank entry between two filled ones.
              const std::string_view parts[] = {"48 kHz", "", "2.1 ms"};
              const std::string_view messages[] = {"Ready", "Sound loaded", "Saved to disk",
                                                   "Output device is slow to answer",
                                                   "Render failed: the patch has a cycle"};
              // kind is both the status value and the index into messages, so the bound of 5 must
              // equal the number of messages.
              for (std::uint8_t kind = 0; kind < 5; ++kind) {
                  // Lines are 29 points high at a step of 31, which leaves a gap of 2. Kind 3
                  // covers 93 to 122, and the last one ends at 124 + 29 = 153, leaving 37 points
                  // for the status bar.
                  const gui::Rect r{{0, kind * 31.0f}, {420, kind * 31.0f + 29}};
                  gui::Ui ui = chrome_root(ctx, r);
                  ui.painter().rect_filled(r, {}, theme.surface);
                  gui::Ui inner(ui, gui::UiBuilder{.max_rect = gui::Rect{{14, r.min.y}, {408, r.max.y}}});
                  status_line(inner, {.message = messages[kind], .readout_parts = parts, .kind = kind}, theme);
              }
              // The root covers the whole screen this time and not a strip, so the bar can find
              // its place from the full window rect.
              gui::Ui ui = chrome_root(ctx, ctx.screen_rect());
              status_bar(ui, {.line = {.readout = "CPU 4 %", .message = "Idle", .id_salt = 9}, .rounded_bottom = true});
              // Painted after everything else, so that the bar and the lines do not cover it at
              // the window's edge.
              paint_root_hairline(ctx);
          }}});
}

// Shows three toast stacks at once, at different anchors, each with its own area id so that their
// placement and state stay apart.
std::vector<Drawing> chrome_toasts_drawings() {
    return chrome_drawings(
        "chrome_toasts",
        {{{560, 360}, {{}, {}}, [](gui::Context& ctx, const Theme&) {
              // This toast has a carriage return and line feed inside its message, so the picture
              // also covers how a line break in the text is laid out.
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
              // The margin of 150 lifts this stack off the bottom edge. At its full width of 240
              // it spans 160 to 400 of the 560 points, while a 220-point toast at the right edge
              // starts at 340 or further left, so at the same height they could overlap.
              ToastStack::show(ctx,
                               {.area_id = gui::id_of("t2"),
                                .anchor = ToastAnchor::BottomCentre,
                                .custom_margin = true,
                                .margin = 150,
                                .max_width = 240},
                               bottom_centre);
          }}});
}

// Collects the small display widgets in one column. The root is 428 - 12 = 416 points wide, with
// the second frame drawn after the sizes are known from the first.
std::vector<Drawing> chrome_widgets_drawings() {
    return chrome_drawings(
        "chrome_widgets",
        {{{440, 420}, {{}, {}}, [](gui::Context& ctx, const Theme& theme) {
              gui::Ui ui = chrome_root(ctx, {{12, 10}, {428, 410}});
              ui.set_item_spacing({6, 8});
              // 0.425 is 42.5 percent, halfway between two whole numbers, so the label shows how
              // the percentage is rounded or printed.
              progress_bar(ui, {.label = "Rendering", .fraction = 0.425f, .bar_height = 8, .show_percent = true});
              // One percent of a 416-point bar is about 4 points, less than its height of 8, so
              // this covers a fill too short for full round ends. The salts 1, 2 and 3 keep the
              // bars' ids apart.
              progress_bar(ui, {.label = "Starting",
                                .salt = 1,
                                .fraction = 0.01f,
                                .bar_height = 8,
                                .emphasis = Emphasis::Success,
                                .show_percent = true});
              // Has no fraction, as it is busy, and gives its own value text in place of a
              // percentage.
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
                  // An empty label, to show what the pill looks like when it has no text to size
                  // itself by.
                  status_pill(row, "", Emphasis::Info);
              });
              const SettingsRowStyle style{theme.text, theme.muted};
              settings_row::show(ui, style, KitIcon::Settings, "Sample rate", "Used when the device allows it", 300);
              // The icon value is one past the last icon, the first number that the loop in
              // icon_sheet_drawings does not reach, so this row covers a KitIcon that names no
              // icon. It also leaves out the description that the row above has.
              settings_row::show(ui, style, static_cast<KitIcon>(kKitIconCount), "Buffer size", std::nullopt, 300);
              settings_section(
                  ui, {.description = "Where sound goes", .title = "Output", .icon = KitIcon::Info, .divider = true});
              const auto trailing = [](gui::Ui& row) {
                  flat_button(row, {.label = "Reset", .size = ControlSize::Small});
              };
              settings_section(ui, {.overline = "préférences", .title = "Appearance", .prominent = true},
                               FunctionRef<void(gui::Ui&)>(trailing));
          }}});
}

// Three states of the divider: at rest, hovered and dragged. {60, 40} is the middle of the 120 by
// 80 cell. The drag has three frames, move, press and move, and no release, so the button is still
// down when the picture is taken.
std::vector<Drawing> chrome_dividers_drawings() {
    using gui::testing::Harness;
    return chrome_drawings(
        "chrome_dividers",
        {
            divider_cell({{}, {}}),
            divider_cell({{Harness::move({60, 40})}, {}}),
            divider_cell({{Harness::move({60, 40})}, {Harness::press({60, 40})}, {Harness::move({60, 70})}}),
        });
}

// Runs the makers in the order listed, which is also the order of the result. They share one
// signature, so a plain list of function pointers will do; a new maker shows up here only once it
// is added to the list.
std::vector<Drawing> kit_drawings() {
    std::vector<Drawing> all;
    for (auto* make : {text_sheet_drawings, icon_sheet_drawings, paint_faces_drawings, slider_thumb_drawings,
                       controls_gallery_drawings, focused_controls_drawings, menu_bar_drawings, select_drawings,
                       dialog_drawings, chrome_controls_drawings, chrome_status_drawings, chrome_toasts_drawings,
                       chrome_widgets_drawings, chrome_dividers_drawings}) {
        // The vector returned by make lives until the loop ends, so its drawings can be moved out
        // and their shapes and textures are not copied.
        for (Drawing& d : make()) all.push_back(std::move(d));
    }
    return all;
}

}  // namespace orrin::ulvar::kit::testing
