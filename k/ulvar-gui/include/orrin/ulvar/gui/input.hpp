// Input: the raw input a window shell hands to a frame, and the input state
// the context keeps from pass to pass (pointer, held keys and buttons, clicks).
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/id.hpp"

namespace orrin::ulvar::gui {

// Logical keys. The first fifteen numbers are fixed: widgets store and compare them.
enum class Key : std::uint8_t {
    ArrowDown = 0,
    ArrowLeft = 1,
    ArrowRight = 2,
    ArrowUp = 3,
    Escape = 4,
    Tab = 5,
    Backspace = 6,
    Enter = 7,
    Space = 8,
    Insert = 9,
    Delete = 10,
    Home = 11,
    End = 12,
    PageUp = 13,
    PageDown = 14,
    // clang-format off
    Copy, Cut, Paste,
    Colon, Comma, Backslash, Slash, Pipe, QuestionMark, Exclamationmark, OpenBracket, CloseBracket,
    OpenCurlyBracket, CloseCurlyBracket, Backtick, Minus, Period, Plus, Equals, Semicolon, Quote,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18,
    F19, F20, F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
    // clang-format on
};
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::F35) + 1;

// Held modifier keys. `mac_cmd` is the Command key of Apple keyboards;
// `command` is the platform's command key: on Linux it mirrors `ctrl` and
// `mac_cmd` stays false.
struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;
    bool command = false;
    friend constexpr bool operator==(Modifiers, Modifiers) = default;

    static constexpr Modifiers none() { return {}; }
    static constexpr Modifiers ctrl_key() { return {false, true, false, false, true}; }
    static constexpr Modifiers shift_key() { return {false, false, true, false, false}; }
    static constexpr Modifiers alt_key() { return {true, false, false, false, false}; }
    static constexpr Modifiers command_key() { return {false, false, false, false, true}; }

    bool any() const { return alt || ctrl || shift || mac_cmd || command; }

    // Whether held modifiers (*this) satisfy the required ones: required Alt
    // and Shift must be held, extra ones do not matter; Ctrl and Command must
    // be held as required, and neither may be held when none is required;
    // with Command of Apple keyboards required, Ctrl must match exactly.
    bool matches_logically(Modifiers required) const;
};

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2, Extra1 = 3, Extra2 = 4 };
inline constexpr std::size_t kPointerButtons = 5;

enum class MouseWheelUnit : std::uint8_t { Point, Line, Page };

enum class ImeKind : std::uint8_t { Enabled, Preedit, Commit, Disabled };

namespace event {
// A key went down (again, for a repeat) or up.
struct KeyEvent {
    Key key;
    bool pressed = true;
    bool repeat = false;
    Modifiers modifiers;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};
struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
};
struct PointerMoved {
    Pos2 pos;
    friend bool operator==(const PointerMoved&, const PointerMoved&) = default;
};
struct PointerButtonEvent {
    Pos2 pos;
    PointerButton button = PointerButton::Primary;
    bool pressed = true;
    Modifiers modifiers;
    friend bool operator==(const PointerButtonEvent&, const PointerButtonEvent&) = default;
};
// The pointer left the window.
struct PointerGone {
    friend bool operator==(const PointerGone&, const PointerGone&) = default;
};
struct Wheel {
    Vec2 delta;
    MouseWheelUnit unit = MouseWheelUnit::Line;
    Modifiers modifiers;
    friend bool operator==(const Wheel&, const Wheel&) = default;
};
// Input-method composition: enabled, pre-edit text, committed text, disabled.
struct Ime {
    ImeKind kind = ImeKind::Enabled;
    std::string text;
    friend bool operator==(const Ime&, const Ime&) = default;
};
struct Copy {
    friend bool operator==(const Copy&, const Copy&) = default;
};
struct Cut {
    friend bool operator==(const Cut&, const Cut&) = default;
};
struct Paste {
    std::string text;
    friend bool operator==(const Paste&, const Paste&) = default;
};
// A pinch gesture's zoom: the factor by which the view grows.
struct Zoom {
    float factor = 1.0f;
    friend bool operator==(const Zoom&, const Zoom&) = default;
};
// The window gained or lost keyboard focus.
struct WindowFocused {
    bool focused = true;
    friend bool operator==(const WindowFocused&, const WindowFocused&) = default;
};
}  // namespace event

using Event =
    std::variant<event::KeyEvent, event::Text, event::PointerMoved, event::PointerButtonEvent, event::PointerGone,
                 event::Wheel, event::Ime, event::Copy, event::Cut, event::Paste, event::WindowFocused, event::Zoom>;

// The modifiers an event carries, for key and pointer-button events.
std::optional<Modifiers> event_modifiers(const Event& e);

enum class SystemTheme : std::uint8_t { Dark, Light };

// The id of the main window's viewport.
inline constexpr Id kRootViewport = Id::from_raw(0xffffffffffffffffull);

// What the window shell gathered since the last frame.
struct RawInput {
    Id viewport = kRootViewport;
    std::optional<Rect> screen_rect;        // points; absent keeps the last one
    std::optional<float> pixels_per_point;  // absent keeps the last one
    std::optional<double> time;             // seconds since an arbitrary start
    Modifiers modifiers;                    // held when the frame began
    bool focused = true;                    // the window has keyboard focus
    std::optional<bool> maximized;          // absent: not reported
    std::optional<bool> fullscreen;
    std::optional<SystemTheme> system_theme;  // the desktop's dark or light preference
    std::vector<Event> events;                // in arrival order
};

// Drops what no widget may see: pointer positions and scrolls that are not
// finite, zoom factors that are not positive and finite, texts that are not valid UTF-8; and screen sizes, scales and
// times that are not usable.
void sanitize(RawInput& raw);

// Pointer state kept across passes and frames.
struct PointerState {
    std::optional<Pos2> latest_pos;
    std::optional<Pos2> interact_pos;  // the latest position, or where the pointer left
    Vec2 delta;                        // motion in this pass
    std::array<bool, kPointerButtons> down{};
    std::optional<Pos2> press_origin;  // where the last press began
    std::optional<double> press_start_time;
    bool moved_too_much_for_click = false;
    std::optional<double> last_click_time;
    std::uint32_t click_count = 0;  // 1, 2, 3 ... for successive clicks

    // Per pass.
    std::array<bool, kPointerButtons> pressed{};
    std::array<bool, kPointerButtons> released{};
    std::array<std::uint8_t, kPointerButtons> clicks{};  // clicks completed in this pass

    bool button_down(PointerButton b) const { return down[static_cast<std::size_t>(b)]; }
    bool button_pressed(PointerButton b) const { return pressed[static_cast<std::size_t>(b)]; }
    bool button_released(PointerButton b) const { return released[static_cast<std::size_t>(b)]; }
    bool button_clicked(PointerButton b) const { return clicks[static_cast<std::size_t>(b)] > 0; }
    bool any_down() const;
    // A press that travelled beyond the click distance.
    bool is_decidedly_dragging() const;
};

// The farthest a pointer may travel between press and release, in points, and
// the longest a press may last, in seconds, to still count as a click; and the
// longest gap between clicks that count as one double or triple click.
inline constexpr float kMaxClickDistance = 6.0f;
inline constexpr double kMaxClickDuration = 0.8;
inline constexpr double kMaxDoubleClickDelay = 0.3;

// The input one pass sees.
struct InputState {
    Rect screen_rect{{0, 0}, {10000, 10000}};
    float pixels_per_point = 1.0f;
    double time = 0.0;
    double stable_dt = 1.0 / 60.0;
    Modifiers modifiers;
    bool focused = true;
    bool maximized = false;
    bool fullscreen = false;
    std::optional<SystemTheme> system_theme;
    PointerState pointer;
    std::bitset<kKeyCount> keys_down;
    // Points scrolled in this pass. A wheel turned with Shift held (and no
    // sideways motion of its own) scrolls sideways; one turned with Command
    // held zooms instead of scrolling.
    Vec2 smooth_scroll_delta;
    // This pass's zoom: the product of its zoom events and, for each wheel
    // turned with Command held, exp(vertical points / 200).
    float zoom_delta = 1.0f;
    float explicit_zoom_delta = 1.0f;  // the product of the zoom events alone
    bool multi_touch = false;          // a multi-touch gesture is in progress (no touch input yet)
    std::vector<Event> events;         // this pass's events, minus what widgets consumed

    // Takes a pass's raw input: its events move in, `raw.events` is left empty.
    void begin_pass(RawInput& raw);

    bool key_down(Key k) const { return keys_down.test(static_cast<std::size_t>(k)); }
    // Presses (repeats too) of the key in this pass.
    std::size_t count_presses(Key k) const;
    // Removes every press (repeats too) of the key whose held modifiers match
    // `modifiers` logically; returns how many went.
    std::size_t consume_key(Modifiers modifiers, Key k);
};

}  // namespace orrin::ulvar::gui
