// The busiest screen the kit draws, shared by its test and its benchmark: the
// window frame and title bar controls, the status bar, nested split panes
// holding 200 kit widgets, an open 40-row menu, three toasts and a modal card.
// The menu and the modal are the toolkit's own (the kit's are not here yet).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/progress_bar.hpp"
#include "orrin/ulvar/kit/components/settings_row.hpp"
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"
#include "orrin/ulvar/kit/components/status_pill.hpp"
#include "orrin/ulvar/kit/components/toast_stack.hpp"
#include "orrin/ulvar/kit/components/toggle_switch.hpp"
#include "orrin/ulvar/kit/components/window_frame.hpp"

namespace orrin::ulvar::kit::testing {

// The size build() lays out for. Its rectangles repeat 1440 and 900 as literals, so a change here
// has to be made there too.
inline constexpr gui::Rect kBusyScreen{{0, 0}, {1440, 900}};

// Holds what must outlive a frame, so one object has to be kept and build() called on it for every
// frame. A new object each time would put the pane sizes, the toggles and the closed flag back to
// their defaults.
struct BusyScreen {
    float side = 260.0f;
    float sequencer = 220.0f;
    // One value for each toggle switch on the screen: four pane_widgets calls with five switches
    // each.
    std::array<bool, 20> toggles{};
    // Latches: once the window controls report true it stays true.
    bool closed = false;

    // 50 widgets of four kinds into a pane.
    void pane_widgets(gui::Ui& ui, std::uint64_t salt) {
        // The wrapped rows hold 15 + 15 + 5 + 5 = 40 widgets; the progress bars and settings rows
        // below add the other 10.
        ui.horizontal_wrapped([&](gui::Ui& row) {
            for (std::uint64_t i = 0; i < 15; ++i) button(row, {.tooltip = "Settings", .icon = KitIcon::Settings});
            for (std::uint64_t i = 0; i < 15; ++i) flat_button(row, {.label = "Apply"});
            for (std::uint64_t i = 0; i < 5; ++i) {
                // Salts 1 to 4 give each switch its own slot: salt 1 takes 5..9, salt 3 takes
                // 15..19, and salt 4 reaches 20..24, which wraps to 0..4.
                toggle_switch(row, {.label = "Sync", .value = toggles[(salt * 5 + i) % toggles.size()]});
            }
            for (std::uint64_t i = 0; i < 5; ++i) status_pill(row, "Live", Emphasis::Success);
        });
        for (std::uint64_t i = 0; i < 5; ++i) {
            // Ten salts are set aside per pane, so the bars, which all carry the same label, stay
            // distinct: 10..14 in the first pane, 40..44 in the last.
            progress_bar(ui, {.label = "Rendering", .salt = salt * 10 + i, .fraction = 0.4f, .show_percent = true});
        }
        const Theme theme = theme_for_ui(ui);
        for (std::uint64_t i = 0; i < 5; ++i) {
            settings_row::show(ui, {theme.text, theme.muted}, KitIcon::Info, "Sample rate", "Used for new sounds",
                               220.0f);
        }
    }

    // Builds the whole screen for one frame, from the chrome and panes up to the menu, toasts and
    // modal. It opens the menu and the modal itself, with no input needed, so they show from the
    // first frame on.
    void build(gui::Context& ctx) {
        gui::Ui title(ctx, gui::id_of("busy-title"), gui::LayerId::background(), {{0, 0}, {1440, 34}},
                      gui::UiBuilder{.layout = gui::Layout::right_to_left()});
        // The call stands on the left of || so that it runs in every frame. The other way round, a
        // true closed would skip it and the controls would no longer be drawn.
        closed = window_controls(title, style_metrics(ctx), false, true, window_control_labels(10)) || closed;
        gui::Ui root(ctx, gui::id_of("busy-root"), gui::LayerId::background(), {{0, 34}, {1440, 900}});
        status_bar(
            root, {.line = {.readout = "CPU 4 % · 48 kHz", .message = "Ready", .id_salt = 11}, .rounded_bottom = true});
        // A child of root that ends at 871, which keeps the panes out of the bottom 29 units of
        // the window.
        gui::Ui work(root, gui::UiBuilder{.max_rect = gui::Rect{{0, 34}, {1440, 871}}});
        split_pane::show(
            work, {.salt = 1, .default_size = 260, .min_primary = 160, .min_secondary = 400}, side,
            [&](gui::Ui& left) { pane_widgets(left, 1); },
            [&](gui::Ui& right) {
                // The second split sits inside the first one's right pane and has its own salt and
                // its own size variable, so the two do not share state.
                split_pane::show(
                    right,
                    {.salt = 2,
                     .default_size = 220,
                     .min_primary = 120,
                     .min_secondary = 200,
                     .side = SplitSide::Bottom},
                    sequencer, [&](gui::Ui& bottom) { pane_widgets(bottom, 2); },
                    [&](gui::Ui& canvas) {
                        // Two batches go into the canvas, which makes four in all, 4 * 50 = 200
                        // widgets.
                        pane_widgets(canvas, 3);
                        pane_widgets(canvas, 4);
                    });
            });

        const gui::Id menu = gui::id_of("busy-menu");
        const gui::Style& style = *ctx.style();
        gui::Area(menu)
            .order(gui::Order::Foreground)
            .kind(gui::UiKind::Menu)
            .fixed_pos({300, 60})
            .sizing_pass(false)
            .show(ctx, [&](gui::Ui& ui) {
                gui::Frame::menu(style).show(ui, [&](gui::Ui& body) {
                    for (int i = 0; i < 40; ++i) gui::button(body, {.text = "Menu row", .frame = false});
                });
            });

        // Static, so the array is set up on the first build and reused, and later frames do not
        // construct it again.
        static const Toast toasts[] = {
            {.title = "Saved", .message = "Warm pad", .id = 1, .kind = ToastKind::Success},
            {.title = "Slow device", .message = "Buffer grew", .id = 2, .kind = ToastKind::Warning},
            {.title = "Tip", .message = "Double-click to reset", .action = "Got it", .id = 3}};
        ToastStack::show(ctx, {}, toasts);

        gui::Modal(gui::id_of("busy-modal")).show(ctx, [&](gui::Ui& card) {
            gui::label(card, "Discard unsaved changes?");
            card.horizontal([&](gui::Ui& row) {
                flat_button(row, {.label = "Cancel"});
                flat_button(row, {.label = "Discard", .variant = ControlVariant::Danger});
            });
        });

        // Comes after all the content above, along with the hairline.
        window_frame_interaction(ctx);
        paint_root_hairline(ctx);
    }
};

}  // namespace orrin::ulvar::kit::testing
