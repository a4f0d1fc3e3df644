// The automation editor's lane draft edits, plot walk and drags, its toolbar
// and audio rules, the tempo editor's points and plot, and the performances
// window, over drafts and over a real performance on a headless session.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/state/performance.hpp"
#include "orrin/vale/views/automation/editing/toolbar.hpp"
#include "orrin/vale/views/automation/editing/window.hpp"
#include "orrin/vale/views/automation/points/selection.hpp"
#include "orrin/vale/views/automation/targets/selector.hpp"
#include "orrin/vale/views/automation/tempo/plot.hpp"
#include "orrin/vale/views/panels/performances/panel.hpp"
#include "performance_fixture.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;
using synth::AutomationCurve;

// Sets nothing but the points. The other fields keep their defaults, so the first lane_preview()
// on such a lane really parses the texts instead of returning an earlier result.
LaneDraft lane_of(std::vector<DraftPoint> points) {
    LaneDraft lane;
    lane.points = std::move(points);
    return lane;
}

TEST(AutomationPoints, AddAndRemoveFollowTheStepTheRangeAndTheLastPoint) {
    // A single point: "Add point" appends at its frame + step, with its value, as Step.
    LaneDraft lane = lane_of({{"100", "0.5", AutomationCurve::Linear}});
    // A lane keeps at least one point, so removal from a single-point lane is refused and changes
    // nothing.
    EXPECT_FALSE(remove_point(lane));
    // The step field is free text. What does not read falls back to 64, and 0 is raised to 1
    // because a step of 0 would put the new point on the frame of the old one. Blanks and a plus
    // sign are accepted.
    EXPECT_EQ(add_point_step("abc"), 64u);
    EXPECT_EQ(add_point_step(" +0 "), 1u);
    EXPECT_EQ(add_point_step("10"), 10u);
    // "letters" does not read, so the step is 64 and the new frame is 100 + 64 = 164, well inside
    // the range end of 1000.
    ASSERT_TRUE(add_point(lane, 1000, add_point_step("letters")));
    EXPECT_EQ(lane.points.back(), (DraftPoint{"164", "0.5", AutomationCurve::Step}));
    // The added point becomes the selected one; the lane started with index 0 as its sole point.
    EXPECT_EQ(lane.selected_point, 1u);
    // Near the range end the step is cut there; at the end nothing is added.
    ASSERT_TRUE(add_point(lane, 200, 64));
    // 164 + 64 = 228 would pass the range end of 200, so the point lands on 200 itself.
    EXPECT_EQ(lane.points.back().frame, "200");
    // The last point already sits on frame 200. Another one there would break the rule of rising
    // frames, so the call reports failure.
    EXPECT_FALSE(add_point(lane, 200, 64));
    // A last point that does not read adds nothing.
    LaneDraft broken = lane_of({{"x", "1", AutomationCurve::Step}});
    // The new frame is computed from the last point's frame text. With "x" there is no base to add
    // the step to.
    EXPECT_FALSE(add_point(broken, 1000, 64));
    // Removing the last point makes the new last point Step and clamps the selection.
    lane.points[1].curve = AutomationCurve::Exponential;
    // Index 2 is the point about to go. Without the clamp the selection would point one past the
    // end of the two points that remain.
    lane.selected_point = 2;
    ASSERT_TRUE(remove_point(lane));
    EXPECT_EQ(lane.points.size(), 2u);
    EXPECT_EQ(lane.selected_point, 1u);
    // This point was set to Exponential just above, so Step here can come from nothing but the
    // removal. A last point has no segment after it for another curve to shape.
    EXPECT_EQ(lane.points.back().curve, AutomationCurve::Step);
    // A frame past u64 saturates to the range end.
    LaneDraft top = lane_of({{"18446744073709551610", "1", AutomationCurve::Step}});
    // Only 5 frames are left above 18446744073709551610, so a plain 64-bit addition of 64 would
    // wrap round to a small frame. The result has to be the range end instead.
    ASSERT_TRUE(add_point(top, std::numeric_limits<std::uint64_t>::max(), 64));
    EXPECT_EQ(top.points.back().frame, "18446744073709551615");
}

TEST(AutomationPoints, ThePreviewNeedsRisingFramesAndFiniteValues) {
    // A draft and whether its texts can be drawn. The points stay text, as the user typed them,
    // because the parse is what is being tested.
    struct Case {
        std::vector<DraftPoint> points;
        bool shown;
    };
    // Equal frames are refused as well as falling ones. "1e999" is well-formed but too large for a
    // double, so it counts as not finite, like "inf". A leading plus is accepted on a frame and a
    // minus is not.
    const std::vector<Case> cases{
        {{{"0", "1", AutomationCurve::Step}, {"10", "2", AutomationCurve::Step}}, true},
        {{{"0", "1", AutomationCurve::Step}, {"0", "2", AutomationCurve::Step}}, false},
        {{{"10", "1", AutomationCurve::Step}, {"5", "2", AutomationCurve::Step}}, false},
        {{{"0", "inf", AutomationCurve::Step}}, false},
        {{{"0", "1e999", AutomationCurve::Step}}, false},
        {{{"-1", "1", AutomationCurve::Step}}, false},
        {{{"+3", "1", AutomationCurve::Step}}, true},
        {{{"0", "one", AutomationCurve::Step}}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        LaneDraft lane = lane_of(cases[i].points);
        EXPECT_EQ(lane_preview(lane).has_value(), cases[i].shown) << i;
        // The flag is cleared for refused drafts too. The failure is remembered like a success,
        // and an unreadable draft is not parsed again until something marks it stale.
        EXPECT_FALSE(lane.preview_stale);
    }
    // Parsed again only after an edit marks it stale.
    LaneDraft lane = lane_of({{"0", "1", AutomationCurve::Step}});
    ASSERT_TRUE(lane_preview(lane));
    // The text is changed without raising preview_stale, so the next call still returns the
    // preview of "1". Code that writes to the points directly has to set the flag itself, as the
    // line further down does.
    lane.points[0].value = "inf";
    EXPECT_TRUE(lane_preview(lane).has_value());
    lane.preview_stale = true;
    EXPECT_FALSE(lane_preview(lane).has_value());
}

TEST(AutomationPoints, TheCurveWalkEvaluatesEachSegmentOnceAndFollowsItsCurve) {
    std::vector<synth::AutomationPoint> points;
    for (std::uint64_t i = 0; i < 4096; ++i) {
        // A point every 10 frames, with its own index as value. On this straight ramp the value at
        // frame f is f / 10, which makes the samples easy to predict; integers this small are
        // exact in binary32.
        points.push_back({i * 10, synth::MappingValue::binary32(static_cast<float>(i)), AutomationCurve::Linear});
    }
    std::vector<double> samples(2048);
    // 4095 segments are spread over 2048 samples, so neighbouring samples lie about 20 frames, or
    // two segments, apart. The walk therefore has to skip segments and cannot visit them one by
    // one.
    const LaneRange range{0, 40950};
    const std::size_t segments = sample_lane(points, range, samples);
    // The returned count is of segments evaluated. It cannot exceed the number of samples when a
    // segment is evaluated at most once, and the lower bound shows that the samples really spread
    // over the lane.
    EXPECT_LE(segments, 2048u);
    EXPECT_GT(segments, 2000u);
    // Both ends of the range are sampled exactly: frame 0 gives 0 and frame 40950 gives 4095.
    EXPECT_EQ(samples.front(), 0.0);
    EXPECT_EQ(samples.back(), 4095.0);
    // The lane rises throughout, so a falling pair of samples would mean that the walk stepped
    // back or took the wrong segment.
    for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_GE(samples[i], samples[i - 1]);
    // One point draws flat; Step holds, Exponential is geometric between positives, clamped.
    std::vector<double> flat(8);
    const std::vector<synth::AutomationPoint> one{{100, synth::MappingValue::binary32(0.25f), AutomationCurve::Step}};
    // The range starts on the lone point and runs 900 frames past it. There is no second point to
    // interpolate towards, so its value fills each sample.
    sample_lane(one, {100, 1000}, flat);
    for (double v : flat) EXPECT_EQ(v, 0.25);
    const synth::AutomationPoint a{0, synth::MappingValue::binary64(1.0), AutomationCurve::Step};
    const synth::AutomationPoint b{100, synth::MappingValue::binary64(100.0), AutomationCurve::Step};
    // The curve of the left point decides the segment. Step holds 1.0 right up to the next point,
    // even though that point is 100.
    EXPECT_EQ(segment_value(a, b, 50), 1.0);
    synth::AutomationPoint exp = a;
    exp.curve = AutomationCurve::Exponential;
    // Halfway between 1 and 100 the geometric value is 1 * 100^0.5 = 10. The tolerance is there
    // because the power is computed in floating point.
    EXPECT_NEAR(segment_value(exp, b, 50), 10.0, 1e-9);
    synth::AutomationPoint lin = a;
    lin.curve = AutomationCurve::Linear;
    // Halfway on a line: 1 + 99 * 0.5 = 50.5, exact in binary.
    EXPECT_EQ(segment_value(lin, b, 50), 50.5);
    // Frame 200 lies past the segment's end at 100. The position is held at the end, so the value
    // is 100 and not the 199 a continued line would give.
    EXPECT_EQ(segment_value(lin, b, 200), 100.0);
}

TEST(AutomationPoints, ADraggedVertexStopsOneFrameBeforeItsNeighbours) {
    LaneDraft lane = lane_of({{"0", "0", AutomationCurve::Step},
                              {"500", "0.5", AutomationCurve::Linear},
                              {"600", "1", AutomationCurve::Step}});
    // With a plot 100 units wide, one unit in x is 10 frames. The value axis runs upwards while y
    // runs downwards, so y = 0 is value 1 and y = 100 is value 0.
    const LaneRange range{0, 1000};
    const PlotArea area{0.0f, 100.0f, 0.0f, 100.0f};
    const ValueAxis axis{0.0, 1.0};
    // Starting the drag fixes the frames the vertex may take: one past the neighbour at 0 and one
    // short of the neighbour at 600. Frames stay strictly rising whatever the pointer does.
    ASSERT_TRUE(begin_drag(lane, 1, range));
    EXPECT_EQ(lane.drag->lower, 1u);
    EXPECT_EQ(lane.drag->upper, 599u);
    // Past the next point (x = 90 % → frame 900): stops at 599; y at the top → 1.
    ASSERT_TRUE(drag_to(lane, std::nullopt, {90.0f, 0.0f}, area, axis));
    // The missing previous position makes this first move map both coordinates. Frame 900 is then
    // cut to the upper limit.
    EXPECT_EQ(lane.points[1].frame, "599");
    EXPECT_EQ(lane.points[1].value, "1");
    // A drag rewrites the frame and the value; the curve the user chose for the point stays.
    EXPECT_EQ(lane.points[1].curve, AutomationCurve::Linear);
    // Only the moved coordinate is mapped again: y alone keeps the frame.
    ASSERT_TRUE(drag_to(lane, std::pair{90.0f, 0.0f}, {90.0f, 75.0f}, area, axis));
    // x is 90 in both positions, so the frame is left as it is. Mapping it again could shift a
    // frame that was typed exactly, just because the pointer moved vertically.
    EXPECT_EQ(lane.points[1].frame, "599");
    // y = 75 of 100 from the top is a quarter of the way up the axis, so 0.25.
    EXPECT_EQ(lane.points[1].value, "0.25");
    // Before the previous point: one frame after it.
    ASSERT_TRUE(drag_to(lane, std::pair{90.0f, 75.0f}, {-50.0f, 75.0f}, area, axis));
    // x = -50 lies outside the plot and would map below frame 0; the lower limit turns it into 1.
    EXPECT_EQ(lane.points[1].frame, "1");
    // Not finite: nothing. A neighbour that moved under it ends the drag.
    EXPECT_FALSE(drag_to(lane, std::nullopt, {std::numeric_limits<float>::quiet_NaN(), 1.0f}, area, axis));
    // The limits were taken from a neighbour at 600. With it at 700 they no longer describe the
    // draft, so the next move is refused and the drag is dropped.
    lane.points[2].frame = "700";
    EXPECT_FALSE(drag_to(lane, std::nullopt, {50.0f, 50.0f}, area, axis));
    EXPECT_FALSE(lane.drag.has_value());
}

TEST(AutomationPoints, AChoiceValueNamesItsChoiceOrSaysItIsInvalid) {
    // The id is 7 and the kind is global. The same id with another kind is a different control, as
    // the last checks show.
    synth::AutomationTarget priority{0, 0, 7, synth::kGlobalTargetKind, 0};
    const auto choices = value_choices(priority);
    ASSERT_EQ(choices.size(), 3u);
    // The value text is read as the number of a choice, so "2" picks one of the three.
    EXPECT_EQ(choice_closed_text(choices, {"0", "2", AutomationCurve::Step}, false), "Lowest key");
    // A number outside the choices and a text that is no number both stay visible in the closed
    // box, so the user can see what the draft holds.
    EXPECT_EQ(choice_closed_text(choices, {"0", "7", AutomationCurve::Step}, false), "Invalid choice: 7");
    EXPECT_EQ(choice_closed_text(choices, {"0", "high", AutomationCurve::Step}, false), "Invalid choice: high");
    EXPECT_TRUE(value_choices({0, 0, 0, synth::kGlobalTargetKind, 0}).empty());  // attack is a number
    EXPECT_TRUE(value_choices({0, 0, 7, 3, 0}).empty());                         // a module parameter
    // An id of 300 gives an empty list, which callers see just like a control that takes numbers.
    EXPECT_TRUE(value_choices({0, 0, 300, synth::kGlobalTargetKind, 0}).empty());
}

// Made to match replaying_snapshot(): identity 7 and revision 3 are the pair in its saved_binding.
// Change one side alone and live curve editing becomes unavailable.
service::PerformanceView replaying_view() {
    service::PerformanceView view;
    view.authoring_open = true;
    view.document_identity = 7;
    view.revision = 3;
    return view;
}

service::PlaybackSnapshot replaying_snapshot() {
    service::PlaybackSnapshot s;
    s.audio_running = s.performance_replay = s.saved_controls_open = true;
    // The document and revision that the replay was started from, compared with the view's own
    // identity and revision.
    s.saved_binding = std::pair<std::uint64_t, std::uint64_t>{7, 3};
    return s;
}

TEST(AutomationToolbar, LiveCurveEditingNeedsEveryConditionAtOnce) {
    using Change = void (*)(service::PerformanceView&, service::PlaybackSnapshot&);
    // Each row after the first breaks a single condition and leaves the others true, so a failure
    // names the condition that is not checked. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    const std::vector<std::pair<const char*, Change>> cases{
        {"all hold", [](service::PerformanceView&, service::PlaybackSnapshot&) {}},
        {"no editable performance",
         [](service::PerformanceView& v, service::PlaybackSnapshot&) { v.authoring_open = false; }},
        {"being prepared", [](service::PerformanceView& v, service::PlaybackSnapshot&) { v.task_running = true; }},
        {"audio stopped", [](service::PerformanceView&, service::PlaybackSnapshot& s) { s.audio_running = false; }},
        {"audio starting", [](service::PerformanceView&, service::PlaybackSnapshot& s) { s.audio_opening = true; }},
        {"no replay", [](service::PerformanceView&, service::PlaybackSnapshot& s) { s.performance_replay = false; }},
        {"controls closed",
         [](service::PerformanceView&, service::PlaybackSnapshot& s) { s.saved_controls_open = false; }},
        {"another document",
         [](service::PerformanceView&, service::PlaybackSnapshot& s) {
             // The revision still matches; the different identity alone has to be enough to
             // refuse.
             s.saved_binding = std::pair<std::uint64_t, std::uint64_t>{8, 3};
         }},
        {"an older revision", [](service::PerformanceView& v, service::PlaybackSnapshot&) { v.revision = 4; }},
    };
    for (const auto& [name, change] : cases) {
        // Both sides are built afresh for each row. Otherwise the change of one row would still be
        // in force for the next and hide a missing check.
        service::PerformanceView view = replaying_view();
        service::PlaybackSnapshot snapshot = replaying_snapshot();
        change(view, snapshot);
        // The name is wrapped in a string_view so that the text is compared; two const char* would
        // compare as addresses.
        EXPECT_EQ(live_curve_edit_available(view, snapshot), std::string_view(name) == "all hold") << name;
    }
}

TEST(AutomationToolbar, ADraftDisablesLanesAndHistoryAndAudioDecidesTheNote) {
    AutomationEditorState editor;
    service::PerformanceView view = replaying_view();
    view.undo_allowed = view.redo_allowed = true;
    view.undo_label = "Edit performance curves";
    editor.selected_lane = 0;
    // A default snapshot has audio neither running nor opening, which is the plain case for
    // editing.
    service::PlaybackSnapshot stopped;
    AutomationToolbar bar = automation_toolbar(editor, view, stopped);
    EXPECT_TRUE(bar.remove_lane && bar.undo && bar.redo);
    EXPECT_FALSE(bar.apply || bar.discard || bar.new_lane);  // no performance head: no New lane
    EXPECT_EQ(bar.undo_hover, "Edit performance curves");
    // redo_label was left unset, so the hover falls back to the fixed text although redo itself is
    // allowed.
    EXPECT_EQ(bar.redo_hover, kNoLaterEditText);
    editor.unapplied_changes = true;
    bar = automation_toolbar(editor, view, stopped);
    // Undo, redo and lane changes would replace the document under the draft, so they wait until
    // the user applies or discards it. The permissions in the view are still set; the draft alone
    // turns the buttons off.
    EXPECT_FALSE(bar.remove_lane || bar.undo || bar.redo || bar.new_lane || bar.keep_draft);
    EXPECT_TRUE(bar.apply && bar.discard);
    // With audio stopped there is nothing to warn about, draft or not.
    EXPECT_EQ(automation_audio_note(editor, view, stopped), std::nullopt);
    // An unconfirmed live draft with audio stopped: "Keep draft", enabled even while not editable.
    view.retained_update = true;
    view.task_running = true;
    bar = automation_toolbar(editor, view, stopped);
    EXPECT_TRUE(bar.keep_draft && bar.discard);
    // Apply gives way to Keep draft while the retained update waits; Discard remains as the other
    // way out.
    EXPECT_FALSE(bar.apply);
    // Cleared again because a running task would on its own block the editing checks that follow.
    view.task_running = false;
    // Audio running on the Tempo tab: nothing editable, its own note.
    editor.tempo_tab = true;
    // This snapshot matches the view's identity and revision, so live curve editing is possible
    // and the tab is the one thing that forbids it next.
    const service::PlaybackSnapshot live = replaying_snapshot();
    EXPECT_FALSE(automation_editing_allowed(editor, view, live));
    EXPECT_EQ(automation_audio_note(editor, view, live), kTempoAudioNote);
    editor.tempo_tab = false;
    // Same view and snapshot as before with the tab switched back. The draft and the retained
    // update are both still set, and neither of them blocks editing.
    EXPECT_TRUE(automation_editing_allowed(editor, view, live));
    EXPECT_EQ(automation_audio_note(editor, view, live), kLiveEditNote);
    service::PlaybackSnapshot other = live;
    // Audio still runs but no longer replays the performance, so edits could not be heard in it.
    // The note changes from live editing to asking for audio to be stopped.
    other.performance_replay = false;
    EXPECT_FALSE(automation_editing_allowed(editor, view, other));
    EXPECT_EQ(automation_audio_note(editor, view, other), kStopAudioNote);
    service::PlaybackSnapshot opening;
    // Audio that is still opening counts as running here: same note and no editing, although
    // audio_running is false.
    opening.audio_opening = true;
    EXPECT_EQ(automation_audio_note(editor, view, opening), kStopAudioNote);
    EXPECT_FALSE(automation_editing_allowed(editor, view, opening));
}

// Rows hold the texts as typed. The form counts as enabled but not as changed, so a test can tell
// whether a later call marks it.
app::TempoForm tempo_form(std::vector<app::TempoRow> rows) {
    app::TempoForm form;
    form.rows = std::move(rows);
    form.enabled = true;
    return form;
}

TEST(TempoEditor, PointsAddRemoveAndPlotRange) {
    app::TempoForm form;
    // A new form already holds one row, and like a lane it may not lose its last one.
    EXPECT_EQ(form.rows.size(), 1u);
    EXPECT_FALSE(tempo_remove_point(form));
    // A refused removal leaves the form unmarked, so it does not look like an edit waiting to be
    // applied.
    EXPECT_FALSE(form.changed);
    form = tempo_form({{"0", "120", 0}, {"3", "90", 1}});
    form.selected = 1;
    ASSERT_TRUE(tempo_add_point(form));
    // One quarter note after the last row, 3 + 1 = 4, with that row's tempo of 90. The third field
    // starts at 0 and is not copied from the row before, which had 1.
    EXPECT_EQ(form.rows.back(), (app::TempoRow{"4", "90", 0}));
    EXPECT_EQ(form.selected, 2u);
    EXPECT_TRUE(form.changed);
    ASSERT_TRUE(tempo_remove_point(form));
    // The removed row was the selected one, so the selection falls back from 2 to the row that is
    // now last.
    EXPECT_EQ(form.selected, 1u);
    // No step left past 2^53, and none after a row that does not read.
    app::TempoForm top = tempo_form({{"0", "120", 0}, {"9007199254740992", "120", 0}});
    // 9007199254740992 is 2^53, where a double can no longer hold the next integer. Adding 1 gives
    // the same position back, and two rows may not share one, so the call refuses.
    EXPECT_FALSE(tempo_add_point(top));
    app::TempoForm letters = tempo_form({{"0", "fast", 0}});
    EXPECT_FALSE(tempo_add_point(letters));
    // All at 100 BPM: 90..110; x at least 4.
    const auto flat = tempo_preview_points(tempo_form({{"0", "100", 0}, {"2", "100", 0}}));
    ASSERT_TRUE(flat);
    // With a single tempo there is no span, so a tenth of 100 is added on both sides. The last row
    // is at 2, which is below the minimum width of 4.
    EXPECT_EQ(tempo_plot_range(*flat), (TempoPlotRange{4.0, 90.0, 110.0}));
    // A span widens by 15 %, a low tempo by at least 1, floored at 0 and capped.
    const auto wide = tempo_preview_points(tempo_form({{"0", "60", 0}, {"8", "160", 0}}));
    // The margin here is 16 on each side, giving 44 and 176. That is a tenth of the top tempo of
    // 160, and more than 15 % of the span of 100, which would be 15.
    EXPECT_EQ(tempo_plot_range(*wide), (TempoPlotRange{8.0, 44.0, 176.0}));
    const auto slow = tempo_preview_points(tempo_form({{"0", "0.5", 0}}));
    // A tenth of 0.5 is below the least margin of 1, so 1 is used: 0.5 + 1 = 1.5 above, while 0.5
    // - 1 is raised to 0 below.
    EXPECT_EQ(tempo_plot_range(*slow), (TempoPlotRange{4.0, 0.0, 1.5}));
    const auto fast = tempo_preview_points(tempo_form({{"0", "1000000", 0}}));
    EXPECT_EQ(tempo_plot_range(*fast).upper, 1000000.0);
    EXPECT_EQ(tempo_bound_label(110.0), "110.0 BPM");
    EXPECT_EQ(tempo_range_label(4.0), "0 … 4.00 quarter notes");
    std::vector<double> samples(5);
    // The walk covers 0 to 8 quarter notes and begins on the first point, so its first sample is
    // that point's tempo.
    ASSERT_TRUE(sample_tempo(*wide, 8.0, samples));
    EXPECT_EQ(samples.front(), 60.0);
}

TEST(TempoEditor, UnreadableOrUnorderedPointsHideThePreviewAndApplyIsRefused) {
    // In order: a tempo of zero, a tempo that is no number, a first row that does not start at 0,
    // two rows at one position, and a negative tempo.
    for (const std::vector<app::TempoRow>& rows :
         std::vector<std::vector<app::TempoRow>>{{{"0", "0", 0}},
                                                 {{"0", "fast", 0}},
                                                 {{"1", "120", 0}},
                                                 {{"0", "120", 0}, {"0", "100", 0}},
                                                 {{"0", "-5", 0}}}) {
        app::TempoForm form = tempo_form(rows);
        EXPECT_FALSE(tempo_preview_points(form).has_value()) << rows.back().tempo;
        // Apply goes through build_tempo_map, so a form that cannot be previewed must not build
        // either. The two are checked side by side to keep them from drifting apart.
        EXPECT_FALSE(app::build_tempo_map(form).has_value()) << rows.back().tempo;
    }
}

// The preview takes the documents' tempo rule, (0, 1000000] BPM, as Apply
// does; the plot's range stays within 0..1000000 and never inverts, whatever
// the tempos it is given.
TEST(TempoEditor, ThePreviewTakesTheDocumentsTempoRuleAndTheRangeNeverInverts) {
    // The smallest positive double. It tests that the lower bound excludes 0 itself and nothing
    // above it.
    const double smallest = std::numeric_limits<double>::denorm_min();
    const struct {
        double bpm;
        bool previewed;
    } cases[] = {{smallest, true}, {1'000'000.0, true}, {1'100'000.0, false}, {1e300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bpm);
        // The tempo goes through the application's own formatter, so the text has to carry even
        // the smallest double without turning into 0.
        app::TempoForm form = tempo_form({{"0", app::format_tempo_row({0.0, c.bpm, {}}).tempo, 0}});
        EXPECT_EQ(tempo_preview_points(form).has_value(), c.previewed);
        EXPECT_EQ(app::build_tempo_map(form).has_value(), c.previewed);
        // The range function is called with points directly, past the preview's check, so it also
        // meets tempos the preview refuses. One list holds the tempo alone, the other beside an
        // ordinary 100.
        for (const std::vector<synth::TempoPoint>& points :
             {std::vector<synth::TempoPoint>{{0.0, c.bpm, {}}}, {{0.0, 100.0, {}}, {1.0, c.bpm, {}}}}) {
            const TempoPlotRange range = tempo_plot_range(points);
            EXPECT_GE(range.lower, 0.0);
            // With 1e300 alone, cutting just the upper end to 1000000 would leave the lower end
            // far above it. Both ends have to be held in the limits.
            EXPECT_LE(range.lower, range.upper);
            EXPECT_LE(range.upper, 1'000'000.0);
        }
    }
}

TEST(TempoEditor, DragsKeepTheFirstPositionAndStayBetweenNeighbours) {
    const auto points = *tempo_preview_points(tempo_form({{"0", "100", 0}, {"2", "100", 0}, {"3", "100", 0}}));
    // Four quarter notes across 100 units make 25 units each, and the middle of the height is 100
    // BPM.
    const TempoPlotRange range = tempo_plot_range(points);  // x 0..4, 90..110
    const PlotArea area{0.0f, 100.0f, 0.0f, 100.0f};
    // The first point: only its tempo follows (y at the top → 110).
    EXPECT_EQ(tempo_drag(points, 0, {80.0f, 0.0f}, area, range), (std::pair{0.0, 110.0}));
    // Between its neighbours it moves; onto or past one it stays.
    EXPECT_EQ(tempo_drag(points, 1, {50.0f, 50.0f}, area, range), (std::pair{2.0, 100.0}));
    // x = 25 is position 1, strictly between the neighbours at 0 and 2... 3.
    EXPECT_EQ(tempo_drag(points, 1, {25.0f, 50.0f}, area, range), (std::pair{1.0, 100.0}));
    // x = 75 is position 3, exactly on the next point. The whole move is refused, tempo included,
    // rather than cut to just before the neighbour as a lane drag is.
    EXPECT_EQ(tempo_drag(points, 1, {75.0f, 50.0f}, area, range), std::nullopt);
    EXPECT_EQ(tempo_drag(points, 1, {0.0f, 50.0f}, area, range), std::nullopt);
    // A zero range still gives a positive tempo.
    EXPECT_GT(tempo_drag(points, 0, {0.0f, 100.0f}, area, {4.0, 0.0, 0.0})->second, 0.0);
    app::TempoForm form = tempo_form({{"0", "100", 0}, {"2", "100", 0}});
    // tempo_drag only computes a position and a tempo; this call writes them into the row as text
    // and marks the form changed.
    apply_tempo_drag(form, 1, {1.5, 104.25});
    EXPECT_EQ(form.rows[1], (app::TempoRow{"1.5", "104.25", 0}));
    EXPECT_TRUE(form.changed);
}

TEST(PerformancesPanel, TextsAndButtonRules) {
    // Frames divided by the sample rate: 72000 / 48000 = 1.5, with two decimals.
    EXPECT_EQ(seconds_text(72000, 48000), "1.50");
    // A rate of 0 shows as zero seconds instead of dividing by it.
    EXPECT_EQ(seconds_text(1, 0), "0.00");
    PerformanceSummary summary{"New performance", 72000, 48000, 12, 2, true};
    EXPECT_EQ(performance_summary_text(summary), "1.50 s · 48000 Hz · 12 commands · 2 sound changes · Unsaved");
    summary.unsaved = false;
    EXPECT_EQ(performance_summary_text(summary), "1.50 s · 48000 Hz · 12 commands · 2 sound changes · Saved");
    service::RecordingStatus recording;
    EXPECT_EQ(recording_note(recording), std::nullopt);
    // Any set flag is enough for the text about missing events.
    recording.gap_flags = 1;
    EXPECT_EQ(recording_note(recording), std::string(kMissingEventsText));
    recording.error = "Recording buffer full";
    // The gap flag is still set, so this also shows that an error takes precedence over the
    // missing events.
    EXPECT_EQ(recording_note(recording), "Recording buffer full");

    service::PerformanceView view;
    service::PlaybackSnapshot snapshot;
    EXPECT_EQ(session_shown(snapshot), SessionShown::Nothing);
    PerformanceButtons buttons = performance_buttons(view, snapshot, false);
    EXPECT_TRUE(buttons.record && buttons.save && buttons.replay);
    snapshot.audio_running = true;
    EXPECT_EQ(session_shown(snapshot), SessionShown::Live);
    buttons = performance_buttons(view, snapshot, false);
    // Recording and replay would both need the audio that is already in use. Saving does not, so
    // it stays available.
    EXPECT_FALSE(buttons.record || buttons.replay);
    EXPECT_TRUE(buttons.save);
    snapshot = {};
    // The last argument stands for a waiting curve draft. Saving or replaying would leave that
    // draft out, while recording is not held up by it.
    buttons = performance_buttons(view, snapshot, true);
    EXPECT_TRUE(buttons.record);
    EXPECT_FALSE(buttons.save || buttons.replay);
    snapshot.recording = service::RecordingStatus{};
    EXPECT_EQ(session_shown(snapshot), SessionShown::Recording);
    EXPECT_FALSE(performance_buttons(view, snapshot, false).save);
    // The recording from above is still in the snapshot, so Replay is shown ahead of Recording
    // when both are present.
    snapshot.audio_running = snapshot.performance_replay = true;
    EXPECT_EQ(session_shown(snapshot), SessionShown::Replay);
}

// A performance adopted on a headless session, drawn in both windows.
struct EditorOnSession {
    app::testing::HeadlessApp app;
    // Built from app, so app has to stay declared before it: members are initialised in the order
    // of declaration.
    app::AppState state = app.state();
    gui::testing::Harness h;
    // Emptied and filled again by each drawn frame. A record found in it must not be used after
    // the next frame; copy its position first.
    workbench::NamedElementList elements;
    // Frames append to this and do not clear it. Tests clear it themselves before checking that a
    // click queued nothing.
    std::vector<app::AppAction> actions;

    EditorOnSession() { state.performance.stream = service::EngineStream{}; }
    // A failed ASSERT in a helper returns from the helper and not from the test, so the test body
    // goes on after it.
    void adopt() {
        ASSERT_TRUE(
            service::adopt_recorded_performance(state.performance, service::performance_test::chord_project(48000)));
    }
    void add_lane() { edit(service::performance_test::curve_edit(800.0f)); }
    // A performance with one Cutoff lane, open in the editor.
    void open_one_lane() {
        // The order matters: edit() dereferences the authoring state that adopting provides, and
        // the editor can only open a lane that the document already holds when it is refreshed.
        adopt();
        add_lane();
        state.automation.refresh_document(view());
    }
    // Takes the same two steps as a real edit, authoring an entry from a request and then
    // consuming it, so the document becomes a new one. The editor is not told; tests refresh or
    // reload it when they want it to follow.
    void edit(std::vector<sound_design::PerformanceEdit> edits) {
        auto& authoring = *state.performance.authoring;
        auto entry = sound_design::author_performance_entry(authoring.request("Curve"), std::move(edits));
        ASSERT_TRUE(entry) << entry.error().message();
        ASSERT_TRUE(authoring.consume(std::move(*entry)).value());
    }
    service::PerformanceView view() const { return service::performance_view(state.performance); }
    void automation_frame(std::vector<gui::Event> events = {}) {
        // View and snapshot are taken once before the frame, so everything drawn in it agrees on
        // one state.
        const service::PerformanceView v = view();
        const service::PlaybackSnapshot snapshot = app.session->snapshot();
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            // Cleared as the drawing starts, so a widget that is no longer drawn cannot be found
            // under its old name.
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                automation_window_body(ui, state.automation, {snapshot, v}, actions, elements);
            });
        });
    }
    void performances_frame(std::vector<gui::Event> events = {}) {
        const service::PerformanceView v = view();
        const service::PlaybackSnapshot snapshot = app.session->snapshot();
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                performance_recording_panel(ui, {snapshot, v}, state.automation, actions, elements);
            });
        });
    }
    // The element must have been drawn by an earlier frame. Press and release go into separate
    // frames, as the window has to see the button held before it is let go.
    void click(std::string_view element, const std::function<void(std::vector<gui::Event>)>& frame) {
        const auto* found = elements.find(element);
        ASSERT_NE(found, nullptr) << element;
        // A copy, because the first frame below empties the list that found points into.
        const gui::Pos2 at = found->rect.center();
        frame({gui::testing::Harness::move(at), gui::testing::Harness::press(at)});
        frame({gui::testing::Harness::release(at)});
    }
};

TEST(AutomationWindow, WithoutAPerformanceOnlyTheInstructionShows) {
    EditorOnSession e;
    e.automation_frame();
    EXPECT_EQ(e.elements.find("automation-tab-parameters"), nullptr);
    EXPECT_EQ(e.elements.find("automation-new"), nullptr);
}

TEST(AutomationWindow, ANewLaneOpensForEditingAndItsPointButtonsFollowThePoints) {
    EditorOnSession e;
    e.adopt();
    e.automation_frame();
    ASSERT_NE(e.elements.find("automation-new"), nullptr);
    EXPECT_NE(e.elements.find("automation-quantum"), nullptr);
    EXPECT_EQ(e.elements.find("automation-plot"), nullptr);  // no draft yet
    e.click("automation-new", [&](auto events) { e.automation_frame(std::move(events)); });
    // The click queues an action and leaves the draft alone. Nothing in this fixture carries out
    // queued actions, so the draft is opened by hand next.
    ASSERT_EQ(e.actions, (std::vector<app::AppAction>{app::actions::NewAutomationLane{}}));
    const service::PerformanceView view = e.view();
    ASSERT_TRUE(e.state.automation.new_lane_draft(*(**view.head).automation));
    e.automation_frame();
    // Rows and vertices carry the index of their point after the colon; the new draft has a single
    // point, index 0.
    for (const char* name : {"automation-plot", "automation-add-point", "automation-remove-point", "automation-frame",
                             "automation-value", "automation-curve", "automation-point-row:0", "automation-point:0",
                             "automation-target-kind", "automation-node"}) {
        EXPECT_NE(e.elements.find(name), nullptr) << name;
    }
    // "Add point" appends at the first frame + the document's step.
    const std::string first = e.state.automation.lane->points[0].frame;
    e.click("automation-add-point", [&](auto events) { e.automation_frame(std::move(events)); });
    ASSERT_EQ(e.state.automation.lane->points.size(), 2u);
    // The expected frame is computed from the two texts the editor shows, so the check does not
    // depend on where a new lane starts.
    EXPECT_EQ(e.state.automation.lane->points[1].frame,
              std::to_string(std::stoull(first) + std::stoull(e.state.automation.quantum_text)));
    EXPECT_TRUE(e.state.automation.unapplied_changes);
    // With the draft waiting, "New lane" records nothing.
    e.actions.clear();
    e.click("automation-new", [&](auto events) { e.automation_frame(std::move(events)); });
    EXPECT_TRUE(e.actions.empty());
    // Apply builds the quantum and the new lane.
    e.state.automation.quantum_text = "abc";
    // The step falls back to a default when it does not read, but the draft as a whole does not:
    // an unreadable quantum refuses it with its own message.
    EXPECT_EQ(performance_draft_guard(e.state.automation, e.view()).error(), kQuantumText);
}

TEST(AutomationWindow, AnAppliedLaneReopensAfterTheDocumentChanges) {
    EditorOnSession e;
    e.open_one_lane();
    AutomationEditorState& editor = e.state.automation;
    ASSERT_EQ(editor.selected_lane, 0u);
    ASSERT_TRUE(editor.lane);
    // Built from the project as it is now and still used after the edits below, which change the
    // quantum and no control.
    const synth::AutomationTargetIndex index((**e.view().head).automation->project());
    std::string row;
    lane_row_text_into(row, index, editor.lane->target);
    EXPECT_EQ(row.substr(0, 6), "Cutoff");
    editor.lane->selected_point = 0;
    e.edit({sound_design::performance_edits::SetQuantum{128}});  // a new document
    // With no draft waiting, the editor follows the new document: same lane, freshly read, with
    // the quantum text now 128.
    reload_after_document_change(editor, e.view());
    EXPECT_EQ(editor.selected_lane, 0u);
    ASSERT_TRUE(editor.lane);
    EXPECT_FALSE(editor.unapplied_changes);
    EXPECT_EQ(editor.quantum_text, "128");
    // A draft outlives a document change until it is applied or discarded.
    editor.unapplied_changes = true;
    editor.lane->points[0].value = "1234";
    // The document the draft was begun on, kept to show that the refresh below does not move the
    // editor to the newer one.
    const auto identity = editor.document;
    e.edit({sound_design::performance_edits::SetQuantum{256}});
    editor.refresh_document(e.view());
    EXPECT_EQ(editor.document, identity);
    ASSERT_TRUE(editor.lane);
    EXPECT_EQ(editor.lane->points[0].value, "1234");
    EXPECT_EQ(editor.quantum_text, "128");
    // The editor still belongs to the document with quantum 128 while the head now has 256.
    // Applying would build on a document that is no longer current, so the guard refuses.
    EXPECT_EQ(performance_draft_guard(editor, e.view()).error(), kDraftStaleText);
    editor.unapplied_changes = false;
    // Retargeting to the same control changes nothing; to a global control keeps the user's points.
    LaneDraft& lane = *editor.lane;
    EXPECT_TRUE(retarget(lane, lane.target, index));
    // Finds a control of the asked kind for this lane; the result is empty when there is none, so
    // it is checked before use.
    const auto global = fit_target(index, lane.target, synth::kGlobalTargetKind);
    ASSERT_TRUE(global);
    ASSERT_TRUE(retarget(lane, *global, index));
    EXPECT_EQ(lane.target.kind, synth::kGlobalTargetKind);
    EXPECT_EQ(lane.points.size(), 1u);
    // Only the track differs from a target that was just accepted, so the refusal comes from the
    // missing track.
    synth::AutomationTarget missing = lane.target;
    missing.track = 9;
    EXPECT_EQ(retarget(lane, missing, index).error(), kTargetUnavailableText);
}

// The plot takes the presses for its vertices: a click selects the vertex
// under it, a drag moves the one it began on, and only that one.
TEST(AutomationWindow, AClickSelectsTheVertexUnderItAndADragMovesOnlyThatOne) {
    EditorOnSession e;
    e.open_one_lane();
    const auto frame = [&](auto events) { e.automation_frame(std::move(events)); };
    // The quantum text doubles as the step of "Add point", so the three vertices end up 2000
    // frames apart.
    e.state.automation.quantum_text = "2000";  // vertices far enough apart not to overlap
    e.automation_frame();
    e.click("automation-add-point", frame);
    e.click("automation-add-point", frame);
    e.automation_frame();
    auto& lane = *e.state.automation.lane;
    ASSERT_EQ(lane.points.size(), 3u);
    e.click("automation-point:0", frame);
    EXPECT_EQ(lane.selected_point, 0u);
    e.automation_frame();
    // A copy of the texts, since lane refers to the live draft that the drag is about to change.
    const std::vector<DraftPoint> before = lane.points;
    const gui::Pos2 at = e.elements.find("automation-point:1")->rect.center();
    e.automation_frame({gui::testing::Harness::move(at), gui::testing::Harness::press(at)});
    // The pointer moves twice with the button held, so the drag has to carry on over frames and
    // not just react to the press.
    e.automation_frame({gui::testing::Harness::move({at.x, at.y - 10.0f})});
    e.automation_frame({gui::testing::Harness::move({at.x, at.y - 30.0f})});
    e.automation_frame({gui::testing::Harness::release({at.x, at.y - 30.0f})});
    EXPECT_EQ(lane.selected_point, 1u);
    EXPECT_FALSE(lane.drag.has_value());
    EXPECT_EQ(lane.points[0].value, before[0].value);
    EXPECT_EQ(lane.points[2].value, before[2].value);
    EXPECT_NE(lane.points[1].value, before[1].value);
    // The pointer's x did not change, and a coordinate that did not move is not mapped back to a
    // frame.
    EXPECT_EQ(lane.points[1].frame, before[1].frame) << "a vertical drag keeps the frame";
    // A press on the plot away from every vertex selects none.
    const auto* plot = e.elements.find("automation-plot");
    ASSERT_NE(plot, nullptr);
    e.click("automation-plot", frame);
    // The earlier selection survives a press that hits no vertex, and no drag is begun.
    EXPECT_EQ(lane.selected_point, 1u);
    EXPECT_FALSE(lane.drag.has_value());
}

// Idle with a lane open, the window's frame keeps its texts, samples and
// target index from the frames before.
TEST(AutomationWindow, ASettledFrameAllocatesNothing) {
    EditorOnSession e;
    e.open_one_lane();
    // Taken once and reused, so the frames get identical input and nothing but the window itself
    // could cause new work.
    const service::PerformanceView v = e.view();
    const service::PlaybackSnapshot snapshot = e.app.session->snapshot();
    std::uint64_t allocations = 0;
    const auto counted = [&] {
        e.h.run_frame({}, [&](gui::Context& ctx) {
            e.elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                // Counted from inside the panel and on this thread, so what the harness and the
                // panel allocate for themselves stays out.
                const std::uint64_t start = orrin::testing::thread_heap_counts().allocations;
                automation_window_body(ui, e.state.automation, {snapshot, v}, e.actions, e.elements);
                allocations = orrin::testing::thread_heap_counts().allocations - start;
            });
        });
    };
    // The first frames may allocate while they build the texts, samples and index and grow their
    // buffers; the frame after them is the one that is judged.
    for (int i = 0; i < 4; ++i) counted();
    // Makes sure the lane was really drawn. An empty window would also allocate nothing and prove
    // little.
    ASSERT_NE(e.elements.find("automation-point:0"), nullptr);
    counted();
    // The count is assigned and not added up, so it holds the last frame alone.
    EXPECT_EQ(allocations, 0u);
}

TEST(AutomationWindow, TheLastOfFourThousandNinetySixLanesDisablesNewLane) {
    EditorOnSession e;
    e.adopt();
    std::vector<sound_design::PerformanceEdit> edits;
    // Copies the usual one-lane edit and moves its first point, so the lanes differ in their frame
    // and share one control.
    const auto lane_at = [](std::uint64_t frame) {
        auto edit = service::performance_test::curve_edit(800.0f);
        std::get<sound_design::performance_edits::AddLane>(edit.front()).lane.points.front().frame = frame;
        return edit;
    };
    // Lanes of one control may not overlap: one point each, 10 frames apart.
    for (std::uint64_t i = 0; i + 1 < synth::kMaxAutomationLanes; ++i) edits.push_back(lane_at(100 + 10 * i).front());
    // All lanes but one go in as a single edit. Their frames run from 100 to 100 + 10 * 4094 =
    // 41040.
    e.edit(std::move(edits));
    AutomationEditorState& editor = e.state.automation;
    editor.refresh_document(e.view());
    const service::PlaybackSnapshot stopped;
    ASSERT_EQ((**e.view().head).automation->lanes().size(), synth::kMaxAutomationLanes - 1);
    EXPECT_TRUE(automation_toolbar(editor, e.view(), stopped).new_lane);
    // Frame 47000 lies behind all the others, so the last lane overlaps none of them.
    e.edit(lane_at(47000));
    editor.refresh_document(e.view());
    ASSERT_EQ((**e.view().head).automation->lanes().size(), synth::kMaxAutomationLanes);
    EXPECT_FALSE(automation_toolbar(editor, e.view(), stopped).new_lane);
    e.automation_frame();
    e.actions.clear();
    // The rule is checked on the drawn button too: a click on it must queue no action.
    e.click("automation-new", [&](auto events) { e.automation_frame(std::move(events)); });
    EXPECT_TRUE(e.actions.empty());
}

// The picker under the kind box is the workbench's filtered one of the kind;
// a row chosen there moves the lane's target.
TEST(AutomationWindow, TheTargetPickerChoosesTheControlThroughTheFilteredPickers) {
    EditorOnSession e;
    e.open_one_lane();
    AutomationEditorState& editor = e.state.automation;
    ASSERT_TRUE(editor.lane);
    const auto frame = [&](auto events) { e.automation_frame(std::move(events)); };
    // Aims at the area that takes the pointer, and draws one more frame afterwards so that an
    // opened list or a changed target shows up in the elements.
    const auto choose = [&](std::string_view element) {
        const auto* found = e.elements.find(element);
        ASSERT_NE(found, nullptr) << element;
        const gui::Pos2 at = found->interact_rect.center();
        frame(std::vector{gui::testing::Harness::move(at), gui::testing::Harness::press(at)});
        frame(std::vector{gui::testing::Harness::release(at)});
        e.automation_frame();
    };
    // Returns copies of the names, which stay usable after the next frame has emptied the list.
    const auto rows = [&](std::string_view prefix) {
        std::vector<std::string> out;
        for (const workbench::ElementRecord& r : e.elements.entries())
            if (r.name.starts_with(prefix)) out.push_back(r.name);
        return out;
    };
    e.automation_frame();
    EXPECT_NE(e.elements.find("automation-parameter-filter"), nullptr);
    EXPECT_EQ(e.elements.find("automation-global-filter"), nullptr);
    const synth::AutomationTarget cutoff = editor.lane->target;
    choose("automation-parameter");
    const std::vector<std::string> parameters = rows("automation-parameter:");
    ASSERT_GT(parameters.size(), 1u);
    EXPECT_NE(std::ranges::find(parameters, "automation-parameter:cutoff"), parameters.end());
    // Any row but the current Cutoff will do: the last one, or the first if the last happens to be
    // Cutoff. The check above guarantees a second row.
    const std::string other =
        parameters.back() == "automation-parameter:cutoff" ? parameters.front() : parameters.back();
    choose(other);
    const auto picked = synth::ParameterId::parse(other.substr(other.find(':') + 1));
    ASSERT_TRUE(picked);
    // Another parameter was picked on the same id, so kind and index change and the id does not.
    EXPECT_EQ(editor.lane->target.id, cutoff.id);
    EXPECT_EQ(editor.lane->target.kind, picked->code_byte());
    EXPECT_EQ(editor.lane->target.index, picked->index());
    EXPECT_TRUE(editor.unapplied_changes);
    // The kind box moves the lane to a global control; its filter keeps only the matching controls.
    choose("automation-target-kind");
    EXPECT_NE(e.elements.find("automation-target-kind:parameter"), nullptr);
    choose("automation-target-kind:global");
    EXPECT_EQ(editor.lane->target.kind, synth::kGlobalTargetKind);
    // Capitals and a part of the name, to show that the filter ignores case and matches
    // "LegatoVelocity" from its spaced label.
    editor.target_filters.global = "LEGATO V";
    e.automation_frame();
    EXPECT_EQ(e.elements.find("automation-parameter-filter"), nullptr);
    choose("automation-global");
    EXPECT_EQ(rows("automation-global:"), std::vector<std::string>{"automation-global:LegatoVelocity"});
    choose("automation-global:LegatoVelocity");
    EXPECT_EQ(editor.lane->target.kind, synth::kGlobalTargetKind);
    EXPECT_EQ(editor.lane->target.id, 9u);
}

TEST(PerformancesWindow, LiveAudioShowsTheNoticeAndAutomationRaisesTheEditor) {
    EditorOnSession e;
    e.adopt();
    e.app.publish(true);
    e.performances_frame();
    EXPECT_NE(e.elements.find("performance-stop-live"), nullptr);
    e.click("performance-record", [&](auto events) { e.performances_frame(std::move(events)); });
    e.click("performance-open", [&](auto events) { e.performances_frame(std::move(events)); });
    // Both buttons are on screen but live audio disables them; the notice's own button is the one
    // that acts.
    EXPECT_TRUE(e.actions.empty());
    e.click("performance-stop-live", [&](auto events) { e.performances_frame(std::move(events)); });
    EXPECT_EQ(e.actions, (std::vector<app::AppAction>{app::actions::StopAudio{}}));
    e.app.publish(false);
    e.actions.clear();
    e.state.automation.unapplied_changes = true;
    // Drawn again so that the buttons the clicks meet already reflect the stopped audio and the
    // waiting draft.
    e.performances_frame();
    for (const char* name : {"performance-save", "performance-replay", "performance-export", "performance-compiled"}) {
        e.click(name, [&](auto events) { e.performances_frame(std::move(events)); });
    }
    EXPECT_TRUE(e.actions.empty());
    e.click("performance-automation", [&](auto events) { e.performances_frame(std::move(events)); });
    // This button sets the editor's flags directly. It queues no action, which the last check
    // confirms: the list was not cleared since and holds the save alone.
    EXPECT_TRUE(e.state.automation.window_open);
    EXPECT_TRUE(e.state.automation.raise_request);
    const auto summary = performance_summary(e.view());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->name, kNewPerformanceName);
    EXPECT_TRUE(summary->unsaved);
    EXPECT_EQ(performance_summary_text(*summary), "1.00 s · 48000 Hz · 4 commands · 0 sound changes · Unsaved");
    e.state.automation.unapplied_changes = false;
    // With the draft flag gone the same button that was refused above now queues its action.
    e.click("performance-save", [&](auto events) { e.performances_frame(std::move(events)); });
    EXPECT_EQ(e.actions, (std::vector<app::AppAction>{app::actions::SavePerformance{}}));
}

}  // namespace
}  // namespace orrin::vale::views

namespace orrin::vale::views {
namespace {

namespace fs = std::filesystem;

// The editor over files opened through the application's performance jobs.
struct FileEditor : EditorOnSession {
    fs::path folder;
    FileEditor() {
        // mkdtemp writes the chosen name over the X characters, so it needs a writable array and
        // not a string literal.
        char name[] = "/tmp/orrin-automation-XXXXXX";
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    ~FileEditor() {
        // Jobs may still be reading or writing files in the folder, so it is removed once their
        // threads have ended. The wait has no time limit.
        while (state.engine.job_starter->active_threads() != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        fs::remove_all(folder);
    }
    void frame() {
        // Runs the application's whole frame and not just one window, so that the results of
        // background jobs reach the state.
        h.run_frame({}, [&](gui::Context& ctx) { app::frame_update(state, ctx); });
    }
    // Gives up after 10000 frames, at least ten seconds, and then returns the unchanged status.
    // The caller's comparison fails and shows the text it was stuck on.
    std::string frames_until_status_leaves(const std::string& from) {
        for (int i = 0; i < 10000 && state.status == from; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return state.status;
    }
    void open(const fs::path& path) {
        ASSERT_EQ(app::open_performance_file(state, path.string()), std::nullopt);
        // Read after the job was started, so the loop waits for the status to move on from the
        // text that the start itself set.
        const std::string started = state.status;
        ASSERT_EQ(frames_until_status_leaves(started), "Opened performance " + path.string());
        state.automation.refresh_document(view());  // as the window does each frame it shows
    }
    // Looks up the current head on each call. Tests call it again after an apply or an undo,
    // because the head is another document by then.
    const synth::AutomationDocument& document() const { return *(**view().head).automation; }
};

TEST(AutomationFilesConcurrent, ACurvesFileOpensItsFirstLaneAndAnAppliedPointUndoes) {
    FileEditor e;
    const synth::PerformanceProject project = service::performance_test::chord_project(48000);
    auto cutoff = std::get<sound_design::performance_edits::AddLane>(service::performance_test::curve_edit(800.0f)[0]);
    const synth::AutomationTargetIndex index(project);
    const auto global = fit_target(index, cutoff.lane.target, synth::kGlobalTargetKind);
    ASSERT_TRUE(global);
    const auto second = initial_lane(index, *global);
    ASSERT_TRUE(second);
    // The second lane comes from a draft, so its point is parsed from text first, with the number
    // width the draft asks for.
    std::vector<synth::AutomationLane> lanes{cutoff.lane,
                                             {*global, {*parse_point(second->points[0], second->binary64)}}};
    auto document = synth::AutomationDocument::from_project(project, lanes, 64);
    ASSERT_TRUE(document) << document.error().message();
    const fs::path path = e.folder / "two.bnauto";
    ASSERT_TRUE(service::save_automation_file(path, *document));

    e.open(path);
    ASSERT_EQ(e.document().lanes().size(), 2u);
    AutomationEditorState& editor = e.state.automation;
    ASSERT_EQ(editor.selected_lane, 0u);
    ASSERT_TRUE(editor.lane);
    EXPECT_EQ(editor.lane->target, cutoff.lane.target);
    // A drafted point applied through the application's action path.
    ASSERT_TRUE(add_point(*editor.lane, 48000, add_point_step(editor.quantum_text)));
    // add_point changes the draft alone. This records that the points were edited, before the
    // action that applies them.
    mark_points_edited(editor);
    app::apply_action(e.state, app::actions::ApplyCurveDraft{}, e.h.ctx());
    // The apply has to have set this exact status already. With any other text the loop would end
    // at once and the comparison would show it.
    ASSERT_EQ(e.frames_until_status_leaves("Preparing performance in the background"),
              std::string(app::kEditCurvesLabel) + " applied");
    ASSERT_EQ(e.document().lanes()[0].points.size(), 2u);
    // The lane's point is at 40000 and the quantum of 64 is the step, so 40064, inside the range
    // end of 48000.
    EXPECT_EQ(e.document().lanes()[0].points[1].frame, 40064u);
    EXPECT_EQ(editor.selected_lane, 0u);  // the editor reopened the same lane
    EXPECT_EQ(editor.lane->points.size(), 2u);
    // Undo restores the original lane, and the editor shows it.
    app::apply_action(e.state, app::actions::UndoPerformanceEdit{}, e.h.ctx());
    // No frame runs between the undo and this check: undoing takes effect in the call itself, in
    // the document and in the editor, unlike the apply above.
    EXPECT_EQ(e.document().lanes()[0], cutoff.lane);
    EXPECT_EQ(e.document().lanes()[1], lanes[1]);
    ASSERT_TRUE(editor.lane);
    EXPECT_EQ(editor.lane->points.size(), 1u);
}

TEST(AutomationFilesConcurrent, AProjectFileOpensWithoutLanesAndNewLaneDraftsTheFirst) {
    FileEditor e;
    const auto bytes = service::performance_test::chord_project(48000).encode();
    ASSERT_TRUE(bytes);
    const fs::path path = e.folder / "take.bnproj";
    service::performance_test::write_bytes(path, *bytes);
    e.open(path);
    EXPECT_TRUE(e.document().lanes().empty());
    EXPECT_FALSE(e.state.automation.lane.has_value());
    app::apply_action(e.state, app::actions::NewAutomationLane{}, e.h.ctx());
    ASSERT_TRUE(e.state.automation.lane);
    // The draft is not in the document yet, so there is no lane index to select, and it counts as
    // unapplied from the start.
    EXPECT_FALSE(e.state.automation.selected_lane.has_value());
    EXPECT_TRUE(e.state.automation.unapplied_changes);
    EXPECT_TRUE(e.state.automation.lane->target.is_parameter());
}

}  // namespace
}  // namespace orrin::vale::views
