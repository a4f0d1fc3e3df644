/*
 * Draws a piano keyboard and turns the pointer into note press and release events. Each call of
 * piano_keys paints the case and then the keys, reports the keys for accessibility, and last
 * compares the key under the pointer with the note being held to decide which events to queue. The
 * caller's hold and a capture flag in the GUI memory carry over from frame to frame, so the same
 * hold and id must be passed each time, or a sounding note could miss its release.
 */
#include "orrin/vale/views/panels/sound/piano_keys.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/format.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

constexpr std::array<std::string_view, 12> kPitchNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

gui::Rect grown_by(gui::Rect r, float by) { return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}}; }

gui::Rect key_rect(const workbench::PianoKeyRect& key, gui::Pos2 origin) {
    return {{origin.x + key.x, origin.y}, {origin.x + key.x + key.width, origin.y + key.height}};
}

// The capture's new value: kept (or taken on a press) while the button stays
// held after going down on the keyboard and nothing cancels it.
bool update_capture(gui::Ui& ui, gui::Id capture, const gui::Response& response, bool enabled) {
    gui::Context& ctx = ui.ctx();
    const workbench::KeyboardRecord record = workbench::keyboard_record(ctx);
    // The press must have begun inside the keyboard, so dragging in from elsewhere with the button
    // down plays nothing.
    const bool went_down_here = response.press_origin && response.rect.contains(*response.press_origin);
    const bool old = workbench::memory_flag_get(ctx, capture);
    const bool keep = enabled && record.window_focused && !record.pointer_left && !record.escape_pressed &&
                      record.primary_held && went_down_here;
    // A capture starts on the frame of a press and then lasts while keep is true. Once Escape,
    // lost focus or a leaving pointer has dropped it, it stays off until another press, even if
    // the button is still down.
    const bool now = keep && (old || record.primary_pressed);
    workbench::memory_flag_set(ctx, capture, now);
    return now;
}

// A key's label, "{key} C4 · {state}", written into a buffer of its own, so a
// steady frame allocates none.
class KeyLabel {
public:
    KeyLabel(std::string_view first, std::uint8_t note, std::string_view second) {
        // Note 60 gives C and 60 / 12 - 1 = 4, so C4. The size returned is that of the whole text
        // even when the buffer cut it short, which is why view() limits it.
        size_ = fmt::format_to_n(buffer_, sizeof buffer_, "{} {}{} \u00b7 {}", first, kPitchNames[note % 12],
                                 static_cast<int>(note / 12) - 1, second)
                    .size;
    }
    // The view points into this object and must not outlive it.
    std::string_view view() const noexcept { return {buffer_, std::min(size_, sizeof buffer_)}; }

private:
    char buffer_[160];
    std::size_t size_ = 0;
};

}  // namespace

void PianoKeyEvents::push_back(const PianoKeyEvent& event) noexcept {
    // One piano_keys call queues at most three events: the release of the held note, then a press
    // and its release.
    check(size_ < items_.size(), "piano key events overflow");
    items_[size_++] = event;
}

float piano_velocity(std::optional<float> y, float top, float height) noexcept {
    // Lower on the keyboard is louder: the top gives 0.35, the middle 0.675 and the bottom 1.
    // Without a pointer or a height the result is 0.72.
    const float v = y && height > 0.0f ? 0.35f + 0.65f * (*y - top) / height : 0.72f;
    // std::clamp would hand a NaN on, so it is replaced first.
    return std::isnan(v) ? 0.72f : std::clamp(v, 0.05f, 1.0f);
}

PianoPalette piano_theme_palette(const gui::Ui& ui) {
    const kit::Theme theme = kit::theme_for_ui(ui);
    const gui::Color32 white = theme.dark ? gui::Color32{247, 244, 237, 255} : gui::Color32{255, 253, 247, 255};
    const gui::Color32 black = theme.dark ? gui::Color32{17, 17, 24, 255} : gui::Color32{25, 24, 31, 255};
    // The entries are positional and must keep the order of the index names used on a palette,
    // such as Surface and StripTo.
    return {theme.surface, theme.raised, theme.raised, theme.accent, white,
            black,         theme.accent, theme.text,   theme.border};
}

gui::Id piano_key_id(std::uint8_t note) { return gui::id_of("ov-piano-key", note); }

PianoKeysOutput piano_keys(gui::Ui& ui, const PianoKeysInput& input, PianoPointerHold& hold) {
    PianoKeysOutput out;
    out.layout = workbench::piano_key_layout(input.notes, ui.available_width(), input.height_hint);
    const workbench::PianoKeyLayout& layout = out.layout;
    const gui::Id id = input.id_salt;
    const gui::Rect area = ui.allocate_space({layout.total_width, layout.height});
    const gui::Sense sense = input.enabled ? gui::Sense::click_and_drag() : gui::Sense::hover();
    out.response = ui.interact(area, id, gui::Sense{sense.click, sense.drag, true});
    out.response.enabled = input.enabled;
    gui::a11y::report(ui, out.response, gui::Role::Unknown, input.texts.keyboard);
    const gui::Rect rect = out.response.rect;
    const PianoPalette palette = input.palette.value_or(piano_theme_palette(ui));

    gui::Painter painter = ui.painter().with_clip(grown_by(rect, 12.0f));
    // The surface's red channel alone decides whether it counts as dark and gets the stronger
    // shadow.
    const std::uint8_t shadow_alpha = palette[Surface].r < 100 ? 125 : 34;
    painter.rect_filled({{rect.min.x - 8.0f, rect.min.y + 5.0f}, {rect.max.x + 8.0f, rect.max.y + 15.0f}},
                        gui::CornerRadius::same(14), gui::Color32{0, 0, 0, shadow_alpha});
    painter.rect_filled(rect, gui::CornerRadius::same(12),
                        kit::mix_opaque(palette[Body], gui::Color32::grey(0), 0.08f));
    painter.rect_filled({rect.min, {rect.max.x, rect.min.y + 9.0f}}, gui::CornerRadius::same(6),
                        kit::mix_opaque(palette[StripFrom], palette[StripTo], 0.1f));
    // White keys go in the first pass and black keys in the second, so that the black ones end up
    // on top where they overlap.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint8_t i = 0; i < layout.count; ++i) {
            const workbench::PianoKeyRect& key = layout.keys[i];
            if (key.black != (pass == 1)) continue;
            input.paint_key(ui, key_rect(key, rect.min), key.note, input.is_key_down(key.note));
        }
    }
    if (out.response.has_focus) {
        painter.rect_stroke(grown_by(rect, 3.0f), gui::CornerRadius::same(12), gui::Stroke{2.0f, palette[StripTo]},
                            gui::StrokeKind::Outside);
    }

    for (std::uint8_t i = 0; i < layout.count; ++i) {
        const workbench::PianoKeyRect& key = layout.keys[i];
        const gui::Id key_id = piano_key_id(key.note);
        // These areas sense hover alone, so they give each key its own accessible button while
        // clicks stay with the response of the whole keyboard.
        const gui::Response semantics = ui.interact(
            key_rect(key, rect.min), gui::child_id(gui::child_id(id, "key-semantics"), key_id), gui::Sense::hover());
        const auto state = static_cast<std::size_t>(input.key_state(key.note));
        const std::string_view state_text = state < input.texts.states.size() ? input.texts.states[state] : "";
        gui::a11y::report(ui, semantics, gui::Role::Button, KeyLabel(input.texts.key, key.note, state_text).view(),
                          input.is_key_down(key.note));
    }

    const bool captured =
        update_capture(ui, gui::child_id(id, workbench::kPrimaryCaptureKey), out.response, input.enabled);
    const std::optional<gui::Pos2> pointer = out.response.interact_pos;
    std::optional<std::uint8_t> under;
    if (pointer && rect.contains(*pointer)) {
        under = workbench::piano_key_at(layout, pointer->x - rect.min.x, pointer->y - rect.min.y);
    }
    // Clearing the hold along with the event means that a note is released once, however many
    // branches ask for it.
    const auto release = [&] {
        if (hold.held) out.events.push_back({PianoKeyEvent::Release, hold.note, 0.0f});
        hold.held = false;
    };
    const float velocity =
        piano_velocity(pointer ? std::optional<float>{pointer->y} : std::nullopt, rect.min.y, rect.height());
    if (out.response.clicked() && input.enabled) {
        // A click whose press already sounded this key only lets go of it.
        const bool sounded = hold.held && under && hold.note == *under;
        // This clears the hold, so sounded has to be worked out before it. If press and release
        // arrive in the same frame, nothing is sounding yet and both events are queued below.
        release();
        if (under && !sounded) {
            out.events.push_back({PianoKeyEvent::Press, *under, velocity});
            out.events.push_back({PianoKeyEvent::Release, *under, 0.0f});
        }
    } else if (captured && under && !(hold.held && hold.note == *under)) {
        // Gliding from 60 to 62 queues the release of 60 and then the press of 62, so no more than
        // one note is held at a time.
        release();
        out.events.push_back({PianoKeyEvent::Press, *under, velocity});
        hold = {true, *under};
    } else if (hold.held && (!captured || !under)) {
        // Disabling the keyboard clears captured and sliding off the keys clears under, so both
        // end the note here.
        release();
    }
    return out;
}

}  // namespace orrin::vale::app
