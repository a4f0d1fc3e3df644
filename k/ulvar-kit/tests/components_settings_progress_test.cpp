/*
 * Draws settings rows, section headings, progress bars and status pills, and compares their
 * rectangles, painted shapes and accessibility nodes with expected values. Row layout and percent
 * text are also called directly, so their numbers can be checked apart from painting. The progress
 * bar tests recognise shapes by fill colour through two helpers, so a changed theme has to be set
 * before the frame is drawn. Values captured inside a frame's callback are checked after the frame
 * has ended.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/kit/components/progress_bar.hpp"
#include "orrin/ulvar/kit/components/settings_row.hpp"
#include "orrin/ulvar/kit/components/settings_section.hpp"
#include "orrin/ulvar/kit/components/status_pill.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace orrin::ulvar::kit {
namespace {

using testing::compact;
using testing::shapes_of;
using testing::WidgetFrames;

// One past the last icon when the icons count from zero, used to ask for a row without an icon.
constexpr KitIcon kNone = static_cast<KitIcon>(kKitIconCount);

TEST(KitSettingsRow, IconColumnMinimumHeightAndNarrowWrap) {
    WidgetFrames f;
    const SettingsRowStyle style{f.theme.text, f.theme.muted};
    gui::Response plain, with_icon, narrow;
    settings_row::Layout l_plain, l_icon, l_narrow;
    f.frame([&](gui::Ui& ui) {
        // The layout measures text, so it needs the painter's fonts and has to run inside a frame.
        gui::Fonts& fonts = *ui.painter().fonts();
        l_plain = settings_row::layout(fonts, style, kNone, "Sample rate", std::nullopt, 200);
        l_icon = settings_row::layout(fonts, style, KitIcon::Settings, "Rate", "Used for new sounds", 200);
        l_narrow = settings_row::layout(fonts, style, KitIcon::Settings, "Rate", std::nullopt, 50);
        plain = settings_row::show(ui, style, kNone, "Sample rate", std::nullopt, 200);
        with_icon = settings_row::show(ui, style, KitIcon::Settings, "Rate", std::nullopt, 200);
    });
    EXPECT_EQ(l_plain.text_width, 200.0f);
    EXPECT_EQ(l_plain.height, l_plain.label->height());
    EXPECT_LT(l_plain.height, 24.0f);  // no minimum without an icon
    EXPECT_EQ(l_icon.icon_column, 26.0f);
    // The icon column takes 26 of the 200 points and leaves 174 for the text.
    EXPECT_EQ(l_icon.text_width, 174.0f);
    // Label and description are stacked with 2 points between them, and together they exceed the
    // 24-point minimum.
    EXPECT_EQ(l_icon.height, l_icon.label->height() + l_icon.description->height() + 2.0f);
    // Only 24 points remain beside the icon, 50 less 26, so the text width is raised to 40 and may
    // run past the width asked for.
    EXPECT_EQ(l_narrow.text_width, 40.0f);  // wraps at 40 below 66 wide
    EXPECT_EQ(l_narrow.height, 24.0f);
    EXPECT_EQ(plain.rect.height(), l_plain.height);
    EXPECT_EQ(with_icon.rect.height(), 24.0f);
    EXPECT_EQ(with_icon.rect.width(), 200.0f);
}

TEST(KitSettingsSection, RowHeightsUpperCaseOverlineAndProminence) {
    WidgetFrames f;
    gui::Response bare, trailing, prominent;
    gui::Rect control;
    f.frame([&](gui::Ui& ui) {
        bare = settings_section(ui, {.title = "Audio"});
        // Stores the control's rectangle from inside the row, so its right end can be compared
        // with the section's 400 points below.
        const auto controls = [&](gui::Ui& row) { control = row.allocate_space({20, 20}); };
        trailing = settings_section(ui, {.title = "Audio"}, FunctionRef<void(gui::Ui&)>(controls));
    });
    EXPECT_EQ(bare.rect.height(), 22.0f);
    EXPECT_EQ(bare.rect.width(), 400.0f);
    // A trailing control makes the row 28 high instead of 22, even though the control itself is
    // only 20.
    EXPECT_EQ(trailing.rect.height(), 28.0f);
    EXPECT_EQ(control.max.x, 400.0f);  // at the row's right end

    for (const bool prominent_section : {false, true}) {
        const auto& drawn = f.frame([&](gui::Ui& ui) {
            prominent = settings_section(ui, {.overline = "настройки",
                                              .description = "Devices",
                                              .title = "Audio",
                                              .icon = KitIcon::Settings,
                                              .divider = true,
                                              .prominent = prominent_section});
        });
        // The overline is uppercased beyond ASCII, and the accessibility name carries the
        // uppercase form as well.
        EXPECT_EQ(drawn.platform.accessibility[0].name, "НАСТРОЙКИ");
        const auto texts = shapes_of<gui::TextShape>(drawn);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].color, prominent_section ? f.theme.muted : f.theme.accent_strong);
        // The icon is the only thing drawn in accent_strong besides the overline.
        bool icon = false;
        // An icon may be made of paths, lines and circles, so all three are searched. Text is left
        // out, since the overline uses the same colour and would hide a missing icon.
        for (const auto& s : drawn.shapes) {
            if (const auto* p = std::get_if<gui::PathShape>(&s.shape.kind)) {
                icon = icon || p->stroke.color == f.theme.accent_strong;
            }
            if (const auto* l = std::get_if<gui::LineSegmentShape>(&s.shape.kind)) {
                icon = icon || l->stroke.color == f.theme.accent_strong;
            }
            if (const auto* c = std::get_if<gui::CircleShape>(&s.shape.kind)) {
                icon = icon || c->stroke.color == f.theme.accent_strong;
            }
        }
        EXPECT_EQ(icon, !prominent_section);
        const auto lines = shapes_of<gui::LineSegmentShape>(drawn);
        ASSERT_FALSE(lines.empty());
        // The divider is the last line drawn, after any lines of the icon.
        EXPECT_EQ(lines.back().stroke, (gui::Stroke{1.0f, f.theme.border}));
    }
}

// Halves round up, so 42.5 becomes 43, and 0.6 becomes 1. Negative fractions give 0, but there is
// no upper limit: 2.5 reads 250. German, French, Russian and Spanish put a no-break space before
// the sign; English and Japanese don't.
TEST(KitProgressBar, PercentTextByLanguage) {
    std::string s;
    struct Case {
        float fraction;
        Language language;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {0.425f, Language::English, "43%"}, {0.425f, Language::German, "43\u00A0%"},
        {0.006f, Language::French, "1\u00A0%"}, {1.0f, Language::Russian, "100\u00A0%"},
        {-0.2f, Language::Japanese, "0%"}, {2.5f, Language::Spanish, "250\u00A0%"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The same string is passed for every case, so each call has to replace the old text
        // rather than append to it.
        percent_text(c.fraction, static_cast<std::uint8_t>(c.language), s);
        EXPECT_EQ(s, c.text);
    }
    percent_text(0.5f, kNoLanguage, s);
    EXPECT_EQ(s, "50%");
}

// The fill rectangle: the last rectangle in the fill colour.
std::optional<gui::Rect> fill_of(const gui::FullOutput& out, gui::Color32 fill) {
    std::optional<gui::Rect> found;
    for (const auto& r : shapes_of<gui::RectShape>(out)) {
        if (r.fill == fill) found = r.rect;
    }
    return found;
}

// Counts rectangles with exactly the sheen's fill colour; each comparison adds 0 or 1.
std::size_t sheen_bands(const gui::FullOutput& out) {
    std::size_t n = 0;
    for (const auto& r : shapes_of<gui::RectShape>(out)) n += r.fill == gui::Color32{64, 64, 64, 64};
    return n;
}

TEST(KitProgressBar, SmallValuesShowTheCapAndBusyStandsStillWithReducedMotion) {
    WidgetFrames f;
    f.theme = compact(Theme::dark_palette(), true);
    gui::Response r;
    auto out = f.frame([&](gui::Ui& ui) {
        // The child region fixes the full width at 300, so the expected fill widths can be worked
        // out by hand.
        gui::Ui col(ui, gui::UiBuilder{.max_rect = gui::Rect{{0, 0}, {300, 100}}});
        r = progress_bar(col, {.fraction = 0.01f, .bar_height = 8});
    });
    EXPECT_EQ(r.rect.width(), 300.0f);
    // One percent of 300 would be 3 points. The fill isn't drawn narrower than the bar is high, so
    // it is 8.
    EXPECT_EQ(fill_of(out, f.theme.accent)->width(), 8.0f);
    EXPECT_EQ(out.platform.accessibility[0].role, gui::Role::ProgressIndicator);
    // Out of range: clamped for drawing.
    out = f.frame([&](gui::Ui& ui) {
        gui::Ui col(ui, gui::UiBuilder{.max_rect = gui::Rect{{0, 0}, {300, 100}}});
        progress_bar(col, {.fraction = 3.0f, .bar_height = 8, .emphasis = Emphasis::Danger});
    });
    EXPECT_EQ(fill_of(out, f.theme.danger)->width(), 300.0f);
    // Two frames must give the same place, which a moving bar would not. The 90-point fill is
    // centred, with 105 points free on each side.
    for (int i = 0; i < 2; ++i) {
        out = f.frame([&](gui::Ui& ui) {
            gui::Ui col(ui, gui::UiBuilder{.max_rect = gui::Rect{{0, 0}, {300, 100}}});
            progress_bar(col, {.salt = 2, .bar_height = 4, .emphasis = Emphasis::Success, .busy = true});
        });
        const auto fill = fill_of(out, f.theme.success);
        ASSERT_TRUE(fill);
        EXPECT_FLOAT_EQ(fill->min.x, 105.0f);
        EXPECT_FLOAT_EQ(fill->max.x, 195.0f);
        // Standing still, the bar must not ask for an immediate repaint; no request at all passes
        // too.
        EXPECT_NE(out.repaint_delay, 0.0);
    }
}

TEST(KitProgressBar, SheenRunsOnlyWhileTheFillMoves) {
    WidgetFrames f(0.02);
    f.theme = compact(Theme::dark_palette());
    float fraction = 0.2f;
    // Captures fraction by reference, so assigning it changes what the next frame shows while the
    // bar keeps its state.
    const auto build = [&](gui::Ui& ui) {
        gui::Ui col(ui, gui::UiBuilder{.max_rect = gui::Rect{{0, 0}, {300, 100}}});
        progress_bar(col, {.label = "Rendering", .fraction = fraction, .bar_height = 8, .show_percent = true});
    };
    f.frame(build);
    // The first value is shown without animation, so there is no sheen until the fraction changes.
    EXPECT_EQ(sheen_bands(f.frame(build)), 0u);  // settled at its first value
    fraction = 0.6f;
    f.frame(build);
    EXPECT_EQ(sheen_bands(f.frame(build)), 1u);
    // The limit ends the loop if the sheen never stops, and the check after it then fails.
    std::size_t frames = 0;
    while (sheen_bands(f.frame(build)) > 0 && frames < 20) ++frames;
    EXPECT_LT(frames, 20u);
    const auto& settled = f.frame(build);
    EXPECT_EQ(sheen_bands(settled), 0u);
    // A later repaint may be scheduled; only an immediate one would mean that the animation is
    // still running.
    EXPECT_FALSE(settled.repaint_delay.has_value() && *settled.repaint_delay == 0.0);
    // 0.6 of 300 points, so the fill has arrived at its target.
    EXPECT_EQ(fill_of(settled, f.theme.accent)->width(), 180.0f);
}

TEST(KitStatusPill, SizeFromTheText) {
    WidgetFrames f;
    // Installed before the frame, so the pill's text is measured with these fonts.
    install_fonts(f.h.ctx());
    gui::Response empty, text;
    f.frame([&](gui::Ui& ui) {
        empty = status_pill(ui, "", Emphasis::Neutral);
        text = status_pill(ui, "Live", Emphasis::Success);
    });
    // With no text only the pill's own 14 points of width remain, while the height still keeps its
    // minimum.
    EXPECT_EQ(empty.rect.width(), 14.0f);
    EXPECT_GE(empty.rect.height(), 20.0f);
    EXPECT_GT(text.rect.width(), 20.0f);
    // The width is rounded up to whole points, so it must equal its own ceiling.
    EXPECT_EQ(text.rect.width(), std::ceil(text.rect.width()));
}

}  // namespace
}  // namespace orrin::ulvar::kit
