// Random key, text, pointer and focus events into a window holding a drag
// value (shortest texts, a parser that refuses numbers outside the range) and
// a combo box: nothing stops, the value stays finite and inside its range or
// unchanged, and every rectangle stays finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"

namespace gui = orrin::ulvar::gui;

namespace {

constexpr double kMin = -10.0, kMax = 10.0;

void check_rect(gui::Rect r) { orrin::check(r.finite(), "a widget's rectangle is not finite"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    // Input that has run out reads as zeros, so a choice made after the last byte is still defined
    // and the same input always replays the same run.
    auto byte = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    // Gives 0 to 11 arbitrary bytes, fewer when the input ends first. Nothing makes them valid
    // UTF-8, so text and paste events can carry broken sequences.
    auto piece = [&] {
        const std::size_t n = byte() % 12;
        std::string s;
        for (std::size_t i = 0; i < n && at < size; ++i) s.push_back(static_cast<char>(byte()));
        return s;
    };
    // Maps 0 to 254 onto 0 to span, both ends included: with a span of 400, byte 127 gives 200 and
    // byte 254 gives 400.
    auto coord = [&](float span) {
        const std::uint8_t b = byte();
        if (b == 255) return std::numeric_limits<float>::quiet_NaN();  // dropped by the input's check
        return static_cast<float>(b) / 254.0f * span;
    };
    // The harness, the value, the open flag and the choice live for the whole input, so what one
    // frame leaves behind meets the events of the next. Being local, they start afresh for each
    // input.
    gui::testing::Harness h({400, 300});
    double value = 0.5;
    bool open = true;
    std::size_t chosen = 0;
    const char* const entries[] = {"Osc", "Filter", "Amp"};
    const auto parse = [](std::string_view text) -> std::optional<double> {
        const auto v = gui::parse_number(text);
        // The range test is written as a negation so that a NaN, which fails every comparison, is
        // refused too.
        if (!v || !(*v >= kMin && *v <= kMax)) return std::nullopt;
        return v;
    };
    std::vector<gui::Rect> rects;
    const auto ui = [&](gui::Context& ctx) {
        const auto shown =
            gui::Window(gui::id_of("w"), "Tools")
                .default_pos({20, 20})
                .default_size({300, 200})
                .open(&open)
                .show(ctx, [&](gui::Ui& inner) {
                    rects.push_back(gui::DragValue(value)
                                        .id(gui::id_of("dv"))
                                        .speed(0.01)
                                        .range(kMin, kMax)
                                        .max_decimals(2)
                                        .parser(parse)
                                        .update_while_editing((value > 0) != (chosen == 1))
                                        .show(inner)
                                        .rect);
                    // The selected text is read before the list runs, so a choice made in this
                    // build shows from the next one. The loop below keeps the index under 3, the
                    // size of the entries array.
                    rects.push_back(gui::combo_box(inner, {.id = gui::id_of("combo"), .selected_text = entries[chosen]},
                                                   [&](gui::ComboList& list) {
                                                       for (std::size_t k = 0; k < 3; ++k) {
                                                           if (list.entry(entries[k], k == chosen)) chosen = k;
                                                       }
                                                   })
                                        .rect);
                });
        // A closed window returns nothing and builds neither widget, so it adds no rectangles.
        if (shown) rects.push_back(shown->response.rect);
    };
    int frames = 0;
    // Each round reads at least the event count, so the loop ends with the input; the cap bounds
    // the time a long input can take.
    while (at < size && frames < 64) {
        std::vector<gui::Event> events;
        const std::size_t n = byte() % 6;
        for (std::size_t i = 0; i < n && at < size; ++i) {
            const std::uint8_t op = byte();
            gui::Modifiers m;
            // The low three bits of the op pick the event and the high bits its state: 0x20 is
            // pressed or focused, 0x40 Shift, 0x80 Ctrl with Command. So 0xA6 is a key press (case
            // 6) with Ctrl and Command held.
            m.shift = (op & 0x40) != 0;
            m.ctrl = m.command = (op & 0x80) != 0;
            switch (op % 8) {
                case 0: events.push_back(gui::event::Text{piece()}); break;
                case 1: events.push_back(gui::event::Paste{piece()}); break;
                case 2: events.push_back(gui::event::PointerMoved{{coord(400), coord(300)}}); break;
                case 3:
                    events.push_back(gui::event::PointerButtonEvent{
                        {coord(400), coord(300)}, gui::PointerButton::Primary, (op & 0x20) != 0, m});
                    break;
                case 4: events.push_back(gui::event::WindowFocused{(op & 0x20) != 0}); break;
                case 5:
                    events.push_back(
                        gui::event::Wheel{{coord(40) - 20, coord(40) - 20}, gui::MouseWheelUnit::Point, m});
                    break;
                // Cases 6 and 7 both land here. The modulo keeps the cast within the known keys.
                default:
                    events.push_back(gui::event::KeyEvent{static_cast<gui::Key>(byte() % gui::kKeyCount),
                                                          (op & 0x20) != 0, false, m});
            }
        }
        // The close control can clear the flag; without reopening, the remaining frames would test
        // an empty screen.
        if (byte() % 16 == 0) open = true;
        const double before = value;
        rects.clear();
        const gui::FullOutput& out = h.run_frame(std::move(events), ui);
        orrin::check(std::isfinite(value), "the drag value is not finite");
        // The value starts at 0.5, inside the range, so passing this in each frame means it never
        // left the range since the start.
        orrin::check(value == before || (value >= kMin && value <= kMax), "the drag value left its range");
        for (const gui::Rect r : rects) check_rect(r);
        for (const auto& s : out.shapes) {
            check_rect(s.clip);
            // Only rectangle shapes at the top level are looked into; for the other kinds just the
            // clip is checked.
            if (const auto* r = std::get_if<gui::RectShape>(&s.shape.kind)) check_rect(r->rect);
        }
        ++frames;
    }
    return 0;
}
