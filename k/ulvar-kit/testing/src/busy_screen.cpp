/*
 * Builds one heavy frame out of the kit's components and runs it under the dark theme. run_dark
 * sets the theme first, then build lays out the title bar, menu, status bar, split panes, toasts
 * and modal in that order. BusyScreen carries what must last between frames: pane sizes, toggles,
 * the cached menu style and the flag that the menu has been opened. Its menu_open and modal_shown
 * are rewritten by each build for the caller to read.
 */
#include "orrin/ulvar/kit/testing/busy_screen.hpp"

#include <memory>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/ulvar/kit/components/progress_bar.hpp"
#include "orrin/ulvar/kit/components/settings_row.hpp"
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"
#include "orrin/ulvar/kit/components/status_pill.hpp"
#include "orrin/ulvar/kit/components/toast_stack.hpp"
#include "orrin/ulvar/kit/components/toggle_switch.hpp"
#include "orrin/ulvar/kit/components/window_frame.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/ulvar/kit/menu/item.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit::testing {
namespace {

// 50 widgets of four kinds into a pane.
void pane_widgets(gui::Ui& ui, std::array<bool, 20>& toggles, std::uint64_t salt) {
    ui.horizontal_wrapped([&](gui::Ui& row) {
        for (std::uint64_t i = 0; i < 15; ++i) button(row, {.tooltip = "Settings", .icon = KitIcon::Settings});
        for (std::uint64_t i = 0; i < 15; ++i) flat_button(row, {.label = "Apply"});
        for (std::uint64_t i = 0; i < 5; ++i) {
            // Gives each pane five toggles of its own: salt 1 uses 5 to 9, salt 3 uses 15 to 19,
            // and salt 4 wraps round to 0 to 4.
            toggle_switch(row, {.label = "Sync", .value = toggles[(salt * 5 + i) % toggles.size()]});
        }
        for (std::uint64_t i = 0; i < 5; ++i) status_pill(row, "Live", Emphasis::Success);
    });
    for (std::uint64_t i = 0; i < 5; ++i) {
        // Salts run from 10 to 14 for pane 1, 20 to 24 for pane 2 and so on, so no two bars share
        // one.
        progress_bar(ui, {.label = "Rendering", .salt = salt * 10 + i, .fraction = 0.4f, .show_percent = true});
    }
    const Theme theme = theme_for_ui(ui);
    for (std::uint64_t i = 0; i < 5; ++i) {
        settings_row::show(ui, {theme.text, theme.muted}, KitIcon::Info, "Sample rate", "Used for new sounds", 220.0f);
    }
}

// One item serves all the rows, so building the menu does not make new labels each frame.
const MenuItem kMenuRow = MenuItem::from_label("Menu row");

}  // namespace

void BusyScreen::build(gui::Context& ctx) {
    gui::Ui title(ctx, gui::id_of("busy-title"), gui::LayerId::background(), {{0, 0}, {1440, 34}},
                  gui::UiBuilder{.layout = gui::Layout::right_to_left()});
    // The call stands before || so that the controls are drawn every frame; the other way round,
    // they would be skipped once closed is true. closed stays set after the first close.
    closed = window_controls(title, style_metrics(ctx), false, true, window_control_labels(10)) || closed;

    gui::Ui bar_region(ctx, gui::id_of("busy-menu-bar"), gui::LayerId::background(), {{8, 4}, {600, 30}});
    // Compares style objects by pointer. Holding menu_base keeps the old style alive, so a new one
    // cannot turn up at the same address and pass for it. It starts null, so the first frame makes
    // the menu style.
    if (menu_base != ctx.style()) {
        menu_base = ctx.style();
        auto style = std::make_shared<gui::Style>(*menu_base);
        apply_menu_style(*style, theme_for_ctx(ctx));
        menu_style = std::move(style);
    }
    bar_region.set_style(menu_style);
    // Overwritten by the heading's real id inside the callbacks, which capture it by reference;
    // the popup id below is derived from it, so the bar must be built first.
    gui::Id file = gui::Id::from_raw(1);
    gui::menu::bar(bar_region, [&](gui::Ui& bar) {
        menu_bar(bar, [&](gui::Ui& headings) {
            file =
                menu_bar_menu(headings, "File", [](gui::Ui& m, const MenuIds& ids, const HoverSwitch&, const Theme&) {
                    menu_content(m, ids, [](gui::Ui& rows) {
                        for (int i = 0; i < 40; ++i) menu_item(rows, kMenuRow);
                    });
                }).response.id;
        });
    });
    const gui::Id popup = gui::child_id(file, "popup");
    // Opens the menu a single time. If something closes it later it stays closed, and menu_open
    // reports that.
    if (!menu_opened) {
        gui::popup::open(ctx, popup);
        menu_opened = true;
    }
    menu_open = gui::popup::is_open(ctx, popup);

    gui::Ui root(ctx, gui::id_of("busy-root"), gui::LayerId::background(), {{0, 34}, {1440, 900}});
    status_bar(root,
               {.line = {.readout = "CPU 4 % · 48 kHz", .message = "Ready", .id_salt = 11}, .rounded_bottom = true});
    // Ends at 871, leaving the last 29 of the 900 height to the status bar.
    gui::Ui work(root, gui::UiBuilder{.max_rect = gui::Rect{{0, 34}, {1440, 871}}});
    // The outer split gives one pane on the left; the inner one gives a bottom pane and a canvas
    // filled twice, which makes four calls of 50 widgets. side and sequencer are members, so the
    // pane sizes outlast the frame, and the two splits use different salts.
    split_pane::show(
        work, {.salt = 1, .default_size = 260, .min_primary = 160, .min_secondary = 400}, side,
        [&](gui::Ui& left) { pane_widgets(left, toggles, 1); },
        [&](gui::Ui& right) {
            split_pane::show(
                right,
                {.salt = 2, .default_size = 220, .min_primary = 120, .min_secondary = 200, .side = SplitSide::Bottom},
                sequencer, [&](gui::Ui& bottom) { pane_widgets(bottom, toggles, 2); },
                [&](gui::Ui& canvas) {
                    pane_widgets(canvas, toggles, 3);
                    pane_widgets(canvas, toggles, 4);
                });
        });

    // Static, so the toasts are made once and later frames reuse them.
    static const Toast toasts[] = {
        {.title = "Saved", .message = "Warm pad", .id = 1, .kind = ToastKind::Success},
        {.title = "Slow device", .message = "Buffer grew", .id = 2, .kind = ToastKind::Warning},
        {.title = "Tip", .message = "Double-click to reset", .action = "Got it", .id = 3}};
    ToastStack::show(ctx, {}, toasts);

    const ModalResponse modal = modal::show(
        ctx, {.id = gui::id_of("busy-modal"), .title = "Discard unsaved changes?", .close_label = "Close"},
        [](gui::Ui& card) { gui::label(card, "Warm Pad has edits that are not saved."); },
        [](gui::Ui& card) {
            card.with_layout(gui::Layout::right_to_left(), [](gui::Ui& row) {
                flat_button(row, {.label = "Discard", .variant = ControlVariant::Danger});
                flat_button(row, {.label = "Cancel"});
            });
        });
    // An empty rectangle means no card was laid out in this frame.
    modal_shown = modal.rect.width() > 0.0f;

    window_frame_interaction(ctx);
    paint_root_hairline(ctx);
}

void BusyScreen::run_dark(gui::Context& ctx, gui::RawInput& raw, gui::FullOutput& out,
                          const std::function<void(gui::Context&)>& also) {
    ctx.run(
        raw,
        [&](gui::Context& c) {
            // Runs inside the frame and ahead of build, so theme_for_ctx finds the stored theme
            // there and the menu style is made from the themed style. On later frames set_theme
            // returns early unless something replaced the style.
            set_theme(Theme::dark_palette(), c);
            build(c);
            // Testing the function first matters because calling an empty std::function throws.
            if (also) also(c);
        },
        out);
}

}  // namespace orrin::ulvar::kit::testing
