/*
 * Tests the kit's icon and flat buttons by drawing them in a small fixture and inspecting the
 * shapes, responses and accessibility nodes that come out. A test sets the theme, focus or enabled
 * flag on the fixture, runs frames with a build callback, and picks shapes by type in paint order.
 * Tests that need the pointer or focus run a plain frame first, because the button's rectangle and
 * id are known only after it has been built once. Two tests check the pure size and text functions
 * without drawing a button.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using testing::compact;
using testing::shapes_of;
using testing::WidgetFrames;

// Whether any path, circle or mesh of the frame is drawn in the colour.
bool draws_in(const gui::FullOutput& out, gui::Color32 color) {
    // The match is exact, so a colour that is partly blended or faded does not count. Rectangles
    // and text are not searched, which keeps a button's background from passing for its icon.
    for (const auto& p : shapes_of<gui::PathShape>(out)) {
        if (p.fill == color || p.stroke.color == color) return true;
    }
    for (const auto& c : shapes_of<gui::CircleShape>(out)) {
        if (c.fill == color) return true;
    }
    for (const auto& m : shapes_of<gui::Mesh>(out)) {
        for (const auto& v : m.vertices) {
            if (v.color == color) return true;
        }
    }
    return false;
}

// Auto follows the theme: 24 with a 14.5 icon when compact, 28 with a 16 icon when comfortable.
// Landscape is the one size that is not square, and Large the one with a radius of 7.
TEST(KitButton, IconButtonSizesAndRadii) {
    // clang-format off
    const struct { bool comfortable; IconButtonSize size; gui::Vec2 want; float icon_square; std::uint8_t radius; } cases[] = {
        {false, IconButtonSize::Auto, {24, 24}, 14.5f, 6}, {true, IconButtonSize::Auto, {28, 28}, 16.0f, 6},
        {false, IconButtonSize::Small, {24, 24}, 14.0f, 6}, {false, IconButtonSize::Medium, {28, 28}, 16.0f, 6},
        {false, IconButtonSize::Landscape, {30, 26}, 15.5f, 6}, {false, IconButtonSize::Large, {34, 34}, 17.5f, 7},
    };
    // clang-format on
    for (const auto& c : cases) {
        WidgetFrames f;
        f.theme.comfortable = c.comfortable;
        gui::Response r;
        const auto& out = f.frame([&](gui::Ui& ui) {
            r = button(ui,
                       {.tooltip = "Add", .icon = KitIcon::Plus, .variant = ControlVariant::Secondary, .size = c.size});
        });
        EXPECT_EQ(r.rect.width(), c.want.x);
        EXPECT_EQ(r.rect.height(), c.want.y);
        // The metrics give half the icon's side, so 7.25 stands for a 14.5 square.
        EXPECT_EQ(icon_button_metrics(f.theme, c.size).icon_half * 2.0f, c.icon_square);
        const auto rects = shapes_of<gui::RectShape>(out);
        ASSERT_FALSE(rects.empty());
        // The background is the first rectangle painted and has to fill the whole response area.
        EXPECT_EQ(rects[0].rect, r.rect);
        EXPECT_EQ(rects[0].corner_radius, gui::CornerRadius::same(c.radius));
    }
}

TEST(KitButton, QuietIconButtonIsBareAtRestAndTextColouredWhenHovered) {
    WidgetFrames f;
    f.theme = compact(Theme::dark_palette(), true);  // hover jumps to its end
    gui::Response r;
    const auto build = [&](gui::Ui& ui) {
        r = button(ui, {.tooltip = "Close", .icon = KitIcon::Close, .variant = ControlVariant::Quiet});
    };
    const auto& rest = f.frame(build);
    // A quiet button paints no background at rest, so what is drawn is the icon, in the muted
    // colour.
    EXPECT_TRUE(shapes_of<gui::RectShape>(rest).empty());
    EXPECT_TRUE(draws_in(rest, f.theme.muted));
    EXPECT_FALSE(draws_in(rest, f.theme.text));
    // Aims at the rectangle from the frame before. One more frame follows, and the checks look at
    // that one.
    f.frame({Harness::move(r.rect.center())}, build);
    const auto& hovered = f.frame(build);
    EXPECT_TRUE(r.hovered);
    EXPECT_TRUE(draws_in(hovered, f.theme.text));
    const auto& node = hovered.platform.accessibility;
    ASSERT_FALSE(node.empty());
    EXPECT_EQ(node.back().role, gui::Role::Button);
    // The button has no visible label, so its tooltip serves as the accessible name.
    EXPECT_EQ(node.back().name, "Close");
}

TEST(KitButton, FocusedIconButtonRingIsTextColouredOnStrongVariantsElseAccent) {
    // clang-format off
    const struct { ControlVariant variant; bool text_ring; } cases[] = {
        {ControlVariant::Primary, true}, {ControlVariant::Danger, true}, {ControlVariant::Secondary, false},
        {ControlVariant::Quiet, false}, {ControlVariant::DangerSoft, false},
    };
    // clang-format on
    for (const bool dark : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.variant)) + (dark ? " dark" : " light"));
            WidgetFrames f;
            f.theme = compact(dark ? Theme::dark_palette() : Theme::light_palette());
            gui::Response r;
            const auto build = [&](gui::Ui& ui) {
                r = button(ui, {.tooltip = "Add", .icon = KitIcon::Plus, .variant = c.variant});
            };
            // The ring: 1.5 wide inside the button shrunk by 0.75.
            const auto rings = [&](const gui::FullOutput& out) {
                // Finds the ring by its geometry and not by its colour, which is what the caller
                // checks. r is captured by reference, so the comparison uses the rectangle from
                // the latest frame.
                std::vector<gui::Color32> found;
                for (const auto& rect : shapes_of<gui::RectShape>(out)) {
                    if (rect.stroke.width == 1.5f && rect.stroke_kind == gui::StrokeKind::Inside &&
                        rect.rect.min.x == r.rect.min.x + 0.75f && rect.rect.max.y == r.rect.max.y - 0.75f) {
                        found.push_back(rect.stroke.color);
                    }
                }
                return found;
            };
            // Without focus there must be no ring. This frame also fills in r.id, which the focus
            // request needs.
            EXPECT_TRUE(rings(f.frame(build)).empty());
            f.focus = r.id;
            // Lets the focus take hold; the ring is looked for in the frame after.
            f.frame(build);
            const auto focused = rings(f.frame(build));
            // Exactly one ring, and an assert, because the next line reads the first entry.
            ASSERT_EQ(focused.size(), 1u);
            EXPECT_EQ(focused[0], c.text_ring ? f.theme.text : f.theme.accent);
        }
    }
}

TEST(KitButton, BadgeDotSitsAtTheIconsTopRightOnACutOut) {
    WidgetFrames f;
    f.theme = compact(Theme::light_palette());
    gui::Response r;
    const auto& out = f.frame([&](gui::Ui& ui) {
        r = button(ui, {.icon = KitIcon::Plus, .badge = BadgeKind::Warning, .size = IconButtonSize::Small});
    });
    const auto circles = shapes_of<gui::CircleShape>(out);
    // Guards the index below: with fewer than two circles, size() - 2 would wrap round to a huge
    // value.
    ASSERT_GE(circles.size(), 2u);
    // The dot is the last circle painted and the cut-out comes just before it, so the dot lies on
    // top. Any circles from the icon itself would come earlier.
    const auto& cut = circles[circles.size() - 2];
    const auto& dot = circles.back();
    // Icon square 5..19 in a 24 button: x = min(20, 19.5), y = max(4, 5.5).
    EXPECT_EQ(dot.center, (gui::Pos2{r.rect.min.x + 19.5f, r.rect.min.y + 5.5f}));
    EXPECT_EQ(cut.center, dot.center);
    // A radius of 4 under a dot of 2.75 leaves a rim of 1.25 in the surface colour, which sets the
    // dot off from the icon.
    EXPECT_EQ(cut.radius, 4.0f);
    EXPECT_EQ(cut.fill, f.theme.surface);
    EXPECT_EQ(dot.radius, 2.75f);
    EXPECT_EQ(dot.fill, f.theme.warning);
}

// Each expected row lists the widths of badge, leading icon, trailing icon and shortcut, then the
// left and right insets, the content and the total. Beside a label an icon takes 6.5 more and its
// side's inset shrinks: 16 + 6.5 = 22.5, plus the label's 40 is 62.5, plus 10 + 12 is 84.5. A
// badge takes 13 and a shortcut its width plus 12: 13 + 30 + 32 = 75, plus 18 is 93. The total
// never falls below the height or min_width.
TEST(KitButton, FlatButtonMetrics) {
    // clang-format off
    const struct { const char* what; FlatButtonContent in; FlatButtonMetrics want; } cases[] = {
        {"leading icon only", {.has_leading_icon = true, .icon = 14, .inset = 9, .height = 24},
         {0, 14, 0, 0, 9, 9, 14, 32}},
        {"nothing", {.icon = 14, .inset = 9, .height = 24}, {0, 0, 0, 0, 9, 9, 0, 24}},
        {"min width", {.has_label = true, .label_width = 62, .inset = 9, .min_width = 120, .height = 24},
         {0, 0, 0, 0, 9, 9, 62, 120}},
        {"label and leading icon: left tight",
         {.has_label = true, .has_leading_icon = true, .label_width = 40, .icon = 16, .inset = 12, .height = 28},
         {0, 22.5f, 0, 0, 10, 12, 62.5f, 84.5f}},
        {"label and trailing icon: right tight",
         {.has_label = true, .has_trailing_icon = true, .label_width = 40, .icon = 14, .inset = 7, .height = 24},
         {0, 0, 20.5f, 0, 7, 6, 60.5f, 73.5f}},
        {"badge and shortcut",
         {.has_label = true, .has_badge = true, .has_shortcut = true, .label_width = 30, .shortcut_width = 20,
          .inset = 9, .height = 24}, {13, 0, 0, 32, 9, 9, 75, 93}},
        {"full width", {.has_label = true, .label_width = 30, .inset = 9, .height = 24, .full_width = true,
         .available_width = 300}, {0, 0, 0, 0, 9, 9, 30, 300}},
        {"full width never narrower than high", {.inset = 9, .height = 24, .full_width = true,
         .available_width = 10}, {0, 0, 0, 0, 9, 9, 0, 24}},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(flat_button_metrics(c.in), c.want) << c.what;
}

TEST(KitButton, FlatButtonSizesCentringAndClippedLabel) {
    WidgetFrames f;
    f.theme = compact(Theme::dark_palette());
    gui::Response icon_only, empty, wide, narrow;
    // Sixty wide letters, far more than the 80 units its button gets.
    const std::string long_label(60, 'W');
    const auto& out = f.frame([&](gui::Ui& ui) {
        icon_only = flat_button(ui, {.leading_icon = KitIcon::Plus, .size = ControlSize::Small});
        empty = flat_button(ui, {.size = ControlSize::Small});
        wide = flat_button(ui, {.label = "Go", .min_width = 120});
        // Set after the 120 wide button, which would not fit, and before the full-width one, which
        // takes its width from it.
        ui.set_max_width(80);
        narrow = flat_button(ui, {.label = long_label, .min_width = 0, .full_width = true});
    });
    // An icon of 14 plus an inset of 9 on both sides is 32. The empty button comes to only 18 that
    // way, so its height of 24 becomes its width.
    EXPECT_EQ(icon_only.rect, (gui::Rect{{0, 0}, {32, 24}}));
    EXPECT_EQ(empty.rect.width(), 24.0f);
    EXPECT_EQ(empty.rect.height(), 24.0f);
    EXPECT_EQ(wide.rect.width(), 120.0f);
    EXPECT_EQ(narrow.rect.width(), 80.0f);
    const auto texts = shapes_of<gui::TextShape>(out);
    // The icon-only and the empty button add no text, so index 0 is "Go" and index 1 the long
    // label.
    ASSERT_EQ(texts.size(), 2u);
    const float go_width = texts[0].galley->width();
    // Centred by the measured text width, so the check holds whatever font is loaded.
    EXPECT_FLOAT_EQ(texts[0].pos.x, wide.rect.center().x - go_width / 2.0f);
    // The long label runs past the button but is cut at right − inset + 1,
    // never shortened.
    EXPECT_GT(texts[1].galley->width(), 80.0f);
    EXPECT_FALSE(texts[1].galley->elided);
    // There is a caret position before each character and one after the last, so 60 characters
    // give 61.
    EXPECT_EQ(texts[1].galley->caret_x.size(), long_label.size() + 1);  // every character kept
    for (const auto& s : out.shapes) {
        // Goes through the frame's own shape list because the clip is stored there, next to the
        // shape. Comparing galleys picks out the long label.
        if (const auto* t = std::get_if<gui::TextShape>(&s.shape.kind); t && t->galley == texts[1].galley) {
            EXPECT_EQ(s.clip.max.x, narrow.rect.max.x - 9.0f + 1.0f);
            EXPECT_EQ(s.clip.min.x, narrow.rect.min.x + 9.0f);
        }
    }
}

TEST(KitButton, EnterOnAFocusedFlatButtonClicksItAndIsConsumed) {
    WidgetFrames f;
    gui::Response r;
    bool later_saw_enter = false;
    const auto build = [&](gui::Ui& ui) {
        r = flat_button(ui, {.label = "OK", .variant = ControlVariant::Primary});
        // Asked after the button in the same frame, so it sees only what the button left over.
        // Asked before it, the press would still be there in both cases.
        later_saw_enter = ctx_key_pressed(ui.ctx(), gui::Key::Enter);
    };
    f.frame(build);
    f.focus = r.id;
    f.frame(build);
    f.frame({Harness::key(gui::Key::Enter)}, build);
    // The key press alone counts as a click; the pointer is not involved.
    EXPECT_TRUE(r.clicked());
    EXPECT_FALSE(later_saw_enter);
    // Without focus the Enter press stays for later widgets.
    f.h.ctx().surrender_focus(r.id);
    // The same press again, now without focus: the button must neither click nor swallow it.
    f.frame({Harness::key(gui::Key::Enter)}, build);
    EXPECT_FALSE(r.clicked());
    EXPECT_TRUE(later_saw_enter);
}

TEST(KitButton, DisabledPrimaryKeepsItsFillWithAMutedLabelAndNoShadowOrHighlight) {
    for (const bool dark : {true, false}) {
        WidgetFrames f;
        f.theme = compact(dark ? Theme::dark_palette() : Theme::light_palette());
        const auto build = [&](gui::Ui& ui) { flat_button(ui, {.label = "Save", .variant = ControlVariant::Primary}); };
        // The palette of the enabled button, used below to show that disabling leaves the fill as
        // it was.
        const ControlColors colors = control_palette(f.theme, ControlVariant::Primary, false);
        // The enabled frame is the reference: at least a shadow and a fill, with the blurred
        // shadow painted first so that it lies beneath.
        const auto enabled_rects = shapes_of<gui::RectShape>(f.frame(build));
        ASSERT_GE(enabled_rects.size(), 2u);
        EXPECT_GT(enabled_rects[0].blur, 0.0f);  // the shadow first

        f.enabled = false;
        const auto& out = f.frame(build);
        const auto rects = shapes_of<gui::RectShape>(out);
        // One rectangle left means that the shadow is gone and only the fill is painted.
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].fill, colors.fill);
        // The highlight is drawn as line segments, so none may remain.
        EXPECT_TRUE(shapes_of<gui::LineSegmentShape>(out).empty());
        const auto texts = shapes_of<gui::TextShape>(out);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].color, f.theme.muted);
        // Assistive tools must be told about the disabled state too, not just shown a muted label.
        EXPECT_FALSE(out.platform.accessibility.back().enabled);
    }
}

// Arrow keys become glyphs while other keys keep their names. Without modifiers there is no
// leading plus sign, so Escape stands alone.
TEST(KitButton, ShortcutTextUsesArrowGlyphs) {
    gui::testing::Harness h;
    const gui::Modifiers ctrl = gui::Modifiers::ctrl_key();
    // clang-format off
    const struct { gui::KeyboardShortcut s; const char* want; } cases[] = {
        {{ctrl, gui::Key::ArrowDown}, "Ctrl+\u2193"}, {{{}, gui::Key::ArrowLeft}, "\u2190"},
        {{gui::Modifiers::shift_key(), gui::Key::ArrowRight}, "Shift+\u2192"}, {{ctrl, gui::Key::ArrowUp}, "Ctrl+\u2191"},
        {{ctrl, gui::Key::S}, "Ctrl+S"}, {{{}, gui::Key::Escape}, "Escape"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(shortcut_text(h.ctx(), c.s), c.want);
}

TEST(KitButton, ShortcutIsRightAlignedAtSeventyTwoPercent) {
    WidgetFrames f;
    f.theme = compact(Theme::dark_palette());
    gui::Response r;
    const auto& out = f.frame([&](gui::Ui& ui) {
        r = flat_button(ui, {.label = "Open",
                             .min_width = 200,
                             .shortcut = gui::KeyboardShortcut{gui::Modifiers::ctrl_key(), gui::Key::O},
                             .trailing_icon = KitIcon::ChevronRight});
    });
    const auto texts = shapes_of<gui::TextShape>(out);
    // The label comes first and the shortcut second; the trailing icon adds no text.
    ASSERT_EQ(texts.size(), 2u);
    const ControlColors colors = control_palette(f.theme, ControlVariant::Secondary, false);
    // Six characters give seven caret positions. For the position check at the end, a button whose
    // right edge is at 200 puts the icon's left at 200 - 7 - 14.5 = 178.5 and the end of the
    // shortcut at 172.5.
    EXPECT_EQ(texts[1].galley->caret_x.size(), 7u);  // "Ctrl+O"
    EXPECT_EQ(texts[1].color, scale_color(colors.label, 0.72f));
    // Right edge: the trailing icon's left − 6, the icon at right − tight inset.
    EXPECT_FLOAT_EQ(texts[1].pos.x + texts[1].galley->width(), r.rect.max.x - 7.0f - 14.5f - 6.0f);
}

}  // namespace
}  // namespace orrin::ulvar::kit
