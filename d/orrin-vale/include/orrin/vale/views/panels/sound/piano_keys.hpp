// The sound editor's on-screen keyboard: 61 keys laid out and painted, the
// keyboard and each key with its own accessibility label, and the pointer
// turned into an ordered list of key presses and releases for the view.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/signals/piano.hpp"

namespace orrin::vale::app {

struct PianoKeyEvent {
    enum Kind : std::uint8_t { Press = 0, Release = 1 };
    std::uint8_t kind = Press;
    std::uint8_t note = 0;
    float velocity = 0.0f;  // a press's only
    friend bool operator==(const PianoKeyEvent&, const PianoKeyEvent&) = default;
};

// The key the pointer holds, kept by the view between frames.
struct PianoPointerHold {
    bool held = false;
    std::uint8_t note = 0;
};

// Palette slots; the first tells a dark surface (red below 100) from a light one.
enum PianoColor : std::uint8_t { Surface, Body, StripFrom, StripTo, WhiteKey, BlackKey, Accent, Ink, Edge };
using PianoPalette = std::array<ulvar::gui::Color32, 9>;

// A key's state as assistive technology hears it.
enum class PianoKeyState : std::uint8_t { Idle, Sounding, Held, Sustained };
// The texts for assistive technology: the keyboard's name, a key's, and the
// four states in the order of `PianoKeyState`.
struct PianoAccessTexts {
    std::string_view keyboard;
    std::string_view key;
    std::array<std::string_view, 4> states{};
};

struct PianoKeysInput {
    std::array<std::uint8_t, workbench::kPianoKeys> notes{};
    std::optional<PianoPalette> palette{};
    float height_hint = 0.0f;
    ulvar::gui::Id id_salt = ulvar::gui::Id::from_raw(1);
    bool enabled = true;
    FunctionRef<bool(std::uint8_t)> is_key_down;
    FunctionRef<PianoKeyState(std::uint8_t)> key_state;
    // The view's key painter, given the key's rectangle, its note and whether it is down.
    FunctionRef<void(ulvar::gui::Ui&, ulvar::gui::Rect, std::uint8_t, bool)> paint_key;
    PianoAccessTexts texts{};
};

// One frame's events, in order: at most a release, a press and a release.
class PianoKeyEvents {
public:
    void push_back(const PianoKeyEvent& event) noexcept;
    const PianoKeyEvent* begin() const noexcept { return items_.data(); }
    const PianoKeyEvent* end() const noexcept { return items_.data() + size_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const PianoKeyEvent& operator[](std::size_t i) const noexcept { return items_[i]; }

private:
    std::array<PianoKeyEvent, 3> items_{};
    std::size_t size_ = 0;
};

struct PianoKeysOutput {
    workbench::PianoKeyLayout layout;
    ulvar::gui::Response response;
    PianoKeyEvents events;
};

// 0.35 at the top, 1.0 at the bottom, 0.72 without a position; within 0.05..1.
float piano_velocity(std::optional<float> y, float top, float height) noexcept;
// The default white and black keys of the theme.
PianoPalette piano_theme_palette(const ulvar::gui::Ui& ui);
// The id of the key's element.
ulvar::gui::Id piano_key_id(std::uint8_t note);

PianoKeysOutput piano_keys(ulvar::gui::Ui& ui, const PianoKeysInput& input, PianoPointerHold& hold);

}  // namespace orrin::vale::app
