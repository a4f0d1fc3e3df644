// The sequencer editor's model and state: step parameters and extents,
// staging, the shown value, the baseline and the commit, the bar's painting
// geometry and the texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/sequencer_editor/grid.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
namespace pv = parameter_value;
using synth::ParameterCode;
using synth::ParameterId;

using testing::stage;
using testing::step_id;

// Changes the control sequencer in place: twelve stages, Stop on stage index 3 and direction 2.
// The other modules stay as the preset has them.
synth::Patch twelve_stage_patch() {
    synth::Patch patch = synth::presets::three_row_control_sequence();
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == synth::NodeKindCode::ControlSequencer) {
            node.kind = synth::NodeKind::control_sequencer(12);
            node.parameters.set(stage(ParameterCode::StageMode, 3), synth::MappingValue::binary32(2.0f));
            node.parameters.set(ParameterId{ParameterCode::Direction}, synth::MappingValue::binary32(2.0f));
        }
    }
    return patch;
}

// The preset with Length set to 8, so eight steps count as active while all 32 can still be
// addressed.
synth::Patch step_patch() {
    synth::Patch patch = synth::presets::slew_sequence(synth::SlewMode::Linear);
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == synth::NodeKindCode::StepSequencer) {
            node.parameters.set(ParameterId{ParameterCode::Length}, synth::MappingValue::binary32(8.0f));
        }
    }
    return patch;
}

// Returns a reference into the session's current patch, so it has to be fetched again after a
// commit. If the kind is absent, it records a failure and returns the first node.
const synth::NodeSpec& module_of_kind(const sound_design::EditSession& session, synth::NodeKindCode code) {
    const synth::Patch& patch = session.current().patch()->document;
    for (const synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == code) return node;
    }
    ADD_FAILURE() << "no module of that kind";
    return patch.nodes.front();
}

TEST(SequencerModel, StepParametersExtentsAndActiveSteps) {
    // Named and kept for the whole test, because `seq` refers to a node inside its session.
    testing::PanelFixture steps{step_patch()};
    const synth::NodeSpec& seq = module_of_kind(steps.session(), synth::NodeKindCode::StepSequencer);
    EXPECT_EQ(sequencer_step_parameter(seq, 0, 0), step_id(0));
    EXPECT_EQ(sequencer_step_parameter(seq, 0, 31), step_id(31));
    // A step sequencer has one value row with steps 0 to 31. A second row or step 32 gives no
    // parameter, and not a neighbouring one.
    EXPECT_FALSE(sequencer_step_parameter(seq, 1, 0));
    EXPECT_FALSE(sequencer_step_parameter(seq, 0, 32));
    EXPECT_EQ(sequencer_active_steps(seq), 8u);
    EXPECT_EQ(sequencer_value_extent(seq, 0), (SequencerViewRange{-12.0, 12.0}));

    testing::PanelFixture control{twelve_stage_patch()};
    const synth::NodeSpec& cs = module_of_kind(control.session(), synth::NodeKindCode::ControlSequencer);
    EXPECT_EQ(sequencer_step_count(cs), 12u);
    // Row index 2 is the third row, whose values are stored under StageValue3.
    EXPECT_EQ(sequencer_step_parameter(cs, 2, 11), stage(ParameterCode::StageValue3, 11));
    // A copy, because the session's own module is const and must keep its values.
    synth::NodeSpec wide = cs;
    wide.parameters.set(stage(ParameterCode::StageValue2, 4), synth::MappingValue::binary32(-300.5f));
    // -300.5 is exact in binary32, so widening it to double changes nothing and an exact
    // comparison holds.
    EXPECT_EQ(sequencer_value_extent(wide, 1).minimum, -300.5);
    wide.parameters.set(ParameterId{ParameterCode::Length}, synth::MappingValue::binary32(-2.0f));
    // A negative length counts as no active steps; converted straight to an unsigned count, it
    // could turn into a huge number.
    EXPECT_EQ(sequencer_active_steps(wide), 0u);
}

TEST(SequencerState, StagingChecksAndReplaces) {
    testing::PanelFixture steps{step_patch()};
    const synth::NodeSpec& seq = module_of_kind(steps.session(), synth::NodeKindCode::StepSequencer);
    SequencerEditorState state;
    struct Case {
        const char* what;
        ParameterId parameter;
        ParameterValue value;
        bool staged;
    };
    // The cases share one state and run in order: the second needs the 7 staged by the first in
    // order to replace it. The refused ones after them must leave that entry alone.
    for (const Case& c : {
             Case{"in range", step_id(5), pv::Single{7.0f}, true},
             Case{"replaces", step_id(5), pv::Single{9.0f}, true},
             Case{"equal to the stored value", step_id(1), pv::Single{7.0f}, false},
             Case{"equal to the default", step_id(20), pv::Single{0.0f}, false},
             Case{"above the record", step_id(6), pv::Single{96.5f}, false},
             Case{"not finite", step_id(6), pv::Single{NAN}, false},
             Case{"wrong precision", step_id(6), pv::Double{3.0}, false},
             Case{"not of the kind", stage(ParameterCode::StageMode, 0), pv::Single{1.0f}, false},
         }) {
        EXPECT_EQ(state.stage_step_value(seq, c.parameter, c.value), c.staged) << c.what;
    }
    // Staging the same parameter twice keeps one entry with the later value, so a commit holds a
    // single change for it.
    ASSERT_EQ(state.staged.size(), 1u);
    EXPECT_EQ(state.staged[0], (ParameterChange{step_id(5), pv::Single{9.0f}}));

    // The preview shows for its own control only.
    state.preview = SequencerPreview{pv::Single{4.0f}, pv::Single{0.0f}, {-12, 12}, {}, step_id(9), {}, false};
    EXPECT_EQ(state.shown_value(seq, step_id(9)), (ParameterValue{pv::Single{4.0f}}));
    EXPECT_EQ(state.shown_value(seq, step_id(1)), (ParameterValue{pv::Single{7.0f}}));
    EXPECT_EQ(state.shown_value(seq, step_id(10)), (ParameterValue{pv::Single{0.0f}}));
}

TEST(SequencerState, ACommitIsOfferedOnlyWhileTheBaselineAccepts) {
    testing::PanelFixture steps{step_patch()};
    sound_design::EditSession& session = steps.session();
    SequencerEditorState state;
    // Built anew at each call, so after the rename below it refers to the session's new patch and
    // not to the replaced one.
    const auto context = [&] {
        return SequencerEditorContext{module_of_kind(session, synth::NodeKindCode::StepSequencer),
                                      session.current().patch()->document, session, true};
    };
    // Without a baseline there is no design to compare with, so no commit is offered.
    EXPECT_FALSE(state.take_staged_commit(context()));  // no baseline
    state.sync_baseline(context());
    ASSERT_TRUE(state.baseline.has_value());
    EXPECT_FALSE(state.take_staged_commit(context()));  // nothing staged
    ASSERT_TRUE(state.stage_step_value(context().module, step_id(3), pv::Single{-4.0f}));
    // Taking the commit also empties the draft and sets `reset`, which the lines below check.
    const auto commit = state.take_staged_commit(context());
    ASSERT_TRUE(commit.has_value());
    EXPECT_TRUE(state.staged.empty());
    EXPECT_TRUE(state.reset);
    EXPECT_EQ(commit->changes, (std::vector<ParameterChange>{{step_id(3), pv::Single{-4.0f}}}));

    // A design change under the baseline: the staged value waits, and the next
    // sync drops it with the old baseline.
    synth::Patch changed = session.current().patch()->document;
    // A new name is enough to make the baseline out of date, although no step value has changed.
    changed.name = "changed";
    auto prepared = session.begin("Rename").replace_patch(changed);
    // Checked before the value is moved out below, since a failed preparation has no value to
    // commit.
    ASSERT_TRUE(prepared) << prepared.error().message();
    ASSERT_TRUE(session.commit(std::move(prepared).value()));
    // Staging checks the value against the module and not against the baseline, so it still
    // succeeds here; the refusal comes when the commit is asked for.
    ASSERT_TRUE(state.stage_step_value(context().module, step_id(3), pv::Single{-6.0f}));
    EXPECT_FALSE(state.take_staged_commit(context()));
    EXPECT_EQ(state.staged.size(), 1u);
    state.sync_baseline(context());
    EXPECT_TRUE(state.staged.empty());
    // The sync leaves a baseline in place, so editing can go on without a further step.
    EXPECT_TRUE(state.baseline.has_value());
}

TEST(SequencerBar, LinesTextsAndChoices) {
    const gui::Rect bar{{0.0f, 100.0f}, {54.0f, 144.0f}};
    // The bar is 44 high for a range of 24. Zero lies 12 above the minimum, so its line is 12 / 24
    // * 44 = 22 from the bottom; 6 lies 18 above it, giving 33.
    const BarLines lines = sequencer_bar_lines(bar, 6.0, {-12.0, 12.0});
    EXPECT_EQ(bar.max.y - lines.zero_y, 22.0f);
    EXPECT_EQ(bar.max.y - lines.value_y, 33.0f);
    // A value beyond the view is drawn at the bar's edge and not outside it.
    EXPECT_EQ(sequencer_bar_lines(bar, 50.0, {-12.0, 12.0}).value_y, bar.min.y);

    const ulvar::kit::Catalog english;
    // The step index is counted from zero and shown from one, so 2 reads as "Step 3".
    EXPECT_EQ(sequencer_bar_hover_text(english, 2, 0.1, {-12.0, 24.0}),
              "Step 3 · 0.1\nView -12 … 24 · drag to preview, release to apply; exact number below");
    std::string text;
    // Small values are written out in full, without an exponent.
    plain_shortest_decimal(1e-7, text);
    EXPECT_EQ(text, "0.0000001");

    EXPECT_EQ(sequencer_mode_text(0.0), "Play");
    EXPECT_EQ(sequencer_mode_text(1.0), "Skip");
    EXPECT_EQ(sequencer_mode_text(2.0), "Stop");
    // With three choices the last index is 2, so a stored 5 shows the last choice and cannot index
    // past the list.
    EXPECT_EQ(sequencer_choice_shown(5.0, 3), 2u);
    EXPECT_EQ(sequencer_choice_shown(1.0, 3), 1u);
}

}  // namespace
}  // namespace orrin::vale::workbench
