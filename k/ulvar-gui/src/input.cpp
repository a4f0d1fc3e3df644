/*
 * Turns the raw events of one pass into the state that widgets read: pointer position, buttons and
 * clicks, held keys, scroll and zoom. Raw input needs to go through sanitize first, since
 * begin_pass does not check positions or factors itself. begin_pass resets the per-pass values and
 * then replays the events in order. The event list stays in InputState afterwards, where
 * count_presses reads it and consume_key takes entries out, so a shortcut handled early is hidden
 * from later callers.
 */
#include "orrin/ulvar/gui/input.hpp"

#include <cmath>
#include <type_traits>
#include <utility>

#include "orrin/base/utf8.hpp"

namespace orrin::ulvar::gui {

namespace {

// Points a wheel line scrolls.
constexpr float kPointsPerLine = 40.0f;
// Wheel points with Command held that zoom by a factor of e.
constexpr float kWheelPointsPerE = 200.0f;

// Merges several lambdas into one visitor for std::visit. A lambda for the exact event type wins
// over the generic const auto& one, which therefore catches just the events not listed.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

// Alt and Shift are checked only when required, so extra ones are ignored: Shift+A satisfies a
// plain A. Ctrl and Command are stricter: when none of them is required, neither may be held. With
// mac_cmd required, ctrl must match exactly.
bool Modifiers::matches_logically(Modifiers required) const {
    if (required.alt && !alt) return false;
    if (required.shift && !shift) return false;
    if (required.mac_cmd) return mac_cmd && ctrl == required.ctrl;
    if (!required.ctrl && !required.command) return !ctrl && !command;
    return (!required.ctrl || ctrl) && (!required.command || command);
}

std::optional<Modifiers> event_modifiers(const Event& e) {
    if (const auto* k = std::get_if<event::KeyEvent>(&e)) return k->modifiers;
    if (const auto* b = std::get_if<event::PointerButtonEvent>(&e)) return b->modifiers;
    return std::nullopt;
}

void sanitize(RawInput& raw) {
    if (raw.screen_rect &&
        (!raw.screen_rect->finite() || raw.screen_rect->width() < 0 || raw.screen_rect->height() < 0)) {
        // Resetting an optional field makes begin_pass keep the value from the pass before.
        raw.screen_rect.reset();
    }
    if (raw.pixels_per_point && !(std::isfinite(*raw.pixels_per_point) && *raw.pixels_per_point > 0)) {
        raw.pixels_per_point.reset();
    }
    if (raw.time && !std::isfinite(*raw.time)) raw.time.reset();
    std::erase_if(raw.events, [](const Event& e) {
        return std::visit(Overloaded{
                              [](const event::PointerMoved& m) { return !m.pos.finite(); },
                              [](const event::PointerButtonEvent& b) { return !b.pos.finite(); },
                              [](const event::Wheel& w) { return !w.delta.finite(); },
                              [](const event::Zoom& z) { return !(std::isfinite(z.factor) && z.factor > 0.0f); },
                              [](const event::Text& t) { return !valid_utf8(t.text); },
                              [](const event::Ime& i) { return !valid_utf8(i.text); },
                              [](const event::Paste& p) { return !valid_utf8(p.text); },
                              [](const auto&) { return false; },
                          },
                          e);
    });
}

bool PointerState::any_down() const {
    for (bool d : down) {
        if (d) return true;
    }
    return false;
}

bool PointerState::is_decidedly_dragging() const { return any_down() && moved_too_much_for_click; }

void InputState::begin_pass(RawInput& raw) {
    if (raw.screen_rect) screen_rect = *raw.screen_rect;
    if (raw.pixels_per_point) pixels_per_point = *raw.pixels_per_point;
    if (raw.time) {
        const double dt = *raw.time - time;
        // A repeated or earlier time leaves stable_dt as it was, and a long pause is capped: a gap
        // of 2 s gives 0.1.
        if (dt > 0.0) stable_dt = std::min(dt, 0.1);
        time = *raw.time;
    }
    modifiers = raw.modifiers;
    focused = raw.focused;
    if (raw.maximized) maximized = *raw.maximized;
    if (raw.fullscreen) fullscreen = *raw.fullscreen;
    system_theme = raw.system_theme;

    // These values last for one pass, while the held buttons, the press origin and keys_down carry
    // over to the next.
    pointer.delta = {};
    pointer.pressed = {};
    pointer.released = {};
    pointer.clicks = {};
    smooth_scroll_delta = {};
    zoom_delta = 1.0f;
    explicit_zoom_delta = 1.0f;

    events.clear();
    // The swap hands the emptied old list to raw, so the storage of both lists is reused and raw
    // ends up without events.
    std::swap(events, raw.events);

    const auto move_to = [this](Pos2 pos) {
        // Several moves in one pass add up. After PointerGone there is no latest_pos, so the
        // pointer's return adds no jump.
        if (pointer.latest_pos) pointer.delta = pointer.delta + (pos - *pointer.latest_pos);
        pointer.latest_pos = pos;
        pointer.interact_pos = pos;
        // Once set, the flag stays until the next press, so moving back to the origin does not
        // turn a drag into a click.
        if (pointer.press_origin && (pos - *pointer.press_origin).length() > kMaxClickDistance) {
            pointer.moved_too_much_for_click = true;
        }
    };
    for (const Event& e : events) {
        std::visit(
            Overloaded{
                [this](const event::KeyEvent& k) { keys_down.set(static_cast<std::size_t>(k.key), k.pressed); },
                [&](const event::PointerMoved& m) { move_to(m.pos); },
                [&](const event::PointerButtonEvent& b) {
                    // Moving first counts the travel up to the button event itself, so a release
                    // far away is no click even without a PointerMoved before it.
                    move_to(b.pos);
                    const auto i = static_cast<std::size_t>(b.button);
                    if (b.pressed) {
                        pointer.down[i] = true;
                        pointer.pressed[i] = true;
                        pointer.press_origin = b.pos;
                        // Times are those of the pass, not of the event: a press and release
                        // within one pass are 0 s apart.
                        pointer.press_start_time = time;
                        pointer.moved_too_much_for_click = false;
                        return;
                    }
                    pointer.released[i] = true;
                    // A release whose press was not seen still sets released, but was_down is
                    // false and no click results.
                    const bool was_down = std::exchange(pointer.down[i], false);
                    const bool click = was_down && !pointer.moved_too_much_for_click && pointer.press_start_time &&
                                       time - *pointer.press_start_time <= kMaxClickDuration;
                    if (click) {
                        ++pointer.clicks[i];
                        const bool again =
                            pointer.last_click_time && time - *pointer.last_click_time <= kMaxDoubleClickDelay;
                        // Each click is compared with the one before it, so three quick clicks
                        // count 1, 2, 3, and a late one starts again at 1.
                        pointer.click_count = again ? pointer.click_count + 1 : 1;
                        pointer.last_click_time = time;
                    }
                    // The buttons share one origin and start time, which must last until the last
                    // held button is up.
                    if (!pointer.any_down()) {
                        pointer.press_origin.reset();
                        pointer.press_start_time.reset();
                    }
                },
                [this](const event::PointerGone&) { pointer.latest_pos.reset(); },
                [this](const event::Wheel& w) {
                    // Brings the units to points: 3 lines become 120 points, and a unit that is
                    // neither Point nor Line counts in screen heights.
                    const float scale = w.unit == MouseWheelUnit::Point  ? 1.0f
                                        : w.unit == MouseWheelUnit::Line ? kPointsPerLine
                                                                         : screen_rect.height();
                    Vec2 d{w.delta.x * scale, w.delta.y * scale};
                    const Modifiers held{modifiers.alt || w.modifiers.alt, modifiers.ctrl || w.modifiers.ctrl,
                                         modifiers.shift || w.modifiers.shift, modifiers.mac_cmd || w.modifiers.mac_cmd,
                                         modifiers.command || w.modifiers.command};
                    if (held.command) {
                        // Factors multiply, so equal scrolling up and down cancels out. One line
                        // is 40 points and zooms by e^0.2, about 1.22.
                        zoom_delta *= std::exp(d.y / kWheelPointsPerE);
                        return;
                    }
                    // Shift turns a purely vertical wheel sideways; a delta that already has an x
                    // part is left alone.
                    if (held.shift && d.x == 0.0f) d = {d.y, 0.0f};
                    smooth_scroll_delta = smooth_scroll_delta + d;
                },
                [this](const event::Zoom& z) {
                    zoom_delta *= z.factor;
                    explicit_zoom_delta *= z.factor;
                },
                [this](const event::WindowFocused& f) {
                    focused = f.focused;
                    // Key releases may go to another window once focus is lost, which would leave
                    // keys stuck down.
                    if (!f.focused) keys_down.reset();
                },
                [](const auto&) {},
            },
            e);
    }
}

// Counts press events still in the list, so a key pressed twice in one pass gives 2, where
// keys_down holds just its last state.
std::size_t InputState::count_presses(Key k) const {
    std::size_t n = 0;
    for (const Event& e : events) {
        const auto* key = std::get_if<event::KeyEvent>(&e);
        if (key != nullptr && key->pressed && key->key == k) ++n;
    }
    return n;
}

// Removes matching presses and returns how many there were; releases and keys_down stay untouched.
// Since extra Shift is ignored, Ctrl+S also takes Ctrl+Shift+S, so the shortcut with more
// modifiers must be consumed first.
std::size_t InputState::consume_key(Modifiers required, Key k) {
    return std::erase_if(events, [&](const Event& e) {
        const auto* key = std::get_if<event::KeyEvent>(&e);
        return key != nullptr && key->pressed && key->key == k && key->modifiers.matches_logically(required);
    });
}

}  // namespace orrin::ulvar::gui
