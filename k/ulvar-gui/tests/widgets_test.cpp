/*
 * Drives widgets through a headless harness and checks what each frame hands back: the responses
 * with their rects, the accessibility nodes and change events, and the painted shapes. A build
 * callback lays the widgets out and stores their responses in locals captured by reference. After
 * the frame, those responses supply the ids and rects to compare with the output. Expected colours
 * and spacing come from the dark style rather than from literals, so a change of theme values does
 * not break the tests.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::ulvar::gui {
namespace {

using testing::Harness;

using testing::access_node;

// The ten responses are filled in layout order, and the index is what ties a widget to its row in
// the expected table. The same build runs three times: twice unchanged, then once with a new
// progress value, so that only the last run may produce events.
TEST(Accessibility, EachWidgetReportsRoleNameAndStateEveryFrame) {
    Harness h({400, 300});
    std::vector<Response> r(10);
    int progress = 10;
    const auto build = [&](Context& ctx) {
        CentralPanel().show(ctx, [&](Ui& ui) {
            r[0] = label(ui, "Volume");
            r[1] = button(ui, "Play");
            r[2] = button(ui, ButtonOptions{.text = "Loop", .selected = true});
            // The wrapper is the only thing that disables this button; its row in the table
            // expects enabled to be false while name and role stay as usual.
            ui.add_enabled_ui(false, [&](Ui& off) { r[3] = button(off, "Render"); });
            const Role kinds[] = {Role::CheckBox, Role::RadioButton, Role::ComboBox,
                                  Role::Link,     Role::TextInput,   Role::ProgressIndicator};
            for (std::size_t i = 0; i < std::size(kinds); ++i) {
                Response w = ui.allocate_exact_size({20, 20}, Sense::click_and_focus());
                r[4 + i] = w;
                // Only i == 0 is reported as selected, hence the single true for the check box
                // among these six rows. All six share the progress text as their value, so one
                // change of progress changes six nodes.
                a11y::report(ui, w, kinds[i], "w" + std::to_string(i), i == 0, std::to_string(progress));
            }
            // Index 8 is 4 + 4, the TextInput entry of kinds. The node is amended after report()
            // has run for that widget, and the description and invalid flag are set again in each
            // frame.
            ctx.with_access_node(r[8].id, [](AccessNode& n) {
                n.description = "Patch name";
                n.invalid = true;
            });
        });
    };
    // The second pass matters for the events: the same values reported again must not count as a
    // change, and the first appearance of a node must not either.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const FullOutput& out = h.run_frame(build);
        const struct {
            std::size_t widget;
            Role role;
            const char* name;
            bool enabled;
            bool selected;
        } expected[] = {
            {0, Role::Label, "Volume", true, false}, {1, Role::Button, "Play", true, false},
            {2, Role::Button, "Loop", true, true},   {3, Role::Button, "Render", false, false},
            {4, Role::CheckBox, "w0", true, true},   {5, Role::RadioButton, "w1", true, false},
            {6, Role::ComboBox, "w2", true, false},  {7, Role::Link, "w3", true, false},
            {8, Role::TextInput, "w4", true, false}, {9, Role::ProgressIndicator, "w5", true, false},
        };
        for (const auto& e : expected) {
            const AccessNode* n = access_node(out, r[e.widget].id);
            // Ends the test on a missing node, since the lines below dereference the pointer.
            ASSERT_NE(n, nullptr) << e.name;
            EXPECT_EQ(n->role, e.role) << e.name;
            EXPECT_EQ(n->name, e.name);
            EXPECT_EQ(n->enabled, e.enabled) << e.name;
            EXPECT_EQ(n->selected, e.selected) << e.name;
        }
        EXPECT_EQ(access_node(out, r[8].id)->description, "Patch name");
        EXPECT_TRUE(access_node(out, r[8].id)->invalid);
        EXPECT_TRUE(out.platform.access_events.empty());
    }
    progress = 55;
    const FullOutput& out = h.run_frame(build);
    // One event for each of the six widgets that carry the progress text; the label and the
    // buttons add none. The count is asserted first because the next line indexes the last event,
    // which belongs to r[9], the widget reported last, with the new value before the old.
    ASSERT_EQ(out.platform.access_events.size(), 6u);
    EXPECT_EQ(out.platform.access_events[5], (AccessEvent{r[9].id, AccessEventKind::ValueChanged, "55", "10"}));
}

TEST(Widgets, LabelsWrapOrShortenToOneRow) {
    Harness h({400, 300});
    Response wrapped, shortened, extended;
    std::vector<ClippedShape> texts;
    const FullOutput& out = h.run_frame([&](Context& ctx) {
        // The limit on width is this Ui's 60 points, not the 400 of the screen, so the text is too
        // long for a row here.
        Ui ui(ctx, id_of("root"), LayerId::background(), {{0, 0}, {60, 300}});
        const char* text = "a fairly long sentence that does not fit";
        wrapped = label(ui, text);
        shortened = label(ui, text, LabelOptions{.wrap = LabelWrap::Truncate});
        extended = label(ui, text, LabelOptions{.wrap = LabelWrap::Extend});
    });
    EXPECT_LE(wrapped.rect.width(), 60.0f);
    // Shortened text is the measure of a single row, so wrapping has to take up more than two
    // rows' height.
    EXPECT_GT(wrapped.rect.height(), shortened.rect.height() * 2);
    EXPECT_LE(shortened.rect.width(), 60.0f);
    EXPECT_GT(extended.rect.width(), 60.0f);
    // Equal heights show that truncating keeps one row just as extending does; the two differ in
    // width alone.
    EXPECT_EQ(shortened.rect.height(), extended.rect.height());
    int text_shapes = 0;
    for (const auto& s : out.shapes) {
        if (const auto* t = std::get_if<TextShape>(&s.shape.kind)) {
            ++text_shapes;
            EXPECT_EQ(t->color, Style::dark().visuals.text_color());
        }
    }
    // A wrapped label still paints one text shape for all its rows, so three labels give three.
    EXPECT_EQ(text_shapes, 3);
}

// Shapes are sorted by kind but keep their paint order within a kind, so the indices below follow
// the order of the calls: rects 0, 1 and 2 are the plain, selected and open buttons, while the
// separator is the lone line segment.
TEST(Widgets, ButtonsAndSeparatorPaintTheirLooks) {
    Harness h({400, 300});
    Response plain, selected, open, line;
    const Style style = Style::dark();
    const FullOutput& out = h.run_frame([&](Context& ctx) {
        Ui ui(ctx, id_of("root"), LayerId::background(), {{0, 0}, {300, 300}});
        plain = button(ui, "Plain");
        line = separator(ui);
        selected = button(ui, ButtonOptions{.text = "Chosen", .selected = true});
        open =
            button(ui, ButtonOptions{.text = "Recent", .open = true, .trailing = "\u23F5", .min_size = Vec2{120, 0}});
    });
    std::vector<RectShape> rects;
    std::vector<LineSegmentShape> lines;
    std::vector<TextShape> texts;
    for (const auto& s : out.shapes) {
        if (const auto* r = std::get_if<RectShape>(&s.shape.kind)) rects.push_back(*r);
        if (const auto* l = std::get_if<LineSegmentShape>(&s.shape.kind)) lines.push_back(*l);
        if (const auto* t = std::get_if<TextShape>(&s.shape.kind)) texts.push_back(*t);
    }
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].rect, plain.rect);
    EXPECT_EQ(rects[0].fill, style.visuals.widgets.inactive.fill);
    EXPECT_EQ(rects[1].fill, style.visuals.selection.bg_fill);
    EXPECT_EQ(rects[1].stroke, style.visuals.selection.stroke);
    EXPECT_EQ(rects[2].fill, style.visuals.widgets.open.fill);
    // Exactly the minimum width, so the label and the trailing text together need no more than 120
    // points.
    EXPECT_EQ(open.rect.width(), 120.0f);
    EXPECT_GE(plain.rect.height(), style.spacing.interact_size.y);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].stroke, style.visuals.widgets.noninteractive.bg_stroke);
    EXPECT_EQ(lines[0].a.y, line.rect.center().y);
    // The separator spans the whole width of the Ui, from 0 to 300, and not just the width of the
    // buttons.
    EXPECT_EQ(lines[0].a.x, 0.0f);
    EXPECT_EQ(lines[0].b.x, 300.0f);
    // Label and trailing "⏵", the latter ending at the right padding.
    ASSERT_EQ(texts.size(), 4u);
    // Index 1 is "Chosen"; 0 is "Plain", 2 is "Recent" and 3 the trailing text.
    EXPECT_EQ(texts[1].color, style.visuals.selection.stroke.color);
    EXPECT_FLOAT_EQ(texts[3].pos.x + texts[3].galley->width(), open.rect.max.x - style.spacing.button_padding.x);
}

}  // namespace
}  // namespace orrin::ulvar::gui
