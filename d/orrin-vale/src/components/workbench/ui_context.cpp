#include "orrin/vale/workbench/ui_context.hpp"

#include <cmath>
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

bool focus_lost_in(const gui::InputState& in) {
    return has_event(in, [](const gui::Event& e) {
        const auto* f = std::get_if<gui::event::WindowFocused>(&e);
        return f != nullptr && !f->focused;
    });
}

bool pointer_left_in(const gui::InputState& in) {
    return has_event(in, [](const gui::Event& e) { return std::holds_alternative<gui::event::PointerGone>(e); });
}

bool any_of(const std::array<bool, gui::kPointerButtons>& flags) {
    for (bool f : flags) {
        if (f) return true;
    }
    return false;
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

std::optional<float> modal_footer_height_get(gui::Context& ctx, gui::Id modal) {
    return ctx.memory().get_temp<float>(kit::state_id(modal, kFooterHeightKey));
}
void modal_footer_height_set(gui::Context& ctx, gui::Id modal, float height) {
    ctx.memory().insert_temp<float>(kit::state_id(modal, kFooterHeightKey), height);
}
float modal_footer_height(gui::Context& ctx, gui::Id modal) {
    return modal_footer_height_get(ctx, modal).value_or(kMinFooterHeight);
}
void note_modal_footer_height(gui::Context& ctx, gui::Id modal, float read_at_start, float measured) {
    const float height = std::max(measured + 1.0f, kMinFooterHeight);
    if (std::abs(height - read_at_start) > 0.5f) modal_footer_height_set(ctx, modal, height);
}

bool memory_flag_get(gui::Context& ctx, gui::Id id) { return ctx.memory().get_temp<bool>(id).value_or(false); }
void memory_flag_set(gui::Context& ctx, gui::Id id, bool value) { ctx.memory().insert_temp<bool>(id, value); }

std::optional<SharedNames> factory_names_get(gui::Context& ctx) {
    return ctx.memory().get_temp<SharedNames>(root(kFactoryNamesKey));
}
void factory_names_set(gui::Context& ctx, SharedNames names) {
    ctx.memory().insert_temp<SharedNames>(root(kFactoryNamesKey), std::move(names));
}

std::optional<std::vector<gui::Rect>> memory_rects_get(gui::Context& ctx, gui::Id id) {
    return ctx.memory().get_temp<std::vector<gui::Rect>>(id);
}
void memory_rects_set(gui::Context& ctx, gui::Id id, std::vector<gui::Rect> rects) {
    ctx.memory().insert_temp<std::vector<gui::Rect>>(id, std::move(rects));
}

std::optional<ScopeProgress> scope_progress_get(gui::Context& ctx, gui::Id scope) {
    return ctx.memory().get_temp<ScopeProgress>(kit::state_id(scope, kScopeProgressKey));
}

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
bool enter_pressed_this_frame(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return key_pressed_in(in, gui::Key::Enter); });
}
bool consume_escape(gui::Context& ctx) { return kit::ctx_escape_pressed(ctx); }

bool ctx_primary_button_down(const gui::Context& ctx) { return ctx.pointer_button_down(gui::PointerButton::Primary); }
bool ctx_secondary_button_up(const gui::Context& ctx) {
    return !ctx.pointer_button_down(gui::PointerButton::Secondary);
}
bool any_button_down(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return in.pointer.any_down(); });
}
bool primary_pressed_this_frame(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return in.pointer.button_pressed(gui::PointerButton::Primary); });
}
bool primary_released_this_frame(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return in.pointer.button_released(gui::PointerButton::Primary); });
}
bool secondary_pressed_this_frame(const gui::Context& ctx) {
    return ctx.input(
        [](const gui::InputState& in) { return in.pointer.button_pressed(gui::PointerButton::Secondary); });
}
bool any_press_this_frame(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return any_of(in.pointer.pressed); });
}
bool pointer_activity(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) {
        return any_of(in.pointer.pressed) || any_of(in.pointer.released) || in.pointer.any_down();
    });
}
std::optional<gui::Pos2> ctx_pointer_position(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return in.pointer.latest_pos; });
}
std::optional<gui::Pos2> press_origin(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return in.pointer.press_origin; });
}
PointerPositions pointer_positions(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) {
        return PointerPositions{in.pointer.latest_pos, in.pointer.interact_pos};
    });
}
bool shift_held(const gui::Context& ctx) { return ctx.modifiers().shift; }
bool ctx_window_flag(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return in.focused; });
}

gui::Vec2 raw_scroll_delta(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return in.smooth_scroll_delta; });
}
bool wheel_moved(const gui::Context& ctx) { return !ctx_scroll_is_zero(ctx); }
CanvasNavigation canvas_navigation(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) {
        const bool middle = in.pointer.button_down(gui::PointerButton::Middle) &&
                            !in.pointer.button_pressed(gui::PointerButton::Middle);
        return CanvasNavigation{in.smooth_scroll_delta, 1.0f, middle, in.smooth_scroll_delta};
    });
}
void consume_canvas_scroll(gui::Context& ctx) {
    ctx.input_mut([](gui::InputState& in) { in.smooth_scroll_delta = {}; });
}

bool only_motion_this_frame(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) {
        return !has_event(in, [](const gui::Event& e) {
            return !std::holds_alternative<gui::event::PointerMoved>(e) &&
                   !std::holds_alternative<gui::event::PointerGone>(e);
        });
    });
}
double ctx_input_time_app(const gui::Context& ctx) { return ctx.input_time(); }
std::vector<gui::Event> frame_events(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) { return in.events; });
}

bool drag_cancelled(const gui::Context& ctx) { return !drag_may_continue(ctx); }
bool drag_may_continue(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) {
        return drag_undisturbed(in) && !in.pointer.button_pressed(gui::PointerButton::Secondary);
    });
}
bool chain_drag_may_continue(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& in) {
        return drag_undisturbed(in) && (in.pointer.button_down(gui::PointerButton::Primary) ||
                                        !in.pointer.button_released(gui::PointerButton::Primary));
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

std::optional<gui::Id> focused_element(const gui::Context& ctx) { return ctx.focused(); }
void ctx_surrender_focus(gui::Context& ctx, gui::Id id) { ctx.surrender_focus(id); }
void clear_focus(gui::Context& ctx) {
    if (const auto id = ctx.focused()) ctx.surrender_focus(*id);
}
void keep_arrow_keys(gui::Context& ctx, gui::Id id) {
    ctx.set_focus_lock_filter(id, gui::EventFilter{.horizontal_arrows = true, .vertical_arrows = true});
}
void cancel_focus_move(gui::Context& ctx) { ctx.cancel_focus_move(); }
bool window_maximized(const gui::Context& ctx) { return kit::ctx_viewport_info(ctx).maximized; }
bool window_focused_or_unreported(const gui::Context& ctx) { return ctx_window_flag(ctx); }

// ---- Shortcuts ----

FileShortcuts consume_file_shortcuts(gui::Context& ctx) {
    FileShortcuts taken;
    taken.save_as = ctx.consume_key(command_shift(), gui::Key::S);
    taken.save = ctx.consume_key(command(), gui::Key::S);
    taken.open = ctx.consume_key(command(), gui::Key::O);
    return taken;
}

HistoryShortcut consume_history_shortcut(gui::Context& ctx) {
    if (ctx.consume_key(command_shift(), gui::Key::Z)) return HistoryShortcut::Redo;
    if (ctx.consume_key(command(), gui::Key::Z)) return HistoryShortcut::Undo;
    return HistoryShortcut::None;
}

bool consume_settings_shortcut(gui::Context& ctx) { return ctx.consume_key(command(), gui::Key::Comma); }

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
    for (const auto& [key, value] : keys) {
        if (ctx.consume_key(pattern, key)) return value;
    }
    return std::nullopt;
}

}  // namespace orrin::vale::workbench
