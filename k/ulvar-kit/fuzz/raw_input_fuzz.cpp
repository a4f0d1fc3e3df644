// Events of any kind, good and bad, through frames and discarded passes with
// the ordered-input plug-in: every event that survives the input check reaches
// the widgets exactly once, in arrival order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/kit/input_sequence/ordering.hpp"

namespace gui = orrin::ulvar::gui;
namespace kit = orrin::ulvar::kit;

namespace {

// A reader over the fuzz input, which it does not own. Past the end it keeps returning 0, so a
// half-read event is completed with zeros instead of reading out of bounds.
struct Bytes {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t next() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    float coordinate() {
        const std::uint8_t b = next();
        // The two highest byte values become non-finite coordinates, to give the input check
        // something to act on; the others map to 0 to 253.
        if (b == 255) return std::numeric_limits<float>::quiet_NaN();
        if (b == 254) return std::numeric_limits<float>::infinity();
        return static_cast<float>(b);
    }
    std::string text() {
        std::string t;
        // Zero to three arbitrary bytes, which need not form valid UTF-8.
        for (std::uint8_t len = next() % 4; len > 0; --len) t.push_back(static_cast<char>(next()));
        return t;
    }
};

gui::Modifiers modifiers(std::uint8_t b) {
    return {(b & 1) != 0, (b & 2) != 0, (b & 4) != 0, (b & 8) != 0, (b & 16) != 0};
}

gui::Event event(Bytes& in) {
    switch (in.next() % 8) {
        case 0: return gui::event::PointerMoved{{in.coordinate(), in.coordinate()}};
        case 1: {
            const gui::Pos2 pos{in.coordinate(), in.coordinate()};
            // One byte gives both the button and the flag after it: 11 gives button 1 (11 % 5) and
            // true (bit 3 is set).
            const std::uint8_t b = in.next();
            return gui::event::PointerButtonEvent{pos, static_cast<gui::PointerButton>(b % 5), (b & 8) != 0,
                                                  modifiers(in.next())};
        }
        case 2: {
            // The remainder keeps the key within the key count, while the top two bits of the same
            // byte set the two flags.
            const std::uint8_t b = in.next();
            return gui::event::KeyEvent{static_cast<gui::Key>(b % gui::kKeyCount), (b & 0x80) != 0, (b & 0x40) != 0,
                                        modifiers(in.next())};
        }
        case 3: return gui::event::Text{in.text()};
        case 4: return gui::event::Wheel{{in.coordinate(), in.coordinate()}, gui::MouseWheelUnit::Line, {}};
        case 5: return gui::event::Ime{gui::ImeKind::Preedit, in.text()};
        case 6: return gui::event::Paste{in.text()};
        default: return gui::event::PointerGone{};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    // One context for the process (a new one per input would load its fonts
    // each time): every input ends with the sequence drained and the context
    // idle, and its rules and pass limit are set afresh below.
    static gui::Context ctx;
    std::vector<kit::OrderingRule> rules;
    const std::uint8_t r = in.next();
    // The low three bits switch the rules independently, so 5 installs the pointer press and the
    // shortcut without the Enter rule.
    if (r & 1) rules.push_back(kit::rule::PointerPress{gui::PointerButton::Primary});
    if (r & 2) rules.push_back(kit::rule::KeyPress{gui::Key::Enter});
    if (r & 4) rules.push_back(kit::rule::Shortcut{gui::Modifiers::command_key(), gui::Key::S});
    kit::install_input_sequence(ctx, rules);
    ctx.set_max_passes(1 + in.next() % 3);

    std::vector<gui::Event> sent, delivered;
    std::uint8_t discard_mask = 0;
    // Appends what each pass sees, discarded passes included, so an event shown again in a
    // repeated pass lands in `delivered` twice and fails the final comparison.
    const auto ui = [&](gui::Context& c) {
        c.input([&](const gui::InputState& s) { delivered.insert(delivered.end(), s.events.begin(), s.events.end()); });
        // Bit n of the mask asks to discard pass n of the frame: a mask of 1 discards the first
        // pass alone.
        if ((discard_mask >> (c.pass_index() % 8)) & 1) c.request_discard("fuzz");
    };
    gui::FullOutput out;
    // Each turn reads at least the count byte, so `n` falls and the loop ends.
    while (in.n > 0) {
        gui::RawInput raw;
        for (std::uint8_t count = in.next() % 8; count > 0; --count) raw.events.push_back(event(in));
        discard_mask = in.next();
        gui::RawInput checked = raw;
        // Only the copy is sanitized here, to learn which events should survive; the context is
        // given the unfiltered `raw`.
        gui::sanitize(checked);
        sent.insert(sent.end(), checked.events.begin(), checked.events.end());
        ctx.run(raw, ui, out);
    }
    discard_mask = 0;
    // Empty frames let held-back events come out while an immediate repaint is asked for. The
    // bound ends the loop even if that request never stops.
    for (std::size_t i = 0; i < sent.size() + 1 && out.repaint_delay == 0.0; ++i) {
        gui::RawInput raw;
        ctx.run(raw, ui, out);
    }
    // Comparing the whole lists checks count, content and order at once, and must wait until the
    // frames above have drained the sequence.
    orrin::check(delivered == sent, "ordered input lost, repeated or reordered an event");
    return 0;
}
