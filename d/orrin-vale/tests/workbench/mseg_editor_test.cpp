// The multi-segment envelope editor: the view of a function generator, its
// ranges and handles, the drag law, and the editor's frames on a real patch
// in a real edit session.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "orrin/synth/modular/nodes/contour/contour.hpp"
#include "orrin/synth/modular/nodes/mseg/node.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/mseg_editor/editor.hpp"
#include "orrin/vale/workbench/mseg_editor/view.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
namespace pv = parameter_value;
using gui::testing::Harness;
using synth::ParameterCode;
using synth::ParameterId;

// The index is narrowed to eight bits, so it must stay below 256.
ParameterId seg(ParameterCode code, std::size_t i) { return ParameterId{code, static_cast<std::uint8_t>(i)}; }

// Filled by position in the tests: {100, 1, 0} is a straight move to 1 over 100 ms.
struct SegmentValues {
    float duration, target, curvature;
};

// Builds a one-shot generator whose segment count is the length of the list, so the kind and the
// stored values agree. The initial value is where segment 0 starts; a later segment starts at the
// target before it.
synth::NodeSpec function_generator(std::uint32_t id, std::vector<SegmentValues> segments, float initial = 0.0f,
                                   bool binary64 = false) {
    synth::NodeSpec module;
    module.id = synth::NodeId{id};
    module.kind =
        synth::NodeKind::function_generator(static_cast<std::uint8_t>(segments.size()), synth::FunctionMode::OneShot);
    module.parameters =
        synth::ParameterValues(binary64 ? synth::MapPrecision::Binary64 : synth::MapPrecision::Binary32);
    // Wraps the value in the same precision as the map. In binary64 the float is widened, so 100
    // or 0.5 arrives exactly, while 0.1f would keep its float rounding.
    const auto put = [&](ParameterId p, float v) {
        module.parameters.set(p, binary64 ? synth::MappingValue::binary64(v) : synth::MappingValue::binary32(v));
    };
    put(ParameterId{ParameterCode::InitialValue}, initial);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        put(seg(ParameterCode::SegmentTime, i), segments[i].duration);
        put(seg(ParameterCode::SegmentValue, i), segments[i].target);
        put(seg(ParameterCode::SegmentCurve, i), segments[i].curvature);
    }
    return module;
}

// Used where the module is expected to be valid. A function that returns a value cannot use
// ASSERT, so after a refusal the failure is recorded and the test goes on with whatever the view
// holds.
MsegView view_of(const synth::NodeSpec& module) {
    MsegView view;
    EXPECT_TRUE(MsegView::from_node_into(module, view));
    return view;
}

// The same conversion as view_of, but a refusal is the answer here and not a test failure.
bool valid_mseg(const synth::NodeSpec& module) {
    MsegView view;
    return MsegView::from_node_into(module, view);
}

// Round scales for a segment from 0 to 1 over 100 ms: 250 px over 125 ms is 2 px per ms, and 120
// px over a span of 1.2 is 0.01 per px.
const gui::Rect kInner{{0.0f, 0.0f}, {250.0f, 120.0f}};

TEST(MsegView, RefusesWhatIsNotAValidFunctionGenerator) {
    EXPECT_TRUE(valid_mseg(function_generator(1, {{100, 1, 0}})));
    synth::NodeSpec other = function_generator(1, {{100, 1, 0}});
    other.kind = synth::NodeKind(synth::NodeKindCode::Vca);
    EXPECT_FALSE(valid_mseg(other));
    // Stored values from a file that fail their records give no view.
    for (const SegmentValues bad : {SegmentValues{70000, 0, 0}, {100, 2e6f, 0}, {100, 0, 9}, {NAN, 0, 0}}) {
        EXPECT_FALSE(valid_mseg(function_generator(1, {{100, 1, 0}, bad})))
            << bad.duration << " " << bad.target << " " << bad.curvature;
    }
    // Unstored values are the defaults in the module's precision.
    synth::NodeSpec empty = function_generator(1, {{100, 1, 0}}, 0.0f, true);
    empty.parameters.remove(seg(ParameterCode::SegmentTime, 0));
    const MsegView view = view_of(empty);
    EXPECT_EQ(view.segments[0].duration, ParameterValue{pv::Double{100.0}});
    EXPECT_TRUE(view.binary64_values);
}

TEST(MsegView, RangesPointsAndHandles) {
    // 0 → 1 over 100 ms, straight: 0..125 × −0.1..1.1, the diamond at (50, 0.5).
    const MsegView line = view_of(function_generator(1, {{100, 1, 0}}));
    // The time axis runs a quarter past the segment, 100 × 1.25 = 125. The value axis adds a tenth
    // of the span on both sides, so 0..1 becomes −0.1..1.1.
    const ViewRange range = *line.segment_view_range(0);
    EXPECT_EQ(range.x_min, 0.0);
    EXPECT_EQ(range.x_max, 125.0);
    EXPECT_DOUBLE_EQ(range.y_min, -0.1);
    EXPECT_DOUBLE_EQ(range.y_max, 1.1);
    const auto layout = line.handle_layout(0, kInner, range);
    ASSERT_TRUE(layout.has_value());
    EXPECT_TRUE(layout->diamond_shown);
    // Half the duration and, for a straight segment, half the rise: 50 ms is x = 100, and (1.1 −
    // 0.5) / 1.2 × 120 is y = 60.
    EXPECT_EQ(layout->diamond, *range.to_screen(kInner, 50.0, 0.5));
    // The square shares the point's x, here 200, and hangs 10 px below the plot, at y = 130.
    EXPECT_EQ(layout->square, (gui::Pos2{layout->point.x, kInner.max.y + 10.0f}));
    std::vector<gui::Pos2> points;
    ASSERT_TRUE(line.segment_curve_points(points, 0, kInner, range));
    // The start and 24 steps. The last point must equal the handle's position exactly, or the
    // point would sit beside the end of its curve.
    EXPECT_EQ(points.size(), 25u);
    EXPECT_EQ(points.back(), layout->point);

    // Zero duration: 0..100, a vertical jump, no diamond.
    const MsegView jump = view_of(function_generator(1, {{0, 1, 0}}));
    const ViewRange jump_range = *jump.segment_view_range(0);
    // Without a fallback width the range would run from 0 to 0, which is_valid refuses, and the
    // segment could not be drawn.
    EXPECT_EQ(jump_range.x_max, 100.0);
    ASSERT_TRUE(jump.segment_curve_points(points, 0, kInner, jump_range));
    // Both ends of the jump share one x, and the two points differ in height.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, points[1].x);
    EXPECT_FALSE(jump.handle_layout(0, kInner, jump_range)->diamond_shown);

    // Flat at 0: −1..1 and no diamond.
    const MsegView flat = view_of(function_generator(1, {{100, 0, 3}}));
    const ViewRange flat_range = *flat.segment_view_range(0);
    EXPECT_EQ(flat_range.y_min, -1.0);
    EXPECT_EQ(flat_range.y_max, 1.0);
    EXPECT_FALSE(flat.handle_layout(0, kInner, flat_range)->diamond_shown);

    // A small plot puts the diamond's box over the point's: two handles, and
    // the diamond cannot be dragged.
    const gui::Rect small{{0.0f, 0.0f}, {30.0f, 30.0f}};
    // On 30 × 30 px the point is at (24, 2.5) and the diamond at (12, 15). Centres 12 by 12.5 px
    // apart are too close for both boxes.
    EXPECT_FALSE(line.handle_layout(0, small, range)->diamond_shown);
    // The drag follows the same rule as the layout: a diamond that is not shown cannot be picked
    // up, even by a direct call.
    EXPECT_FALSE(MsegDrag::start(line, 0, MsegHandle::Diamond, range, small, {10, 10}).has_value());

    // The overview spans all segments with 1 + 24 per segment points.
    const MsegView three = view_of(function_generator(1, {{100, 1, 0}, {0, -1, 0}, {50, 0.5f, 2}}));
    const ViewRange overview = *three.overview_range();
    // The durations add up to 150 ms, and 5 % of room makes 157.5. The values run from −1 to 1, so
    // a tenth of the span of 2 puts the lower edge at −1.2.
    EXPECT_DOUBLE_EQ(overview.x_max, 1.05 * 150.0);
    EXPECT_DOUBLE_EQ(overview.y_min, -1.2);
    ASSERT_TRUE(three.envelope_points(points, kInner, overview));
    // The start point, 24 for each of the two timed segments and a single one for the jump: 50
    // points.
    EXPECT_EQ(points.size(), 1u + 24u + 1u + 24u);
}

TEST(MsegView, ScreenMappingPinsToTheEdgesAndRefusesDegenerateInput) {
    const ViewRange range{0.0, 100.0, -1.0, 1.0};
    // Time 500 is past 100 and pins to the right edge. Value −5 is under −1 and pins to the
    // bottom, which is the larger y because screen y grows downwards.
    EXPECT_EQ(*range.to_screen(kInner, 500.0, -5.0), (gui::Pos2{250.0f, 120.0f}));
    EXPECT_EQ(*range.to_screen(kInner, -1.0, 5.0), (gui::Pos2{0.0f, 0.0f}));
    // NaN has no nearest edge and a rectangle of zero width has no scale, so both give no position
    // instead of a pinned one.
    EXPECT_FALSE(range.to_screen(kInner, NAN, 0.0));
    EXPECT_FALSE(range.to_screen(gui::Rect{{0, 0}, {0, 10}}, 1.0, 0.0));
    EXPECT_FALSE((ViewRange{0.0, 0.0, 0.0, 1.0}.is_valid()));
    EXPECT_FALSE((ViewRange{0.0, 1.0, -INFINITY, 1.0}.is_valid()));
    // Both bounds are finite, but their difference of 2e308 overflows a double to infinity, so
    // checking the bounds alone would not be enough.
    EXPECT_FALSE((ViewRange{0.0, 1.0, -1e308, 1e308}.is_valid()));
}

// The stored values are binary64 in both halves, so the change of law comes from function_numerics
// alone and not from the precision of the values.
TEST(MsegView, EachLawPerNumericsFlag) {
    synth::NodeSpec module = function_generator(1, {{100, 1, 0}}, 0.0f, true);
    MsegView view = view_of(module);
    const ParameterValue k = pv::Double{0.1};
    // Under the default flag the curvature goes in as the float 0.1f. The results are compared for
    // equality, so the view must call the same law as the synth and not a close approximation.
    EXPECT_EQ(*view.curve_point_is_finite(0.3, k), *synth::exponential_shape_value(0.3, 0.1f));
    module.function_numerics = synth::Numerics::Binary64;
    view = view_of(module);
    EXPECT_EQ(*view.curve_point_is_finite(0.3, k), *synth::exponential_curve_value(0.3, 0.1));
    // A position past the end of the segment, 1.5 where the segment is 0..1, gives no value.
    EXPECT_FALSE(view.curve_point_is_finite(1.5, k));
}

TEST(MsegView, SegmentEditsCheckPrecisionAndRecords) {
    const MsegView view = view_of(function_generator(4, {{100, 1, 0}, {50, 0, 0}}));
    // Segment 1 stores 50 ms and target 0. The proposal sets 80 ms and the same target, so just
    // the time comes back as a change.
    const auto changes = view.segment_edits(1, {pv::Single{80.0f}, pv::Single{0.0f}, std::nullopt});
    ASSERT_TRUE(changes.has_value());
    ASSERT_EQ(changes->size(), 1u);  // the unchanged target is no change
    EXPECT_EQ(changes->front(), (ParameterChange{seg(ParameterCode::SegmentTime, 1), pv::Single{80.0f}}));
    // Three refusals: a double for a binary32 module, a negative duration, and index 2 in a list
    // of two segments.
    EXPECT_FALSE(view.segment_edits(1, {pv::Double{80.0}, std::nullopt, std::nullopt}));
    EXPECT_FALSE(view.segment_edits(1, {pv::Single{-1.0f}, std::nullopt, std::nullopt}));
    EXPECT_FALSE(view.segment_edits(2, {}));
    // Nothing proposed is a success with an empty list, which callers must keep apart from the
    // empty optional of a refusal.
    EXPECT_TRUE(view.segment_edits(0, {})->empty());
}

// The drag law from the start copy: the handle at its layout position, the
// plot's inner rectangle 250 × 120 over 0..125 × −0.1..1.1.
struct DragFixture {
    MsegView view = view_of(function_generator(2, {{100, 1, 0}}, 0.0f));
    ViewRange range = *view.segment_view_range(0);
    MsegHandleLayout layout = *view.handle_layout(0, kInner, range);

    // Grabs the handle exactly at its layout position, so a distance from the drag's origin is
    // also the distance the handle has moved. The result is dereferenced, so the handle asked for
    // must be one that can be dragged.
    MsegDrag drag(MsegHandle handle) const {
        const gui::Pos2 at = handle == MsegHandle::Point    ? layout.point
                             : handle == MsegHandle::Square ? layout.square
                                                            : layout.diamond;
        return *MsegDrag::start(view, 0, handle, range, kInner, at);
    }
};

TEST(MsegDrag, EachHandleMovesOnlyItsValues) {
    const DragFixture f;
    const MsegDrag point = f.drag(MsegHandle::Point);
    const gui::Pos2 o = point.origin;
    // At the origin nothing has moved, so no field is pending, not even one equal to its start
    // value.
    EXPECT_EQ(*point.values_at(o), MsegPending{});
    // 20 px at 2 px per ms is 10 ms more, 100 to 110. The height did not change, so the target
    // stays unset.
    const MsegPending sideways = *point.values_at({o.x + 20.0f, o.y});
    EXPECT_EQ(sideways.duration, (ParameterValue{pv::Single{110.0f}}));
    EXPECT_FALSE(sideways.target || sideways.curvature);
    // 12 px upwards at 0.01 per px adds 0.12 to the target of 1. Screen y falls as the value
    // rises.
    const MsegPending upward = *point.values_at({o.x, o.y - 12.0f});
    EXPECT_FALSE(upward.duration || upward.curvature);
    EXPECT_EQ(upward.target, (ParameterValue{pv::Single{1.12f}}));

    const MsegDrag square = f.drag(MsegHandle::Square);
    // The square sets time alone: the 50 px of vertical movement must leave no target behind.
    const MsegPending diagonal = *square.values_at({square.origin.x - 20.0f, square.origin.y - 50.0f});
    EXPECT_TRUE(diagonal.duration && !diagonal.target && !diagonal.curvature);

    const MsegDrag diamond = f.drag(MsegHandle::Diamond);
    // The mirror case: the diamond ignores the 30 px sideways and reads just the height.
    const MsegPending bent = *diamond.values_at({diamond.origin.x + 30.0f, diamond.origin.y - 10.0f});
    EXPECT_TRUE(!bent.duration && !bent.target && bent.curvature);
    EXPECT_LT(widened(*bent.curvature), 0.0);  // raising the middle bends the curve up
    EXPECT_FALSE(point.values_at({NAN, o.y}));
}

TEST(MsegDrag, ValuesStopAtTheRecordsAndComeBackExactly) {
    const DragFixture f;
    const MsegDrag point = f.drag(MsegHandle::Point);
    const gui::Pos2 o = point.origin;
    // 1e7 px right would be 5e6 ms and 1e9 px up would add 1e7 to the target. Both stop at the
    // limits, 60000 ms and 1e6, instead of being refused.
    EXPECT_EQ(*point.values_at({o.x + 1e7f, o.y - 1e9f}),
              (MsegPending{pv::Single{60000.0f}, pv::Single{1e6f}, std::nullopt}));
    EXPECT_EQ(*point.values_at({o.x - 1e7f, o.y + 1e9f}),
              (MsegPending{pv::Single{0.0f}, pv::Single{-1e6f}, std::nullopt}));
    // Back at the start after anything: the start values, so no change.
    const MsegPending back = *point.values_at(o);
    EXPECT_TRUE(f.view.segment_edits(0, back)->empty());

    const MsegDrag diamond = f.drag(MsegHandle::Diamond);
    const gui::Pos2 d = diamond.origin;
    // Far above the plot the curvature stops at −8 and far below it at 8: a negative curvature
    // bends a rising segment up.
    EXPECT_EQ(diamond.values_at({d.x, d.y - 1000.0f})->curvature, (ParameterValue{pv::Single{-8.0f}}));
    EXPECT_EQ(diamond.values_at({d.x, d.y + 1000.0f})->curvature, (ParameterValue{pv::Single{8.0f}}));
    EXPECT_EQ(*diamond.values_at(d), MsegPending{});
    // Every bisected curvature is a binary32 value of the record.
    for (float dy = -60.0f; dy <= 60.0f; dy += 7.5f) {
        const auto k = diamond.values_at({d.x, d.y + dy})->curvature;
        if (!k) continue;
        EXPECT_TRUE(catalog_value_is_valid(*f.view.segments[0].curvature_record, *k));
    }
}

// ---- Frames ----

synth::Patch eight_segment_patch() {
    synth::Patch patch = synth::presets::function_motion(synth::FunctionMode::OneShot);
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == synth::NodeKindCode::FunctionGenerator) {
            node.kind = synth::NodeKind::function_generator(8, synth::FunctionMode::OneShot);
        }
    }
    return patch;
}

// Returns a reference into the session's own document, so the frame callbacks look the module up
// again instead of keeping it. An unknown id records a failure and returns the first node, since a
// reference has to refer to something; the patch must therefore have at least one node.
const synth::NodeSpec& module_in(const sound_design::EditSession& session, std::uint32_t id) {
    const synth::Patch& patch = session.current().patch()->document;
    for (const synth::NodeSpec& node : patch.nodes) {
        if (node.id.value == id) return node;
    }
    ADD_FAILURE() << "no module " << id;
    return patch.nodes.front();
}

// Runs the editor frame by frame over one state, so a drag can start in one frame and end in a
// later one. Commits are collected and not applied, so the session's document stays as it was
// built.
struct EditorFrames {
    testing::PanelFixture fixture{eight_segment_patch()};
    MsegEditorState state;
    std::vector<MsegCommit> commits;
    bool read_only = false;

    void frame(std::vector<gui::Event> events = {}) {
        fixture.frame(std::move(events), [&](gui::Ui& ui, PanelOutput& out) {
            // The context is built anew in each frame, so a change of read_only between two frames
            // takes effect in the next one.
            const MsegEditorContext context{module_in(fixture.session(), 5), fixture.session(), read_only};
            MsegEditorOutput result = mseg_editor(ui, context, state, out.elements);
            if (result.commit) commits.push_back(std::move(*result.commit));
        });
    }
    // Gives the position recorded by the last frame. A missing element gives (0, 0), and a press
    // there would miss the handle, so a wrong name shows up as a later failure.
    gui::Pos2 centre(std::string_view name) const {
        const ElementRecord* found = fixture.element(name);
        return found ? found->interact_rect.center() : gui::Pos2{};
    }
};

TEST(MsegEditorFrames, ADragPreviewsInTheEditorAndCommitsOnRelease) {
    EditorFrames e;
    e.frame();
    e.frame();
    ASSERT_NE(e.fixture.element("mseg:5:plot"), nullptr);
    ASSERT_NE(e.fixture.element("mseg:5:overview"), nullptr);
    // A copy, not a reference, so the comparison after the moves can detect a change to the
    // session's document.
    const synth::Patch before = e.fixture.session().current().patch()->document;
    const gui::Pos2 at = e.centre("mseg:5:point");
    e.frame({Harness::move(at), Harness::press(at)});
    // Six moves of 4 px to the right and up at once, so that both the time and the value are
    // pending.
    for (float dx = 4.0f; dx <= 24.0f; dx += 4.0f) e.frame({Harness::move({at.x + dx, at.y - dx})});
    EXPECT_TRUE(e.state.drag.has_value());
    EXPECT_TRUE(e.state.pending.duration && e.state.pending.target);
    // The preview changes the editor only.
    EXPECT_EQ(e.fixture.session().current().patch()->document, before);
    EXPECT_TRUE(e.commits.empty());
    e.frame({Harness::release({at.x + 24.0f, at.y - 24.0f})});
    ASSERT_EQ(e.commits.size(), 1u);
    const MsegCommit& commit = e.commits.front();
    EXPECT_EQ(commit.module, 5u);
    // The commit carries the revision its values were based on. Nothing has been applied, so that
    // is still the session's current one.
    EXPECT_EQ(commit.revision, e.fixture.session().revision());
    ASSERT_EQ(commit.changes.size(), 2u);
    // The time comes before the value, and the untouched curvature is left out.
    EXPECT_EQ(commit.changes[0].parameter, seg(ParameterCode::SegmentTime, 0));
    EXPECT_EQ(commit.changes[1].parameter, seg(ParameterCode::SegmentValue, 0));
    EXPECT_FALSE(e.state.drag.has_value());
    // The commit applies against its baseline as one edit.
    const auto edits = parameter_change_edits(commit.module, commit.changes);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<sound_design::edits::SetParameter>(edits[0]));
}

// A settled frame, idle and in the middle of a drag with the pointer still:
// the view, curves, handles and exact fields reuse what the last frame kept.
TEST(MsegEditorFrames, ASettledFrameAllocatesNothing) {
    EditorFrames e;
    // Lives outside the frames, so the storage it grew in the first ones can be used again. A list
    // made inside the callback would have to allocate each time.
    NamedElementList kept;
    std::uint64_t allocations = 0;
    const auto counted = [&](std::vector<gui::Event> events = {}) {
        e.fixture.frame(std::move(events), [&](gui::Ui& ui, PanelOutput&) {
            const MsegEditorContext context{module_in(e.fixture.session(), 5), e.fixture.session(), false};
            kept.clear();
            // The counters are read directly around the editor call, so what the fixture, the
            // session lookup and the clearing of the list allocate is left out.
            const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
            const MsegEditorOutput result = mseg_editor(ui, context, e.state, kept);
            // Assigned and not added up: the expectations below see the last frame alone, and the
            // frames before it may still allocate.
            allocations = orrin::testing::thread_heap_counts().allocations - before;
            EXPECT_FALSE(result.commit.has_value());
        });
    };
    // Three frames to fill the caches, then the one that is measured.
    for (int i = 0; i < 3; ++i) counted();
    counted();
    EXPECT_EQ(allocations, 0u) << "idle";
    const gui::Pos2 at = kept.find("mseg:5:point")->interact_rect.center();
    counted({Harness::move(at), Harness::press(at)});
    const gui::Pos2 to{at.x + 12.0f, at.y - 12.0f};
    counted({Harness::move(to)});
    ASSERT_TRUE(e.state.drag.has_value());
    // No events, with the button still held from the press above: the drag stays open while the
    // pointer rests.
    for (int i = 0; i < 3; ++i) counted();
    counted();
    EXPECT_EQ(allocations, 0u) << "mid-drag";
}

// Each move gives new value texts in the plot and the fields; the text layout
// lays them out into the storage of the galleys dropped before.
TEST(MsegEditorFrames, AFrameThatMovesTheDragAllocatesNothing) {
    EditorFrames e;
    NamedElementList kept;
    std::uint64_t allocations = 0;
    const auto counted = [&](std::vector<gui::Event> events) {
        e.fixture.frame(std::move(events), [&](gui::Ui& ui, PanelOutput&) {
            const MsegEditorContext context{module_in(e.fixture.session(), 5), e.fixture.session(), false};
            kept.clear();
            const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
            mseg_editor(ui, context, e.state, kept);
            // Added up here, unlike in the test above, because each of the measured moves has to
            // be free of allocations.
            allocations += orrin::testing::thread_heap_counts().allocations - before;
        });
    };
    for (int i = 0; i < 2; ++i) counted({});
    const gui::Pos2 at = kept.find("mseg:5:point")->interact_rect.center();
    counted({Harness::move(at), Harness::press(at)});
    // Moves along both axes, so the time text and the value text both change.
    const auto move = [&](float d) { counted({Harness::move({at.x + d, at.y - d})}); };
    // Sixteen moves to warm up. Their allocations are thrown away by the reset below.
    for (float d = 1.0f; d <= 16.0f; d += 1.0f) move(d);
    ASSERT_TRUE(e.state.drag.has_value());
    allocations = 0;
    const std::size_t layouts = e.fixture.harness().ctx().fonts().layouts_run();
    // Eight moves from 16.5 to 20. The count of layouts must rise in them; otherwise zero
    // allocations could just mean that no text was laid out.
    for (float d = 16.5f; d <= 20.0f; d += 0.5f) move(d);
    EXPECT_GT(e.fixture.harness().ctx().fonts().layouts_run(), layouts) << "the texts did not change";
    EXPECT_EQ(allocations, 0u);
}

TEST(MsegEditorFrames, AClickWithoutMotionAndACancelledDragCommitNothing) {
    EditorFrames e;
    e.frame();
    e.frame();
    // The square's element. A press and a release in the same place is not an edit, though a drag
    // may have been opened for it.
    const gui::Pos2 at = e.centre("mseg:5:time-handle");
    e.frame({Harness::move(at), Harness::press(at)});
    e.frame({Harness::release(at)});
    e.frame();
    EXPECT_TRUE(e.commits.empty());

    const gui::Pos2 point = e.centre("mseg:5:point");
    e.frame({Harness::move(point), Harness::press(point)});
    e.frame({Harness::move({point.x + 30.0f, point.y})});
    e.frame({Harness::move({point.x + 40.0f, point.y})});
    ASSERT_TRUE(e.state.drag.has_value());
    // Escape ends the drag with the button still down. The release that follows must not commit
    // the values that were dropped.
    e.frame({Harness::key(gui::Key::Escape)});
    EXPECT_FALSE(e.state.drag.has_value());
    EXPECT_TRUE(e.state.pending.empty());
    e.frame({Harness::release({point.x + 40.0f, point.y})});
    EXPECT_TRUE(e.commits.empty());

    // Turning read-only in the middle of a drag drops it too.
    e.frame({Harness::move(point), Harness::press(point)});
    e.frame({Harness::move({point.x + 30.0f, point.y})});
    e.frame({Harness::move({point.x + 40.0f, point.y})});
    ASSERT_TRUE(e.state.drag.has_value());
    // Switched between frames with no pointer event, so the editor has to notice it while drawing
    // and not on the next move or release.
    e.read_only = true;
    e.frame();
    EXPECT_FALSE(e.state.drag.has_value());
    e.frame({Harness::release({point.x + 40.0f, point.y})});
    EXPECT_TRUE(e.commits.empty());
}

TEST(MsegEditorFrames, TheSegmentListAndTheExactFields) {
    EditorFrames e;
    e.frame();
    e.frame();
    const gui::Pos2 box = e.centre("mseg:5:segment");
    // The press and the release come in separate frames, as with a real click. The frame after
    // them draws the opened list.
    e.frame({Harness::move(box), Harness::press(box)});
    e.frame({Harness::release(box)});
    e.frame();
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(e.fixture.element("mseg:5:segment:" + std::to_string(i)), nullptr) << i;
    }
    EXPECT_EQ(e.fixture.elements().find("mseg:5:segment:8"), nullptr);
    const gui::Pos2 third = e.centre("mseg:5:segment:2");
    e.frame({Harness::move(third), Harness::press(third)});
    e.frame({Harness::release(third)});
    e.frame();
    EXPECT_EQ(e.state.selected, 2u);

    // A typed duration commits at once and the fields are forgotten after.
    e.fixture.type("mseg:5:exact-time", "250", [&](gui::Ui& ui, PanelOutput& out) {
        const MsegEditorContext context{module_in(e.fixture.session(), 5), e.fixture.session(), false};
        MsegEditorOutput result = mseg_editor(ui, context, e.state, out.elements);
        if (result.commit) e.commits.push_back(std::move(*result.commit));
    });
    // Exactly one commit in the whole test, so choosing the segment from the list did not make one
    // of its own.
    ASSERT_EQ(e.commits.size(), 1u);
    // The typed time goes to the segment chosen above, index 2, and not to the first one.
    EXPECT_EQ(e.commits[0].changes,
              (std::vector<ParameterChange>{{seg(ParameterCode::SegmentTime, 2), pv::Single{250.0f}}}));
}

// The header alone over a drag in progress: choosing another segment or
// toggling "All parameters" drops the drag and its values.
TEST(MsegEditorFrames, ASegmentChoiceOrTheSwitchCancelsADrag) {
    EditorFrames e;
    e.frame();
    e.frame();
    // Taken once for all frames below. This is sound because nothing here changes the session's
    // document.
    const MsegView view = view_of(module_in(e.fixture.session(), 5));
    // Draws neither the plot nor the fields, so a dropped drag can only be the work of the header.
    const auto header = [&](gui::Ui& ui, PanelOutput& out) {
        const MsegEditorContext context{module_in(e.fixture.session(), 5), e.fixture.session(), false};
        mseg_header(ui, context, view, e.state, out.elements);
    };
    // Puts a drag and a pending 10 ms straight into the state, without pointer events. The ASSERT
    // returns from this lambda alone, not from the test.
    const auto drag = [&] {
        e.state.drag = MsegDrag::start(view, 0, MsegHandle::Point, *view.segment_view_range(0), kInner, {1, 1});
        e.state.pending = {pv::Single{10.0f}, std::nullopt, std::nullopt};
        ASSERT_TRUE(e.state.drag.has_value());
    };
    e.fixture.frame(header);
    ASSERT_TRUE(e.fixture.click("mseg:5:segment", header));
    // Set after the list was opened, so it is the choice of an entry that drops the drag and not
    // the click that opened the list.
    drag();
    ASSERT_TRUE(e.fixture.click("mseg:5:segment:3", header));
    EXPECT_EQ(e.state.selected, 3u);
    EXPECT_FALSE(e.state.drag.has_value());
    EXPECT_TRUE(e.state.pending.empty());

    drag();
    ASSERT_TRUE(e.fixture.click("mseg:5:all-parameters", header));
    EXPECT_TRUE(e.state.all_parameters);
    EXPECT_FALSE(e.state.drag.has_value());
    EXPECT_TRUE(e.state.baseline.has_value());  // reopened
}

// A patch file's value outside its record: nothing drawn, the drag dropped,
// never a stop.
TEST(MsegEditorFrames, AModuleWithABadValueDrawsNothingAndDropsTheDraft) {
    EditorFrames e;
    e.frame();
    e.frame();
    // A copy, so the session keeps its valid module. The bad value, 5e6 against a limit of 1e6, is
    // in segment 2 while the drag is on segment 0: a bad value in any segment stops the whole
    // editor.
    synth::NodeSpec bad = module_in(e.fixture.session(), 5);
    bad.parameters.set(seg(ParameterCode::SegmentValue, 2), synth::MappingValue::binary32(5e6f));
    // Built from the valid module, because starting a drag needs a view and the bad module gives
    // none.
    const MsegView view = view_of(module_in(e.fixture.session(), 5));
    e.state.drag = MsegDrag::start(view, 0, MsegHandle::Point, *view.segment_view_range(0), kInner, {1, 1});
    ASSERT_TRUE(e.state.drag.has_value());
    e.fixture.frame({}, [&](gui::Ui& ui, PanelOutput& out) {
        const MsegEditorOutput result = mseg_editor(ui, {bad, e.fixture.session(), false}, e.state, out.elements);
        EXPECT_FALSE(result.commit.has_value());
        // The output asks for the parameter list, which leaves a way to reach the bad value when
        // the envelope cannot be drawn.
        EXPECT_TRUE(result.list_parameters);
    });
    EXPECT_TRUE(e.fixture.elements().empty());
    EXPECT_FALSE(e.state.drag.has_value());
}

TEST(MsegEditorFrames, EntriesDuringADragAreDropped) {
    EditorFrames e;
    e.frame();
    e.frame();
    const MsegView view = view_of(module_in(e.fixture.session(), 5));
    const ViewRange range = *view.segment_view_range(0);
    int offered = 0;
    // Draws the exact fields alone and counts the frames in which they hand over an entry.
    const auto fields = [&](gui::Ui& ui, PanelOutput& out) {
        const MsegEditorContext context{module_in(e.fixture.session(), 5), e.fixture.session(), false};
        if (mseg_exact_fields(ui, context, view, e.state, out.elements)) ++offered;
    };
    e.fixture.frame(fields);
    // The same typing commits without a drag and is dropped with one.
    e.fixture.type("mseg:5:exact-value", "0.25", fields);
    // The control case: without it, a field that never offers anything would pass the check below.
    EXPECT_EQ(offered, 1);
    e.state.drag = MsegDrag::start(view, 0, MsegHandle::Point, range, kInner, {1.0f, 1.0f});
    ASSERT_TRUE(e.state.drag.has_value());
    e.fixture.type("mseg:5:exact-value", "0.5", fields);
    // Still 1: the second entry was typed in the same way, and the open drag is the one difference
    // that matters.
    EXPECT_EQ(offered, 1);
}

}  // namespace
}  // namespace orrin::vale::workbench

namespace orrin::vale::workbench {
namespace {

// The editor over the session's design, as the inspector draws it.
struct DesignFrames {
    testing::PanelFixture fixture;
    MsegEditorState state;
    std::uint32_t module = 5;
    std::vector<MsegCommit> commits;

    explicit DesignFrames(synth::Patch patch) : fixture(std::move(patch)) {}
    void frame(std::vector<gui::Event> events = {}) {
        fixture.frame(std::move(events), [&](gui::Ui& ui, PanelOutput& out) {
            MsegEditorOutput result =
                mseg_editor(ui, {module_in(fixture.session(), module), fixture.session(), false}, state, out.elements);
            if (result.commit) commits.push_back(std::move(*result.commit));
        });
    }
    // Asks about the last frame alone, so an element drawn earlier and gone since counts as not
    // drawn.
    bool drawn(std::string_view name) const { return fixture.elements().find(name) != nullptr; }
};

// Shortens the generator and then removes what would still point past its end: stored values,
// macro routes and modulations. The segment count must be 1 to 8, since the patch it starts from
// has eight.
synth::Patch segments_patch(std::uint8_t segments) {
    synth::Patch patch = eight_segment_patch();
    for (synth::NodeSpec& node : patch.nodes) {
        if (node.kind.code() == synth::NodeKindCode::FunctionGenerator) {
            node.kind = synth::NodeKind::function_generator(segments, synth::FunctionMode::OneShot);
            // The loop stays inside the shorter list.
            for (const ParameterCode code : {ParameterCode::LoopStart, ParameterCode::LoopEnd,
                                             ParameterCode::SustainPoint, ParameterCode::ReleaseStart}) {
                node.parameters.set(ParameterId{code}, synth::MappingValue::binary32(0.0f));
            }
            // With 3 segments this removes time, value and curve of segments 3 to 7, up to 15
            // stored values.
            for (std::size_t i = segments; i < 8; ++i) {
                for (const ParameterCode code :
                     {ParameterCode::SegmentTime, ParameterCode::SegmentValue, ParameterCode::SegmentCurve}) {
                    node.parameters.remove(seg(code, i));
                }
            }
        }
    }
    // Looks at the parameter's index and not at its node, so a route to an indexed parameter of
    // another node goes as well if the index is too high. Parameters without an index are kept.
    const auto gone = [&](const synth::ParameterKey& key) {
        return key.parameter.is_indexed() && key.parameter.index() >= segments;
    };
    for (synth::MacroSpec& macro : patch.macros) {
        // The macro itself stays, even if it loses all its routes.
        std::erase_if(macro.routes, [&](const synth::MacroRoute& r) { return gone(r.target); });
    }
    std::erase_if(patch.modulations, [&](const synth::ParameterModulation& m) { return gone(m.target); });
    return patch;
}

TEST(MsegEditorDesign, AllParametersDrawsOnlyTheControlRow) {
    DesignFrames e(eight_segment_patch());
    // Set before the first frame, so the plot was never drawn and its elements cannot be left over
    // from an earlier one.
    e.state.all_parameters = true;
    e.frame();
    e.frame();
    EXPECT_TRUE(e.drawn("mseg:5:all-parameters"));
    EXPECT_FALSE(e.drawn("mseg:5:overview"));
    EXPECT_FALSE(e.drawn("mseg:5:plot"));
    EXPECT_FALSE(e.drawn("mseg:5:point"));
    EXPECT_TRUE(e.commits.empty());
}

TEST(MsegEditorDesign, ASecondaryPressDuringADragShowsTheStoredEnvelope) {
    DesignFrames e(eight_segment_patch());
    e.frame();
    e.frame();
    const gui::Pos2 point = e.fixture.element("mseg:5:point")->interact_rect.center();
    // Copied before the drag, as the reference for what the preview has to return to.
    const MsegSegment stored = view_of(module_in(e.fixture.session(), 5)).segments[0];
    e.frame({Harness::move(point), Harness::press(point)});
    e.frame({Harness::move({point.x + 30.0f, point.y - 10.0f})});
    e.frame({Harness::move({point.x + 40.0f, point.y - 10.0f})});
    ASSERT_TRUE(e.state.drag.has_value());
    EXPECT_NE(e.state.scratch.draft.segments[0].duration, stored.duration);  // the preview moved it
    // The secondary button goes down while the primary is still held; this cancels the drag as
    // Escape does.
    e.frame({Harness::press({point.x + 40.0f, point.y - 10.0f}, gui::PointerButton::Secondary)});
    EXPECT_FALSE(e.state.drag.has_value());
    EXPECT_TRUE(e.state.pending.empty());
    // The frame's overview and plot were drawn over the stored envelope.
    EXPECT_EQ(e.state.scratch.draft.segments[0].duration, stored.duration);
    EXPECT_EQ(e.state.scratch.draft.segments[0].target, stored.target);
    // Both buttons come up in one frame. The primary release belongs to a drag that is already
    // gone, so it must not commit.
    e.frame({Harness::release({point.x + 40.0f, point.y - 10.0f}, gui::PointerButton::Secondary),
             Harness::release({point.x + 40.0f, point.y - 10.0f})});
    e.frame();
    EXPECT_TRUE(e.commits.empty());
}

TEST(MsegEditorDesign, AStoredSelectionPastTheLastSegmentShowsTheLast) {
    DesignFrames e(segments_patch(3));
    e.state.selected = 7;
    e.frame();
    // Index 7 in a list of three becomes 2, the last one. The corrected index is written back to
    // the state within the first frame, so later frames start from a valid selection.
    EXPECT_EQ(e.state.selected, 2u);
    EXPECT_TRUE(e.drawn("mseg:5:plot"));
}

}  // namespace
}  // namespace orrin::vale::workbench
