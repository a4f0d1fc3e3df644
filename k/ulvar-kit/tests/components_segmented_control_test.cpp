/*
 * Shows a segmented control in simulated frames and checks keys, clicks, squeezed widths, painting
 * and accessibility nodes. Control holds the segments, the options and the choice between frames;
 * its frame() hands them to segmented_control, which writes a new choice back into chosen and
 * reports it through the response. Tests focus a segment or find its rectangle by an id that is
 * rebuilt here, so a frame must have run before a rectangle is asked for.
 */
#include <algorithm>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/kit/components/segmented_control.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::Key;
using gui::testing::Harness;
using testing::shapes_of;
using testing::WidgetFrames;

// Repeats the chain of ids the control builds: the parent, the salt, "segments", then "seg" with
// the index. The 7 must stay equal to the id_salt in Control's options, or focus and rectangle
// lookups miss the segments.
gui::Id segment_id(std::size_t i) {
    return id_with_str(gui::child_id(id_with(gui::id_of("widgets"), 7), "segments"), "seg", i);
}

struct Control {
    WidgetFrames f;
    std::vector<Segment> segments{{"Sine"}, {"Square"}, {"Triangle"}};
    SegmentedControlOptions options{.id_salt = 7};
    std::size_t chosen = 1;
    gui::Response r;

    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        return f.frame(std::move(events), [&](gui::Ui& ui) { r = segmented_control(ui, options, chosen, segments); });
    }
    // Reads what the previous frame recorded, so segment i must already have been shown.
    gui::Rect rect(std::size_t i) { return gui::previous_response(f.h.ctx(), segment_id(i))->rect; }
    std::optional<gui::Id> focused() { return f.h.ctx().focused(); }
};

TEST(KitSegmentedControl, KeysWrapMoveFocusAndSkipDisabledSegments) {
    Control c;
    c.frame();
    c.f.focus = segment_id(1);
    c.frame();
    struct Step {
        Key key;
        std::size_t want;
        bool changed;
    };
    // clang-format off
    const Step steps[] = {{Key::ArrowRight, 2, true}, {Key::ArrowRight, 0, true}, {Key::ArrowLeft, 2, true},
                          {Key::Home, 0, true}, {Key::Home, 0, false}, {Key::End, 2, true},
                          {Key::ArrowUp, 2, false}, {Key::ArrowDown, 2, false}};
    // clang-format on
    for (const Step& s : steps) {
        c.frame({Harness::key(s.key)});
        EXPECT_EQ(c.chosen, s.want) << int(s.key);
        EXPECT_EQ(c.r.changed, s.changed) << int(s.key);
        // The focus moves with the choice, which is what lets the next key reach the control.
        EXPECT_EQ(c.focused(), segment_id(s.want)) << int(s.key);
    }

    Control d;
    d.segments[1].enabled = false;
    d.chosen = 0;
    d.frame();
    d.f.focus = segment_id(0);
    d.frame();
    // From 0 the arrow passes over the disabled segment 1 and lands on 2.
    d.frame({Harness::key(Key::ArrowRight)});
    EXPECT_EQ(d.chosen, 2u);
    // A disabled segment cannot be chosen by a click either.
    const gui::Pos2 at = d.rect(1).center();
    d.frame({Harness::move(at)});
    d.frame({Harness::press(at), Harness::release(at)});
    EXPECT_EQ(d.chosen, 2u);
    EXPECT_FALSE(d.r.changed);
}

TEST(KitSegmentedControl, AClickChoosesAndFocusesOnlyWhenAsked) {
    for (const bool focus_on_click : {true, false}) {
        Control c;
        c.options.focus_on_click = focus_on_click;
        c.frame();
        const gui::Pos2 at = c.rect(2).center();
        c.frame({Harness::move(at)});
        c.frame({Harness::press(at), Harness::release(at)});
        EXPECT_EQ(c.chosen, 2u);
        EXPECT_TRUE(c.r.changed);
        c.frame();
        // The choice changes in both cases; the option decides only whether the clicked segment
        // also takes the focus, read one frame later.
        EXPECT_EQ(c.focused() == segment_id(2), focus_on_click) << focus_on_click;
    }
}

TEST(KitSegmentedControl, ANarrowWidthSqueezesSegmentsInProportion) {
    Control natural;
    natural.frame();
    const float full = natural.r.rect.width();
    std::vector<float> w;
    for (std::size_t i = 0; i < 3; ++i) w.push_back(natural.rect(i).width());

    Control narrow;
    narrow.options.width = full / 2.0f;
    narrow.frame();
    EXPECT_FLOAT_EQ(narrow.r.rect.width(), full / 2.0f);
    // The track keeps 2 points on each side at any width, so only the rest shrinks. A natural
    // width of 204 halved to 102 would scale the segments by 98 / 200 = 0.49, not 0.5.
    const float k = (full / 2.0f - 4.0f) / (full - 4.0f);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(narrow.rect(i).width(), w[i] * k, 1e-3f) << i;
    EXPECT_FLOAT_EQ(narrow.rect(0).min.x, narrow.r.rect.min.x + 2.0f);

    // No segments: the bare 4-point track; NaN asks for the natural width.
    Control empty;
    empty.segments.clear();
    empty.frame();
    EXPECT_EQ(empty.r.rect.width(), 4.0f);
    Control nan;
    // Compared with the width measured on the natural control above, so a NaN must not leak into
    // the layout.
    nan.options.width = std::numeric_limits<float>::quiet_NaN();
    nan.frame();
    EXPECT_FLOAT_EQ(nan.r.rect.width(), full);
}

TEST(KitSegmentedControl, ADisabledSegmentPaintsAtFortyFivePercent) {
    Control c;
    c.segments[2].enabled = false;
    const auto& out = c.frame();
    const auto texts = shapes_of<gui::TextShape>(out);
    // The texts come in segment order, and the count is asserted before they are indexed.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_FLOAT_EQ(texts[2].opacity, 0.45f);
    EXPECT_FLOAT_EQ(texts[0].opacity, 1.0f);
    EXPECT_EQ(texts[1].color, c.f.theme.text);   // chosen
    EXPECT_EQ(texts[0].color, c.f.theme.muted);  // enabled, not chosen
    const auto& node = out.platform.accessibility;
    EXPECT_TRUE(std::ranges::any_of(node, [](const gui::AccessNode& n) {
        return n.role == gui::Role::RadioButton && n.name == "Square" && n.selected;
    }));
    // A disabled segment stays among the accessibility nodes, marked as not enabled, rather than
    // being left out.
    EXPECT_TRUE(std::ranges::any_of(
        node, [](const gui::AccessNode& n) { return n.name == "Triangle" && !n.enabled && !n.selected; }));
}

}  // namespace
}  // namespace orrin::ulvar::kit
