/*
 * Draws a docked on-screen piano with an octave shifter beside it and turns pointer input into
 * PianoKey actions. Each frame piano_dock clamps the shift, lets octave_shifter apply its clicks,
 * then derives the lowest key and the letter base from the result, so the keys and their letters
 * agree within a frame. PianoDockState carries the octave shift and the pointer's key from frame
 * to frame, and shift_octave relies on that record to release a sounding note before the keys
 * move. The key strip itself comes from piano_keys, which is handed piano_key as its paint
 * callback.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "orrin/base/format.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/panels/sound/piano_keys.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/signals/piano.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

// Shared by the shifter's box and the key strip, so both take the same height in the row.
constexpr float kKeyHeight = 96.0f;
constexpr double kHeldDownSeconds = 0.045;
constexpr double kHeldUpSeconds = 0.085;
constexpr std::array<std::string_view, 25> kComputerLetters{"Z", "S", "X", "D", "C", "V", "G", "B", "H",
                                                            "N", "J", "M", "Q", "2", "W", "3", "E", "R",
                                                            "5", "T", "6", "Y", "7", "U", "I"};

constexpr bool is_black(std::uint8_t key) noexcept { return workbench::is_black_note(key); }

// Picks between the two tooltip texts that octave_shifter spells out in place instead of looking
// them up in the catalog.
bool chinese(gui::Context& ctx) {
    return ui::interface_language(ctx) == static_cast<std::uint8_t>(ulvar::kit::Language::ChineseSimplified);
}

// The held look's progress, moved toward its target by the frame's time step.
float held_motion(gui::Context& ctx, std::uint8_t key, bool held) {
    const gui::Id id = gui::id_of("ov-piano-key", key);
    const double dt = ctx.input([](const gui::InputState& input) { return input.stable_dt; });
    const float before = ctx.memory().get_temp<float>(id).value_or(held ? 1.0f : 0.0f);
    const float step = static_cast<float>(dt / (held ? kHeldDownSeconds : kHeldUpSeconds));
    const float after = held ? std::min(1.0f, before + step) : std::max(0.0f, before - step);
    if (after != before) ctx.memory().insert_temp<float>(id, after);
    if (after != (held ? 1.0f : 0.0f)) ctx.request_repaint();
    return after;
}

void piano_key(gui::Ui& ui, gui::Rect rect, std::uint8_t key, bool down, std::uint8_t base) {
    gui::Context& ctx = ui.ctx();
    const kit::Theme theme = kit::theme_for_ui(ui);
    const bool black = is_black(key);
    const float held = held_motion(ctx, key, down);
    // White keys travel 5 units and black keys 3, scaled by the held progress from 0 to 1.
    const float drop = held * (black ? 3.0f : 5.0f);
    gui::Rect r = rect;
    // Only the bottom edge moves. A white key at rest ends 5 units above its rect and a fully held
    // one reaches the rect's end, so the drawing stays inside the area given to the key. The
    // labels below hang from this edge and move with it.
    r.max.y += drop - (black ? 3.0f : 5.0f);
    const gui::Color32 rest = black ? gui::Color32::grey(34) : gui::Color32::grey(236);
    // The factor stops at 0.7, so a fully held black key still looks different from a held white
    // one.
    const gui::Color32 fill = kit::mix_opaque(rest, theme.accent, held * 0.7f);
    gui::Painter& painter = ui.painter();
    painter.rect_filled(r, gui::CornerRadius{0, 0, 3, 3}, fill);
    painter.rect_stroke(r, gui::CornerRadius{0, 0, 3, 3}, gui::Stroke{1.0f, gui::Color32::grey(90)},
                        gui::StrokeKind::Inside);
    const bool narrow = rect.width() < 24.0f;
    const gui::Color32 ink = black ? gui::Color32::grey(220) : gui::Color32::grey(40);
    const std::string_view letter = computer_key_letter(key, base);
    const float letter_y = r.max.y - 6.0f;
    if (!letter.empty()) {
        kit::layout_text(painter, {r.center().x, letter_y}, {kit::Align::Center, kit::Align::Max}, letter,
                         gui::FontId{narrow ? 9.0f : 10.5f, {}}, ink);
    }
    const std::string name = note_name_label(key);
    if (!name.empty()) {
        // The note name sits 16 units above the letter, or takes the letter's place at the bottom
        // when the key has none, as happens for a C outside the two lettered octaves.
        const float y = letter.empty() ? letter_y : letter_y - 16.0f;
        kit::layout_text(painter, {r.center().x, y}, {kit::Align::Center, kit::Align::Max}, name,
                         gui::FontId{narrow ? 8.5f : 10.0f, {}}, ink);
    }
}

gui::Response octave_button(gui::Ui& ui, std::string_view name, gui::Pos2 centre, std::string_view glyph,
                            bool enabled) {
    const kit::Theme theme = kit::theme_for_ui(ui);
    const gui::Rect rect{{centre.x - 12.0f, centre.y - 12.0f}, {centre.x + 12.0f, centre.y + 12.0f}};
    // A disabled button senses hover but not clicks, so it can still show its tooltip while
    // clicked() has nothing to report.
    gui::Response r = ui.interact(rect, gui::id_of(name), enabled ? gui::Sense::click_only() : gui::Sense::hover());
    r.enabled = enabled;
    const gui::Color32 fill = !enabled ? theme.surface : r.hovered ? theme.accent_tint : theme.raised;
    ui.painter().rect_filled(rect, gui::CornerRadius::same(4), fill);
    kit::layout_text(ui.painter(), rect.center(), {kit::Align::Center, kit::Align::Center}, glyph,
                     gui::FontId{12.0f, {}}, enabled ? theme.text : theme.muted);
    return r;
}

}  // namespace

// MIDI number of the leftmost key: 36 at shift 0 and 48 at shift 1. The cast would wrap on a large
// negative shift, so callers pass a clamped one.
std::uint8_t piano_first_key(std::int8_t shift) noexcept { return static_cast<std::uint8_t>(36 + 12 * shift); }
// The key that Z stands for, two octaves above the leftmost key: 60 at shift 0.
std::uint8_t piano_base_key(std::int8_t shift) noexcept { return static_cast<std::uint8_t>(60 + 12 * shift); }

// Works from the shift alone and assumes a span of five octaves: shift 0 gives C2–C7, which are
// keys 36 and 96. A change to the number of keys has to be matched here.
std::string octave_range_text(std::int8_t shift) { return fmt::format("C{}–C{}", 2 + shift, 7 + shift); }

std::string_view computer_key_letter(std::uint8_t key, std::uint8_t base) noexcept {
    // Testing key < base first keeps a negative offset out of the index. With base 60, key 72
    // gives Q, key 84 gives I, and keys 59 and 85 give an empty view.
    if (key < base || key - base >= static_cast<int>(kComputerLetters.size())) return {};
    return kComputerLetters[key - base];
}

std::string note_name_label(std::uint8_t key) {
    // Just the C keys are named, with key 60 as C4 and key 0 as C-1; other keys get an empty
    // string, which piano_key skips.
    if (key % 12 != 0) return {};
    return fmt::format("C{}", key / 12 - 1);
}

// Moves the keyboard by whole octaves within the allowed shifts. The sum is formed as an int and
// clamped before it is narrowed to eight bits.
void shift_octave(PianoDockState& state, int step, std::vector<AppAction>& actions) {
    const auto shift = static_cast<std::int8_t>(
        std::clamp(state.octave_shift + step, int{kPianoLowestShift}, int{kPianoHighestShift}));
    // At either limit nothing moves, so a note held by the pointer keeps sounding.
    if (shift == state.octave_shift) return;
    // The release has to name the old note. Once the shift changes, the same spot on the dock
    // stands for another note, and a later release would miss the one that is sounding.
    if (state.pointer_key) {
        actions.emplace_back(actions::PianoKey{*state.pointer_key, false});
        state.pointer_key.reset();
    }
    state.octave_shift = shift;
}

void octave_shifter(gui::Ui& ui, PianoDockState& state, TransportOutput out) {
    gui::Context& ctx = ui.ctx();
    const kit::Theme theme = kit::theme_for_ui(ui);
    const gui::Response box = ui.allocate_exact_size({52.0f, kKeyHeight}, gui::Sense::hover());
    const gui::Pos2 c = box.rect.center();
    gui::Response up =
        octave_button(ui, "piano-octave-up", {c.x, c.y - 27.0f}, "▲", state.octave_shift < kPianoHighestShift);
    gui::on_hover_text(ui, up, chinese(ctx) ? "升高一个八度 (])" : "Shift keyboard up one octave (])");
    out.elements.record("piano-octave-up", up);
    const gui::Rect label{{c.x - 25.0f, c.y - 11.0f}, {c.x + 25.0f, c.y + 11.0f}};
    ui.painter().rect_filled(label, gui::CornerRadius::same(4), gui::gamma_multiply(theme.raised, 0.85f));
    const std::string range = octave_range_text(state.octave_shift);
    kit::layout_text(ui.painter(), c, {kit::Align::Center, kit::Align::Center}, range, gui::FontId{11.0f, {}},
                     theme.text);
    out.elements.record_rect("piano-octave-label", gui::id_of("piano-octave-label"), label);
    gui::Response down =
        octave_button(ui, "piano-octave-down", {c.x, c.y + 27.0f}, "▼", state.octave_shift > kPianoLowestShift);
    gui::on_hover_text(ui, down, chinese(ctx) ? "降低一个八度 ([)" : "Shift keyboard down one octave ([)");
    out.elements.record("piano-octave-down", down);
    // Clicks are applied after both buttons and the label are drawn, so those show the old octave
    // for this frame while the keys, laid out afterwards, already use the new one.
    if (up.clicked()) shift_octave(state, 1, out.actions);
    if (down.clicked()) shift_octave(state, -1, out.actions);
}

void piano_dock(gui::Ui& ui, PianoDockState& state, TransportOutput out) {
    // Brings a shift from elsewhere into range before anything derives a key number or a label
    // from it.
    state.octave_shift = std::clamp(state.octave_shift, kPianoLowestShift, kPianoHighestShift);
    const kit::Theme theme = kit::theme_for_ui(ui);
    gui::Frame frame = gui::Frame::none();
    frame.inner_margin = gui::Margin{8.0f, 8.0f, 3.0f, 3.0f};
    frame.fill = theme.surface;
    frame.stroke = gui::Stroke{1.0f, theme.border};
    const auto shown = frame.show(ui, [&](gui::Ui& inner) {
        inner.horizontal([&](gui::Ui& row) {
            row.set_item_spacing({6.0f, 6.0f});
            // Must run before the two keys below are read, since it may change the shift and clear
            // the pointer's key.
            octave_shifter(row, state, out);
            const std::uint8_t first = piano_first_key(state.octave_shift);
            const std::uint8_t base = piano_base_key(state.octave_shift);
            std::array<std::uint8_t, kPianoKeyCount> notes{};
            for (std::size_t i = 0; i < notes.size(); ++i) notes[i] = static_cast<std::uint8_t>(first + i);
            const auto down = [&](std::uint8_t key) { return state.is_key_down(key); };
            const kit::Catalog catalog = workbench::app_catalog(row.ctx());
            const PianoAccessTexts texts{catalog.lookup("Piano keyboard"),
                                         catalog.lookup("Piano key"),
                                         {catalog.lookup("Idle"), catalog.lookup("Sounding"), catalog.lookup("Held"),
                                          catalog.lookup("Sustained")}};
            // The dock has no pedal and sees no voices: a key is held or idle.
            const auto key_state = [&](std::uint8_t key) {
                return state.is_key_down(key) ? PianoKeyState::Held : PianoKeyState::Idle;
            };
            const auto paint = [&](gui::Ui& u, gui::Rect rect, std::uint8_t key, bool held) {
                piano_key(u, rect, key, held, base);
            };
            const PianoKeysInput input{.notes = notes,
                                       .height_hint = kKeyHeight,
                                       .id_salt = gui::id_of("ov-docked-piano"),
                                       .is_key_down = down,
                                       .key_state = key_state,
                                       .paint_key = paint,
                                       .texts = texts};
            // The flag says whether a key is held; the 0 is a filler for the empty case, because 0
            // is itself a possible note number.
            PianoPointerHold hold{state.pointer_key.has_value(), state.pointer_key.value_or(0)};
            const PianoKeysOutput keys = piano_keys(row, input, hold);
            // Events are forwarded in the order they arrive, and a kind other than Press becomes a
            // release.
            for (const PianoKeyEvent& e : keys.events) {
                out.actions.emplace_back(actions::PianoKey{e.note, e.kind == PianoKeyEvent::Press});
            }
            // The hold is a local copy, so it is written back here. Without this the next frame
            // would start with no held key and shift_octave could not release it.
            state.pointer_key = hold.held ? std::optional<std::uint8_t>{hold.note} : std::nullopt;
            out.elements.record("piano-keys", keys.response);
        });
    });
    out.elements.record("piano-keyboard", shown.response);
}

}  // namespace orrin::vale::app
