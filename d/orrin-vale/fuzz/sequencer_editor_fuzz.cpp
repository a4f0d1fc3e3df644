// Sequencer modules of either kind with arbitrary stored values (raw floats,
// a count byte of 0 or past 32, any length and mode) drawn in the editor's
// window at random panel widths, pages and clicks: nothing stops, and every
// mode the editor stages or commits is 0, 1 or 2 in the module's precision.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/sequencer_editor/editor.hpp"

namespace {

namespace gui = orrin::ulvar::gui;
namespace synth = orrin::synth;
using namespace orrin::vale::workbench;
using synth::ParameterCode;
using synth::ParameterId;

void require(bool holds) {
    if (!holds) std::abort();
}

// The input read front to back; past its end every byte is 0.
struct Bytes {
    std::span<const std::uint8_t> rest;
    bool empty() const { return rest.empty(); }
    std::uint8_t byte() {
        if (rest.empty()) return 0;
        const std::uint8_t b = rest.front();
        rest = rest.subspan(1);
        return b;
    }
    // Mostly small values; after a tag byte of 240 or more, a raw float.
    float number(float scale) {
        // The second byte is read as signed, so it spans -128 to 127: a tag of 16, then 254, at
        // scale 0.5 gives -1.0.
        if (byte() < 240) return static_cast<float>(static_cast<std::int8_t>(byte())) * scale;
        // A braced list is evaluated left to right, so the four bytes keep their input order.
        std::uint8_t raw[4] = {byte(), byte(), byte(), byte()};
        float f;
        std::memcpy(&f, raw, sizeof f);
        return f;
    }
};

// Bit 0 of the first byte chooses the precision and bit 1 the kind. The control sequencer alone
// reads a further byte, its count, which is passed on unreduced so that 0 and counts past 32 reach
// the editor.
synth::NodeSpec module_of(Bytes& in) {
    const std::uint8_t flags = in.byte();
    const bool binary64 = (flags & 1) != 0;
    synth::NodeSpec module;
    module.id = synth::NodeId{7};
    module.kind = (flags & 2) ? synth::NodeKind(synth::NodeKindCode::StepSequencer)
                              : synth::NodeKind::control_sequencer(in.byte());
    module.parameters =
        synth::ParameterValues(binary64 ? synth::MapPrecision::Binary64 : synth::MapPrecision::Binary32);
    // Stores the value in the module's own precision, the one check_modes later demands of the
    // editor's changes.
    const auto put = [&](ParameterId id, float v) {
        module.parameters.set(id, binary64 ? synth::MappingValue::binary64(v) : synth::MappingValue::binary32(v));
    };
    put(ParameterId{ParameterCode::Length}, in.number(0.5f));
    // Up to 47 writes. The selector, slot and value are read before the switch, so each round
    // consumes its bytes alike even where the slot goes unused.
    for (std::uint8_t n = in.byte() % 48; n > 0; --n) {
        const std::uint8_t which = in.byte();
        const auto slot = static_cast<std::uint8_t>(in.byte() % 32);
        const float v = in.number(0.125f);
        switch (which % 6) {
            // The value is not rounded, so a stored mode can be negative, fractional or NaN: a
            // signed byte of 9 at scale 0.125 stores 1.125.
            case 0: put(ParameterId{ParameterCode::StageMode, slot}, v); break;
            case 1: put(ParameterId{ParameterCode::StageValue1, slot}, v); break;
            case 2: put(ParameterId{ParameterCode::StageDuty, slot}, v); break;
            case 3: put(ParameterId{ParameterCode::StageTimeScale, slot}, v); break;
            case 4:
                // Counts up from Step01, so slot 5 gives the code five above it; this relies on
                // the 32 step codes being consecutive.
                put(ParameterId{static_cast<ParameterCode>(static_cast<std::uint8_t>(ParameterCode::Step01) + slot)},
                    v);
                break;
            default: put(ParameterId{ParameterCode::Direction}, v);
        }
    }
    return module;
}

// Serves both the committed changes and the staged ones; parameters other than stage modes are
// passed over.
void check_modes(const synth::NodeSpec& module, const std::vector<ParameterChange>& changes) {
    const bool binary64 = module.parameters.precision() == synth::MapPrecision::Binary64;
    for (const ParameterChange& change : changes) {
        if (change.parameter.code() != ParameterCode::StageMode) continue;
        require(is_double(change.value) == binary64);
        const double m = widened(change.value);
        // Exact comparison is fine here, since 0, 1 and 2 have exact values in both precisions.
        require(m == 0.0 || m == 1.0 || m == 2.0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once per process, so GUI state carries over from one input to the next.
    static gui::testing::Harness h({900, 700});
    // The session only dates the edit; the module drawn is the input's.
    static orrin::sound_design::EditSession session =
        orrin::sound_design::EditSession::from_patch(synth::presets::three_row_control_sequence(), 64, 1u << 24)
            .value();
    const synth::Patch& design = session.current().patch()->document;
    Bytes in{{data, size}};
    const synth::NodeSpec module = module_of(in);
    // Outlives the single frame, so staged edits build up over the events. The module is const and
    // commits are checked but not applied to it, so each frame draws the same stored values.
    SequencerEditorState state;
    NamedElementList elements;
    float width = static_cast<float>(in.byte()) * 4.0f;
    bool blocked = false;
    // Captures by reference, so a change of width or blocked shows in the next frame that is run.
    const auto ui = [&](gui::Context& ctx) {
        // Emptied before each drawing, so a click aims at elements of the latest frame and not at
        // stale rectangles.
        elements.clear();
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            u.vertical([&](gui::Ui& column) {
                column.set_max_width(width);
                WindowOutcome outcome =
                    sequencer_editor_window(column, {module, design, session, blocked}, state, elements, 600.0f);
                if (outcome.commit) check_modes(module, outcome.commit->changes);
                check_modes(module, state.staged);
            });
        });
    };
    while (!in.empty()) {
        std::vector<gui::Event> events;
        const std::uint8_t op = in.byte();
        // Both position bytes are read whatever the operation, so each turn uses up input and the
        // loop ends. The largest position is 892.5 by 637.5, inside the 900 by 700 window.
        const gui::Pos2 at{static_cast<float>(in.byte()) * 3.5f, static_cast<float>(in.byte()) * 2.5f};
        switch (op % 7) {
            case 0: events.push_back(gui::testing::Harness::press(at)); break;
            case 1: events.push_back(gui::testing::Harness::release(at)); break;
            case 2: events.push_back(gui::testing::Harness::move(at)); break;
            case 3: {
                // A click on a recorded element: a page, a mode cell, a tab.
                if (!elements.empty()) {
                    // The centre is copied out first because the next run_frame clears the
                    // elements. An op of 10 with four elements picks entry 2. On the first turn
                    // nothing has been drawn, so there is nothing to click.
                    const gui::Pos2 c = elements.entries()[op % elements.size()].interact_rect.center();
                    // Move and press go in one frame and the release in the frame after the
                    // switch, so the editor sees the button held across a frame boundary.
                    h.run_frame({gui::testing::Harness::move(c), gui::testing::Harness::press(c)}, ui);
                    events.push_back(gui::testing::Harness::release(c));
                }
                break;
            }
            case 4: width = static_cast<float>(in.byte()) * 4.0f; break;
            case 5: blocked = !blocked; break;
            // Reached when op % 7 is 6: an op of 6 has bit 3 clear and sends Enter, 13 has it set
            // and sends Escape.
            default: events.push_back(gui::testing::Harness::key(op & 8 ? gui::Key::Escape : gui::Key::Enter));
        }
        // Runs even without events, so a new width or blocked state is drawn and its staged modes
        // are checked.
        h.run_frame(std::move(events), ui);
    }
    return 0;
}
