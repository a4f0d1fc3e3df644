// X events into the GUI's raw input: pointer, wheel, keys with compose,
// focus and modality from the embedder.
#include <xcb/xproto.h>

#include <cmath>
#include <cstring>

#include "orrin/ulvar/kit/child/keys.hpp"
#include "state.hpp"

namespace orrin::ulvar::kit::child {

namespace {

namespace ev = gui::event;

// Bounds the work of one poll, so a steady stream of events cannot keep poll_input from returning.
constexpr std::size_t kMaxEventsPerPoll = 512;
// XEMBED message codes. They travel in data32[1] of a client message, after the timestamp in
// data32[0].
constexpr std::uint32_t kXembedRequestFocus = 3;
constexpr std::uint32_t kXembedFocusIn = 4;
constexpr std::uint32_t kXembedFocusOut = 5;
constexpr std::uint32_t kXembedModalityOn = 10;
constexpr std::uint32_t kXembedModalityOff = 11;

// X numbers buttons from 1 and uses 4 to 7 for the wheel. Those give nullopt here, which button()
// relies on for unknown buttons and handle() for not asking for focus on a scroll.
std::optional<gui::PointerButton> pointer_button(std::uint8_t detail) {
    switch (detail) {
        case 1: return gui::PointerButton::Primary;
        case 2: return gui::PointerButton::Middle;
        case 3: return gui::PointerButton::Secondary;
        case 8: return gui::PointerButton::Extra1;
        case 9: return gui::PointerButton::Extra2;
        default: return std::nullopt;
    }
}

// Rejects C0 controls, DEL and the UTF-8 form of C1 controls. Return (0D) fails, while "é" (C3 A9)
// passes because only a C2 lead byte is looked at more closely.
bool control_free(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // U+0080 to U+009F are C2 80 .. C2 9F.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            if (n >= 0x80 && n <= 0x9F) return false;
        }
    }
    return true;
}

// Gathers the output of a single poll_input call. What must outlast the call, such as pointer
// position, pressed buttons and focus, is written to s_.input instead.
class Poll {
public:
    Poll(ChildWindow::State& s, float scale) : s_(s), scale_(scale) {}

    std::vector<gui::Event> events;
    bool key_events = false;
    // Once set it stays set for the poll, even if focus comes back, so poll_input still releases
    // the held keys after the loop.
    bool focus_lost = false;

    gui::Pos2 pos(std::int16_t x, std::int16_t y) const {
        return {static_cast<float>(x) / scale_, static_cast<float>(y) / scale_};
    }

    // Folds a run of moves into the last one: moves to 10, 12 and 15 followed by a press give one
    // PointerMoved at 15. Only the newest event is looked at, so a move never slips past a click.
    // The stored position stays in window pixels, independent of scale.
    void move_to(std::int16_t x, std::int16_t y) {
        s_.input.x = x;
        s_.input.y = y;
        const gui::Pos2 p = pos(x, y);
        if (!events.empty()) {
            if (auto* last = std::get_if<ev::PointerMoved>(&events.back())) {
                last->pos = p;
                return;
            }
        }
        events.emplace_back(ev::PointerMoved{p});
    }

    bool effective_focus() const { return s_.input.focused && !s_.input.modal; }

    // Reports only changes of effective focus. FocusIn from X followed by XEMBED focus-in yields
    // one WindowFocused; losing focus while modal yields none, because the GUI was already told
    // when modality began.
    void set_focus_state(bool focused, bool modal) {
        const bool before = effective_focus();
        s_.input.focused = focused;
        s_.input.modal = modal;
        const bool after = effective_focus();
        if (before == after) return;
        events.emplace_back(ev::WindowFocused{after});
        if (!after) {
            focus_lost = true;
            // The real release may never get through, since handle() drops button events while
            // modal. Each pressed button is therefore released at the last known position. The
            // index is the PointerButton value, as in button().
            for (std::size_t b = 0; b < gui::kPointerButtons; ++b) {
                if (!s_.input.pressed[b]) continue;
                s_.input.pressed[b] = false;
                events.emplace_back(ev::PointerButtonEvent{pos(s_.input.x, s_.input.y),
                                                           static_cast<gui::PointerButton>(b), false,
                                                           modifiers_from_x(s_.input.mask)});
            }
        }
    }

    void button(std::uint8_t detail, bool pressed, std::int16_t x, std::int16_t y, std::uint16_t state) {
        const gui::Modifiers mods = modifiers_from_x(state);
        if (detail >= 4 && detail <= 7) {
            // X sends a press and a release for every wheel notch, so counting only the press
            // gives one line per notch. Button 5, for example, takes kWheel[1], which is {0, -1}.
            if (!pressed) return;
            move_to(x, y);
            static constexpr gui::Vec2 kWheel[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
            events.emplace_back(ev::Wheel{kWheel[detail - 4], gui::MouseWheelUnit::Line, mods});
            return;
        }
        const auto b = pointer_button(detail);
        if (!b) return;
        // The move goes first, so the GUI has the pointer at the click position before it sees the
        // button change.
        move_to(x, y);
        s_.input.pressed[static_cast<std::size_t>(*b)] = pressed;
        events.emplace_back(ev::PointerButtonEvent{pos(x, y), *b, pressed, mods});
    }

    // Sends a release for every key still recorded as down and drops any half-finished compose
    // sequence, so that a dead key typed earlier cannot combine with later text. Modifiers come
    // from s_.input.mask, which should be up to date before the call.
    void release_held_keys() {
        if (!s_.keyboard) return;
        for (auto& held : s_.keyboard->held) {
            if (!held) continue;
            events.emplace_back(ev::KeyEvent{*held, false, false, modifiers_from_x(s_.input.mask)});
            held.reset();
        }
        s_.keyboard->keyboard->compose_reset();
    }

    Status<E> key(std::uint8_t code, bool pressed, std::uint16_t state) {
        key_events = true;
        s_.input.mask = state;
        ORRIN_TRY(ensure_keyboard(s_));
        KeyboardState& ks = *s_.keyboard;
        Keyboard& kb = *ks.keyboard;
        // The low eight bits of an X state are modifiers, bits 8 to 12 pointer buttons, and bits
        // 13 and 14 the layout group. A state of 0x2001 thus gives Shift in group 1.
        kb.update(state & 0xFF, (state >> 13) & 3);
        const std::uint32_t sym = kb.keysym(code);
        const gui::Modifiers mods = modifiers_from_x(state);
        if (!pressed) {
            // The release repeats the key recorded at press time instead of translating the
            // keycode again. If Shift or the layout changed in between, the GUI still sees the
            // same key go up. A release without a recorded press sends nothing.
            if (auto held = ks.held[code]) {
                events.emplace_back(ev::KeyEvent{*held, false, false, mods});
                ks.held[code].reset();
            }
            return {};
        }
        if (const auto k = key_from_keysym(sym, kb.keysym_character(sym))) {
            // A press counts as a repeat when the same keycode is still recorded as down.
            const bool repeat = ks.held[code].has_value();
            ks.held[code] = *k;
            events.emplace_back(ev::KeyEvent{*k, true, repeat, mods});
            if (state & kControlMask) {
                if (*k == gui::Key::C) events.emplace_back(ev::Copy{});
                if (*k == gui::Key::X) events.emplace_back(ev::Cut{});
            }
        }
        // With Control, Mod1 or Mod4 held the key is a shortcut, not text. Returning before
        // compose_feed also leaves a pending compose sequence untouched.
        if (state & (kControlMask | kMod1Mask | kMod4Mask)) return {};
        std::string text;
        if (kb.has_compose()) {
            // A dead acute followed by e first reports Composing, which sends no text, and then
            // Composed with "é". A cancelled sequence sends nothing, not even for the key that
            // broke it.
            switch (kb.compose_feed(sym)) {
                case ComposeStatus::Nothing: text = kb.keysym_text(sym); break;
                case ComposeStatus::Composed:
                    text = kb.composed_text();
                    kb.compose_reset();
                    break;
                case ComposeStatus::Cancelled: kb.compose_reset(); break;
                case ComposeStatus::Composing: break;
            }
        } else {
            text = kb.key_text(code);
        }
        // 127 bytes is also the longest string XkbKeyboard returns from its 128-byte buffers. The
        // control check keeps keys such as Return and Backspace out of the text; they arrive as
        // KeyEvent only.
        if (!text.empty() && text.size() <= 127 && control_free(text)) events.emplace_back(ev::Text{std::move(text)});
        return {};
    }

    Status<E> handle(const RawEvent& raw) {
        // The top bit marks events made with SendEvent. Masking it lets XEMBED messages, which are
        // sent that way, and synthetic configure events reach the same cases as real ones.
        const std::uint8_t type = raw.bytes[0] & 0x7F;
        const bool modal = s_.input.modal;
        switch (type) {
            // Type 0 is an X error reply, not an event; it ends the poll with the server's error
            // as text.
            case 0: return fail(E::protocol(x_error_text(raw.bytes)));
            case XCB_EXPOSE: s_.repaint_needed = true; break;
            case XCB_CONFIGURE_NOTIFY: {
                const auto e = event_as<xcb_configure_notify_event_t>(raw);
                if (e.window != s_.window) break;
                if (!dimensions_fit(e.width, e.height)) return fail(E::of(E::Kind::DimensionsTooLarge));
                // Skips sizes older than the request recorded in last_configure_sequence, which
                // would otherwise undo a newer resize. With 120 recorded, an event at 118 is
                // ignored and one at 120 is applied.
                if (s_.zero_size || raw.full_sequence < s_.last_configure_sequence) break;
                s_.width = e.width;
                s_.height = e.height;
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto e = event_as<xcb_destroy_notify_event_t>(raw);
                if (e.window != s_.window) break;
                s_.destroyed = true;
                return fail(E::of(E::Kind::Destroyed));
            }
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE: {
                const auto e = event_as<xcb_key_press_event_t>(raw);
                // Key releases are dropped while modal too. No key stays stuck, because losing
                // effective focus makes poll_input release everything held.
                if (e.event != s_.window || !s_.keyboard_enabled || modal) break;
                return key(e.detail, type == XCB_KEY_PRESS, e.state);
            }
            case XCB_MAPPING_NOTIFY: {
                if (!s_.keyboard) break;
                // The held keys live inside the keyboard state, so they must be released before
                // the reset. In the other order release_held_keys would find no keyboard and
                // return, leaving those keys down for the GUI.
                release_held_keys();
                s_.keyboard.reset();
                ORRIN_TRY(ensure_keyboard(s_));
                break;
            }
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE: {
                const auto e = event_as<xcb_button_press_event_t>(raw);
                if (e.event != s_.window || modal) break;
                const bool pressed = type == XCB_BUTTON_PRESS;
                button(e.detail, pressed, e.event_x, e.event_y, e.state);
                if (pressed && pointer_button(e.detail)) request_focus(e.time);
                break;
            }
            case XCB_MOTION_NOTIFY: {
                const auto e = event_as<xcb_motion_notify_event_t>(raw);
                if (e.event == s_.window && !modal) move_to(e.event_x, e.event_y);
                break;
            }
            case XCB_ENTER_NOTIFY: {
                const auto e = event_as<xcb_enter_notify_event_t>(raw);
                if (e.event == s_.window && !modal) move_to(e.event_x, e.event_y);
                break;
            }
            case XCB_LEAVE_NOTIFY: {
                const auto e = event_as<xcb_leave_notify_event_t>(raw);
                // Not held back by modality, so the GUI drops its hover even while the embedder
                // shows a dialog.
                if (e.event == s_.window) events.emplace_back(ev::PointerGone{});
                break;
            }
            case XCB_FOCUS_IN:
            case XCB_FOCUS_OUT: {
                const auto e = event_as<xcb_focus_in_event_t>(raw);
                // Focus events with these modes come from a keyboard grab starting or ending, for
                // example for a window manager shortcut. Treating them as focus changes would
                // release keys and buttons for nothing.
                if (e.event != s_.window || e.mode == XCB_NOTIFY_MODE_GRAB || e.mode == XCB_NOTIFY_MODE_UNGRAB) break;
                set_focus_state(type == XCB_FOCUS_IN, s_.input.modal);
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto e = event_as<xcb_client_message_event_t>(raw);
                // The format must be 32 before data32 is read, since the sender chooses how the 20
                // data bytes are laid out.
                if (e.window != s_.window || e.type != s_.xembed_atom || e.format != 32) break;
                switch (e.data.data32[1]) {
                    case kXembedFocusIn: set_focus_state(true, s_.input.modal); break;
                    case kXembedFocusOut: set_focus_state(false, s_.input.modal); break;
                    case kXembedModalityOn: set_focus_state(s_.input.focused, true); break;
                    case kXembedModalityOff: set_focus_state(s_.input.focused, false); break;
                    default: break;
                }
                break;
            }
            default: break;
        }
        return {};
    }

    // Asks the embedder for focus with an XEMBED message instead of taking it. The time is that of
    // the click, and the flag and time are also kept in the state.
    void request_focus(std::uint32_t time) {
        s_.focus_requested = true;
        s_.focus_request_time = time;
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = s_.parent;
        m.type = s_.xembed_atom;
        m.data.data32[0] = time;
        m.data.data32[1] = kXembedRequestFocus;
        std::array<std::uint8_t, 32> bytes{};
        // An xcb client message is exactly 32 bytes, the size of every core X event on the wire,
        // so it fills the array.
        std::memcpy(bytes.data(), &m, sizeof m);
        s_.connection->send_event(s_.parent, bytes);
    }

private:
    ChildWindow::State& s_;
    float scale_;
};

bool finite(float v) { return std::isfinite(v); }

}  // namespace

Result<gui::RawInput, ChildWindowError> ChildWindow::poll_input(float scale) {
    State& s = *state_;
    ORRIN_TRY(check_usable(s));
    // NaN fails the first comparison. The divisions reject scales so small that a coordinate would
    // overflow: at 1e-35, 32767 / scale exceeds the largest float. Testing both 16-bit extremes
    // covers every position an event can carry.
    if (!(scale > 0.0f) || !finite(scale) || !finite(32767.0f / scale) || !finite(-32768.0f / scale) ||
        !finite(static_cast<float>(s.width) / scale) || !finite(static_cast<float>(s.height) / scale))
        return fail(E::of(E::Kind::InvalidScale));
    if (s.clipboard) clipboard_check_deadline(s);
    s.focus_requested = false;
    Poll poll(s, scale);
    for (std::size_t n = 0; n < kMaxEventsPerPoll; ++n) {
        ORRIN_ASSIGN_OR_RETURN(const auto next, s.connection->poll_event());
        if (!next) break;
        // The clipboard sees each event first; what it consumes never reaches the GUI.
        if (s.clipboard) {
            ORRIN_ASSIGN_OR_RETURN(const bool consumed, clipboard_handle_event(s, *next));
            if (consumed) continue;
        }
        ORRIN_TRY(poll.handle(*next));
    }
    if (poll.key_events) {
        // The state in an X key event predates that key, so after pressing Shift it still lacks
        // Shift. Asking the server gives the current mask; if that fails, the mask of the last key
        // event stays.
        if (const auto mask = s.connection->query_pointer_mask(s.window)) s.input.mask = *mask;
    }
    // Runs after the mask query so that the releases carry current modifiers.
    if (poll.focus_lost && s.keyboard) poll.release_held_keys();
    ORRIN_TRY(s.connection->flush());
    gui::RawInput raw;
    // The GUI works in points: an 800 by 600 window at scale 2 becomes 400 by 300.
    raw.screen_rect = gui::Rect{{0, 0}, {static_cast<float>(s.width) / scale, static_cast<float>(s.height) / scale}};
    raw.pixels_per_point = scale;
    raw.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count();
    raw.modifiers = modifiers_from_x(s.input.mask);
    raw.focused = s.input.focused && !s.input.modal;
    raw.events = std::move(poll.events);
    return raw;
}

}  // namespace orrin::ulvar::kit::child
