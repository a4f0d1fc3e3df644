/*
 * Opens a select control in simulated frames and checks keyboard and pointer choice, search, popup
 * sizes, out-of-range indices and the tooltip of a truncated row. Select keeps the options, choice
 * and query between frames, and its frame() stores a copy of each output that the row and tooltip
 * helpers search. open_popup() has to run before a test looks at rows. Rows are found by their
 * accessibility nodes, and their rectangles by the ids in those nodes.
 */
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/components/select.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::Key;
using gui::testing::Harness;
using testing::WidgetFrames;

struct Select {
    WidgetFrames f;
    std::vector<SelectOption> list{{.label = "Sine"}, {.label = "Square"}, {.label = "Triangle"}};
    // The salt appears again in popup_id(); the two must agree, or open() asks about a popup that
    // doesn't exist.
    SelectOptions options{.id_salt = 3};
    std::size_t chosen = 1;
    std::string query;
    gui::Response r;
    gui::FullOutput out;

    // At 400 points wide the screen leaves room for the default 220-point popup, which a narrower
    // one could cut down.
    Select() { f.h.set_screen({400, 300}); }

    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        out = f.frame(std::move(events), [&](gui::Ui& ui) { r = select::show(ui, options, chosen, list); });
        return out;
    }
    gui::Id popup_id() const { return gui::child_id(id_with(gui::id_of("widgets"), 3), "popup"); }
    bool open() { return gui::popup::is_open(f.h.ctx(), popup_id()); }
    // The first frame gives the control a rectangle to aim at, and the click follows in later
    // frames. A failed assertion here leaves only this helper, not the calling test.
    void open_popup() {
        frame();
        const gui::Pos2 at = r.rect.center();
        frame({Harness::move(at)});
        frame({Harness::press(at), Harness::release(at)});
        frame();  // the new popup measured itself; shown from here
        ASSERT_TRUE(open());
    }
    // The pointers refer into out, so they end with the next frame(); take what you need before
    // running another.
    std::vector<const gui::AccessNode*> rows() const {
        std::vector<const gui::AccessNode*> found;
        for (const auto& n : out.platform.accessibility) {
            if (n.role == gui::Role::SelectableLabel) found.push_back(&n);
        }
        return found;
    }
    gui::Rect row_rect(std::string_view label) {
        for (const auto* n : rows()) {
            if (n->name == label) return gui::previous_response(f.h.ctx(), n->id)->rect;
        }
        // A fatal assertion can't be used in a function that returns a value, so a missing row is
        // recorded as a failure and an empty rectangle is returned.
        ADD_FAILURE() << "no row " << label;
        return {};
    }
    void click_at(gui::Pos2 at) {
        frame({Harness::move(at)});
        frame({Harness::press(at), Harness::release(at)});
    }
    // Counts text painted in the tooltip layer, so zero means that no tooltip text is showing.
    std::size_t tooltip_texts() const {
        return static_cast<std::size_t>(std::ranges::count_if(out.shapes, [](const gui::ClippedShape& s) {
            return s.layer.order == gui::Order::Tooltip && std::holds_alternative<gui::TextShape>(s.shape.kind);
        }));
    }
};

TEST(KitSelect, ArrowsMoveTheChoiceAtOnceAndWrapAndEnterCloses) {
    Select s;
    s.open_popup();
    EXPECT_EQ(s.rows().size(), 3u);
    struct Step {
        Key key;
        std::size_t want;
    };
    // Starting at 1, down gives 2, down wraps to 0 and up wraps back to 2. Each arrow changes the
    // choice at once while the popup stays open, so Enter has nothing left to change and only
    // closes it.
    for (const Step& step : {Step{Key::ArrowDown, 2}, Step{Key::ArrowDown, 0}, Step{Key::ArrowUp, 2}}) {
        s.frame({Harness::key(step.key)});
        EXPECT_EQ(s.chosen, step.want);
        EXPECT_TRUE(s.r.changed);
        EXPECT_TRUE(s.open());
    }
    s.frame({Harness::key(Key::Enter)});
    EXPECT_FALSE(s.open());
    EXPECT_EQ(s.chosen, 2u);

    // Disabled options are skipped by the arrows and cannot be clicked.
    Select d;
    d.list[1].enabled = false;
    d.chosen = 0;
    d.open_popup();
    d.frame({Harness::key(Key::ArrowDown)});
    EXPECT_EQ(d.chosen, 2u);
    // A click on a disabled row is swallowed: it neither changes the choice nor closes the popup.
    d.click_at(d.row_rect("Square").center());
    EXPECT_EQ(d.chosen, 2u);
    EXPECT_TRUE(d.open());
    // Clicking the chosen option closes without a change.
    d.click_at(d.row_rect("Triangle").center());
    EXPECT_FALSE(d.open());
    EXPECT_FALSE(d.r.changed);
    EXPECT_EQ(d.chosen, 2u);
}

TEST(KitSelect, EnterFallsBackToTheFirstEnabledMatch) {
    std::vector<SelectOption> list{{.label = "Off", .enabled = false}, {.label = "On"}};
    std::optional<std::size_t> chosen;
    // The candidates are indices of options that may be chosen. With no choice yet, Enter takes
    // the first one, here 1, and reports both a change and a confirmation. With no candidates it
    // reports neither and the choice stays empty.
    for (const auto& [candidates, want] : {std::pair{std::vector<std::size_t>{1}, std::optional<std::size_t>{1}},
                                           std::pair{std::vector<std::size_t>{}, std::optional<std::size_t>{}}}) {
        WidgetFrames f;
        chosen.reset();
        select::ListKeys keys;
        f.frame({Harness::key(Key::Enter)},
                [&](gui::Ui& ui) { keys = select::select_list_keys(ui.ctx(), candidates, chosen); });
        EXPECT_EQ(chosen, want);
        EXPECT_EQ(keys.confirmed, !candidates.empty());
        EXPECT_EQ(keys.changed, !candidates.empty());
    }
}

TEST(KitSelect, SearchFiltersAndAnEmptyResultShowsTheKitText) {
    Select s;
    // The options point at a member of the same object, so a copy of s would still edit the query
    // of the original.
    s.options.query = &s.query;
    s.query = "left over";
    s.open_popup();
    EXPECT_EQ(s.query, "");  // opening empties it
    // A query of blanks counts as no query, so all three rows stay. The next one is trimmed and
    // lowercased before it is compared, so " SQU " finds "Square".
    s.query = "  ";
    s.frame();
    EXPECT_EQ(s.rows().size(), 3u);
    s.query = " SQU ";
    s.frame();
    ASSERT_EQ(s.rows().size(), 1u);
    EXPECT_EQ(s.rows()[0]->name, "Square");

    // Arrows reach the list while the field has the focus.
    s.query = "s";
    s.frame();
    ASSERT_EQ(s.rows().size(), 2u);
    s.frame({Harness::key(Key::ArrowDown)});
    EXPECT_EQ(s.chosen, 0u);
    s.frame({Harness::key(Key::ArrowDown)});
    EXPECT_EQ(s.chosen, 1u);

    s.query = "zzz";
    s.frame();
    EXPECT_TRUE(s.rows().empty());
    const auto empty = std::ranges::find_if(s.out.platform.accessibility,
                                            [](const gui::AccessNode& n) { return n.name == "No matching options"; });
    ASSERT_NE(empty, s.out.platform.accessibility.end());
    {
        // An 8-point space on each side of the text: above it the search
        // row's separator line (3 above the bottom of its 6-point room), the
        // row gap, 2 points and the space; below it the row gap, the space
        // and the popup frame's 5-point margin to the card's edge.
        const gui::Rect text = gui::previous_response(s.f.h.ctx(), empty->id)->rect;
        const auto card = gui::Area::remembered(s.f.h.ctx(), s.popup_id());
        ASSERT_TRUE(card.has_value());
        // Taken from the style, so the expected distances follow a change of row spacing.
        const float gap = s.f.h.ctx().style()->spacing.item_spacing.y;
        float line = 0.0f;
        for (const gui::ClippedShape& c : s.out.shapes) {
            const auto* seg = std::get_if<gui::LineSegmentShape>(&c.shape.kind);
            // Keeps the lowest horizontal line above the text, which is the one with the largest y
            // because y grows downwards.
            if (seg && c.layer.order == gui::Order::Foreground && seg->a.y == seg->b.y && seg->a.y < text.min.y) {
                line = std::max(line, seg->a.y);
            }
        }
        EXPECT_EQ(text.min.y - line, 3.0f + gap + 2.0f + 8.0f);
        EXPECT_EQ(card->pos.y + card->size.y - text.max.y, gap + 8.0f + 5.0f);
    }
    // With no row to confirm, Enter leaves the popup open and the choice as it was.
    s.frame({Harness::key(Key::Enter)});
    EXPECT_TRUE(s.open());
    EXPECT_EQ(s.chosen, 1u);
    EXPECT_FALSE(s.r.changed);

    // Escape in the focused field empties the query, then releases the field;
    // only a third Escape reaches the popup.
    s.query = "pad";
    s.frame();
    s.frame({Harness::key(Key::Escape)});
    EXPECT_EQ(s.query, "");
    EXPECT_TRUE(s.open());
    s.frame({Harness::key(Key::Escape)});
    EXPECT_TRUE(s.open());
    s.frame({Harness::key(Key::Escape)});
    EXPECT_FALSE(s.open());
}

TEST(KitSelect, PopupWidthAndIndicesBeyondTheList) {
    // Without a wish a 150-point control gets a popup of 220. The last argument less 24 is the
    // upper limit, so 200 gives 176, but the result doesn't fall below 140: for 100 the limit of
    // 76 gives way to it.
    EXPECT_EQ(select::popup_width(std::nullopt, 150, 1280), 220.0f);
    EXPECT_EQ(select::popup_width(std::nullopt, 150, 200), 176.0f);
    EXPECT_EQ(select::popup_width(300.0f, 150, 100), 140.0f);
    // Trims the outer blanks and lowercases letters beyond ASCII too, which is the form
    // matches_search needs its query in.
    EXPECT_EQ(select::filter_text("  Pad Ö "), "pad ö");

    Select s;
    s.options.width = 150.0f;
    s.open_popup();
    const float list_width = s.row_rect("Sine").width();
    EXPECT_NEAR(list_width, 220.0f - 14.0f, 8.0f);

    Select beyond;
    // An index past the end is pulled back to the last option, 7 to 2 here, and reported as a
    // change once; the next frame finds it in range. An empty list has no last option, so there
    // the index stays as it was.
    beyond.chosen = 7;
    beyond.frame();
    EXPECT_EQ(beyond.chosen, 2u);
    EXPECT_TRUE(beyond.r.changed);
    const auto shown = std::ranges::find_if(beyond.out.platform.accessibility,
                                            [](const gui::AccessNode& n) { return n.role == gui::Role::ComboBox; });
    EXPECT_EQ(shown->name, "Triangle");
    beyond.frame();
    EXPECT_FALSE(beyond.r.changed);

    Select empty;
    empty.list.clear();
    empty.chosen = 4;
    empty.frame();
    EXPECT_EQ(empty.chosen, 4u);
    EXPECT_FALSE(empty.r.changed);
}

TEST(KitSelect, ATruncatedRowShowsItsFullTextOnHover) {
    Select s;
    // Narrow enough to cut off the long label, which is what makes the row offer a tooltip.
    s.options.popup_width = 160.0f;
    s.list = {{.secondary = "warm and slow", .label = "A very long option label that cannot fit"}, {.label = "Short"}};
    s.chosen = 1;
    s.open_popup();
    EXPECT_EQ(s.row_rect("Short").height(), 28.0f);
    const gui::Rect long_row = s.row_rect("A very long option label that cannot fit");
    // A row with secondary text is 40 points high instead of 28.
    EXPECT_EQ(long_row.height(), 40.0f);
    s.frame({Harness::move(long_row.center())});
    // The tooltip needn't show on the frame of the move, so idle frames run before the check. The
    // same number runs before checking that it has gone.
    for (int i = 0; i < 7; ++i) s.frame();
    EXPECT_GT(s.tooltip_texts(), 0u);
    // Label and secondary text, one row each.
    const auto tip = std::ranges::find_if(s.out.shapes, [](const gui::ClippedShape& c) {
        return c.layer.order == gui::Order::Tooltip && std::holds_alternative<gui::TextShape>(c.shape.kind);
    });
    ASSERT_NE(tip, s.out.shapes.end());
    EXPECT_EQ(std::get<gui::TextShape>(tip->shape.kind).galley->rows, 2u);
    s.frame({Harness::move(s.row_rect("Short").center())});
    for (int i = 0; i < 7; ++i) s.frame();
    EXPECT_EQ(s.tooltip_texts(), 0u);
}

}  // namespace
}  // namespace orrin::ulvar::kit
