// The envelope editor's session helpers: the preview of a drag written into
// a copy of the module's view, and the reset of the handles' GUI entries.
#include <gtest/gtest.h>

#include <optional>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/mseg_editor/editor.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
namespace pv = parameter_value;
using synth::ParameterCode;
using synth::ParameterId;

synth::NodeSpec two_segments() {
    synth::NodeSpec module;
    module.id = synth::NodeId{5};
    module.kind = synth::NodeKind::function_generator(2, synth::FunctionMode::OneShot);
    module.parameters = synth::ParameterValues(synth::MapPrecision::Binary32);
    const auto put = [&](ParameterCode code, std::uint8_t i, float v) {
        module.parameters.set(ParameterId{code, i}, synth::MappingValue::binary32(v));
    };
    put(ParameterCode::InitialValue, 0, 0.0f);
    for (std::uint8_t i = 0; i < 2; ++i) {
        put(ParameterCode::SegmentTime, i, 100.0f);
        put(ParameterCode::SegmentValue, i, 0.5f);
        put(ParameterCode::SegmentCurve, i, 0.0f);
    }
    return module;
}

TEST(MsegEditorPreview, TheDraftIsWrittenIntoItsSegmentOfACopyOnly) {
    const synth::NodeSpec module = two_segments();
    MsegView stored;
    ASSERT_TRUE(MsegView::from_node_into(module, stored));
    const auto target_of = [](const MsegView& v, std::size_t i) { return std::get<pv::Single>(v.segments[i].target); };

    MsegEditorState state;
    const MsegView idle = state.draft_view(stored);
    EXPECT_EQ(target_of(idle, 0).value, 0.5f);
    EXPECT_EQ(target_of(idle, 1).value, 0.5f);

    state.pending.target = pv::Single{0.25f};
    state.pending_segment = 1;
    const MsegView drafted = state.draft_view(stored);
    EXPECT_EQ(target_of(drafted, 0).value, 0.5f);
    EXPECT_EQ(target_of(drafted, 1).value, 0.25f);
    EXPECT_EQ(std::get<pv::Single>(drafted.segments[1].duration).value, 100.0f);  // only the drafted value
    EXPECT_EQ(target_of(stored, 1).value, 0.5f);                                  // the view is untouched

    state.pending_segment = 2;  // past the last segment: the copy is the view's
    EXPECT_EQ(target_of(state.draft_view(stored), 1).value, 0.5f);
}

TEST(MsegEditorPreview, HandleEntriesAreClearedOnlyAfterAClearedDraft) {
    gui::testing::Harness h{{400, 300}};
    MsegEditorState state;
    const gui::Id handle = gui::id_of("mseg-test-handle");
    // The handle is drawn in every frame, so its focus is kept.
    const auto frame = [&](auto body) {
        h.run_frame([&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                ui.interact({{10, 10}, {30, 30}}, handle, gui::Sense::click_and_focus());
                body(ui);
            });
        });
    };
    frame([&](gui::Ui& ui) { ui.ctx().request_focus(handle); });
    state.field_ids[1] = handle;
    state.numbers.reset();

    frame([&](gui::Ui& ui) {
        state.clear_handle_entries(ui);  // no cleared draft yet: nothing goes
        EXPECT_TRUE(state.field_ids[1].has_value());
        EXPECT_TRUE(ui.ctx().has_focus(handle));
        state.clear_draft();
        state.clear_handle_entries(ui);
        EXPECT_FALSE(state.field_ids[1].has_value());
        EXPECT_FALSE(ui.ctx().has_focus(handle));
        EXPECT_FALSE(state.reset_fields);
    });
}

}  // namespace
}  // namespace orrin::vale::workbench
