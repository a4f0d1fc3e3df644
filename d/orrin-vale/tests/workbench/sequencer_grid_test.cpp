// The sequencer editor: staging, the shown value, the baseline and the commit,
// the bar's drag and painting geometry, the texts, and the editor's frames on
// a step sequencer and a twelve-stage control sequencer in a real session.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/sequencer_editor/grid.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
namespace pv = parameter_value;
using gui::testing::Harness;
using synth::ParameterCode;
using synth::ParameterId;

using testing::stage;
using testing::step_id;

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

synth::Patch step_patch() {
    synth::Patch patch = synth::presets::slew_sequence(synth::SlewMode::Linear);
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == synth::NodeKindCode::StepSequencer) {
            node.parameters.set(ParameterId{ParameterCode::Length}, synth::MappingValue::binary32(8.0f));
        }
    }
    return patch;
}

const synth::NodeSpec& module_of_kind(const sound_design::EditSession& session, synth::NodeKindCode code) {
    const synth::Patch& patch = session.current().patch()->document;
    for (const synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == code) return node;
    }
    ADD_FAILURE() << "no module of that kind";
    return patch.nodes.front();
}

TEST(SequencerModel, StepParametersExtentsAndActiveSteps) {
    testing::PanelFixture steps{step_patch()};
    const synth::NodeSpec& seq = module_of_kind(steps.session(), synth::NodeKindCode::StepSequencer);
    EXPECT_EQ(sequencer_step_parameter(seq, 0, 0), step_id(0));
    EXPECT_EQ(sequencer_step_parameter(seq, 0, 31), step_id(31));
    EXPECT_FALSE(sequencer_step_parameter(seq, 1, 0));
    EXPECT_FALSE(sequencer_step_parameter(seq, 0, 32));
    EXPECT_EQ(sequencer_active_steps(seq), 8u);
    EXPECT_EQ(sequencer_value_extent(seq, 0), (SequencerViewRange{-12.0, 12.0}));

    testing::PanelFixture control{twelve_stage_patch()};
    const synth::NodeSpec& cs = module_of_kind(control.session(), synth::NodeKindCode::ControlSequencer);
    EXPECT_EQ(sequencer_step_count(cs), 12u);
    EXPECT_EQ(sequencer_step_parameter(cs, 2, 11), stage(ParameterCode::StageValue3, 11));
    synth::NodeSpec wide = cs;
    wide.parameters.set(stage(ParameterCode::StageValue2, 4), synth::MappingValue::binary32(-300.5f));
    EXPECT_EQ(sequencer_value_extent(wide, 1).minimum, -300.5);
    wide.parameters.set(ParameterId{ParameterCode::Length}, synth::MappingValue::binary32(-2.0f));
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
    const auto context = [&] {
        return SequencerEditorContext{module_of_kind(session, synth::NodeKindCode::StepSequencer),
                                      session.current().patch()->document, session, true};
    };
    EXPECT_FALSE(state.take_staged_commit(context()));  // no baseline
    state.sync_baseline(context());
    ASSERT_TRUE(state.baseline.has_value());
    EXPECT_FALSE(state.take_staged_commit(context()));  // nothing staged
    ASSERT_TRUE(state.stage_step_value(context().module, step_id(3), pv::Single{-4.0f}));
    const auto commit = state.take_staged_commit(context());
    ASSERT_TRUE(commit.has_value());
    EXPECT_TRUE(state.staged.empty());
    EXPECT_TRUE(state.reset);
    EXPECT_EQ(commit->changes, (std::vector<ParameterChange>{{step_id(3), pv::Single{-4.0f}}}));

    // A design change under the baseline: the staged value waits, and the next
    // sync drops it with the old baseline.
    synth::Patch changed = session.current().patch()->document;
    changed.name = "changed";
    auto prepared = session.begin("Rename").replace_patch(changed);
    ASSERT_TRUE(prepared) << prepared.error().message();
    ASSERT_TRUE(session.commit(std::move(prepared).value()));
    ASSERT_TRUE(state.stage_step_value(context().module, step_id(3), pv::Single{-6.0f}));
    EXPECT_FALSE(state.take_staged_commit(context()));
    EXPECT_EQ(state.staged.size(), 1u);
    state.sync_baseline(context());
    EXPECT_TRUE(state.staged.empty());
    EXPECT_TRUE(state.baseline.has_value());
}

TEST(SequencerBar, LinesTextsAndChoices) {
    const gui::Rect bar{{0.0f, 100.0f}, {54.0f, 144.0f}};
    const BarLines lines = sequencer_bar_lines(bar, 6.0, {-12.0, 12.0});
    EXPECT_EQ(bar.max.y - lines.zero_y, 22.0f);
    EXPECT_EQ(bar.max.y - lines.value_y, 33.0f);
    EXPECT_EQ(sequencer_bar_lines(bar, 50.0, {-12.0, 12.0}).value_y, bar.min.y);

    const ulvar::kit::Catalog english;
    EXPECT_EQ(sequencer_bar_hover_text(english, 2, 0.1, {-12.0, 24.0}),
              "Step 3 · 0.1\nView -12 … 24 · drag to preview, release to apply; exact number below");
    std::string text;
    plain_shortest_decimal(1e-7, text);
    EXPECT_EQ(text, "0.0000001");

    EXPECT_EQ(sequencer_mode_text(0.0), "Play");
    EXPECT_EQ(sequencer_mode_text(1.0), "Skip");
    EXPECT_EQ(sequencer_mode_text(2.0), "Stop");
    EXPECT_EQ(sequencer_choice_shown(5.0, 3), 2u);
    EXPECT_EQ(sequencer_choice_shown(1.0, 3), 1u);
}

// ---- Frames ----

struct SequencerFrames {
    explicit SequencerFrames(synth::Patch patch, synth::NodeKindCode kind) : fixture(std::move(patch)), code(kind) {}
    testing::PanelFixture fixture;
    synth::NodeKindCode code;
    SequencerEditorState state;
    std::vector<SequencerCommit> commits;
    bool editable = true;
    std::size_t per_page = 16;

    const synth::NodeSpec& module() { return module_of_kind(fixture.session(), code); }
    // Kept as a member: the fixture's panel is a reference to a callable.
    std::function<void(gui::Ui&, PanelOutput&)> draw = [this](gui::Ui& ui, PanelOutput& out) {
        const SequencerEditorContext context{module(), fixture.session().current().patch()->document, fixture.session(),
                                             editable};
        if (auto commit = sequencer_editor_frame(ui, context, state, out.elements, per_page)) {
            commits.push_back(std::move(*commit));
        }
    };
    testing::PanelFixture::Panel panel() { return draw; }
    void frame(std::vector<gui::Event> events = {}) { fixture.frame(std::move(events), panel()); }
    gui::Rect rect(std::string_view name) {
        const ElementRecord* found = fixture.element(name);
        return found ? found->interact_rect : gui::Rect{};
    }
    // Press on the bar's centre, move to `to` in steps, release there.
    void drag(std::string_view bar, gui::Pos2 to) {
        const gui::Pos2 at = rect(bar).center();
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::move({(at.x + to.x) / 2, (at.y + to.y) / 2})});
        frame({Harness::move(to)});
        frame({Harness::release(to)});
        frame();
    }
};

// A settled 32-step page: cells, texts and ids come from what the last frame kept.
TEST(SequencerFrames, ASettledPageAllocatesNothing) {
    SequencerFrames f{step_patch(), synth::NodeKindCode::StepSequencer};
    f.per_page = 32;
    NamedElementList kept;
    std::uint64_t allocations = 0;
    const auto counted = [&](gui::Ui& ui, PanelOutput&) {
        const SequencerEditorContext context{f.module(), f.fixture.session().current().patch()->document,
                                             f.fixture.session(), true};
        kept.clear();
        const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
        const auto commit = sequencer_editor_frame(ui, context, f.state, kept, f.per_page);
        allocations = orrin::testing::thread_heap_counts().allocations - before;
        EXPECT_FALSE(commit.has_value());
    };
    for (int i = 0; i < 4; ++i) f.fixture.frame({}, counted);
    EXPECT_GT(kept.size(), 32u);
    EXPECT_EQ(allocations, 0u);
}

TEST(SequencerFrames, BarsPreviewThenStageOnReleaseAndCommitTheStep) {
    SequencerFrames f{step_patch(), synth::NodeKindCode::StepSequencer};
    f.frame();
    f.frame();
    const std::uint32_t id = f.module().id.value;
    const std::string bar = "sequencer:bar:" + std::to_string(id) + ":0:5";
    const gui::Rect r = f.rect(bar);

    // A click without motion stages nothing.
    f.frame({Harness::move(r.center()), Harness::press(r.center())});
    f.frame({Harness::release(r.center())});
    f.frame();
    EXPECT_TRUE(f.commits.empty());

    // Mid-drag the design is unchanged; the release commits the step.
    const synth::Patch before = f.fixture.session().current().patch()->document;
    const gui::Pos2 at = r.center();
    f.frame({Harness::move(at), Harness::press(at)});
    f.frame({Harness::move({at.x, r.min.y - 40.0f})});
    ASSERT_TRUE(f.state.preview.has_value());
    EXPECT_EQ(f.state.shown_value(f.module(), step_id(5)), (ParameterValue{pv::Single{12.0f}}));
    EXPECT_EQ(f.fixture.session().current().patch()->document, before);
    f.frame({Harness::release({at.x, r.min.y - 40.0f})});
    ASSERT_EQ(f.commits.size(), 1u);
    EXPECT_EQ(f.commits[0].changes, (std::vector<ParameterChange>{{step_id(5), pv::Single{12.0f}}}));
    EXPECT_EQ(f.commits[0].module, id);

    // Below the bar: the view minimum; a view maximum beyond the catalog
    // stages at most 96.
    f.drag(bar, {at.x, r.max.y + 40.0f});
    ASSERT_EQ(f.commits.size(), 2u);
    EXPECT_EQ(f.commits[1].changes[0].value, (ParameterValue{pv::Single{-12.0f}}));
    f.state.modules[id].rows[0] = {-12.0, 500.0};
    f.frame();
    f.drag(bar, {at.x, r.min.y - 40.0f});
    ASSERT_EQ(f.commits.size(), 3u);
    EXPECT_EQ(f.commits[2].changes[0].value, (ParameterValue{pv::Single{96.0f}}));
}

TEST(SequencerFrames, APreviewEndsWhenThePointerGoesOrTheEditorLocks) {
    SequencerFrames f{step_patch(), synth::NodeKindCode::StepSequencer};
    f.frame();
    f.frame();
    const std::string bar = "sequencer:bar:" + std::to_string(f.module().id.value) + ":0:0";
    const gui::Pos2 at = f.rect(bar).center();
    f.frame({Harness::move(at), Harness::press(at)});
    f.frame({Harness::move({at.x, at.y - 10.0f})});
    ASSERT_TRUE(f.state.preview.has_value());
    f.frame({Harness::key(gui::Key::Escape)});
    EXPECT_FALSE(f.state.preview.has_value());
    f.frame({Harness::release(at)});
    EXPECT_TRUE(f.commits.empty());

    // The pointer leaving the window: cancelled, nothing staged.
    f.frame({Harness::move(at), Harness::press(at)});
    f.frame({Harness::move({at.x, at.y - 10.0f})});
    ASSERT_TRUE(f.state.preview.has_value());
    f.frame({gui::event::PointerGone{}});
    EXPECT_FALSE(f.state.preview.has_value());
    f.frame({Harness::release(at)});
    f.frame();
    EXPECT_TRUE(f.state.staged.empty());
    EXPECT_TRUE(f.commits.empty());

    f.frame({Harness::move(at), Harness::press(at)});
    f.frame({Harness::move({at.x, at.y - 10.0f})});
    ASSERT_TRUE(f.state.preview.has_value());
    f.editable = false;
    f.frame({Harness::release(at)});
    f.frame();
    EXPECT_FALSE(f.state.preview.has_value());
    EXPECT_TRUE(f.state.staged.empty());
    EXPECT_TRUE(f.commits.empty());
}

TEST(SequencerFrames, ControlSequencerCellsChoicesRangesTabsAndPages) {
    SequencerFrames f{twelve_stage_patch(), synth::NodeKindCode::ControlSequencer};
    f.per_page = 8;
    f.frame();
    f.frame();
    const std::string m = std::to_string(f.module().id.value);
    ASSERT_TRUE(f.fixture.click("sequencer:advanced:" + m, f.panel()));
    EXPECT_EQ(f.state.advanced, (std::set<std::uint32_t>{f.module().id.value}));
    f.frame();

    // Mode 2 reads "Stop"; its click stages Play, committed at once.
    ASSERT_NE(f.fixture.element("sequencer:mode:" + m + ":3"), nullptr);
    ASSERT_TRUE(f.fixture.click("sequencer:mode:" + m + ":3", f.panel()));
    ASSERT_EQ(f.commits.size(), 1u);
    EXPECT_EQ(f.commits[0].changes,
              (std::vector<ParameterChange>{{stage(ParameterCode::StageMode, 3), pv::Single{0.0f}}}));

    // Direction 2 shows "Ping-pong"; picking "Forward" stages 0.
    ASSERT_TRUE(f.fixture.click("sequencer:choice:" + m + ":direction", f.panel()));
    ASSERT_TRUE(f.fixture.click("sequencer:choice:" + m + ":direction:0", f.panel()));
    ASSERT_EQ(f.commits.size(), 2u);
    EXPECT_EQ(f.commits[1].changes,
              (std::vector<ParameterChange>{{ParameterId{ParameterCode::Direction}, pv::Single{0.0f}}}));

    // Pages of 8 over 12 stages; the second shows stages 9..12.
    ASSERT_NE(f.fixture.element("sequencer:page:" + m + ":1"), nullptr);
    EXPECT_EQ(f.fixture.elements().find("sequencer:page:" + m + ":2"), nullptr);
    ASSERT_TRUE(f.fixture.click("sequencer:page:" + m + ":1", f.panel()));
    EXPECT_NE(f.fixture.elements().find("sequencer:bar:" + m + ":2:11"), nullptr);
    EXPECT_EQ(f.fixture.elements().find("sequencer:bar:" + m + ":0:7"), nullptr);
    // A bar of the second row and eleventh stage commits that stage's value.
    const gui::Rect bar = f.rect("sequencer:bar:" + m + ":1:10");
    f.drag("sequencer:bar:" + m + ":1:10", {bar.center().x, bar.min.y - 20.0f});
    ASSERT_EQ(f.commits.size(), 3u);
    ASSERT_EQ(f.commits[2].changes.size(), 1u);
    EXPECT_EQ(f.commits[2].changes[0].parameter, stage(ParameterCode::StageValue2, 10));
    EXPECT_EQ(f.commits[2].changes[0].value,
              (ParameterValue{pv::Single{static_cast<float>(f.state.modules[f.module().id.value].rows[1].maximum)}}));

    // An unusable view range goes back to the row's extent.
    f.state.modules[f.module().id.value].rows[1] = {5.0, 5.0};
    f.frame();
    EXPECT_EQ(f.state.modules[f.module().id.value].rows[1], sequencer_value_extent(f.module(), 1));

    // The tabs add and remove only this module.
    f.state.advanced.insert(999);
    ASSERT_TRUE(f.fixture.click("sequencer:steps:" + m, f.panel()));
    EXPECT_EQ(f.state.advanced, (std::set<std::uint32_t>{999}));
}

}  // namespace
}  // namespace orrin::vale::workbench
