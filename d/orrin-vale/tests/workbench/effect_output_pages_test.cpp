/*
 * Checks the expander, dynamic equalizer and multiband compressor pages on two levels. The plot
 * functions are called directly and return shapes whose points, labels and styles are compared
 * with hand-worked coordinates. Whole pages are drawn through EffectFixture, which is then asked
 * which elements and texts appeared and which actions were pushed. A page test picks the section
 * by writing the page state's field and must draw a frame before it queries or clicks. The last
 * two tests cover allocations in settled frames and plots fed with extreme numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect_page_fixture.hpp"
#include "orrin/vale/workbench/effects/dedicated.hpp"
#include "orrin/vale/workbench/effects/plots.hpp"

namespace orrin::vale::workbench {
namespace {

using fx::EffectKind;
using fx::EffectKindCode;
using fx::EffectParameter;
using testing::EffectFixture;
using testing::one_effect;
using ulvar::gui::Pos2;
using ulvar::gui::Rect;
using ulvar::kit::Catalog;
using P = fx::EffectParameter;

// 300 by 104 points, placed away from the origin so that a plot that ignores its rectangle's
// position gives wrong coordinates. The inner rectangles quoted in the tests below are this one
// less each plot's own insets.
const Rect kOutputPlot = Rect{{10.0f, 20.0f}, {310.0f, 124.0f}};

// Compares the whole label, so "6" is not satisfied by "36" or "-96".
bool plot_has_text(const PlotShapes& shapes, std::string_view text) {
    return std::ranges::any_of(shapes.texts, [&](const PlotText& t) { return t.text == text; });
}
std::size_t dashed_lines(const PlotShapes& shapes) {
    return static_cast<std::size_t>(std::ranges::count_if(shapes.lines, [](const PlotLine& l) { return l.dashed; }));
}

// ---- Expander ----

TEST(ExpanderCurvePlot, AxisDepthFollowsTheRangeAndTheClosingCurveTheHysteresis) {
    // The axis reaches at least 12 dB, even for a range of 0, and otherwise far enough to hold the
    // range: 30 gives 36, while 96 stays 96. The middle label is half the depth.
    struct Case {
        double range, depth;
        const char* middle;
        const char* bottom;
    };
    for (const Case& c : {Case{30.0, 36.0, "18", "36"}, Case{5.0, 12.0, "6", "12"}, Case{0.0, 12.0, "6", "12"},
                          Case{96.0, 96.0, "48", "96"}}) {
        EXPECT_EQ(expander_axis_db(c.range), c.depth) << c.range;
        // The values are threshold, ratio, knee, range and hysteresis, in that order.
        const PlotShapes shapes = expander_curve_plot(Catalog{}, kOutputPlot, {-40.0, 3.0, 6.0, c.range, 0.0});
        EXPECT_TRUE(plot_has_text(shapes, c.middle)) << c.range;
        EXPECT_TRUE(plot_has_text(shapes, c.bottom)) << c.range;
        EXPECT_TRUE(plot_has_text(shapes, "0 dB"));
        EXPECT_TRUE(plot_has_text(shapes, "0 dBFS"));
        EXPECT_TRUE(plot_has_text(shapes, "-48"));
    }
    // Inner rectangle 41..298 × 38..108; the middle line lies halfway down it.
    const PlotShapes open = expander_curve_plot(Catalog{}, kOutputPlot, {-40.0, 3.0, 6.0, 30.0, 0.0});
    const auto middle = std::ranges::find_if(open.texts, [](const PlotText& t) { return t.text == "18"; });
    // (38 + 108) / 2 = 73.
    EXPECT_FLOAT_EQ(middle->anchor.y, 73.0f);
    // Without hysteresis the gate opens and closes along the same curve, so there is no dashed
    // line and no "Closing" label.
    EXPECT_EQ(dashed_lines(open), 0u);
    EXPECT_FALSE(plot_has_text(open, "Closing"));
    EXPECT_TRUE(plot_has_text(open, "Opening"));
    const PlotShapes both = expander_curve_plot(Catalog{}, kOutputPlot, {-40.0, 3.0, 6.0, 30.0, 4.0});
    ASSERT_EQ(dashed_lines(both), 1u);
    EXPECT_TRUE(plot_has_text(both, "Closing"));
    // 97 points, one a dB from -96 to 0; the closing curve sits 4 dB lower.
    const auto& opening = std::ranges::find_if(both.lines, [](const PlotLine& l) { return l.points.size() == 97; });
    // Both ends must touch the inner rectangle's sides, so -96 dB lands on x 41 and 0 dB on x 298.
    ASSERT_NE(opening, both.lines.end());
    EXPECT_FLOAT_EQ(opening->points.front().x, 41.0f);
    EXPECT_FLOAT_EQ(opening->points.back().x, 298.0f);
}

TEST(ExpanderCurvePlot, AttenuationFollowsTheKneeAndStopsAtTheRange) {
    // Ratio 3 attenuates 2 dB for each dB below the threshold. The 6 dB knee runs from -37 down to
    // -43 and bends as 2 · d² / 12, with d the distance below -37: at -40 that is 2 · 9 / 12 =
    // 1.5, at -42 it is 2 · 25 / 12. Below the knee the line is straight, so -50 gives 2 · 10 =
    // 20. At -80 it would be 80, and the maximum holds it at 30.
    struct Case {
        double level, expected;
    };
    // Threshold -40, ratio 3, knee 6, maximum 30.
    for (const Case& c : {Case{-30.0, 0.0}, Case{-37.0, 0.0}, Case{-40.0, 1.5}, Case{-42.0, 2.0 * 25.0 / 12.0},
                          Case{-50.0, 20.0}, Case{-80.0, 30.0}}) {
        EXPECT_DOUBLE_EQ(expander_attenuation_db(c.level, -40.0, 3.0, 6.0, 30.0), c.expected) << c.level;
    }
    // No knee: a hard corner at the threshold.
    EXPECT_EQ(expander_attenuation_db(-40.0, -40.0, 3.0, 0.0, 30.0), 0.0);
    // 1 dB below the threshold at 2 dB per dB.
    EXPECT_EQ(expander_attenuation_db(-41.0, -40.0, 3.0, 0.0, 30.0), 2.0);
}

TEST(ExpanderLookahead, TimesAtThePageRate) {
    // A setting stands for a fixed number of samples, so its time depends on the rate. Setting 2
    // is 240 samples: 240 / 48000 is 5.00 ms and 240 / 44100 is 5.44 ms. Setting 3 is 480 samples,
    // which at 96000 is again 5.00 ms.
    struct Case {
        std::size_t setting;
        float rate;
        const char* text;
    };
    for (const Case& c : {Case{2, 48000.0f, "5.00 ms"}, Case{2, 44100.0f, "5.44 ms"}, Case{0, 48000.0f, "Off"},
                          Case{1, 48000.0f, "2.00 ms"}, Case{3, 96000.0f, "5.00 ms"}}) {
        EXPECT_EQ(expander_lookahead_text(Catalog{}, c.setting, c.rate), c.text) << c.setting << " " << c.rate;
    }
}

TEST(ExpanderEffectPage, ALookaheadPickIsOneLabelledEditOfTheKind) {
    // The threshold and hold time are set explicitly because the pick replaces the whole node, and
    // the test must see these parameters carried over.
    EffectFixture fx(
        one_effect(EffectKind::expander(fx::ExpanderLookahead::Off), {{P::ThresholdDb, -30.0}, {P::HoldMs, 40.0}}));
    // The lookahead row is looked for in section 1.
    fx.page.expander_section = 1;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_page(ui, {fx.design(), fx.page, fx.node(1), true, out, 48000.0f});
    };
    // A frame has to be drawn before the click, which needs the row's position.
    fx.frame(draw, 400.0f);
    ASSERT_TRUE(fx.click("effect-expander-lookahead", draw, 400.0f));
    // The first click opens the list of choices, whose ids end in the sample count.
    EXPECT_TRUE(fx.has("effect-expander-lookahead:480"));
    // Discards whatever opening the list pushed, so the actions taken later belong to the pick
    // alone.
    fx.take_actions();
    ASSERT_TRUE(fx.click("effect-expander-lookahead:240", draw, 400.0f));
    const std::vector<PanelAction> actions = fx.take_actions();
    std::vector<const panel_actions::EditList*> lists;
    // Actions of other kinds may come along with the pick; just the edit lists are counted.
    for (const PanelAction& a : actions) {
        if (const auto* l = std::get_if<panel_actions::EditList>(&a)) lists.push_back(l);
    }
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->label, "Expander lookahead");
    ASSERT_EQ(lists[0]->edits.size(), 1u);
    const auto& edit = std::get<sound_design::EffectEdit>(lists[0]->edits[0]);
    const auto& replaced = std::get<sound_design::effect_edits::ReplaceNode>(edit).spec;
    // The choice of 240 samples is the Medium lookahead.
    EXPECT_EQ(replaced.kind, EffectKind::expander(fx::ExpanderLookahead::Medium));
    // Everything but the kind must equal the node still in the session, including the -30 dB
    // threshold and the 40 ms hold.
    EXPECT_EQ(replaced.parameters, fx.node(1).parameters);

    // The box explains the delay while hovered.
    const ElementRecord* box = fx.element("effect-expander-lookahead");
    ASSERT_NE(box, nullptr);
    fx.frame({ulvar::gui::testing::Harness::move(box->rect.center())}, draw, 400.0f);
    // Further frames with the pointer at rest give the hover text time to appear.
    for (int i = 0; i < 12; ++i) fx.frame(draw, 400.0f);
    EXPECT_TRUE(
        fx.shows("Delays the program so the gate can open before a transient. Hosts can compensate this delay."));

    // Not editable: the row is there but picks nothing.
    const auto locked = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_page(ui, {fx.design(), fx.page, fx.node(1), false, out, 48000.0f});
    };
    fx.frame(locked, 400.0f);
    // The click's own result is ignored. What counts is that the list of choices does not open.
    fx.click("effect-expander-lookahead", locked, 400.0f);
    EXPECT_FALSE(fx.has("effect-expander-lookahead:240"));
}

// ---- Dynamic equalizer ----

TEST(EqResponsePlot, TheShadedAreaRunsBetweenTheStaticAndTheFullyMovedBell) {
    // The scale must hold both the static gain and the gain with the whole range added, in steps
    // of 12 dB. 3 and 3 - 9 = -6 fit in 12; 6 + 10 = 16 needs 24; -18 - 18 = -36 needs exactly 36.
    EXPECT_EQ(eq_response_scale_db(3.0, -9.0), 12.0);
    EXPECT_EQ(eq_response_scale_db(0.0, 0.0), 12.0);
    EXPECT_EQ(eq_response_scale_db(6.0, 10.0), 24.0);
    EXPECT_EQ(eq_response_scale_db(-18.0, -18.0), 36.0);

    const PlotShapes shapes = eq_response_plot(kOutputPlot, 48000.0f, {1000.0, 2.0, 3.0, -9.0});
    EXPECT_TRUE(plot_has_text(shapes, "+12"));
    EXPECT_TRUE(plot_has_text(shapes, "-12"));
    EXPECT_TRUE(plot_has_text(shapes, "0 dB"));
    EXPECT_TRUE(plot_has_text(shapes, "16k"));
    ASSERT_EQ(shapes.areas.size(), 1u);
    const PlotArea& area = shapes.areas[0];
    // Both sides share their x positions index by index, and the index found on the upper side is
    // used on the lower one below.
    ASSERT_EQ(area.upper.size(), area.lower.size());
    // 97 log points and the 17 warped ones around 1 kHz, in order.
    EXPECT_EQ(area.upper.size(), 97u + 17u);
    // The two sets of sample points are merged, and out of order they would make the outline fold
    // back on itself.
    EXPECT_TRUE(std::ranges::is_sorted(area.upper, {}, &Pos2::x));
    // Inner 45..300 × 30..103: 0 dB at 66.5, 12 dB per 36.5 points. At the centre +3 and -6 dB.
    const float centre_x = 45.0f + 255.0f * static_cast<float>(std::log(1000.0 / 20.0) / std::log(23520.0 / 20.0));
    const auto at_centre = std::ranges::min_element(area.upper, {}, [&](Pos2 p) { return std::abs(p.x - centre_x); });
    const std::size_t i = static_cast<std::size_t>(at_centre - area.upper.begin());
    // 66.5 - 36.5 · 3 / 12 = 57.375 for the static +3 dB, and 66.5 + 36.5 · 6 / 12 = 84.75 for the
    // fully moved -6 dB. Screen y grows downwards, so a boost lies above the 0 dB line.
    EXPECT_NEAR(area.upper[i].y, 66.5f - 36.5f * 3.0f / 12.0f, 0.01f);
    EXPECT_NEAR(area.lower[i].y, 66.5f + 36.5f * 6.0f / 12.0f, 0.01f);
    // Far from the bell both curves meet at 0 dB.
    EXPECT_NEAR(area.upper.front().y, 66.5f, 0.05f);
    EXPECT_NEAR(area.lower.front().y, 66.5f, 0.05f);

    // No dynamic range: one curve, no area.
    const PlotShapes still = eq_response_plot(kOutputPlot, 48000.0f, {1000.0, 2.0, 3.0, 0.0});
    EXPECT_TRUE(still.areas.empty());
}

TEST(EqResponsePlot, TheAxisTopFollowsTheRate) {
    // The top is 0.49 of the rate, limited to 24 kHz: 32000 · 0.49 = 15680, whereas 96000 · 0.49 =
    // 47040 is cut to 24000.
    EXPECT_EQ(response_axis_top_hz(32000.0f), 15680.0);
    EXPECT_EQ(response_axis_top_hz(48000.0f), 23520.0);
    EXPECT_EQ(response_axis_top_hz(96000.0f), 24000.0);
    const PlotShapes low = eq_response_plot(kOutputPlot, 32000.0f, {1000.0, 2.0, 3.0, -9.0});
    // At this rate the axis ends at 15.68 kHz, just short of the 16k mark, so that label must go.
    EXPECT_FALSE(plot_has_text(low, "16k"));
    EXPECT_TRUE(plot_has_text(low, "4k"));
    // The last sample is the axis' top, at its right end.
    EXPECT_FLOAT_EQ(low.areas.at(0).upper.back().x, 300.0f);
}

// ---- Crossover ----

TEST(CrossoverResponsePlot, CrossoversAsUsedAndTheHighlightedBandOnTop) {
    // One semitone apart: the low crossover used is two semitones below the high one.
    const double high = 1000.0;
    // The low crossover passed in is about 944 Hz. Kept two semitones below 1000 Hz, it is drawn
    // at about 891 Hz.
    const PlotShapes shapes = crossover_response_plot(kOutputPlot, 48000.0f, high / std::pow(2.0, 1.0 / 12.0), high, 0);
    std::vector<float> markers;
    for (const PlotLine& l : shapes.lines) {
        // A marker has one x along its length, so its first point is enough.
        if (l.tone == PlotTone::Crossover) markers.push_back(l.points.front().x);
    }
    ASSERT_EQ(markers.size(), 2u);
    // Inner 43..300 on a log axis 20..23520 Hz.
    const float per_octave = 257.0f / static_cast<float>(std::log2(23520.0 / 20.0));
    // Two semitones are a sixth of an octave, about 4.2 points at 25.2 points per octave. The
    // positive difference also fixes the order: low crossover first, high second.
    EXPECT_NEAR(markers[1] - markers[0], per_octave / 6.0f, 1e-3f);
    EXPECT_NEAR(markers[1], 43.0f + per_octave * static_cast<float>(std::log2(high / 20.0)), 1e-3f);
    for (const char* text : {"0 dB", "-24", "-48", "50", "1k", "16k"}) EXPECT_TRUE(plot_has_text(shapes, text));
    // 51 points per band curve; none dimmed while no band is highlighted.
    std::size_t curves = 0;
    for (const PlotLine& l : shapes.lines) {
        // The point count tells the band curves from grid lines and markers.
        if (l.points.size() != 51) continue;
        ++curves;
        EXPECT_FALSE(l.dimmed);
        EXPECT_EQ(l.width, 1.5f);
    }
    EXPECT_EQ(curves, 3u);

    // Highlighting band 2 puts the mid curve last in the list, so it is painted over the others.
    // It is also wider, at 2 instead of 1.5, and the other two curves are dimmed.
    const PlotShapes mid = crossover_response_plot(kOutputPlot, 48000.0f, 200.0, 3000.0, 2);
    const PlotLine& last = mid.lines.back();
    EXPECT_EQ(last.tone, PlotTone::MidBand);
    EXPECT_EQ(last.width, 2.0f);
    EXPECT_FALSE(last.dimmed);
    EXPECT_EQ(std::ranges::count_if(mid.lines, [](const PlotLine& l) { return l.dimmed; }), 2);
    // The mid band passes at 0 dB between its crossovers: the inner top at y 30.
    const auto top = std::ranges::min_element(last.points, {}, &Pos2::y);
    // The smallest y is the highest point on screen. The tolerance of one point leaves room for
    // the filters not quite reaching 0 dB between the crossovers.
    EXPECT_NEAR(top->y, 30.0f, 1.0f);
    // A plot under 48 high uses the tighter insets.
    const PlotShapes small = crossover_response_plot({{0.0f, 0.0f}, {300.0f, 40.0f}}, 48000.0f, 200.0, 3000.0, 0);
    // In a plot 40 high the tighter insets are 6 at the top and 13 at the bottom, which leaves y 6
    // to 27.
    EXPECT_FLOAT_EQ(small.lines.front().points.front().y, 6.0f);
    EXPECT_FLOAT_EQ(small.lines.front().points.back().y, 27.0f);
}

// ---- Multiband ----

TEST(MultibandSolo, ChipTextByBand) {
    EXPECT_EQ(multiband_solo_text(Catalog{}, 0.0), "");
    EXPECT_EQ(multiband_solo_text(Catalog{}, 1.0), "Solo \u00B7 Low band");
    EXPECT_EQ(multiband_solo_text(Catalog{}, 2.0), "Solo \u00B7 Mid band");
    EXPECT_EQ(multiband_solo_text(Catalog{}, 3.0), "Solo \u00B7 High band");
    // A value that matches none of the three bands falls back to the general text instead of being
    // rounded to a neighbour.
    EXPECT_EQ(multiband_solo_text(Catalog{}, 2.5), "Solo \u00B7 All bands");
}

TEST(OutputEffectPages, EachSectionShowsItsPlotAndRows) {
    // One entry describes a page: which sections show its plot, and in rows one parameter row per
    // section, so rows[i] must appear in section i and in no other.
    struct Page {
        EffectKind kind;
        const char* selector;
        std::size_t EffectPageState::*section;
        std::size_t sections;
        const char* plot;
        std::vector<std::size_t> plotted;
        std::vector<const char*> rows;  // one row of each section
    };
    const Page pages[] = {
        {EffectKind::expander(fx::ExpanderLookahead::Off),
         "effect-expander-pages",
         &EffectPageState::expander_section,
         3,
         "effect-expander-curve",
         {0},
         {"effect-param:1:Mix", "effect-param:1:HoldMs", "effect-param:1:ListenKey"}},
        {EffectKind::plain(EffectKindCode::DynamicEqualizer),
         "effect-eq-pages",
         &EffectPageState::equalizer_section,
         3,
         "effect-eq-response",
         {0, 1, 2},
         {"effect-param:1:RangeDb", "effect-param:1:KneeDb", "effect-param:1:ListenKey"}},
        {EffectKind::plain(EffectKindCode::MultibandCompressor),
         "effect-multiband-pages",
         &EffectPageState::multiband_section,
         4,
         "effect-multiband-response",
         {0, 1, 2, 3},
         {"effect-param:1:ListenBand", "effect-param:1:LowDetectorMs", "effect-param:1:MidThresholdDb",
          "effect-param:1:HighMakeupDb"}},
    };
    for (const Page& p : pages) {
        EffectFixture fx(one_effect(p.kind));
        const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
            effect_page(ui, {fx.design(), fx.page, fx.node(1), true, out, 48000.0f});
        };
        for (std::size_t section = 0; section < p.sections; ++section) {
            // The section is written straight into the page state, so the check does not depend on
            // clicking the selector.
            fx.page.*p.section = section;
            fx.frame(draw, 400.0f);
            EXPECT_TRUE(fx.has(p.selector)) << p.selector;
            EXPECT_EQ(fx.has(p.plot), std::ranges::find(p.plotted, section) != p.plotted.end())
                << p.plot << " in section " << section;
            for (std::size_t r = 0; r < p.rows.size(); ++r) {
                // Checks absence as well as presence: the expander's HoldMs row has to show in
                // section 1 and be gone in sections 0 and 2.
                EXPECT_EQ(fx.has(p.rows[r]), r == section) << p.rows[r] << " in section " << section;
            }
        }
    }
    // The multiband plot's height: 95 on Overview, 68 on a band, 54 under 340 wide.
    EffectFixture fx(one_effect(EffectKind::plain(EffectKindCode::MultibandCompressor)));
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_page(ui, {fx.design(), fx.page, fx.node(1), true, out, 48000.0f});
    };
    struct Height {
        std::size_t section;
        float width, height;
    };
    // The narrow case uses section 0, which would be 95 high at full width, so it shows that the
    // width limit takes precedence over the section's height.
    for (const Height& h : {Height{0, 400.0f, 95.0f}, Height{2, 400.0f, 68.0f}, Height{0, 300.0f, 54.0f}}) {
        fx.page.multiband_section = h.section;
        fx.frame(draw, h.width);
        const ElementRecord* plot = fx.element("effect-multiband-response");
        ASSERT_NE(plot, nullptr);
        EXPECT_FLOAT_EQ(plot->rect.height(), h.height) << h.section << " " << h.width;
    }
}

TEST(OutputEffectPages, SoloChipAndSidechainLegend) {
    // Band 0 means no solo, so the chip is absent. With band 2 the chip's id still ends in 1, the
    // node drawn, and the band shows in its text.
    for (const double band : {0.0, 2.0}) {
        EffectFixture fx(one_effect(EffectKind::plain(EffectKindCode::MultibandCompressor), {{P::ListenBand, band}}));
        fx.frame(
            [&](ulvar::gui::Ui& ui, PanelOutput& out) {
                effect_page(ui, {fx.design(), fx.page, fx.node(1), true, out, 48000.0f});
            },
            400.0f);
        EXPECT_EQ(fx.has("effect-multiband-solo:1"), band != 0.0);
        EXPECT_EQ(fx.shows("Solo \u00B7 Mid band"), band == 2.0);
    }
    // The legend depends on ListenKey alone here; the expander is otherwise at its defaults in
    // both rounds.
    for (const double listen : {0.0, 1.0}) {
        EffectFixture fx(one_effect(EffectKind::expander(fx::ExpanderLookahead::Off), {{P::ListenKey, listen}}));
        fx.frame(
            [&](ulvar::gui::Ui& ui, PanelOutput& out) {
                effect_page(ui, {fx.design(), fx.page, fx.node(1), true, out, 48000.0f});
            },
            400.0f);
        EXPECT_EQ(fx.shows("Sidechain audible"), listen == 1.0);
    }
}

// Every section of the three pages, once settled: the plots, the parameter
// list and the selector are kept or built in place, so nothing is allocated.
TEST(OutputEffectPages, ASettledFrameAllocatesNothing) {
    struct Page {
        EffectKind kind;
        std::size_t EffectPageState::*section;
        std::size_t sections;
    };
    const Page pages[] = {
        {EffectKind::expander(fx::ExpanderLookahead::Off), &EffectPageState::expander_section, 3},
        {EffectKind::plain(EffectKindCode::DynamicEqualizer), &EffectPageState::equalizer_section, 3},
        {EffectKind::plain(EffectKindCode::MultibandCompressor), &EffectPageState::multiband_section, 4},
    };
    for (const Page& p : pages) {
        for (std::size_t section = 0; section < p.sections; ++section) {
            // A new fixture for each section, so storage kept from an earlier section cannot hide
            // an allocation in this one.
            EffectFixture fx(one_effect(p.kind));
            fx.page.*p.section = section;
            EXPECT_EQ(testing::settled_page_allocations(fx), 0u)
                << static_cast<int>(p.kind.code()) << " section " << section;
        }
    }
}

TEST(PlotGeometry, OutputEffectPlotsStayInsideTheRectangle) {
    // Not a number, both huge signs, both zeros, a tiny value and two ordinary numbers that are
    // out of range for some of the parameters.
    const double odd[] = {std::nan(""), -1e300, 1e300, 0.0, -0.0, 1e-300, 5.0, -96.0};
    const auto inside = [&](const PlotShapes& shapes) {
        for (const PlotLine& l : shapes.lines)
            for (const Pos2& p : l.points) {
                // A failed ASSERT leaves this lambda but not the test, so the remaining plots and
                // values are still checked.
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
                EXPECT_TRUE(kOutputPlot.contains(p)) << p.x << "," << p.y;
            }
        for (const PlotArea& a : shapes.areas)
            for (const auto* side : {&a.upper, &a.lower})
                for (const Pos2& p : *side) EXPECT_TRUE(kOutputPlot.contains(p)) << p.x << "," << p.y;
    };
    for (const double v : odd) {
        // Every parameter gets the same odd value at once.
        inside(expander_curve_plot(Catalog{}, kOutputPlot, {v, v, v, v, v}));
        inside(eq_response_plot(kOutputPlot, 48000.0f, {v, v, v, v}));
        // Equal crossovers leave no room for the mid band, and at 5 Hz both also lie below the
        // axis' 20 Hz start. The mid band is highlighted so that its curve is drawn in this case
        // too.
        inside(crossover_response_plot(kOutputPlot, 48000.0f, v, v, 2));
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
