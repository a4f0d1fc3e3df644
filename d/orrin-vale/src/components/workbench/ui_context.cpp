/*
 * Answers the workbench's questions to the GUI context: small values kept in its memory, facts
 * about this frame's input, and shortcuts. The input queries only read, so several widgets can ask
 * them in one frame. The shortcut functions and keyboard_nudge consume the keys they match, so the
 * first caller to ask gets the key. Flags and scope progress go into temporary memory, while the
 * float values are persisted.
 */
#include "orrin/vale/workbench/ui_context.hpp"

#include <utility>
#include <variant>

namespace orrin::vale::workbench {

namespace kit = ulvar::kit;

namespace {

gui::Id root(std::string_view key) { return kit::fixed_id(key); }

bool has_event(const gui::InputState& in, auto&& test) {
    for (const gui::Event& e : in.events) {
        if (test(e)) return true;
    }
    return false;
}

bool key_pressed_in(const gui::InputState& in, gui::Key key) { return in.count_presses(key) > 0; }

// One loss among the frame's events is enough, even if a later event of the same frame gives the
// focus back.
bool focus_lost_in(const gui::InputState& in) {
    return has_event(in, [](const gui::Event& e) {
        const auto* f = std::get_if<gui::event::WindowFocused>(&e);
        return f != nullptr && !f->focused;
    });
}

bool pointer_left_in(const gui::InputState& in) {
    return has_event(in, [](const gui::Event& e) { return std::holds_alternative<gui::event::PointerGone>(e); });
}

// Focused, no focus loss, no Escape: what every drag needs to go on.
bool drag_undisturbed(const gui::InputState& in) {
    return in.focused && !focus_lost_in(in) && !key_pressed_in(in, gui::Key::Escape);
}

constexpr gui::Modifiers command() { return gui::Modifiers::command_key(); }
constexpr gui::Modifiers command_shift() {
    gui::Modifiers m = gui::Modifiers::command_key();
    m.shift = true;
    return m;
}

}  // namespace

// ---- Memory ----

bool audio_live_flag(gui::Context& ctx) { return memory_flag_get(ctx, root(kAudioLiveKey)); }
void set_audio_live_flag(gui::Context& ctx, bool live) { memory_flag_set(ctx, root(kAudioLiveKey), live); }

std::optional<float> memory_f32_get(gui::Context& ctx, gui::Id id) { return ctx.memory().get_persisted<float>(id); }
void memory_f32_set(gui::Context& ctx, gui::Id id, float value) { ctx.memory().insert_persisted<float>(id, value); }

// A flag that was never set reads as false, so callers need no set-up step.
bool memory_flag_get(gui::Context& ctx, gui::Id id) { return ctx.memory().get_temp<bool>(id).value_or(false); }
void memory_flag_set(gui::Context& ctx, gui::Id id, bool value) { ctx.memory().insert_temp<bool>(id, value); }

std::optional<ScopeProgress> scope_progress_get(gui::Context& ctx, gui::Id scope) {
    return ctx.memory().get_temp<ScopeProgress>(kit::state_id(scope, kScopeProgressKey));
}

// Returns the time at which the scope took on its present key. The same key keeps the stored time,
// another one restarts it: key A first seen at 2.0 still gives 2.0 at 5.0, and key B at 6.0 gives
// 6.0. An empty key is compared like any other.
double scope_progress_update(gui::Context& ctx, gui::Id scope, std::optional<ProgressKey> key) {
    const double now = ctx.input_time();
    const std::optional<ScopeProgress> stored = scope_progress_get(ctx, scope);
    const double since = stored && stored->key == key ? stored->since : now;
    ctx.memory().insert_temp<ScopeProgress>(kit::state_id(scope, kScopeProgressKey), ScopeProgress{key, since});
    return since;
}

// ---- Input ----

bool escape_pressed_this_frame(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return key_pressed_in(in, gui::Key::Escape); });
}
bool drag_cancelled(const gui::Context& ctx) { return !drag_may_continue(ctx); }
bool drag_may_continue(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) {
        // On top of the shared conditions, a press of the secondary button ends the drag.
        return drag_undisturbed(in) && !in.pointer.button_pressed(gui::PointerButton::Secondary);
    });
}

KeyboardRecord keyboard_record(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) {
        return KeyboardRecord{in.pointer.button_down(gui::PointerButton::Primary),
                              in.pointer.button_pressed(gui::PointerButton::Primary), in.focused, pointer_left_in(in),
                              key_pressed_in(in, gui::Key::Escape)};
    });
}

// ---- Focus and window ----

bool window_maximized(const gui::Context& ctx) { return kit::ctx_viewport_info(ctx).maximized; }

// ---- Shortcuts ----

FileShortcuts consume_file_shortcuts(gui::Context& ctx) {
    FileShortcuts taken;
    // The pattern with Shift is asked first, so a chord that both patterns would accept counts as
    // save-as and is gone before plain save is tried.
    taken.save_as = ctx.consume_key(command_shift(), gui::Key::S);
    taken.save = ctx.consume_key(command(), gui::Key::S);
    taken.open = ctx.consume_key(command(), gui::Key::O);
    return taken;
}

HistoryShortcut consume_history_shortcut(gui::Context& ctx) {
    // Redo goes before undo for the same reason as save-as before save. At most one of the two is
    // taken per call; the other stays in the input.
    if (ctx.consume_key(command_shift(), gui::Key::Z)) return HistoryShortcut::Redo;
    if (ctx.consume_key(command(), gui::Key::Z)) return HistoryShortcut::Undo;
    return HistoryShortcut::None;
}

bool consume_settings_shortcut(gui::Context& ctx) { return ctx.consume_key(command(), gui::Key::Comma); }

// Shift makes the arrow steps finer but leaves the other keys alone: Shift+ArrowDown gives -0.002,
// Shift+PageDown still -0.05. With Alt, Ctrl or a command key held, nothing is consumed, which
// leaves such chords to the shortcuts.
std::optional<double> keyboard_nudge(gui::Context& ctx) {
    const gui::Modifiers held = ctx.modifiers();
    if (held.alt || held.ctrl || held.mac_cmd || held.command) return std::nullopt;
    const double step = held.shift ? 0.002 : 0.01;
    const gui::Modifiers pattern = held.shift ? gui::Modifiers::shift_key() : gui::Modifiers::none();
    const std::pair<gui::Key, double> keys[] = {
        {gui::Key::ArrowUp, step},    {gui::Key::ArrowRight, step}, {gui::Key::ArrowDown, -step},
        {gui::Key::ArrowLeft, -step}, {gui::Key::PageUp, 0.05},     {gui::Key::PageDown, -0.05},
        {gui::Key::Home, -10.0},      {gui::Key::End, 10.0},
    };
    // The first match in table order wins, and a second nudge key pressed in the same frame is not
    // consumed by this call.
    for (const auto& [key, value] : keys) {
        if (ctx.consume_key(pattern, key)) return value;
    }
    return std::nullopt;
}

}  // namespace orrin::vale::workbench
