// The envelope editor idle and in the middle of a drag, and a step-sequencer
// page whose steps past Length are dimmed, in the dark and the light theme,
// drawn by the reference renderer against golden PNGs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/workbench/mseg_editor/editor.hpp"
#include "orrin/vale/workbench/sequencer_editor/editor.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;

// The search stops at the first match in the patch's own order. Without a match it records a
// failure that does not end the test and hands back the front node, so the patch must hold at
// least one. The result refers into the patch, which has to outlive it.
const synth::NodeSpec& first_of_kind(const synth::Patch& patch, synth::NodeKindCode code) {
    for (const synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == code) return node;
    }
    ADD_FAILURE() << "no module of that kind";
    return patch.nodes.front();
}

// The error text is streamed only when the check fails, because gtest evaluates the streamed
// operands on failure alone; error() is not called on a session that was built.
sound_design::EditSession session_of(const synth::Patch& patch) {
    auto session = sound_design::EditSession::from_patch(patch, 64, 1u << 24);
    EXPECT_TRUE(session) << session.error().message();
    return std::move(session).value();
}

// Each frame's events from the elements of the frame before; the drawing is
// the last frame's.
using Events = std::function<std::vector<gui::Event>(std::size_t frame, const NamedElementList& before)>;

// One harness and one element list serve all frames, so hover, presses and the editor's state
// build up until the last frame is drawn. The count must be at least 1.
gui::testing::Drawing drawing_of(const std::string& name, bool dark, gui::Vec2 size,
                                 const std::function<void(gui::Ui&, NamedElementList&)>& panel, std::size_t count,
                                 const Events& events) {
    Harness h(size);
    ui::setup_gui(h.ctx());
    ui::app_theme({.comfortable = false,
                   .reduced_motion = true,
                   .appearance = dark ? ulvar::kit::Appearance::Dark : ulvar::kit::Appearance::Light},
                  h.ctx());
    NamedElementList elements;
    const auto screen = [&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& u) {
            // Clearing happens in the panel's body and not before run_frame, because the events of
            // this frame are computed from the records of the frame before. It also keeps a body
            // that is run twice in one frame from listing its elements twice.
            elements.clear();
            panel(u, elements);
        });
    };
    // Texture updates are gathered over all frames: an image or glyph sent in frame 0 is not sent
    // again, yet the last frame's shapes may still need it.
    gui::TexturesDelta textures;
    for (std::size_t i = 0; i < count; ++i) {
        const gui::FullOutput& frame = h.run_frame(events(i, elements), screen);
        for (const auto& t : frame.textures_delta.set) textures.set.push_back(t);
        // The drawing is built inside the loop, while the frame's output is at hand. The theme
        // becomes part of its name, as in "mseg_editor_idle_dark".
        if (i + 1 == count) {
            return {name + (dark ? "_dark" : "_light"),
                    orrin::testing::build_path(ORRIN_VALE_GOLDENS),
                    1.0f,
                    gui::text_library_versions(),
                    {gui::testing::frame_cell(size, 1.0f, frame.shapes, std::move(textures))}};
        }
    }
    // Reached only with a count of 0, since the last pass of the loop returns.
    return {};
}

// Two themes times idle and dragging give four drawings. Patch and session are shared, as a change
// the editor returns is discarded and not applied.
TEST(MsegSequencerGolden, EnvelopeEditorIdleAndMidDragInBothThemes) {
    const synth::Patch patch = synth::presets::function_motion(synth::FunctionMode::OneShot);
    const sound_design::EditSession session = session_of(patch);
    const synth::NodeSpec& module = first_of_kind(patch, synth::NodeKindCode::FunctionGenerator);
    constexpr gui::Vec2 kSize{360.0f, 440.0f};
    for (const bool dark : {true, false}) {
        for (const bool dragging : {false, true}) {
            // A new state for each drawing: the drag is never released, so a shared one would
            // carry it into the next idle picture.
            MsegEditorState state;
            state.selected = 1;
            const auto panel = [&](gui::Ui& u, NamedElementList& elements) {
                (void)mseg_editor(u, {module, session, false}, state, elements);
            };
            // The drag takes segment 2's point 30 right and 25 up.
            gui::Pos2 at{};
            // Of the five frames, 0 and 1 only lay the editor out, 2 presses on the point, 3 moves
            // about halfway and 4 ends at (+30, -25); y grows downwards, so -25 is up. No release
            // is sent, which leaves the drag open in the drawn frame.
            const Events events = [&](std::size_t frame, const NamedElementList& before) -> std::vector<gui::Event> {
                if (!dragging || frame < 2) return {};
                if (frame == 2) {
                    // The centre is stored once, outside the lambda, and later moves are offsets
                    // from it. Looking the point up again would add its own movement to the
                    // offset.
                    at = before.find("mseg:5:point")->interact_rect.center();
                    return {Harness::move(at), Harness::press(at)};
                }
                if (frame == 3) return {Harness::move({at.x + 15.0f, at.y - 12.0f})};
                return {Harness::move({at.x + 30.0f, at.y - 25.0f})};
            };
            const auto drawing =
                drawing_of(dragging ? "mseg_editor_drag" : "mseg_editor_idle", dark, kSize, panel, 5, events);
            // Checks the state behind the picture as well, so that a press that missed the point
            // is reported as such and not just as a picture that differs.
            EXPECT_EQ(state.drag.has_value(), dragging) << drawing.name;
            EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        }
    }
}

TEST(MsegSequencerGolden, StepSequencerPageWithDimmedStepsInBothThemes) {
    // Length 2: steps 3 and 4 keep their values and are dimmed.
    synth::Patch patch = synth::presets::slew_sequence(synth::SlewMode::Linear);
    // The length is changed before the session is made from the patch, so that the session and the
    // module passed to the editor agree. Each step sequencer is changed, though only the first is
    // drawn.
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == synth::NodeKindCode::StepSequencer) {
            node.parameters.set(synth::ParameterId{synth::ParameterCode::Length}, synth::MappingValue::binary32(2.0f));
        }
    }
    const sound_design::EditSession session = session_of(patch);
    const synth::NodeSpec& module = first_of_kind(patch, synth::NodeKindCode::StepSequencer);
    for (const bool dark : {true, false}) {
        SequencerEditorState state;
        const auto panel = [&](gui::Ui& u, NamedElementList& elements) {
            (void)sequencer_editor_window(u, {module, patch, session, false}, state, elements, 300.0f);
        };
        // No events are sent; the four frames only let the layout settle before the last one is
        // drawn.
        const auto drawing = drawing_of("sequencer_steps_page", dark, {560.0f, 300.0f}, panel, 4,
                                        [](std::size_t, const NamedElementList&) { return std::vector<gui::Event>{}; });
        EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
    }
}

}  // namespace
}  // namespace orrin::vale::workbench

namespace orrin::vale::workbench {
namespace {

// The editor's window at 8 steps per page: a control sequencer of 12 stages
// with its gate, time and mode rows, and a step sequencer's first page.
TEST(MsegSequencerGolden, SequencerEditorWindowInBothThemes) {
    synth::Patch control = synth::presets::three_row_control_sequence();
    for (synth::NodeSpec& node : control.nodes) {
        if (node.kind.code() != synth::NodeKindCode::ControlSequencer) continue;
        // The kind is replaced first, so the stage count is 12 before the parameters are set.
        // Twelve stages are more than one page of 8 holds.
        node.kind = synth::NodeKind::control_sequencer(12);
        // Indices count from 0, so this sets the mode of the third stage and leaves the others as
        // the preset has them.
        node.parameters.set(synth::ParameterId{synth::ParameterCode::StageMode, 2},
                            synth::MappingValue::binary32(2.0f));
        node.parameters.set(synth::ParameterId{synth::ParameterCode::Length}, synth::MappingValue::binary32(6.0f));
    }
    const synth::Patch steps = synth::presets::slew_sequence(synth::SlewMode::Linear);
    // The patch is held by reference; both patches are locals of the test and outlive the loop.
    struct Shot {
        const char* name;
        const synth::Patch& patch;
        synth::NodeKindCode kind;
        gui::Vec2 size;
    };
    for (const Shot& shot :
         {Shot{"sequencer_window_control", control, synth::NodeKindCode::ControlSequencer, {640.0f, 600.0f}},
          Shot{"sequencer_window_steps", steps, synth::NodeKindCode::StepSequencer, {640.0f, 360.0f}}}) {
        // One session serves both themes, while the editor's state is made anew for each, so the
        // second picture does not depend on the first.
        const sound_design::EditSession session = session_of(shot.patch);
        const synth::NodeSpec& module = first_of_kind(shot.patch, shot.kind);
        for (const bool dark : {true, false}) {
            SequencerEditorState state;
            // The height passed to the editor is that of the whole drawing, 600 or 360, so both
            // have to change together.
            const auto panel = [&](gui::Ui& u, NamedElementList& elements) {
                (void)sequencer_editor_window(u, {module, shot.patch, session, false}, state, elements, shot.size.y);
            };
            const auto drawing =
                drawing_of(shot.name, dark, shot.size, panel, 4,
                           [](std::size_t, const NamedElementList&) { return std::vector<gui::Event>{}; });
            EXPECT_EQ(gui::testing::check_reference(drawing), "") << drawing.name;
        }
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
