/*
 * Draws the window's own bars and turns clicks on them into window commands within the same call.
 * The maximised state is read from the context whenever it is needed, so nothing is kept here
 * between frames.
 */
#include "orrin/vale/ui/chrome.hpp"

#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::vale::ui {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

void main_status_bar(gui::Ui& ui, std::string_view message, std::optional<std::string_view> readout) {
    kit::status_bar(ui, {.line = {.readout = readout,
                                  .message = message,
                                  .id_salt = gui::id_of("orrin-vale-statusbar").value(),
                                  .kind = 0},
                         .rounded_bottom = true});
}

gui::Response titlebar_drag_area(gui::Ui& ui, gui::Rect rect, bool draggable,
                                 std::optional<FunctionRef<void()>> start_move) {
    gui::Context& ctx = ui.ctx();
    const gui::Response r =
        ui.interact(rect, gui::id_of("brenik-titlebar-drag"), draggable ? gui::Sense{true, true, false} : gui::Sense{});
    // Tested before the drag, so one call never both toggles and moves the window.
    if (r.double_clicked) {
        ctx.viewport_command(gui::command::SetMaximized{!kit::ctx_viewport_info(ctx).maximized});
    } else if (r.drag_started && ctx.input([](const gui::InputState& in) { return in.pointer.down[0]; })) {
        // Comes before the move is handed over, so the widget drag does not go on beside it,
        // whichever way the move is started.
        gui::stop_dragging(ctx);
        if (start_move) {
            (*start_move)();
        } else {
            ctx.viewport_command(gui::command::StartMove{});
        }
    }
    return r;
}

void titlebar_controls(gui::Ui& ui, bool show, const kit::WindowControlLabels& labels, bool& close_requested) {
    if (!show) {
        ui.add_space(55.0f);
        return;
    }
    gui::Context& ctx = ui.ctx();
    const bool focused = ctx.input([](const gui::InputState& in) { return in.focused; });
    // The |= keeps a request made earlier, and the controls are still drawn when the flag is
    // already true. Clearing it is up to the caller.
    close_requested |=
        kit::window_controls(ui, kit::style_metrics(ctx), kit::ctx_viewport_info(ctx).maximized, focused, labels);
}

}  // namespace orrin::vale::ui
