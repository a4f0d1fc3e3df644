// A validated effect document of random shape (a chain, or nodes fed by any
// earlier node) and random pointer, key and focus events over the output
// effects strip: no stop, at most one edit per primary release, and no drag
// left open on a read-only strip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/effects/strip.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
namespace gui = orrin::ulvar::gui;
using gui::testing::Harness;

void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t i = 0;
    // Gives 0 to 11 effects. The low bit of the second byte then picks the shape: clear for a
    // chain, set for free sources.
    const std::size_t effects = data[i++] % 12;
    const bool chain = (data[i++] & 1) == 0;
    fx::EffectDocument document;
    for (std::uint32_t id = 1; id <= effects; ++id) {
        // A source is always below its own id, so the graph cannot contain a cycle: for id 3 a
        // byte of 7 gives source 1. When the bytes run out, the remaining nodes continue as a
        // chain.
        const std::uint32_t source = chain || i >= size ? id - 1 : data[i++] % id;
        document.nodes.push_back(
            fx::EffectNodeSpec(id, fx::EffectKind::plain(fx::EffectKindCode::Gain)).with_input(source, 1.0));
    }
    // The last node is the output; with no effects this is 0.
    document.output = static_cast<std::uint32_t>(effects);
    if (!document.validate()) return 0;
    auto session = sound_design::EditSession::from_patch(synth::presets::warm_poly(), 64, 1u << 24);
    require(session.has_value());
    // A document the session declines to prepare ends the run quietly, but one that was prepared
    // must also commit.
    auto prepared = session->begin("Effects").replace_sound(nullptr, std::move(document));
    if (!prepared) return 0;
    require(session->commit(std::move(prepared).value()).has_value());

    Harness h({900, 200});
    // The page state and the editable flag live outside the frame function, so a drag begun in one
    // frame is still there in the next.
    EffectPageState page;
    bool editable = true;
    std::vector<PanelAction> actions;
    const auto ui = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            PanelOutput output;
            effect_chain_overview(u, *session, page, editable, output);
            // Assigned, not appended, so the check after a frame sees no actions from earlier
            // frames.
            actions = std::move(output.actions);
        });
    };
    while (i < size) {
        std::vector<gui::Event> events;
        const std::uint8_t op = data[i++];
        const std::uint8_t at = i < size ? data[i++] : 0;
        // Spreads the byte over 64 columns and 4 rows inside the 900 by 200 area: 130 gives column
        // 2 and row 2, the point (28, 48).
        const gui::Pos2 pos{static_cast<float>(at % 64) * 14.0f, static_cast<float>(at / 64) * 24.0f};
        int releases = 0;
        switch (op % 8) {
            case 0: events.push_back(Harness::press(pos)); break;
            case 1:
                // Only this case raises the count, so in a frame with any other event, a secondary
                // release included, a single edit stops the run.
                events.push_back(Harness::release(pos));
                ++releases;
                break;
            case 2: events.push_back(Harness::move(pos)); break;
            case 3: events.push_back(Harness::press(pos, gui::PointerButton::Secondary)); break;
            case 4: events.push_back(Harness::release(pos, gui::PointerButton::Secondary)); break;
            case 5: events.push_back(Harness::key(gui::Key::Escape)); break;
            // Bit 3 is free once op % 8 has chosen the case: 6 reports focus lost and 14 focus
            // gained.
            case 6: events.push_back(gui::event::WindowFocused{(op & 8) != 0}); break;
            // The switch happens before the frame is run, so the drag check below already applies
            // to the first read-only frame, when a drag may still be open from the one before.
            default: editable = !editable;
        }
        h.run_frame(std::move(events), ui);
        std::size_t edits = 0;
        for (const PanelAction& action : actions) edits += std::holds_alternative<panel_actions::EditList>(action);
        require(edits <= static_cast<std::size_t>(releases));
        require(editable || !page.drag_transaction);
    }
    return 0;
}
