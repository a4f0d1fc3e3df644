// Macros with any names (0 to 10^4 bytes of UTF-8), values and depths in
// both widths (NaN, infinities, beyond ±10^6) and routes to modules that may
// not exist, through the fader widths, the strip's row of faders, the route
// labels and the macro editor's body under random clicks and typing: no
// stop, every width within 148..210, the content width finite, every route
// label naming its module.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/panels/macro_editor.hpp"
#include "orrin/vale/workbench/panels/macro_strip.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
namespace gui = orrin::ulvar::gui;
using gui::testing::Harness;

void require(bool holds) {
    if (!holds) std::abort();
}

// Hands out the input front to back. Past the end it gives zeros and the position stays at the
// size, so callers need no bounds checks, but loops must ask done() to stop.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    // Puts the first byte highest: 01 02 read as two bytes gives 0x0102. Eight bytes is the most
    // the result can hold.
    std::uint64_t bits(int bytes) {
        std::uint64_t v = 0;
        for (int k = 0; k < bytes; ++k) v = (v << 8) | next();
        return v;
    }
    bool done() const { return at >= size; }
};

// Valid UTF-8 of up to 10^4 bytes, every plane but the surrogates.
std::string utf8_name(Bytes& in) {
    std::string name;
    // An odd byte allows the full 10,000 bytes; otherwise the next byte sets a limit of 0 to 255.
    // The limit is tested before a character is added, so a four-byte character can carry the name
    // up to three bytes past it.
    const std::size_t limit = (in.next() & 1) ? 10'000 : in.next();
    while (name.size() < limit) {
        auto c = static_cast<char32_t>(in.bits(3) % 0x110000);
        // Surrogate code points have no valid UTF-8 form, so the replacement character stands in
        // for them.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        if (c < 0x80) {
            name += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte carries the high bits and each following byte six more: U+00E9 becomes
            // C3 A9. The branches below extend this to three and four bytes.
            name += static_cast<char>(0xC0 | (c >> 6));
            name += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            name += static_cast<char>(0xE0 | (c >> 12));
            name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            name += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            name += static_cast<char>(0xF0 | (c >> 18));
            name += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            name += static_cast<char>(0x80 | (c & 0x3F));
        }
        // Without this stop, an exhausted input would go on yielding zeros and pad the name with
        // NUL characters up to the limit.
        if (in.done()) break;
    }
    return name;
}

// The low bit of the first byte picks the width, then the bits are copied unchanged, so NaN,
// infinities and subnormal numbers all occur in both widths.
synth::MappingValue mapping_value(Bytes& in) {
    if (in.next() & 1) {
        double v;
        const std::uint64_t b = in.bits(8);
        std::memcpy(&v, &b, sizeof v);
        return synth::MappingValue::binary64(v);
    }
    float v;
    const auto b = static_cast<std::uint32_t>(in.bits(4));
    std::memcpy(&v, &b, sizeof v);
    return synth::MappingValue::binary32(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    // The factory patch and the session are built on the first call and kept for later inputs,
    // which saves their cost on each run. Macros are changed only in the copy made below.
    static const synth::Patch factory = synth::presets::warm_poly();
    static auto session = sound_design::EditSession::from_patch(factory, 4, 1u << 24);
    require(session.has_value());
    // Routes get a real parameter from the factory patch, while their node number is random. The
    // at() calls throw if the patch has no macro or no route.
    const synth::ParameterId parameter = factory.macros.at(0).routes.at(0).target.parameter;

    synth::Patch working = factory;
    working.macros.clear();
    for (std::uint8_t n = in.next() % 9; n > 0; --n) {
        synth::MacroSpec macro;
        // Ids come from two bytes and are not checked for repeats, so two macros may share one.
        macro.id = static_cast<std::uint32_t>(in.bits(2));
        macro.name = utf8_name(in);
        macro.value = mapping_value(in);
        for (std::uint8_t r = in.next() % 4; r > 0; --r) {
            // Braces evaluate from left to right, so the node byte is read before the depth. Nodes
            // 0 to 255 may or may not exist in the patch.
            macro.routes.push_back(
                {{synth::NodeId{static_cast<std::uint32_t>(in.next())}, parameter}, mapping_value(in)});
        }
        working.macros.push_back(std::move(macro));
    }

    // The window is 200 to 1220 wide, so the row of faders is laid out both cramped and with room
    // to spare.
    Harness h({static_cast<float>(200 + in.next() * 4), 700.0f});
    MacroPanelState state;
    const auto translate = [](std::string_view text) { return text; };
    // The selection is any number from 0 to 255 and need not match a macro, so the editor body
    // also has to draw with a selection that leads nowhere.
    const std::optional<std::uint32_t> selected =
        (in.next() & 1) ? std::optional<std::uint32_t>(in.next()) : std::nullopt;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            // A fresh output is dropped after each pass, so no edit placed in it is applied and
            // the frames go on drawing the same macros.
            PanelOutput output;
            std::vector<float> widths;
            u.horizontal([&](gui::Ui& row) {
                for (const synth::MacroSpec& macro : working.macros) {
                    const float width = macro_fader_width(row, macro.name);
                    require(width >= kMacroFaderMinWidth && width <= kMacroFaderMaxWidth);
                    widths.push_back(width);
                    // The id scope is salted with the macro's id, so faders of macros with
                    // different ids do not share widget state.
                    row.push_id(gui::salt("sound-macro", macro.id), [&](gui::Ui& cell) {
                        macro_fader(cell, state, macro.id, macro.value, macro.name, width, output);
                    });
                }
            });
            // With no macros the list is empty, and the width must be finite then too.
            require(std::isfinite(macro_strip_content_width(widths)));
            for (const synth::MacroSpec& macro : working.macros) {
                for (const synth::MacroRoute& route : macro.routes) {
                    std::string label;
                    append_macro_route_label(label, working, route, translate);
                    // The space after the number matters: without it a label for node 70 would
                    // pass as one for node 7. The rule also holds for a node the patch lacks.
                    require(label.starts_with("#" + std::to_string(route.target.node.value) + " "));
                }
            }
            macro_editor_body(u, PanelView{*session, &working}, state, selected, output);
        });
    };
    // A first frame without events lays the widgets out before any click is aimed at them, and
    // runs the checks even when no bytes are left.
    h.run_frame({}, ui);
    while (!in.done()) {
        std::vector<gui::Event> events;
        const std::uint8_t op = in.next();
        const std::uint8_t at = in.next();
        // The low four bits choose the column and the high four the row: 0x23 gives (120, 80).
        const gui::Pos2 pos{static_cast<float>(at % 16) * 40.0f, static_cast<float>(at / 16) * 40.0f};
        switch (op % 6) {
            case 0: events.push_back(Harness::press(pos)); break;
            case 1: events.push_back(Harness::release(pos)); break;
            case 2: events.push_back(Harness::move(pos)); break;
            // Types whole numbers from -5,000,000 to 5,200,000 in steps of 40,000; a byte of 125
            // types 0.
            case 3: events.push_back(Harness::text(std::to_string(static_cast<int>(at) * 40'000 - 5'000'000))); break;
            case 4: events.push_back(Harness::key(gui::Key::Tab)); break;
            default: events.push_back(Harness::key(gui::Key::Enter));
        }
        h.run_frame(std::move(events), ui);
    }
    return 0;
}
