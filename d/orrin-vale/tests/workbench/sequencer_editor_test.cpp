// The sequencer editor's window over real patches in a real session: pages
// sized to the panel, the exact grid's rows per kind, the mode cells, bar
// previews staged on release, choices, view ranges and tabs, drafts dropped
// on a module change or a cancel, one commit per staged change, and a
// settled page that allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"
#include "orrin/vale/workbench/sequencer_editor/editor.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
namespace pv = parameter_value;
using gui::testing::Harness;
using synth::ParameterCode;
using synth::ParameterId;

// Several tests spell this id out in element names such as "sequencer:choice:7:direction", so
// changing it here means changing those strings too.
constexpr std::uint32_t kControl = 7;  // the control sequencer of the three-row preset
// The id given to the copied sequencer. It has to differ from the preset's own ids, because
// modules are looked up by id.
constexpr std::uint32_t kSecond = 40;

using testing::stage;
using testing::step_id;

// An unknown id records a test failure and hands back the first node, so the caller can go on with
// a valid reference. The patch must therefore hold at least one node.
synth::NodeSpec& node_of(synth::Patch& patch, std::uint32_t id) {
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.id.value == id) return node;
    }
    ADD_FAILURE() << "no node " << id;
    return patch.nodes.front();
}

// A control sequencer of `stages`, its values past them dropped.
void set_stage_count(synth::NodeSpec& node, std::uint8_t stages) {
    node.kind = synth::NodeKind::control_sequencer(stages);
    // Runs from the last entry down, so removing one does not shift the entries still to be
    // visited.
    for (std::size_t i = node.parameters.size(); i-- > 0;) {
        const ParameterId id = node.parameters.id_at(i);
        // The test is on the id's index alone, whatever its code: with 5 stages, indices 0 to 4
        // stay and 5 upwards go.
        if (id.index() >= stages) node.parameters.remove(id);
    }
}

// The preset's control sequencer with `stages`, and a second one of `second`.
synth::Patch control_patch(std::uint8_t stages, std::uint8_t second = 5) {
    synth::Patch patch = synth::presets::three_row_control_sequence();
    synth::NodeSpec& seq = node_of(patch, kControl);
    set_stage_count(seq, stages);
    // Mode 2 is Stop. It is set before the copy below, so both sequencers have it on their third
    // stage.
    seq.parameters.set(stage(ParameterCode::StageMode, 2), synth::MappingValue::binary32(2.0f));
    synth::NodeSpec other = seq;
    other.id = synth::NodeId{kSecond};
    set_stage_count(other, second);
    // Adding a node may move the vector's storage, which would leave `seq` dangling; it is not
    // used after this point.
    patch.nodes.push_back(other);
    return patch;
}

// Takes the first step sequencer in the patch. Without one it records a failure and returns 0.
std::uint32_t step_sequencer_id(const synth::Patch& patch) {
    for (const synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == synth::NodeKindCode::StepSequencer) return node.id.value;
    }
    ADD_FAILURE() << "no step sequencer";
    return 0;
}

// Drives the editor window frame by frame over one patch. Tests change `module`, `width`,
// `blocked` and `state` between frames, and the next frame picks the changes up. `draw` captures
// `this`, so an instance has to stay where it was built; a copied `draw` would still point at the
// first one.
struct StepEditorFrames {
    StepEditorFrames(const synth::Patch& patch, std::uint32_t id, float panel_width)
        : fixture(patch), module(id), width(panel_width) {}
    testing::PanelFixture fixture;
    std::uint32_t module;
    float width;
    bool blocked = false;
    SequencerEditorState state;
    // One entry for each frame whose outcome carried a commit, in frame order, so its size shows
    // whether a gesture committed once, twice or not at all.
    std::vector<SequencerCommit> commits;
    // Overwritten by each drawn frame, so it tells about the latest one.
    bool last_advanced = false;

    std::function<void(gui::Ui&, PanelOutput&)> draw = [this](gui::Ui& ui, PanelOutput& out) {
        // Looked up again on each frame, so no reference into the session's patch is held from one
        // frame to the next.
        const synth::Patch& design = fixture.session().current().patch()->document;
        const synth::NodeSpec* selected = find_module(design, module);
        // A failed assertion returns from this lambda only: the frame draws no editor, and the
        // test goes on.
        ASSERT_NE(selected, nullptr);
        ui.vertical([&](gui::Ui& column) {
            // The page size follows from this width, so it has to be set before the window is
            // drawn.
            column.set_max_width(width);
            WindowOutcome outcome = sequencer_editor_window(column, {*selected, design, fixture.session(), blocked},
                                                            state, out.elements, 700.0f);
            last_advanced = outcome.advanced;
            // The commit is collected here and not handed to the session. The design therefore
            // keeps its first values, and a later gesture in the same test starts from those and
            // not from the committed ones.
            if (outcome.commit) commits.push_back(std::move(*outcome.commit));
        });
    };
    testing::PanelFixture::Panel panel() { return draw; }
    void frame(std::vector<gui::Event> events = {}) { fixture.frame(std::move(events), panel()); }
    // Frames without events, so that what one frame stages or lays out can show in a later one
    // before a test reads it.
    void settle() {
        for (int i = 0; i < 3; ++i) frame();
    }
    // Builds an element id from the prefix, the module and the keys in order: "sequencer:bar" with
    // keys 0 and 5 on module 7 gives "sequencer:bar:7:0:5", which is row 0, step 5, both counted
    // from zero.
    std::string name(std::string_view prefix, auto... keys) const {
        std::string out(prefix);
        out += ":" + std::to_string(module);
        ((out += ":" + std::to_string(keys)), ...);
        return out;
    }
    // Counts page buttons from index 0 up to the first one missing from the last frame, so a
    // window without page buttons gives 0.
    std::size_t pages() const {
        std::size_t n = 0;
        while (fixture.elements().find(name("sequencer:page", n))) ++n;
        return n;
    }
    // An element missing from the last frame gives a default rectangle and not a failure, so the
    // element should be on the shown page before its rectangle is used.
    gui::Rect rect(std::string_view element) {
        const ElementRecord* found = fixture.element(element);
        return found ? found->interact_rect : gui::Rect{};
    }
    // Press on the bar's centre, move to `to` in steps, release there.
    void drag(std::string_view bar, gui::Pos2 to) {
        // The centre is read once, before the press, so later frames cannot shift the path. From y
        // 100 to y 60 the pointer passes through 80.
        const gui::Pos2 at = rect(bar).center();
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::move({(at.x + to.x) / 2, (at.y + to.y) / 2})});
        frame({Harness::move(to)});
        frame({Harness::release(to)});
        // One more frame without events, so that a commit following the release is collected
        // before the caller looks.
        frame();
    }
};

// The slew preset's step sequencer with Length 8.
synth::Patch eight_step_patch() {
    synth::Patch patch = synth::presets::slew_sequence(synth::SlewMode::Linear);
    // Length limits how many steps are active. The module still has its 32 step parameters, and
    // step 7 is the last one on a first page of eight.
    node_of(patch, step_sequencer_id(patch))
        .parameters.set(ParameterId{ParameterCode::Length}, synth::MappingValue::binary32(8.0f));
    return patch;
}

TEST(SequencerEditorWindow, StepsPerPageFollowThePanelWidth) {
    // A page holds at least one step even with no width at all, so there is a page to show however
    // narrow the panel is.
    EXPECT_EQ(sequencer_steps_per_page(0.0f), 1u);
    EXPECT_EQ(sequencer_steps_per_page(173.0f), 1u);
    EXPECT_EQ(sequencer_steps_per_page(174.0f), 1u);
    // One unit of width separates four steps from eight, so these two lines pin the threshold from
    // both sides.
    EXPECT_EQ(sequencer_steps_per_page(593.0f), 4u);
    EXPECT_EQ(sequencer_steps_per_page(594.0f), 8u);
    // NaN compares false with every number, so a width test written the other way round could let
    // it through to a larger page.
    EXPECT_EQ(sequencer_steps_per_page(std::numeric_limits<float>::quiet_NaN()), 1u);

    // Through the window: a step sequencer's 32 steps over the pages.
    const synth::Patch patch = synth::presets::slew_sequence(synth::SlewMode::Linear);
    const std::uint32_t id = step_sequencer_id(patch);
    // The page count is 32 divided by the steps per page: 32 pages of 1, 16 of 2, 8 of 4 and 4 of
    // 8. A width of 1000 still gives 4 pages, so the page does not grow past eight steps there.
    for (const auto& [width, pages] :
         {std::pair{120.0f, 32u}, {173.0f, 32u}, {300.0f, 16u}, {593.0f, 8u}, {594.0f, 4u}, {1000.0f, 4u}}) {
        // Each width gets its own session and editor state, so a page remembered at one width
        // cannot affect the next.
        StepEditorFrames f{patch, id, width};
        f.settle();
        EXPECT_EQ(f.pages(), pages) << "width " << width;
    }

    std::string label;
    sequencer_page_label(label, 0, 4, 5);
    EXPECT_EQ(label, "1–4");
    // The second call replaces the text of the first. Page index 1 with four per page starts at 1
    // * 4 + 1 = 5, and its end is cut from 8 to the total of 5.
    sequencer_page_label(label, 1, 4, 5);
    EXPECT_EQ(label, "5–5");
    StepEditorFrames five{control_patch(5), kControl, 500.0f};
    five.settle();
    // Five stages at four to a page fill one page and leave one stage for the second.
    EXPECT_EQ(five.pages(), 2u);
}

TEST(SequencerEditorWindow, RowsPerKind) {
    const synth::Patch steps = synth::presets::slew_sequence(synth::SlewMode::Linear);
    StepEditorFrames s{steps, step_sequencer_id(steps), 1000.0f};
    s.settle();
    // The list describes the frame drawn last, so it is taken after the frames have settled.
    const NamedElementList& e = s.fixture.elements();
    EXPECT_NE(e.find(s.name("sequencer:value", 0, 0)), nullptr);
    EXPECT_NE(e.find(s.name("sequencer:value", 0, 7)), nullptr);
    EXPECT_EQ(e.find(s.name("sequencer:value", 0, 8)), nullptr);  // page 2
    // A step sequencer has a single value row and no gate, time or mode rows. It has a duty
    // control instead, which the control sequencer below lacks.
    EXPECT_EQ(e.find(s.name("sequencer:value", 1, 0)), nullptr);
    EXPECT_EQ(e.find(s.name("sequencer:gate", 0)), nullptr);
    EXPECT_EQ(e.find(s.name("sequencer:time", 0)), nullptr);
    EXPECT_EQ(e.find(s.name("sequencer:mode", 0)), nullptr);
    EXPECT_NE(e.find(s.name("sequencer:viewport")), nullptr);
    EXPECT_NE(e.find("sequencer:run:" + std::to_string(s.module) + ":duty"), nullptr);

    StepEditorFrames c{control_patch(12), kControl, 1000.0f};
    c.settle();
    const NamedElementList& ce = c.fixture.elements();
    // Twelve stages at this width put indices 0 to 7 on the first page, so index 7 is the last
    // cell each row can show there.
    for (const std::size_t row : {0u, 1u, 2u}) EXPECT_NE(ce.find(c.name("sequencer:value", row, 7)), nullptr);
    EXPECT_NE(ce.find(c.name("sequencer:gate", 7)), nullptr);
    EXPECT_NE(ce.find(c.name("sequencer:time", 7)), nullptr);
    EXPECT_NE(ce.find(c.name("sequencer:mode", 7)), nullptr);
    EXPECT_NE(ce.find("sequencer:choice:7:direction"), nullptr);
    EXPECT_NE(ce.find("sequencer:choice:7:loop_mode"), nullptr);
    EXPECT_EQ(ce.find("sequencer:run:7:duty"), nullptr);

    // The advanced presentation is the caller's to draw.
    ASSERT_TRUE(c.fixture.click(c.name("sequencer:advanced"), c.panel()));
    // Read straight after the click with no settling between, because the click itself draws
    // frames with the panel it is given.
    EXPECT_TRUE(c.last_advanced);
    EXPECT_EQ(c.fixture.elements().find(c.name("sequencer:viewport")), nullptr);
    ASSERT_TRUE(c.fixture.click(c.name("sequencer:steps"), c.panel()));
    EXPECT_FALSE(c.last_advanced);
}

TEST(SequencerEditorWindow, AModeClickStagesTheNextModeAsOneCommit) {
    StepEditorFrames f{control_patch(12), kControl, 1000.0f};
    f.settle();
    // Stage 2 is "Stop": its click stages Play; stage 3 (Skip, from the preset) stages Stop.
    ASSERT_TRUE(f.fixture.click(f.name("sequencer:mode", 2), f.panel()));
    f.settle();
    // Several frames have passed since the click, so a count of one also shows that later frames
    // do not repeat the commit.
    ASSERT_EQ(f.commits.size(), 1u);
    EXPECT_EQ(f.commits[0].changes,
              (std::vector<ParameterChange>{{stage(ParameterCode::StageMode, 2), pv::Single{0.0f}}}));
    EXPECT_EQ(f.commits[0].module, kControl);
    // Taking the commit empties the draft, so the next click starts from nothing staged.
    EXPECT_TRUE(f.state.staged.empty());
    ASSERT_TRUE(f.fixture.click(f.name("sequencer:mode", 3), f.panel()));
    ASSERT_EQ(f.commits.size(), 2u);
    EXPECT_EQ(f.commits[1].changes[0].value, (ParameterValue{pv::Single{2.0f}}));

    // While previewing is blocked nothing stages or commits.
    f.blocked = true;
    // One frame with the block in force, so the click lands on cells drawn in that state.
    f.frame();
    // The click succeeds because the cell is still drawn and found; the block shows in the
    // unchanged commit count below.
    ASSERT_TRUE(f.fixture.click(f.name("sequencer:mode", 0), f.panel()));
    f.settle();
    EXPECT_EQ(f.commits.size(), 2u);
    EXPECT_TRUE(f.state.staged.empty());
}

TEST(SequencerEditorWindow, ModeCellsOfStoredModes) {
    // Stored values a document may hold, outside what the editor writes.
    struct Case {
        float stored;
        const char* text;
        bool selected;
        float staged;
    };
    // A click steps Play, Skip, Stop and round again. Values below zero and NaN count as Play, and
    // values past 2 show as Stop. The next mode of such a large value does not follow from the
    // shown text: 7.5 shows Stop but stages 2, which agrees with 7 + 1 = 8 and a remainder of 2
    // after division by three.
    const Case cases[] = {{0.0f, "Play", false, 1.0f}, {1.0f, "Skip", true, 2.0f}, {2.0f, "Stop", true, 0.0f},
                          {7.5f, "Stop", true, 2.0f},  {NAN, "Play", false, 1.0f}, {-1.0f, "Play", false, 1.0f},
                          {1e30f, "Stop", true, 1.0f}};
    testing::PanelFixture fixture{control_patch(8)};
    for (const Case& c : cases) {
        EXPECT_EQ(sequencer_mode_text(c.stored), c.text) << c.stored;
        EXPECT_EQ(sequencer_mode_of(c.stored) != 0, c.selected) << c.stored;
        // A copy, so the odd value is seen by the cell alone and the session's design stays the
        // same for the next case.
        synth::NodeSpec module = *find_module(fixture.session().current().patch()->document, kControl);
        module.parameters.set(stage(ParameterCode::StageMode, 1), synth::MappingValue::binary32(c.stored));
        SequencerEditorState state;
        bool previewing = false;
        // Captures by reference, so the same function draws the cell with or without a preview,
        // depending on the flag at that moment.
        std::function<void(gui::Ui&, PanelOutput&)> cell = [&](gui::Ui& ui, PanelOutput& out) {
            if (previewing) {
                // The preview belongs to a step parameter and not to this mode cell, so the case
                // shows that a preview on another control is enough to disable the button.
                state.preview =
                    SequencerPreview{pv::Single{0.0f}, pv::Single{0.0f}, {-1, 1}, {}, step_id(0), {}, false};
            }
            // The cell is drawn without the window around it, so nothing turns the draft into a
            // commit and the staged value stays in `state` to be read.
            sequencer_mode_cell(ui, state, out.elements, module, 1, true);
        };
        fixture.frame({}, cell);
        // During a bar preview the button is disabled: its click stages nothing.
        previewing = true;
        // The click reports success because the element exists, even though the disabled button
        // ignores it.
        ASSERT_TRUE(fixture.click("sequencer:mode:7:1", cell));
        EXPECT_TRUE(state.staged.empty()) << c.stored;
        previewing = false;
        // Clearing the flag stops new previews from being set but leaves the last one in `state`,
        // so it has to be reset as well.
        state.preview.reset();
        ASSERT_TRUE(fixture.click("sequencer:mode:7:1", cell));
        ASSERT_EQ(state.staged.size(), 1u) << c.stored;
        EXPECT_EQ(state.staged[0].value, (ParameterValue{pv::Single{c.staged}})) << c.stored;
    }
}

TEST(SequencerEditorWindow, AModuleOrPageChangeDropsTheBarPreview) {
    StepEditorFrames f{control_patch(12), kControl, 593.0f};  // 4 per page
    f.settle();
    ASSERT_EQ(f.pages(), 3u);
    ASSERT_TRUE(f.fixture.click(f.name("sequencer:page", 2), f.panel()));
    EXPECT_NE(f.fixture.elements().find(f.name("sequencer:bar", 0, 8)), nullptr);

    // A preview on page 3, then the second module (5 stages, its page
    // remembered past its end): its last page, the preview gone, no commit.
    const gui::Rect bar = f.fixture.element(f.name("sequencer:bar", 0, 9))->interact_rect;
    // The pointer stays pressed from here until after the module has changed, so the drag is still
    // under way when the other module is drawn.
    f.frame({Harness::move(bar.center()), Harness::press(bar.center())});
    f.frame({Harness::move({bar.center().x, bar.min.y - 30.0f})});
    ASSERT_TRUE(f.state.preview.has_value());
    // Five stages at four per page have page indices 0 and 1, so 6 lies well past the end and is
    // brought back to 1 when the module is drawn.
    f.state.modules[kSecond].page = 6;
    f.module = kSecond;
    f.frame({Harness::move({bar.center().x, bar.min.y - 35.0f})});
    EXPECT_FALSE(f.state.preview.has_value());
    // The release arrives while the second module is shown. With the preview gone it must not
    // stage a value on either module.
    f.frame({Harness::release({bar.center().x, bar.min.y - 35.0f})});
    f.settle();
    EXPECT_TRUE(f.commits.empty());
    EXPECT_EQ(f.state.modules[kSecond].page, 1u);
    // Stage index 4 is the single stage on the second page, so finding its bar shows that the
    // corrected page is also the one drawn.
    EXPECT_NE(f.fixture.elements().find(f.name("sequencer:bar", 0, 4)), nullptr);
    EXPECT_EQ(f.fixture.elements().find(f.name("sequencer:page", 2)), nullptr);

    // Widening the panel lays out 8 per page: page 3 of 4 becomes the last of 2.
    f.module = kControl;
    f.settle();
    // The page is kept per module, so the first sequencer comes back to the page it was left on.
    ASSERT_EQ(f.state.modules[kControl].page, 2u);
    f.width = 1000.0f;
    f.settle();
    // Twelve stages at eight per page make two pages, so index 2 no longer exists and becomes 1.
    EXPECT_EQ(f.state.modules[kControl].page, 1u);
    EXPECT_EQ(f.pages(), 2u);
}

TEST(SequencerEditorWindow, ANonSequencerGivesNothingAndClearsTheDraft) {
    const synth::Patch patch = control_patch(8);
    StepEditorFrames f{patch, 8, 1000.0f};  // the VCA
    // The draft and the preview are planted before the first frame, so the window has something to
    // clear.
    f.state.staged.push_back({stage(ParameterCode::StageMode, 0), pv::Single{1.0f}});
    f.state.preview = SequencerPreview{pv::Single{0.0f}, pv::Single{0.0f}, {-1, 1}, {}, step_id(0), {}, false};
    f.settle();
    EXPECT_TRUE(f.commits.empty());
    EXPECT_FALSE(f.last_advanced);
    EXPECT_TRUE(f.state.staged.empty());
    EXPECT_FALSE(f.state.preview.has_value());
    // The window still marks itself as shown for a module it cannot edit, though it draws no named
    // element.
    EXPECT_TRUE(f.state.shown);
    EXPECT_TRUE(f.fixture.elements().empty());
}

// A settled page: cells, texts and ids come from what the last frame kept.
TEST(SequencerFrames, ASettledPageAllocatesNothing) {
    const synth::Patch patch = eight_step_patch();
    StepEditorFrames f{patch, step_sequencer_id(patch), 1000.0f};
    // Lives outside the frames and is handed to the window in place of the panel's own list, so
    // what one frame has built up is there for the next.
    NamedElementList kept;
    std::uint64_t allocations = 0;
    const auto counted = [&](gui::Ui& ui, PanelOutput&) {
        const synth::Patch& design = f.fixture.session().current().patch()->document;
        ui.vertical([&](gui::Ui& column) {
            column.set_max_width(f.width);
            kept.clear();
            // Counting starts after the layout and the clearing and stops before the expectation,
            // so only the window call is measured.
            const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
            const WindowOutcome outcome = sequencer_editor_window(
                column, {*find_module(design, f.module), design, f.fixture.session(), false}, f.state, kept, 700.0f);
            // Assigned and not added up, so the check at the end judges the last of the four
            // frames. The earlier ones may allocate while the page warms up.
            allocations = orrin::testing::thread_heap_counts().allocations - before;
            EXPECT_FALSE(outcome.commit.has_value());
        });
    };
    for (int i = 0; i < 4; ++i) f.fixture.frame({}, counted);
    // Shows that the page was really drawn; an empty window would also allocate nothing.
    EXPECT_NE(kept.find(f.name("sequencer:value", 0, 7)), nullptr);
    EXPECT_EQ(allocations, 0u);
}

TEST(SequencerFrames, BarsPreviewThenStageOnReleaseAndCommitTheStep) {
    const synth::Patch patch = eight_step_patch();
    StepEditorFrames f{patch, step_sequencer_id(patch), 1000.0f};
    f.settle();
    const std::string bar = f.name("sequencer:bar", 0, 5);
    const gui::Rect r = f.rect(bar);
    // Returns a copy of the module as the session holds it at the time of the call.
    const auto module = [&] { return *find_module(f.fixture.session().current().patch()->document, f.module); };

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
    // The pointer is 40 above the bar, so the value stops at the top of the view, which is -12 to
    // 12 here.
    EXPECT_EQ(f.state.shown_value(module(), step_id(5)), (ParameterValue{pv::Single{12.0f}}));
    EXPECT_EQ(f.fixture.session().current().patch()->document, before);
    f.frame({Harness::release({at.x, r.min.y - 40.0f})});
    // The commit comes out of the release frame itself, with no further frame needed.
    ASSERT_EQ(f.commits.size(), 1u);
    EXPECT_EQ(f.commits[0].changes, (std::vector<ParameterChange>{{step_id(5), pv::Single{12.0f}}}));
    EXPECT_EQ(f.commits[0].module, f.module);

    // Below the bar: the view minimum; a view maximum beyond the catalog
    // stages at most 96.
    f.drag(bar, {at.x, r.max.y + 40.0f});
    ASSERT_EQ(f.commits.size(), 2u);
    EXPECT_EQ(f.commits[1].changes[0].value, (ParameterValue{pv::Single{-12.0f}}));
    // The bar's top now stands for 500, but the parameter accepts no more than 96, so the staged
    // value is limited by the parameter and not by the view.
    f.state.modules[f.module].rows[0] = {-12.0, 500.0};
    f.frame();
    f.drag(bar, {at.x, r.min.y - 40.0f});
    ASSERT_EQ(f.commits.size(), 3u);
    EXPECT_EQ(f.commits[2].changes[0].value, (ParameterValue{pv::Single{96.0f}}));
}

TEST(SequencerFrames, APreviewEndsWhenThePointerGoesOrTheEditorLocks) {
    const synth::Patch patch = eight_step_patch();
    StepEditorFrames f{patch, step_sequencer_id(patch), 1000.0f};
    f.settle();
    const gui::Pos2 at = f.rect(f.name("sequencer:bar", 0, 0)).center();
    f.frame({Harness::move(at), Harness::press(at)});
    f.frame({Harness::move({at.x, at.y - 10.0f})});
    // Asserted before each way of ending the preview; without a live preview the checks after it
    // would pass for the wrong reason.
    ASSERT_TRUE(f.state.preview.has_value());
    f.frame({Harness::key(gui::Key::Escape)});
    EXPECT_FALSE(f.state.preview.has_value());
    // The button is still down after Escape. Letting it go later must not bring the cancelled
    // value back.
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
    // Set before the release frame, so the release that would normally stage the value arrives
    // while the editor is already locked.
    f.blocked = true;
    f.frame({Harness::release(at)});
    f.frame();
    EXPECT_FALSE(f.state.preview.has_value());
    EXPECT_TRUE(f.state.staged.empty());
    EXPECT_TRUE(f.commits.empty());
}

TEST(SequencerFrames, ControlSequencerChoicesRangesTabsAndPages) {
    synth::Patch patch = control_patch(12);
    node_of(patch, kControl).parameters.set(ParameterId{ParameterCode::Direction}, synth::MappingValue::binary32(2.0f));
    StepEditorFrames f{patch, kControl, 1000.0f};
    f.settle();
    const auto module = [&] { return *find_module(f.fixture.session().current().patch()->document, kControl); };

    // Direction 2 shows "Ping-pong"; picking "Forward" stages 0.
    ASSERT_TRUE(f.fixture.click("sequencer:choice:7:direction", f.panel()));
    // The first click opens the list, and this one picks an entry by its index, which is also the
    // value that gets staged.
    ASSERT_TRUE(f.fixture.click("sequencer:choice:7:direction:0", f.panel()));
    ASSERT_EQ(f.commits.size(), 1u);
    EXPECT_EQ(f.commits[0].changes,
              (std::vector<ParameterChange>{{ParameterId{ParameterCode::Direction}, pv::Single{0.0f}}}));

    // Pages of 8 over 12 stages; the second shows stages 9..12.
    ASSERT_EQ(f.pages(), 2u);
    ASSERT_TRUE(f.fixture.click(f.name("sequencer:page", 1), f.panel()));
    EXPECT_NE(f.fixture.elements().find(f.name("sequencer:bar", 2, 11)), nullptr);
    EXPECT_EQ(f.fixture.elements().find(f.name("sequencer:bar", 0, 7)), nullptr);
    // A bar of the second row and eleventh stage commits that stage's value.
    const gui::Rect bar = f.rect(f.name("sequencer:bar", 1, 10));
    f.drag(f.name("sequencer:bar", 1, 10), {bar.center().x, bar.min.y - 20.0f});
    ASSERT_EQ(f.commits.size(), 2u);
    ASSERT_EQ(f.commits[1].changes.size(), 1u);
    // Row index 1 maps to StageValue2 and step index 10 stays as it is, since the name counts rows
    // from one and the ids count from zero.
    EXPECT_EQ(f.commits[1].changes[0].parameter, stage(ParameterCode::StageValue2, 10));
    // The expected value is read from the view range, because a row's range depends on the values
    // stored in the patch. The view holds doubles and the parameter a float, hence the cast.
    EXPECT_EQ(f.commits[1].changes[0].value,
              (ParameterValue{pv::Single{static_cast<float>(f.state.modules[kControl].rows[1].maximum)}}));

    // An unusable view range goes back to the row's extent.
    f.state.modules[kControl].rows[1] = {5.0, 5.0};
    f.frame();
    EXPECT_EQ(f.state.modules[kControl].rows[1], sequencer_value_extent(module(), 1));

    // The tabs add and remove only this module.
    f.state.advanced.insert(999);
    ASSERT_TRUE(f.fixture.click(f.name("sequencer:advanced"), f.panel()));
    EXPECT_EQ(f.state.advanced, (std::set<std::uint32_t>{kControl, 999}));
    ASSERT_TRUE(f.fixture.click(f.name("sequencer:steps"), f.panel()));
    EXPECT_EQ(f.state.advanced, (std::set<std::uint32_t>{999}));
}

TEST(SequencerModel, ExtentsWidenToTheStepValuesAndIgnoreNaN) {
    testing::PanelFixture fixture{control_patch(8)};
    const synth::Patch steps_patch = synth::presets::slew_sequence(synth::SlewMode::Linear);
    synth::NodeSpec steps = *find_module(steps_patch, step_sequencer_id(steps_patch));
    for (std::size_t i = 0; i < 32; ++i) {
        // The values run from -3 to 5, inside the default view of -12 to 12, so the extent does
        // not shrink to fit them.
        steps.parameters.set(step_id(i), synth::MappingValue::binary32(-3.0f + static_cast<float>(i % 9)));
    }
    EXPECT_EQ(sequencer_value_extent(steps, 0), (SequencerViewRange{-12.0, 12.0}));
    // NaN at one step must neither become an end of the range nor stop the 40 at the next step
    // from widening it.
    steps.parameters.set(step_id(4), synth::MappingValue::binary32(NAN));
    steps.parameters.set(step_id(5), synth::MappingValue::binary32(40.0f));
    EXPECT_EQ(sequencer_value_extent(steps, 0), (SequencerViewRange{-12.0, 40.0}));

    synth::NodeSpec control = *find_module(fixture.session().current().patch()->document, kControl);
    for (std::size_t i = 0; i < 8; ++i) {
        control.parameters.set(stage(ParameterCode::StageValue3, i),
                               synth::MappingValue::binary32(-0.5f + 0.25f * static_cast<float>(i % 9)));
    }
    // Replaces the lowest value, so the row now runs from -0.25 to 1.5. The extent keeps -1 at the
    // bottom and widens to 1.5 at the top.
    control.parameters.set(stage(ParameterCode::StageValue3, 0), synth::MappingValue::binary32(1.5f));
    EXPECT_EQ(sequencer_value_extent(control, 2), (SequencerViewRange{-1.0, 1.5}));
}

TEST(SequencerRangeMenu, MinAndMaxShareARowAndFitAllStepsRestoresTheStepExtentAndCloses) {
    StepEditorFrames c{control_patch(12), kControl, 1000.0f};
    c.settle();
    // These references point into the session's current patch. They stay usable because nothing in
    // this test commits to the session.
    const synth::Patch& design = c.fixture.session().current().patch()->document;
    const synth::NodeSpec& module = *find_module(design, kControl);
    // Set by hand to a range other than the row's extent, so that fitting has a visible effect.
    c.state.row_range(module, 0) = {-100.0, 100.0};
    ASSERT_TRUE(c.fixture.click(c.name("sequencer:range", 0), c.panel()));
    c.frame();
    const ElementRecord* low = c.fixture.elements().find(c.name("sequencer:range-min", 0));
    const ElementRecord* high = c.fixture.elements().find(c.name("sequencer:range-max", 0));
    ASSERT_TRUE(low && high);
    // Equal centres and no horizontal overlap together mean that the two fields sit side by side,
    // with the minimum on the left.
    EXPECT_EQ(low->rect.center().y, high->rect.center().y);
    EXPECT_LT(low->rect.max.x, high->rect.min.x);
    EXPECT_EQ(c.state.row_range(module, 0), (SequencerViewRange{-100.0, 100.0}));  // the menu alone changes nothing

    ASSERT_TRUE(c.fixture.click(c.name("sequencer:range-fit", 0), c.panel()));
    EXPECT_EQ(c.state.row_range(module, 0), sequencer_value_extent(module, 0));
    // The list of elements belongs to a drawn frame, so one more is drawn before looking for the
    // closed menu.
    c.frame();
    EXPECT_EQ(c.fixture.elements().find(c.name("sequencer:range-min", 0)), nullptr);  // closed
}

}  // namespace
}  // namespace orrin::vale::workbench
