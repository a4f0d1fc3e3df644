/*
 * Checks the rows that edit an effect's parameters, from plain calculations up to drawn frames.
 * The calculation tests call the width, label, unit, slider-range and latency functions directly
 * and compare their results. The drawing tests hand a fixture a lambda that draws one row or line,
 * feed it pointer events or typed text, and read back the registered elements and panel actions.
 * Elements are found by ids such as effect-param:1:LowCrossoverHz, so a frame is drawn before
 * anything is looked up. Taking the actions also empties the list, so a batch holds what happened
 * since the previous take.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_page_fixture.hpp"
#include "orrin/vale/workbench/effects/rows.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {
namespace {

using fx::EffectKind;
using fx::EffectKindCode;
using fx::EffectParameter;
using testing::effect_element_id;
using testing::EffectFixture;
using testing::one_effect;
using ulvar::gui::Pos2;
using ulvar::gui::testing::Harness;

using testing::kBegin;
using testing::kEnd;
using testing::kLive;
using testing::kStaged;

// The result points into a function-local static list, which the next call replaces. A reference
// kept from one call must not be used after another, even one for a different kind; the tests here
// call it once per test or once per loop pass.
const fx::EffectParameterDescriptor& descriptor_of(const EffectKind& kind, EffectParameter key) {
    static std::vector<fx::EffectParameterDescriptor> list;
    list = fx::effect_parameter_descriptors(kind);
    for (const auto& d : list)
        if (d.parameter == key) return d;
    // ADD_FAILURE marks the test as failed but lets it run on, so a reference still has to be
    // returned.
    ADD_FAILURE() << "no descriptor";
    return list.front();
}

// The first parameter of the kind that has a slider.
fx::EffectParameterDescriptor first_continuous(const EffectKind& kind) {
    // The list is a temporary that lives only as long as the loop, so the match is returned by
    // value. Unlike the result of descriptor_of, it stays good after later calls.
    for (const auto& d : fx::effect_parameter_descriptors(kind))
        if (has_effect_slider(d)) return d;
    ADD_FAILURE() << "no continuous parameter";
    return {};
}

// In both phaser results the in-row slider gets what the fixed part and the label column leave
// over: 339 - 112 - 124 = 103, and 340 - 174 - 140 = 26. One more unit of width ends the compact
// layout, so the slider shrinks although the row grows.
TEST(EffectRowBudget, PhaserWidthsAtTheCompactBoundary) {
    const EffectRowBudget compact = effect_row_budget(EffectKindCode::StereoPhaser, 339.0f);
    EXPECT_TRUE(compact.compact);
    EXPECT_EQ(compact.fixed, 112.0f);
    EXPECT_EQ(compact.label_column, 124.0f);
    EXPECT_EQ(compact.one_line, 262.0f);
    EXPECT_TRUE(compact.slider_in_row);
    EXPECT_EQ(compact.in_row_slider, 103.0f);

    const EffectRowBudget regular = effect_row_budget(EffectKindCode::StereoPhaser, 340.0f);
    EXPECT_FALSE(regular.compact);
    EXPECT_EQ(regular.fixed, 174.0f);
    EXPECT_EQ(regular.label_column, 140.0f);
    EXPECT_EQ(regular.in_row_slider, 26.0f);

    // 250 is less than the 262 that a compact phaser row needs on one line, so the slider has to
    // leave the row.
    const EffectRowBudget narrow = effect_row_budget(EffectKindCode::StereoPhaser, 250.0f);
    EXPECT_FALSE(narrow.fits);
    EXPECT_FALSE(narrow.slider_in_row);
    EXPECT_TRUE(narrow.cell_layout);  // kinds 23..30 always

    struct Case {
        EffectKindCode kind;
        float width;
        float fixed, label, one_line, slider;
        bool cells;
    };
    // DynamicEqualizer appears twice to straddle its one-line need of 340: at 300 the slider width
    // is 0 and cells are off, at 400 it gets 104 and cells are on. Gain has no in-row slider even
    // at 600, so a width of 0 does not by itself mean that the row is too narrow.
    const Case cases[] = {
        {EffectKindCode::MultibandCompressor, 300.0f, 129.0f, 94.0f, 255.0f, 77.0f, true},
        {EffectKindCode::RotarySpeaker, 300.0f, 108.0f, 128.0f, 262.0f, 64.0f, true},
        {EffectKindCode::DynamicEqualizer, 300.0f, 174.0f, 120.0f, 340.0f, 0.0f, false},  // does not fit
        {EffectKindCode::DynamicEqualizer, 400.0f, 174.0f, 120.0f, 340.0f, 104.0f, true},
        {EffectKindCode::TruePeakLimiter, 400.0f, 174.0f, 120.0f, 340.0f, 100.0f, false},
        {EffectKindCode::Gain, 600.0f, 174.0f, 120.0f, 340.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        const EffectRowBudget b = effect_row_budget(c.kind, c.width);
        EXPECT_EQ(b.fixed, c.fixed) << static_cast<int>(c.kind);
        EXPECT_EQ(b.label_column, c.label) << static_cast<int>(c.kind);
        EXPECT_EQ(b.one_line, c.one_line) << static_cast<int>(c.kind);
        EXPECT_EQ(b.in_row_slider, c.slider) << static_cast<int>(c.kind);
        EXPECT_EQ(b.cell_layout, c.cells) << static_cast<int>(c.kind);
    }
    // NaN, negative and infinite widths must still give a finite slider width of zero or more.
    for (const float w : {NAN, -5.0f, INFINITY}) {
        const EffectRowBudget b = effect_row_budget(EffectKindCode::StereoPhaser, w);
        EXPECT_TRUE(std::isfinite(b.in_row_slider) && b.in_row_slider >= 0.0f);
    }
}

// The registered slider sits in the row at 339 and 340 and below it at 250.
TEST(EffectRowBudget, TheDrawnSliderFollowsTheBudget) {
    const EffectKind phaser = EffectKind::plain(EffectKindCode::StereoPhaser);
    EffectFixture fx(one_effect(phaser));
    const fx::EffectParameterDescriptor d = first_continuous(phaser);
    const std::string slider = effect_element_id("effect-slider:", 1, d.parameter);
    const std::string reset = effect_element_id("effect-reset:", 1, d.parameter);
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_parameter_row(ui, fx.design(), fx.page, fx.node(1), d, out, 48000.0f);
    };
    for (const auto& [width, expected] : {std::pair{339.0f, 103.0f}, std::pair{340.0f, 26.0f}}) {
        fx.frame(draw, width);
        const ElementRecord* s = fx.element(slider);
        const ElementRecord* r = fx.element(reset);
        ASSERT_TRUE(s && r);
        // The drawn rectangle has to match the widths that effect_row_budget returns for 339 and
        // 340, within half a unit. The slider's bottom may not lie below that of the reset button,
        // which a slider on a line of its own would fail.
        EXPECT_NEAR(s->rect.width(), expected, 0.5f) << width;
        EXPECT_LT(s->rect.max.y, r->rect.max.y + 0.5f) << "in the row at " << width;
    }
    fx.frame(draw, 250.0f);
    const ElementRecord* s = fx.element(slider);
    const ElementRecord* r = fx.element(reset);
    ASSERT_TRUE(s && r);
    // Once below, the slider no longer shares its line with the label and the buttons, so it spans
    // the whole 250.
    EXPECT_GE(s->rect.min.y, r->rect.max.y) << "below the row";
    EXPECT_NEAR(s->rect.width(), 250.0f, 1.0f);
}

TEST(EffectValueLabel, KeyTablesChoiceListsAndNumbers) {
    const ulvar::kit::Catalog english;
    struct Case {
        EffectParameter key;
        double value;
        std::string_view text;
    };
    // Values outside a table end in two ways. ListenBand reads "All bands" for both -1 and 9,
    // while PhaserStages and PatternFeedbackTap print the number itself. A stage value of 4.0
    // therefore reads "4" as a number, the same text that index 0 gets from the table.
    const Case cases[] = {
        {EffectParameter::PatternDivision, 2.7, "1/8D"},
        {EffectParameter::ListenBand, -1.0, "All bands"},
        {EffectParameter::ListenBand, 2.0, "Mid band"},
        {EffectParameter::ListenBand, 9.0, "All bands"},
        {EffectParameter::PhaserStages, 0.0, "4"},
        {EffectParameter::PhaserStages, 1.0, "6"},
        {EffectParameter::PhaserStages, 2.0, "8"},
        {EffectParameter::PhaserStages, 3.0, "12"},
        {EffectParameter::PhaserStages, 4.0, "4"},  // beyond the table: its number
        {EffectParameter::PatternFeedbackTap, 7.0, "H"},
        {EffectParameter::PatternFeedbackTap, 8.0, "8"},
        {EffectParameter::DriveMonitor, 1.0, "Difference"},
        {EffectParameter::MidDriveCurve, 2.0, "Biased"},
        {EffectParameter::Mix, 0.125, "0.125"},
        {EffectParameter::Mix, NAN, "NaN"},
    };
    for (const Case& c : cases) EXPECT_EQ(effect_value_label(english, {}, c.key, c.value), c.text) << c.value;
    // Choices passed by the caller win over the number that Mix would otherwise show, so 1.0 picks
    // the second entry. 3.5 lies past the two entries and falls back to its number.
    const std::string_view own[] = {"Stereo", "Mid solo"};
    EXPECT_EQ(effect_value_label(english, own, EffectParameter::Mix, 1.0), "Mid solo");
    EXPECT_EQ(effect_value_label(english, own, EffectParameter::Mix, 3.5), "3.5");

    // Descriptor bounds are doubles but choices are 32-bit integers, and in C++ converting NaN or
    // a double outside the integer's range is undefined. So -1e300 has to saturate at INT32_MIN
    // and NaN has to become 0.
    fx::EffectParameterDescriptor wide;
    wide.minimum = -1e300;
    wide.maximum = NAN;
    EXPECT_EQ(effect_choice_bounds(wide), (std::pair<std::int32_t, std::int32_t>{INT32_MIN, 0}));
}

TEST(EffectRowTexts, UnitsHelpAndRangeHover) {
    const ulvar::kit::Catalog english;
    // The text depends on the kind as well as on the unit's name: "Q" is left out on the phaser
    // and kept on the equalizer, and "ratio" becomes ":1" only on the multiband of the two
    // compressors.
    EXPECT_EQ(effect_unit_key(EffectKindCode::StereoPhaser, "Q"), "");
    EXPECT_EQ(effect_unit_key(EffectKindCode::Equalizer, "Q"), "Q");
    EXPECT_EQ(effect_unit_key(EffectKindCode::MultibandCompressor, "ratio"), ":1");
    EXPECT_EQ(effect_unit_key(EffectKindCode::Compressor, "ratio"), "");
    EXPECT_EQ(effect_unit_key(EffectKindCode::Gain, "degrees"), "\u00B0");
    EXPECT_EQ(effect_unit_key(EffectKindCode::Gain, "dB"), "dB");
    EXPECT_EQ(effect_help_text(EffectKindCode::HarmonicDrive, EffectParameter::LowCrossoverHz),
              "Keep the lower crossover at least two semitones below the upper one.");
    // LowCutHz has one help text on the phaser and another on the expander, so a lookup by
    // parameter alone would be wrong. Where there is no help, as for Gain's Level, the result is
    // empty.
    EXPECT_EQ(effect_help_text(EffectKindCode::StereoPhaser, EffectParameter::LowCutHz),
              "Keeps the dry low end steady.");
    EXPECT_EQ(effect_help_text(EffectKindCode::Expander, EffectParameter::LowCutHz),
              "Filters the detector only. Zero disables this cut.");
    EXPECT_EQ(effect_help_text(EffectKindCode::Gain, EffectParameter::Level), "");

    fx::EffectParameterDescriptor d;
    d.label = "Mix";
    // The unit "linear" must leave no trace in the hover. The bounds print in short form, so 0.1
    // stays 0.1, and the help for this kind follows after a line break.
    d.unit = "linear";
    d.minimum = 0.0;
    d.maximum = 0.1;
    d.parameter = EffectParameter::Mix;
    EXPECT_EQ(effect_range_hover(english, EffectKindCode::MultibandCompressor, d),
              "Range: 0 \u2026 0.1\nBlend with a dry signal that shares the crossover phase.");
}

TEST(EffectRowGestures, ADragIsOneGestureOfLiveValuesAndAClickEndsAtItsRelease) {
    const EffectKind phaser = EffectKind::plain(EffectKindCode::StereoPhaser);
    EffectFixture fx(one_effect(phaser));
    const fx::EffectParameterDescriptor d = first_continuous(phaser);
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_parameter_row(ui, fx.design(), fx.page, fx.node(1), d, out, 48000.0f);
    };
    fx.frame(draw);
    const ElementRecord* slider = fx.element(effect_element_id("effect-slider:", 1, d.parameter));
    ASSERT_NE(slider, nullptr);
    // The handle travels between the track's ends less its radius.
    const ulvar::gui::Rect track = slider->rect;
    // On a track 100 wide and 10 high the radius is 5, so fractions 0, 0.5 and 1 lie 5, 50 and 95
    // from the left edge.
    const float radius = track.height() * 0.5f;
    const float y = track.center().y;
    const auto at = [&](double t) {
        return Pos2{track.min.x + radius + static_cast<float>(t) * (track.width() - 2.0f * radius), y};
    };
    // The range is computed at the 48000 rate that the row is drawn with, so fractions worked out
    // here match the slider on screen. The default's position is then scaled to 0..1, whichever
    // units the range uses.
    const EffectSliderRange range = effect_slider_range(
        EffectKindCode::StereoPhaser, d, effective_effect_parameter(fx.design().document(), 1, d.parameter, 48000.0f));
    const double start = (effect_slider_position(range, d.default_value) - range.slider_minimum()) /
                         (range.slider_maximum() - range.slider_minimum());
    // Stepping towards the roomier side keeps three steps on the track: a start of 0.4 ends at
    // 0.7, one of 0.9 at 0.6. A step held back by the end of the track would change nothing, and
    // the test counts one live value per step.
    const double step = start < 0.5 ? 0.1 : -0.1;

    // Three frames with movement, the press in the first.
    fx.frame({Harness::move(at(start + step)), Harness::press(at(start + step))}, draw);
    for (int i = 2; i <= 3; ++i) fx.frame({Harness::move(at(start + step * i))}, draw);
    // The release happens at the point already reached, so it adds the end but no further live
    // value. The empty frame after it lets any late action show up in the list.
    fx.frame({Harness::release(at(start + step * 3))}, draw);
    fx.frame(draw);
    std::vector<PanelAction> actions = fx.take_actions();
    EXPECT_EQ(testing::action_kinds(actions), (std::vector<std::size_t>{kBegin, kLive, kLive, kLive, kEnd}));
    const GestureTarget target = GestureTarget::effect_parameter(1, static_cast<std::uint8_t>(d.parameter));
    EXPECT_EQ(std::get<panel_actions::BeginGesture>(actions.front()).target, target);
    // Index 3 is the last live value, behind the begin and two earlier ones. It names what it
    // changes by node id 1 and the parameter's key.
    const ControlValue live = std::get<panel_actions::LiveValue>(actions[3]).value;
    EXPECT_EQ(live.kind, ControlValue::kEffectParameter);
    EXPECT_EQ(live.index, 1u);
    EXPECT_EQ(live.parameter_key, static_cast<std::uint8_t>(d.parameter));
    EXPECT_FALSE(fx.page.gesture.active().active());

    // A click on the track: the value at the press, the end at its release.
    const Pos2 elsewhere = at(start < 0.5 ? 0.9 : 0.1);
    fx.frame({Harness::move(elsewhere), Harness::press(elsewhere)}, draw);
    // The actions are taken between press and release to prove that the end waits for the release
    // instead of arriving with the press.
    EXPECT_EQ(testing::action_kinds(fx.take_actions()), (std::vector<std::size_t>{kBegin, kLive}));
    fx.frame({Harness::release(elsewhere)}, draw);
    EXPECT_EQ(testing::action_kinds(fx.take_actions()), std::vector<std::size_t>{kEnd});
}

TEST(EffectRowCommits, ResetStagesTheDefaultEvenWhenEqualAndTypedValuesAreClamped) {
    const EffectKind multiband = EffectKind::plain(EffectKindCode::MultibandCompressor);
    // Only the high crossover is given, which leaves the low one at its default. The reset below
    // has nothing to change and must still stage a value.
    EffectFixture fx(one_effect(multiband, {{EffectParameter::HighCrossoverHz, 2000.0}}));
    const fx::EffectParameterDescriptor& low = descriptor_of(multiband, EffectParameter::LowCrossoverHz);
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
        effect_parameter_row(ui, fx.design(), fx.page, fx.node(1), low, out, 44100.0f);
    };
    fx.frame(draw);

    ASSERT_TRUE(fx.click("effect-reset:1:LowCrossoverHz", draw));
    std::vector<PanelAction> actions = fx.take_actions();
    ASSERT_EQ(testing::action_kinds(actions), std::vector<std::size_t>{kStaged});
    // This reference points into actions, which is assigned again further down, so it must not be
    // read after that.
    const auto& staged = std::get<panel_actions::StagedValues>(actions[0]);
    EXPECT_EQ(staged.label, "Output effect Low crossover");
    ASSERT_EQ(staged.values.size(), 1u);
    EXPECT_EQ(staged.values[0], (ControlValue{ControlValue::kEffectParameter, low.default_value, 1,
                                              static_cast<std::uint8_t>(EffectParameter::LowCrossoverHz)}));

    // The coupled maximum at 44100 Hz: two semitones below the high crossover, not 18000.
    const EffectiveParameter effective =
        effective_effect_parameter(fx.design().document(), 1, EffectParameter::LowCrossoverHz, 44100.0f);
    ASSERT_EQ(effective.state, EffectiveParameter::State::Available);
    // Two semitones are 2/12 = 1/6 of an octave, so the limit is 2000 / 2^(1/6), about 1781.8 Hz.
    // The next check makes sure that this coupling, and not the descriptor's own maximum, is what
    // limits the value.
    EXPECT_NEAR(effective.maximum, 2000.0 / std::pow(2.0, 1.0 / 6.0), 1e-9);
    EXPECT_LT(effective.maximum, low.maximum);
    // An entry beyond the limit is not refused: the commit stages the limit itself.
    ASSERT_TRUE(fx.type("effect-param:1:LowCrossoverHz", "18000", draw));
    actions = fx.take_actions();
    ASSERT_EQ(testing::action_kinds(actions), std::vector<std::size_t>{kStaged});
    EXPECT_DOUBLE_EQ(std::get<panel_actions::StagedValues>(actions[0]).values[0].value, effective.maximum);
    EXPECT_TRUE(fx.has("effect-target:1:LowCrossoverHz"));  // the range differs at this rate
}

TEST(EffectRowRates, RateZeroShowsNoRateHoverAndABrokenDocumentIsUnavailableAtAnyRate) {
    const EffectKind multiband = EffectKind::plain(EffectKindCode::MultibandCompressor);
    EffectFixture fx(one_effect(multiband, {{EffectParameter::HighCrossoverHz, 2000.0}}));
    const fx::EffectParameterDescriptor& low = descriptor_of(multiband, EffectParameter::LowCrossoverHz);
    // 7999 and 384001 are treated like 0 and NaN, as no usable rate. The row keeps its field and
    // does not count as unavailable; only the element that tells of the rate's effect is gone.
    for (const float rate : {0.0f, 7999.0f, 384001.0f, NAN}) {
        fx.frame([&](ulvar::gui::Ui& ui, PanelOutput& out) {
            effect_parameter_row(ui, fx.design(), fx.page, fx.node(1), low, out, rate);
        });
        EXPECT_FALSE(fx.has("effect-target:1:LowCrossoverHz")) << rate;
        EXPECT_TRUE(fx.has("effect-param:1:LowCrossoverHz")) << rate;
        EXPECT_FALSE(fx.shows(kEffectParameterUnavailable)) << rate;
    }
    // Node 9 is not in the document, which gives Absent. Unavailable is the answer for a node that
    // is there in a document that does not compile.
    EXPECT_EQ(effective_effect_parameter(fx.design().document(), 9, EffectParameter::Level, 48000.0f).state,
              EffectiveParameter::State::Absent);

    // A working document that does not compile (its output names no node).
    fx::EffectDocument broken = fx.design().document();
    broken.output = 77;
    // The design is handed the address of broken, so broken has to outlive the draws below.
    const EffectDesign working{fx.f.session(), &broken};
    // A rate of 7999 alone left the row usable above, so here it shows that a failed compile
    // outweighs a missing rate.
    for (const float rate : {48000.0f, 7999.0f}) {
        EXPECT_EQ(effective_effect_parameter(broken, 1, EffectParameter::LowCrossoverHz, rate).state,
                  EffectiveParameter::State::Unavailable);
        fx.frame([&](ulvar::gui::Ui& ui, PanelOutput& out) {
            effect_parameter_row(ui, working, fx.page, fx.node(1), low, out, rate);
        });
        EXPECT_TRUE(fx.shows(kEffectParameterUnavailable));
        EXPECT_FALSE(fx.has("effect-param:1:LowCrossoverHz"));
    }
    // Nothing was taken earlier in this test, so this covers all its frames: drawing alone must
    // not produce actions.
    EXPECT_TRUE(fx.take_actions().empty());
}

// A stored value beyond its range shows clamped on the dedicated pages and
// as stored elsewhere; edits stay inside the range either way.
TEST(EffectRowBadInput, OutOfRangeValuesAreClampedOnlyOnTheDedicatedPages) {
    struct Case {
        EffectKind kind;
        EffectParameter key;
        bool clamped;
    };
    const Case cases[] = {
        {EffectKind::plain(EffectKindCode::RotarySpeaker), EffectParameter::Mix, true},
        {EffectKind::plain(EffectKindCode::StereoChorus), EffectParameter::Mix, false},
    };
    for (const Case& c : cases) {
        const fx::EffectParameterDescriptor& d = descriptor_of(c.kind, c.key);
        // The session refuses such a document; it arrives as the working one.
        EffectFixture fx(one_effect(c.kind));
        fx::EffectDocument working = fx.design().document();
        working.nodes.back().parameters[c.key] = d.maximum + 5.0;
        const EffectDesign design{fx.f.session(), &working};
        const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& out) {
            // The node has to come from design, whose document holds the out-of-range value; the
            // fixture's own document was only copied and keeps its old one.
            effect_parameter_row(ui, design, fx.page, *design.find(1), d, out, 0.0f);
        };
        fx.frame(draw);
        const std::string stored = shortest_text(d.maximum + 5.0, true);
        const std::string maximum = shortest_text(d.maximum, true);
        EXPECT_EQ(fx.shows_value(stored), !c.clamped) << static_cast<int>(c.kind.code());
        if (c.clamped) {
            EXPECT_TRUE(fx.shows_value(maximum));
        }
        ASSERT_TRUE(fx.type(effect_element_id("effect-param:", 1, c.key), "1e9", draw));
        const std::vector<PanelAction> actions = fx.take_actions();
        if (c.clamped) {
            // Already at the maximum it shows: nothing to commit.
            EXPECT_TRUE(actions.empty());
        } else {
            // The row showed the maximum plus 5, so clamping the typed 1e9 to the maximum is a
            // real change and is staged.
            ASSERT_EQ(actions.size(), 1u);
            EXPECT_EQ(std::get<panel_actions::StagedValues>(actions[0]).values[0].value, d.maximum);
        }
    }
}

TEST(EffectSliderRange, UnitsOnThePagesAndTheUnitIntervalElsewhere) {
    fx::EffectParameterDescriptor hz;
    hz.unit = "Hz";
    hz.minimum = 20.0;
    hz.maximum = 2000.0;
    EffectiveParameter effective{EffectiveParameter::State::Available, 10.0, 1500.0, 100.0};
    // On the phaser the slider runs in the parameter's own unit over the overlap of the two
    // ranges: 20 to 2000 and 10 to 1500 meet in 20 to 1500. Positions are plain Hz, and 5000 is
    // held at 1500.
    const EffectSliderRange page = effect_slider_range(EffectKindCode::StereoPhaser, hz, effective);
    EXPECT_TRUE(page.in_units);
    EXPECT_EQ(page.lower, 20.0);
    EXPECT_EQ(page.upper, 1500.0);
    EXPECT_EQ(effect_slider_position(page, 5000.0), 1500.0);
    EXPECT_EQ(effect_slider_value(page, 300.0), 300.0);

    // The equalizer's slider ignores the effective range and maps the descriptor's span to 0..1:
    // (1010 - 20) / (2000 - 20) = 0.5, and back again 20 + 0.5 * 1980 = 1010. Values beyond the
    // span stop at the nearer end, and NaN goes to 0 so that the slider always has a place to
    // draw.
    const EffectSliderRange generic = effect_slider_range(EffectKindCode::Equalizer, hz, effective);
    EXPECT_FALSE(generic.in_units);
    EXPECT_EQ(generic.upper, 2000.0);
    EXPECT_EQ(effect_slider_position(generic, 1010.0), 0.5);
    EXPECT_EQ(effect_slider_value(generic, 0.5), 1010.0);
    EXPECT_EQ(effect_slider_position(generic, NAN), 0.0);
    EXPECT_EQ(effect_slider_position(generic, -1e300), 0.0);
    EXPECT_EQ(effect_slider_position(generic, INFINITY), 1.0);

    // An effective range that misses the descriptor's keeps the descriptor's.
    effective = {EffectiveParameter::State::Available, 5000.0, 6000.0, 5000.0};
    const EffectSliderRange missed = effect_slider_range(EffectKindCode::StereoPhaser, hz, effective);
    EXPECT_EQ(missed.lower, 20.0);
    EXPECT_EQ(missed.upper, 2000.0);
}

TEST(EffectLatencyLine, FixedLatenciesAndTheirHover) {
    // These are sample counts and depend on no rate: the expander's 96, 240 and 480 samples last
    // 2, 5 and 10 ms at 48000 Hz, and longer at lower rates.
    EXPECT_EQ(effect_page_latency(EffectKind::expander(fx::ExpanderLookahead::Medium)), 240u);
    EXPECT_EQ(effect_page_latency(EffectKind::expander(fx::ExpanderLookahead::Off)), 0u);
    EXPECT_EQ(effect_page_latency(EffectKind::expander(fx::ExpanderLookahead::Short)), 96u);
    EXPECT_EQ(effect_page_latency(EffectKind::expander(fx::ExpanderLookahead::Long)), 480u);
    EXPECT_EQ(effect_page_latency(EffectKind::plain(EffectKindCode::TruePeakLimiter)), 384u);
    EXPECT_EQ(effect_page_latency(EffectKind::plain(EffectKindCode::HarmonicDrive)), 42u);
    EXPECT_EQ(effect_page_latency(EffectKind::plain(EffectKindCode::Saturation)), 42u);
    EXPECT_EQ(effect_page_latency(EffectKind::plain(EffectKindCode::Gain)), 0u);

    EffectFixture fx;
    // Declared outside the lambda so that the rectangle of the drawn line is still at hand after
    // the frame, when the pointer is aimed at it.
    ulvar::gui::Response line;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput&) { line = effect_latency_line(ui, 240, 48000.0f, false); };
    fx.frame(draw);
    EXPECT_TRUE(fx.shows("Processing latency \u00B7 240 samples"));
    const Pos2 at = line.rect.center();
    fx.frame({Harness::move(at)}, draw);
    // Frames without events leave the pointer resting on the line before the hover text is looked
    // for. The expected time is 240 / 48000 s = 5.00 ms.
    for (int i = 0; i < 12; ++i) fx.frame(draw);
    EXPECT_TRUE(fx.shows("At 48000 Hz the processing latency is 5.00 ms"));

    // With a rate of 0 there is no time to work out, yet the sample count still has to appear.
    fx.frame([&](ulvar::gui::Ui& ui, PanelOutput&) { line = effect_latency_line(ui, 42, 0.0f, true); });
    EXPECT_TRUE(fx.shows("42 samples"));
    // For a latency of zero no text containing "samples" may remain, whatever words surround it.
    fx.frame([&](ulvar::gui::Ui& ui, PanelOutput&) { line = effect_latency_line(ui, 0, 48000.0f, false); });
    EXPECT_FALSE(fx.shows_part("samples"));
}

}  // namespace
}  // namespace orrin::vale::workbench
