/*
 * Tests the dedicated effect pages from the geometry up: first the plot functions alone, then the
 * hints on disabled rows, then whole pages drawn in a headless frame. The plot tests rebuild
 * expected coordinates from the rectangle and the axis formulas, so a layout change has to be made
 * in both places. The page tests draw a frame to record element rectangles, aim pointer events at
 * them, and read the actions that come out. Actions pile up in the fixture until taken, so a test
 * empties them before the step it wants to observe.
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
using ulvar::gui::testing::Harness;
using ulvar::kit::Catalog;

using testing::kBegin;
using testing::kEnd;
using testing::kLive;
using testing::kStaged;
// Left 10, top 20, right 310, bottom 104. The bare 10, 20, 104 and 310 in the expected coordinates
// below are these edges.
const Rect kPlot = Rect{{10.0f, 20.0f}, {310.0f, 104.0f}};

// Keeps drawing order, which the decay test relies on to pair each label with its value.
std::vector<std::string> texts_of(const PlotShapes& shapes) {
    std::vector<std::string> texts;
    for (const PlotText& t : shapes.texts) texts.push_back(t.text);
    return texts;
}
bool has_text(const PlotShapes& shapes, std::string_view text) {
    return std::ranges::any_of(shapes.texts, [&](const PlotText& t) { return t.text == text; });
}

TEST(RoomDecayPlot, ValuesRowsAndTheLogarithmicBar) {
    // The second and third numbers are factors on the 1.5 s decay: bass is 1.5 × 0.82 = 1.23 s,
    // and treble is 1.5 × 0.55 = 0.825 s, shown as 0.83 s.
    const PlotShapes shapes = room_decay_plot(Catalog{}, kPlot, 1.5, 0.82, 0.55);
    EXPECT_EQ(texts_of(shapes), (std::vector<std::string>{"Bass", "1.23 s", "Mids", "1.50 s", "Treble", "0.83 s"}));
    for (int i = 0; i < 3; ++i) {
        // Texts alternate label and value, so row i has its label at 2i and its value at 2i + 1.
        // The rows are 17 apart.
        EXPECT_FLOAT_EQ(shapes.texts[2 * i].anchor.y, 20.0f + 13.0f + 17.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(shapes.texts[2 * i + 1].anchor.x, 310.0f - 9.0f);
    }
    // ln(32 / 0.03) is slightly more than the divisor 6.97229, so the raw quotient passes 1 by a
    // hair and has to be clamped to give exactly 1.
    EXPECT_DOUBLE_EQ(room_decay_fraction(32.0), 1.0);
    EXPECT_DOUBLE_EQ(room_decay_fraction(0.03), 0.0);
    EXPECT_DOUBLE_EQ(room_decay_fraction(std::nan("")), 0.0);
    // About 3.50656 / 6.97229 = 0.503. The tolerance is tight enough that the divisor must be this
    // rounded constant; the full logarithm would differ by roughly 3e-7.
    EXPECT_NEAR(room_decay_fraction(1.0), std::log(1.0 / 0.03) / 6.97229, 1e-12);
    // 32 s ends the bar at x1, 0.03 s at x0.
    const PlotShapes full = room_decay_plot(Catalog{}, kPlot, 32.0, 1.0, 0.03 / 32.0);
    // The mids bar runs from 10 + 48 = 58 to 310 - 65 = 245 and is full at 32 s. The treble factor
    // brings the third row down to 0.03 s, so its dot stays at 58.
    EXPECT_FLOAT_EQ(full.dots[1].centre.x, 310.0f - 65.0f);
    EXPECT_FLOAT_EQ(full.dots[2].centre.x, 10.0f + 48.0f);
}

TEST(PhaserRangePlot, GridLinesStopAtTheAxisTopAndRowsSpanTheSweep) {
    // Three frequencies for the left channel, then three for the right. The 700 at index 4 is the
    // right centre looked up at the end.
    const std::array<double, 6> range = {200.0, 600.0, 1800.0, 250.0, 700.0, 2000.0};
    const PlotShapes at_44100 = phaser_range_plot(Catalog{}, kPlot, 44100.0f, range);
    for (const char* label : {"100 Hz", "1 kHz", "10 kHz"}) EXPECT_TRUE(has_text(at_44100, label)) << label;
    // The axis ends at 0.45 × rate, which is 7200 Hz here and 19845 Hz at 44100, so the 10 kHz
    // line and its label drop out.
    const PlotShapes at_16000 = phaser_range_plot(Catalog{}, kPlot, 16000.0f, range);
    EXPECT_TRUE(has_text(at_16000, "1 kHz"));
    EXPECT_FALSE(has_text(at_16000, "10 kHz"));
    // The 1 kHz line sits on the log axis from x0 = left + 26 to x1 = right - 10.
    const float x0 = 36.0f, x1 = 300.0f;
    // The axis starts at 25 Hz, so 1 kHz is 40 times its start: 36 + 264 × 3.689 / 6.677, or about
    // 181.9.
    const float expected = x0 + (x1 - x0) * static_cast<float>(std::log(40.0) / std::log(0.45 * 44100.0 / 25.0));
    // Index 1 because the grid lines are stored from the lowest up: 100 Hz, 1 kHz, 10 kHz.
    EXPECT_NEAR(at_44100.lines[1].points[0].x, expected, 1e-3f);
    // The right channel's centre dot at 700 Hz, at top + 26.
    const PlotDot& right = at_44100.dots.back();
    EXPECT_FLOAT_EQ(right.centre.y, 20.0f + 26.0f);
    EXPECT_NEAR(right.centre.x, x0 + (x1 - x0) * std::log(700.0 / 25.0) / std::log(0.45 * 44100.0 / 25.0), 1e-3);
}

TEST(RotaryMicsPlot, CirclesAndMicrophonesAroundTheCabinet) {
    const PlotShapes shapes = rotary_mics_plot(Rect{{0.0f, 0.0f}, {300.0f, 68.0f}}, 90.0, 1.0);
    // The height of 68 sets the scale, giving 29.92. The width of 300 plays no part in it.
    const float radius = 0.44f * 68.0f;
    const Pos2 c{150.0f, 34.0f + 9.0f};
    ASSERT_EQ(shapes.dots.size(), 4u);
    EXPECT_FLOAT_EQ(shapes.dots[0].radius, 0.48f * radius);
    EXPECT_FLOAT_EQ(shapes.dots[1].radius, 0.27f * radius);
    const float reach = 1.23f * radius;
    // The 90 degrees between the microphones is split evenly, 45 to each side. Sine and cosine are
    // equal there, so the same s, about 26.0, serves as the sideways and the upward offset.
    const float s = std::sin(static_cast<float>(std::numbers::pi / 4.0)) * reach;
    EXPECT_NEAR(shapes.dots[2].centre.x, c.x - s, 1e-3f);  // -θ/2: left of straight up
    EXPECT_NEAR(shapes.dots[3].centre.x, c.x + s, 1e-3f);
    EXPECT_NEAR(shapes.dots[3].centre.y, c.y - s, 1e-3f);
}

TEST(PatternPlot, ScaleAxisLabelsAndClickSelection) {
    PatternPlotInput input;
    // Each tap is time, level, pan.
    input.taps[0] = {1.0, 1.0, 0.0};
    input.taps[1] = {2.5, 0.5, -1.0};
    input.taps[2] = {6.0, 0.0, 0.0};  // silent: does not widen the axis
    input.division = 4;               // 1/8
    // The last audible tap is at 2.5 and the axis ends at 3, leaving whole grid steps 0 to 3.
    EXPECT_EQ(pattern_plot_scale(input), 3.0);
    PlotShapes shapes = pattern_plot(Catalog{}, kPlot, input);
    // An eighth note is half a beat, so an axis of 3 steps is 1.50 beats long.
    EXPECT_EQ(shapes.texts.back().text, "1.50 beats");
    EXPECT_EQ(shapes.lines.size(), 4u + 1u + 7u);  // grid 0..3, centre line, seven drawn taps
    // Tap B panned left draws above the centre line only.
    const PlotLine& bar_b = shapes.lines[6];
    // Index 6 follows the four grid lines, the centre line and tap A. The centre line is at 20 +
    // 33 = 53, and a level of 0.5 lifts the bar by 20 × 0.5 to 43.
    EXPECT_FLOAT_EQ(bar_b.points[0].y, 20.0f + 33.0f - 20.0f * 0.5f);
    EXPECT_FLOAT_EQ(bar_b.points[1].y, 20.0f + 33.0f);
    // With division 0 the caption uses the base time in place of beats: 3 × 360 = 1080 ms.
    input.division = 0;
    input.base_ms = 360.0;
    EXPECT_EQ(pattern_plot(Catalog{}, kPlot, input).texts.back().text, "1080 ms");
    // The feedback tap and the selected tap widen the axis too.
    input.feedback_tap = 2;
    // Tap 2 is still silent, but as the feedback tap it counts, and its time of 6 sets the scale.
    EXPECT_EQ(pattern_plot_scale(input), 6.0);
    // Brings the scale back to 3, which the click positions below are worked out for.
    input.feedback_tap.reset();

    // Taps at x(t) = 23 + t / 3 × 274: A at 114.33; a click 13 away misses, 11 away picks it.
    const float a = 23.0f + 274.0f / 3.0f;
    EXPECT_EQ(pattern_tap_at(kPlot, input, a + 13.0f), std::nullopt);
    EXPECT_EQ(pattern_tap_at(kPlot, input, a - 11.0f), 0u);
}

TEST(PlotGeometry, ArbitraryValuesStayInsideTheRectangle) {
    // NaN, huge values of both signs, both zeros and a tiny value: inputs that break logarithms,
    // divisions and casts unless they are bounded first.
    const double odd[] = {std::nan(""), -1e300, 1e300, 0.0, -0.0, 1e-300, 5.0};
    const auto inside = [&](const PlotShapes& shapes) {
        for (const PlotLine& l : shapes.lines)
            for (const Pos2& p : l.points) {
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
                EXPECT_TRUE(kPlot.contains(p)) << p.x << "," << p.y;
            }
        for (const PlotDot& d : shapes.dots) EXPECT_TRUE(kPlot.contains(d.centre));
    };
    // One value fills all the arguments, so ranges also collapse to zero width, as when the
    // phaser's six frequencies coincide.
    for (const double v : odd) {
        inside(room_decay_plot(Catalog{}, kPlot, v, v, v));
        inside(phaser_range_plot(Catalog{}, kPlot, 48000.0f, {v, v, v, v, v, v}));
        inside(rotary_mics_plot(kPlot, v, v));
        PatternPlotInput input;
        for (auto& tap : input.taps) tap = {v, v, v};
        input.base_ms = v;
        inside(pattern_plot(Catalog{}, kPlot, input));
    }
}

TEST(ResonanceRangePlot, RangeTextAxisAndDifferenceCaption) {
    // Both ends are rounded to the nearest hertz: 180.4 becomes 180 and 6200.6 becomes 6201.
    EXPECT_EQ(resonance_range_text(Catalog{}, 180.4, 6200.6), "Detection range \u00B7 180\u20136201 Hz");
    const PlotShapes shapes = resonance_range_plot(Catalog{}, kPlot, 48000.0f, 180.0, 12500.0, false);
    EXPECT_EQ(shapes.texts.at(0).text, "Detection range \u00B7 180\u201312500 Hz");
    // The axis runs 90 Hz..12500 Hz from left + 8 to right - 8; the band's top reaches its end.
    const PlotLine& band = shapes.lines.at(1);
    // The band starts at 180 Hz, twice the axis start, hence ln 2: 18 + 284 × 0.693 / 4.934 is
    // about 57.9.
    EXPECT_NEAR(band.points[0].x, 18.0f + 284.0f * static_cast<float>(std::log(2.0) / std::log(12500.0 / 90.0)), 1e-3f);
    EXPECT_FLOAT_EQ(band.points[1].x, 302.0f);
    EXPECT_FLOAT_EQ(band.points[0].y, 104.0f - 10.0f + 2.5f);
    // At 16000 Hz the axis ends at 0.42 x rate = 6720 Hz.
    const PlotShapes low = resonance_range_plot(Catalog{}, kPlot, 16000.0f, 90.0, 6720.0, true);
    // The range given equals the whole axis at this rate, so the band must run from end to end.
    EXPECT_FLOAT_EQ(low.lines.at(1).points[0].x, 18.0f);
    EXPECT_FLOAT_EQ(low.lines.at(1).points[1].x, 302.0f);
    // The last argument picks the caption: true replaces the range text with this one.
    EXPECT_EQ(low.texts.at(0).text, "Difference monitoring on");
}

// ---- Hints ----

struct HintCase {
    EffectKind kind;
    // Set on a fresh node in this order. A parameter not listed keeps the value the node starts
    // with, so a row can also depend on that value.
    std::vector<std::pair<EffectParameter, double>> values;
    EffectParameter key;
    std::string_view hint;  // empty: enabled
};

TEST(EffectPageHints, DisabledRowsFollowTheInRangeValues) {
    const EffectKind room = EffectKind::plain(EffectKindCode::AcousticRoom);
    const EffectKind phaser = EffectKind::plain(EffectKindCode::StereoPhaser);
    const EffectKind pattern = EffectKind::plain(EffectKindCode::PatternDelay);
    const std::string_view late = "Bring in some late reverb to hear this control.";
    const std::string_view modulation = "Add tail and modulation depth to hear modulation.";
    const std::string_view no_lfo = "Increase depth and leave some LFO in the sweep.";
    using P = EffectParameter;
    // Some rows fix the order of the rules. With cycle beats set and depth 0, both phaser hints
    // could apply and the tempo hint wins. An envelope blend of 1 counts as no LFO even with
    // depth, and the room's LFO rate needs both late mix and modulation depth.
    const HintCase cases[] = {
        {room, {{P::LateMix, 0.0}}, P::Width, late},
        {room, {{P::LateMix, 0.0}}, P::ModDepthMs, late},
        {room, {{P::LateMix, 0.0}}, P::Diffusion, late},
        {room, {{P::LateMix, 0.0}}, P::LfoRateHz, modulation},
        {room, {{P::LateMix, 0.0}}, P::EarlyWidth, ""},
        {room, {{P::LateMix, 1.0}}, P::EarlyWidth, "Bring in early reflections to hear their width."},
        {room, {{P::LateMix, 1.0}}, P::Width, ""},
        {room, {{P::LateMix, 1.0}}, P::Diffusion, ""},
        {room, {{P::LateMix, 1.0}, {P::ModDepthMs, 0.0}}, P::LfoRateHz, modulation},
        {room, {{P::LateMix, 0.5}}, P::LfoRateHz, ""},
        {room, {{P::DuckDb, 0.0}}, P::DuckReleaseMs, "Increase ducking depth to set recovery."},
        {phaser, {{P::CycleBeats, 4.0}, {P::Depth, 0.0}}, P::LfoRateHz, "Tempo sets the sweep rate."},
        {phaser, {{P::CycleBeats, 0.0}, {P::Depth, 0.0}}, P::LfoRateHz, no_lfo},
        {phaser, {{P::Depth, 0.5}, {P::PhaserEnvelope, 1.0}}, P::WaveShape, no_lfo},
        {phaser, {{P::Depth, 0.5}, {P::PhaserEnvelope, 0.5}}, P::StereoPhase, ""},
        {phaser, {{P::Feedback, 0.0}}, P::DampingHz, "Add regeneration to hear feedback damping."},
        {phaser,
         {{P::Depth, 0.5}, {P::PhaserEnvelope, 0.0}},
         P::ReleaseMs,
         "Envelope release takes effect with depth and envelope blend."},
        {pattern,
         {{P::PatternDivision, 4.0}},
         P::BaseDelayMs,
         "Choose Free time to edit the base time in milliseconds."},
        {pattern, {{P::PatternDivision, 0.0}}, P::BaseDelayMs, ""},
        {pattern, {{P::Feedback, 0.0}}, P::Crossfeed, "Increase feedback to hear the feedback path."},
        {pattern, {{P::Feedback, 0.3}}, P::DampingHz, ""},
    };
    for (const HintCase& c : cases) {
        fx::EffectNodeSpec node(1, c.kind);
        for (const auto& [key, value] : c.values) node = std::move(node).with_parameter(key, value);
        const auto descriptors = fx::effect_parameter_descriptors(c.kind);
        const EffectPageValues values{descriptors, node, "control"};
        // Any kind other than the first two goes to the pattern delay's hints, so a case for a new
        // kind needs its own branch here.
        const std::string_view hint = c.kind.code() == EffectKindCode::AcousticRoom   ? room_row_hint(values, c.key)
                                      : c.kind.code() == EffectKindCode::StereoPhaser ? phaser_row_hint(values, c.key)
                                                                                      : pattern_row_hint(values, c.key);
        EXPECT_EQ(hint, c.hint) << synth::effect_parameter_name(c.key) << " of kind "
                                << static_cast<int>(c.kind.code());
    }
}

// ---- Pages ----

TEST(DedicatedEffectPages, EachSectionRegistersItsSelectorPlotAndRows) {
    struct Page {
        EffectKindCode kind;
        const char* selector;
        // A pointer to member lets one loop switch sections on pages that each keep their
        // selection in a different field.
        std::size_t EffectPageState::*section;
        std::vector<std::pair<std::size_t, const char*>> plots;  // section, plot
        const char* row;                                         // a row of the last section
        // Index of the last section, not a count. Three suits the four-section pages; the
        // resonance page overrides it with 2.
        std::size_t last = 3;
    };
    const Page pages[] = {
        {EffectKindCode::AcousticRoom,
         "effect-room-pages",
         &EffectPageState::room_section,
         {{2, "effect-room-decay"}},
         "effect-param:1:DuckReleaseMs"},
        {EffectKindCode::StereoPhaser,
         "effect-phaser-pages",
         &EffectPageState::phaser_section,
         {{0, "effect-phaser-range"}, {1, "effect-phaser-range"}},
         "effect-param:1:GainDb"},
        {EffectKindCode::RotarySpeaker,
         "effect-rotary-pages",
         &EffectPageState::rotary_section,
         {{1, "effect-rotary-mics"}},
         "effect-param:1:DrumDecelerationMs"},
        {EffectKindCode::ResonanceSuppressor,
         "effect-resonance-pages",
         &EffectPageState::resonance_section,
         {{0, "effect-resonance-range"}, {1, "effect-resonance-range"}, {2, "effect-resonance-range"}},
         "effect-param:1:ResonanceDifference",
         2},
        {EffectKindCode::PatternDelay,
         "effect-pattern-pages",
         &EffectPageState::pattern_section,
         {{0, "effect-pattern-plot"}, {1, "effect-pattern-plot"}},
         "effect-param:1:DuckReleaseMs"},
    };
    for (const Page& p : pages) {
        EffectFixture fx(one_effect(EffectKind::plain(p.kind)));
        // Captures the fixture by reference, so a section set between frames is seen by the next
        // draw. The final value is 0 here and 48000 in the other page tests, and the elements must
        // be recorded even so.
        const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
            effect_page(ui, {fx.design(), fx.page, fx.node(1), true, out, 0.0f});
        };
        for (std::size_t section = 0; section <= p.last; ++section) {
            fx.page.*p.section = section;
            fx.frame(draw, 400.0f);
            EXPECT_TRUE(fx.has(p.selector)) << p.selector;
            for (const char* plot :
                 {"effect-room-decay", "effect-phaser-range", "effect-rotary-mics", "effect-pattern-plot"}) {
                const bool expected = std::ranges::any_of(
                    p.plots, [&](const auto& e) { return e.first == section && std::string_view(e.second) == plot; });
                // Checks absence as well as presence: the room decay plot, for example, must be
                // there in section 2 and gone from the other three.
                EXPECT_EQ(fx.has(plot), expected) << plot << " in section " << section;
            }
            EXPECT_EQ(fx.has(p.row), section == p.last) << p.row << " in section " << section;
        }
    }
    // The pattern delay's taps section shows the selected tap's three rows under their short labels.
    EffectFixture fx(one_effect(EffectKind::plain(EffectKindCode::PatternDelay)));
    // Taps count from 0 for A, so 5 is tap F, which the names below spell out.
    fx.page.pattern_tap = 5;
    fx.frame([&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_page(ui, {fx.design(), fx.page, fx.node(1), true, out, 48000.0f});
    });
    EXPECT_TRUE(fx.has("effect-pattern-taps"));
    for (const char* name : {"effect-param:1:TapFTime", "effect-param:1:TapFLevel", "effect-param:1:TapFPan"}) {
        EXPECT_TRUE(fx.has(name)) << name;
    }
    // Rows belong to the selected tap, so tap A's must be gone while F is selected.
    EXPECT_FALSE(fx.has("effect-param:1:TapATime"));
    EXPECT_TRUE(fx.shows("Time factor"));
    EXPECT_TRUE(fx.shows("Tap pan"));
}

TEST(DedicatedEffectPages, ADisabledRowCarriesItsHintAsHover) {
    // A late mix of 0 is what disables the width, LFO rate and modulation depth rows in this
    // section.
    EffectFixture fx(one_effect(EffectKind::plain(EffectKindCode::AcousticRoom), {{EffectParameter::LateMix, 0.0}}));
    fx.page.room_section = 1;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_page(ui, {fx.design(), fx.page, fx.node(1), true, out, 48000.0f});
    };
    fx.frame(draw, 400.0f);
    const ElementRecord* hint = fx.element("effect-hint:1:Width");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(fx.has("effect-hint:1:LfoRateHz"));
    EXPECT_TRUE(fx.has("effect-hint:1:ModDepthMs"));
    // The hint's centre is read while the argument is built, before the new frame can replace the
    // recorded elements the pointer refers to.
    fx.frame({Harness::move(hint->rect.center())}, draw, 400.0f);
    // No further pointer events, so the pointer rests on the row while the hover text gets frames
    // in which to appear.
    for (int i = 0; i < 12; ++i) fx.frame(draw, 400.0f);
    EXPECT_TRUE(fx.shows("Bring in some late reverb to hear this control."));
}

TEST(RotaryEffectPage, ChoosingBrakeIsOneLiveGestureWithNoStagedCommit) {
    EffectFixture fx(one_effect(EffectKind::plain(EffectKindCode::RotarySpeaker)));
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_page(ui, {fx.design(), fx.page, fx.node(1), true, out, 48000.0f});
    };
    fx.frame(draw, 400.0f);
    const ElementRecord* speed = fx.element("effect-param:1:RotaryMode");
    ASSERT_NE(speed, nullptr);
    // The control has three equal segments, so the middle of the last one is a sixth of the width
    // from the right edge: 50 points in on a 300 point control.
    const Pos2 brake{speed->rect.max.x - speed->rect.width() / 6.0f, speed->rect.center().y};
    // Drops whatever the first frame produced, so the lists below hold this click alone.
    fx.take_actions();
    fx.frame({Harness::move(brake), Harness::press(brake)}, draw, 400.0f);
    std::vector<PanelAction> press = fx.take_actions();
    fx.frame({Harness::release(brake)}, draw, 400.0f);
    std::vector<PanelAction> release = fx.take_actions();
    // Whichever frame the choice lands in holds the whole gesture.
    std::vector<PanelAction>& chosen = press.empty() ? release : press;
    EXPECT_EQ(testing::action_kinds(chosen), (std::vector<std::size_t>{kBegin, kLive, kEnd}));
    ASSERT_EQ(chosen.size(), 3u);
    const auto& live = std::get<panel_actions::LiveValue>(chosen[1]).value;
    // Brake is the third segment, and the choices count from 0.
    EXPECT_EQ(live.value, 2.0);
    EXPECT_EQ(live.index, 1u);
    EXPECT_EQ(live.parameter_key, static_cast<std::uint8_t>(EffectParameter::RotaryMode));
    // A staged commit could arrive a few frames late, so the page is drawn on before checking that
    // none did.
    for (int i = 0; i < 3; ++i) fx.frame(draw, 400.0f);
    for (const PanelAction& a : fx.take_actions()) EXPECT_NE(a.index(), kStaged);
}

TEST(PatternEffectPage, AClickNearATapSelectsItAndEndsTheGesture) {
    using P = EffectParameter;
    EffectFixture fx(one_effect(EffectKind::plain(EffectKindCode::PatternDelay),
                                {{P::TapATime, 1.0}, {P::TapALevel, 1.0}, {P::TapBTime, 2.0}, {P::TapBLevel, 1.0}}));
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_page(ui, {fx.design(), fx.page, fx.node(1), true, out, 48000.0f});
    };
    fx.frame(draw, 400.0f);
    const ElementRecord* plot = fx.element("effect-pattern-plot");
    ASSERT_NE(plot, nullptr);
    PatternPlotInput input;
    for (std::size_t t = 0; t < 8; ++t) {
        // Rebuilds the plot's input from the same node the page draws, so the hit test here agrees
        // with the page. The name before :: is looked up among namespaces and types, so fx:: is
        // still the namespace despite the local fixture called fx.
        input.taps[t] = pattern_tap_values(fx::effect_parameter_descriptors(fx.node(1).kind), fx.node(1), t);
    }
    const double scale = pattern_plot_scale(input);
    // The tap axis is inset by 13 on each side, as in the plot geometry test.
    const float x0 = plot->rect.min.x + 13.0f, x1 = plot->rect.max.x - 13.0f;
    const auto click = [&](float x) {
        const Pos2 at{x, plot->rect.center().y};
        fx.frame({Harness::move(at), Harness::press(at)}, draw, 400.0f);
        fx.frame({Harness::release(at)}, draw, 400.0f);
    };
    // A point at least 13 from every drawn tap leaves the selection alone.
    float away = plot->rect.min.x;
    while (away < plot->rect.max.x && pattern_tap_at(plot->rect, input, away)) away += 1.0f;
    // The search may also stop at the right edge, so this confirms that it ended on a point that
    // picks nothing.
    ASSERT_FALSE(pattern_tap_at(plot->rect, input, away));
    click(away);
    EXPECT_EQ(fx.page.pattern_tap, 0u);

    // Some tap other than A that a click 11 points from its marker picks.
    std::optional<std::size_t> target;
    float at = 0.0f;
    // Starts at 1 because tap A is already selected, and picking it again would not show a change.
    for (std::size_t t = 1; t < 8 && !target; ++t) {
        const float x = x0 + static_cast<float>(input.taps[t].time / scale) * (x1 - x0) - 11.0f;
        // Taps beyond the axis are passed over. Asking for t itself also rejects a tap whose
        // neighbour would be picked at that point.
        if (input.taps[t].time <= scale && pattern_tap_at(plot->rect, input, x) == t) {
            target = t;
            at = x;
        }
    }
    ASSERT_TRUE(target);
    std::vector<PanelAction> begun;
    // Opens a gesture whose begin action goes to a separate list. The fixture's own list is
    // emptied next, so the end action caused by the click is all that it should hold.
    fx.page.switch_gesture(begun, GestureTarget::effect_parameter(1, 1));
    fx.take_actions();
    click(at);
    EXPECT_EQ(fx.page.pattern_tap, *target);
    // Selecting a tap must close a gesture left open, or later edits would still belong to the
    // earlier target.
    EXPECT_FALSE(fx.page.gesture.active().active());
    EXPECT_EQ(testing::action_kinds(fx.take_actions()), (std::vector<std::size_t>{kEnd}));
}

// Every section of the five pages, once settled: their plots and rows are
// kept or built in place, so nothing is allocated.
TEST(DedicatedEffectPages, ASettledFrameAllocatesNothing) {
    struct Page {
        EffectKindCode kind;
        std::size_t EffectPageState::*section;
        // A count this time, so the loop below stops before it.
        std::size_t sections;
    };
    const Page pages[] = {
        {EffectKindCode::AcousticRoom, &EffectPageState::room_section, 4},
        {EffectKindCode::StereoPhaser, &EffectPageState::phaser_section, 4},
        {EffectKindCode::RotarySpeaker, &EffectPageState::rotary_section, 4},
        {EffectKindCode::PatternDelay, &EffectPageState::pattern_section, 4},
        {EffectKindCode::ResonanceSuppressor, &EffectPageState::resonance_section, 3},
    };
    for (const Page& p : pages) {
        for (std::size_t section = 0; section < p.sections; ++section) {
            // A new fixture for each section, so nothing kept from drawing another section can
            // hide an allocation.
            EffectFixture fx(one_effect(EffectKind::plain(p.kind)));
            fx.page.*p.section = section;
            EXPECT_EQ(testing::settled_page_allocations(fx), 0u) << static_cast<int>(p.kind) << " section " << section;
        }
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
