/*
 * Checks the small response curves drawn on filter modules, as points with x from 0 to 1 and y
 * growing downwards, so a louder point has a smaller y. filter_shape_curve builds one shape from
 * cutoff, resonance and width. The slope, mode and state variable functions choose shapes and
 * widths from a module's parameters, so their tests compare against curves built directly by it.
 * For the state variable filter the cables of the design also decide which curves appear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/workbench/graph/paint/filter_curves.hpp"

namespace orrin::vale::workbench {
namespace {

using synth::NodeId;

// Loudest means the smallest y. Among equal points the first one wins.
std::size_t loudest_index(const FilterCurve& curve) {
    return static_cast<std::size_t>(
        std::min_element(curve.begin(), curve.end(), [](auto a, auto b) { return a.y < b.y; }) - curve.begin());
}

synth::Patch design_with_cables(std::initializer_list<std::uint8_t> ports) {
    synth::Patch design;
    // One cable per listed port from filter 5 to node 9, in the given order and with repeats kept.
    for (const std::uint8_t port : ports) {
        design.cables.push_back({.from = {NodeId{5}, port}, .to = {NodeId{9}, 0}});
    }
    // It leaves node 2 from port 4, a number that filter 5 also has among its outputs, so matching
    // cables by port alone would wrongly show it.
    design.cables.push_back({.from = {NodeId{2}, 4}, .to = {NodeId{5}, 0}});  // into the filter: not shown
    return design;
}

// Cutoff in the middle and quality at 0; slope and resonance stay unset.
FilterCurveInputs svf_inputs(float low, float band, float high) {
    return {.cutoff_position = 0.5f,
            .quality_position = 0.0f,
            .lowpass_gain = low,
            .bandpass_gain = band,
            .highpass_gain = high};
}

TEST(FilterCurves, ShapesFollowCutoffResonanceAndWidth) {
    const FilterCurve flat = filter_shape_curve(FilterShape::Flat, 0.5f, 1.0f, 0.22f);
    EXPECT_EQ(flat, (FilterCurve{{0.0f, 0.22f}, {1.0f, 0.22f}}));
    // An unknown shape number falls back to the flat line.
    EXPECT_EQ(filter_shape_curve(std::uint8_t{200}, 0.5f, 1.0f, 0.22f), flat);

    // No resonance: a plain lowpass from full level on the left to silence on the right.
    const FilterCurve low = filter_shape_curve(FilterShape::Lowpass, 0.5f, 0.0f, 0.22f);
    // 49 points make 48 equal steps, so point i lies at x = i / 48.
    ASSERT_EQ(low.size(), 49u);
    EXPECT_EQ(low.front().x, 0.0f);
    EXPECT_EQ(low.back().x, 1.0f);
    // Full level is y = 0.25 and silence 0.85, which leaves a depth of 0.6.
    EXPECT_FLOAT_EQ(low.front().y, 0.25f);
    EXPECT_FLOAT_EQ(low.back().y, 0.85f);
    EXPECT_TRUE(std::is_sorted(low.begin(), low.end(), [](auto a, auto b) { return a.y < b.y; }));  // no bump

    // The centre runs from 0.14 to 0.86 with the cutoff: the bandpass peaks at the nearest point.
    EXPECT_EQ(loudest_index(filter_shape_curve(FilterShape::Bandpass, 0.0f, 0.0f, 0.22f)), 7u);   // 0.14 × 48
    EXPECT_EQ(loudest_index(filter_shape_curve(FilterShape::Bandpass, 1.0f, 0.0f, 0.22f)), 41u);  // 0.86 × 48

    // Resonance raises a bump at the centre, but never on the notch.
    const FilterCurve peaked = filter_shape_curve(FilterShape::Lowpass, 0.5f, 1.0f, 0.22f);
    // Point 24 lies at x = 0.5, the centre for this cutoff. The lowpass is at half depth there,
    // 0.85 - 0.3 = 0.55, and the resonance bump lifts it by 0.12 to 0.43.
    EXPECT_FLOAT_EQ(peaked[24].y, 0.85f - 0.6f * 0.5f - 0.12f);
    const FilterCurve notch = filter_shape_curve(FilterShape::Notch, 0.5f, 1.0f, 0.22f);
    // The notch stays silent at its centre even at full resonance.
    EXPECT_FLOAT_EQ(notch[24].y, 0.85f);
    EXPECT_FLOAT_EQ(notch[0].y, 0.25f);
    // A high resonance is held inside the band.
    EXPECT_EQ(filter_shape_curve(FilterShape::Bandpass, 0.5f, 100.0f, 0.22f)[24].y, kCurveTop);
}

TEST(FilterCurves, HostileInputsGiveFinitePointsInsideTheBand) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {nan, inf, -inf, 0.0f, -1e30f, 1e30f};
    // Six shapes with six values for each of three parameters make 1296 curves.
    for (std::uint8_t shape = 0; shape < 6; ++shape) {
        for (const float cutoff : values) {
            for (const float resonance : values) {
                for (const float width : values) {
                    for (const auto& p : filter_shape_curve(shape, cutoff, resonance, width)) {
                        ASSERT_TRUE(std::isfinite(p.x));
                        // A NaN fails this comparison as well, so y needs no separate finiteness
                        // check.
                        ASSERT_GE(p.y, kCurveTop);
                        ASSERT_LE(p.y, kCurveBottom);
                    }
                }
            }
        }
    }
    // These gains have no usable sum, so scaling by their total must not let a NaN into the curve.
    const auto svf = svf_response_curves(svf_inputs(inf, -inf, nan), synth::Patch{}, NodeId{5});
    ASSERT_TRUE(svf.has_value());
    for (const auto& p : svf->curves.at(0)) EXPECT_TRUE(p.y >= kCurveTop && p.y <= kCurveBottom);
}

TEST(FilterCurves, SingleOutputFiltersNeedTheirParameters) {
    // The resonance lies above 1 on purpose: the slope filters use it as 1, while the mode filter
    // below takes the full 1.25.
    const FilterCurveInputs full{.cutoff_position = 0.5f, .resonance_value = 1.25f, .slope_position = 0.5f};
    const auto ladder_high = slope_filter_curves(full, 1);
    ASSERT_TRUE(ladder_high.has_value());
    ASSERT_EQ(ladder_high->size(), 1u);
    // The width shrinks as the slope position rises: 0.3 - 0.18 × 0.5 = 0.21. The mode filter uses
    // a fixed 0.22.
    EXPECT_EQ(ladder_high->front(), filter_shape_curve(FilterShape::Highpass, 0.5f, 1.0f, 0.3f - 0.18f * 0.5f));
    EXPECT_EQ(slope_filter_curves(full, 0)->front(),
              filter_shape_curve(FilterShape::Lowpass, 0.5f, 1.0f, 0.3f - 0.18f * 0.5f));
    EXPECT_EQ(mode_filter_curves(full, 1)->front(), filter_shape_curve(FilterShape::Bandpass, 0.5f, 1.25f, 0.22f));

    FilterCurveInputs no_slope = full;
    no_slope.slope_position.reset();
    EXPECT_FALSE(slope_filter_curves(no_slope, 0).has_value());
    // The mode filter does without a slope but, as shown next, not without a resonance.
    EXPECT_TRUE(mode_filter_curves(no_slope, 0).has_value());
    FilterCurveInputs no_resonance = full;
    no_resonance.resonance_value.reset();
    EXPECT_FALSE(mode_filter_curves(no_resonance, 0).has_value());
    EXPECT_FALSE(slope_filter_curves(FilterCurveInputs{}, 0).has_value());
}

TEST(FilterCurves, TheStateVariableFilterShowsItsWiredOutputsInPortOrder) {
    // The design still holds the cable into the filter, which does not count as a wired output, so
    // the mixed output is shown.
    const auto unwired = svf_response_curves(svf_inputs(1, 0, 0), design_with_cables({}), NodeId{5});
    ASSERT_TRUE(unwired.has_value());
    EXPECT_EQ(unwired->caption, "SVF unwired mixed output: mixed");
    EXPECT_EQ(unwired->curves.size(), 1u);

    // Highpass wired first, then lowpass twice: lowpass before highpass, one curve each.
    const auto wired = svf_response_curves(svf_inputs(1, 0, 0), design_with_cables({3, 1, 1}), NodeId{5});
    ASSERT_TRUE(wired.has_value());
    EXPECT_EQ(wired->caption, "SVF connected outputs: lowpass / highpass");
    EXPECT_EQ(wired->outputs, (std::vector<std::uint8_t>{1, 3}));
    ASSERT_EQ(wired->curves.size(), 2u);
    const float width = 0.3f;  // quality position 0
    EXPECT_EQ(wired->curves[0], filter_shape_curve(FilterShape::Lowpass, 0.5f, 0.0f, width));
    EXPECT_EQ(wired->curves[1], filter_shape_curve(FilterShape::Highpass, 0.5f, 0.0f, width));

    // The other outputs, and the gains are not needed without the mixed output.
    FilterCurveInputs no_gains = svf_inputs(0, 0, 0);
    // A missing gain matters only to the mixed output, so these wired ports still give curves; the
    // same inputs without wires give none further down.
    no_gains.lowpass_gain.reset();
    const auto rest = svf_response_curves(no_gains, design_with_cables({2, 4, 5, 6, 9}), NodeId{5});
    ASSERT_TRUE(rest.has_value());
    // Port 9 has no name: its flat curve shows, the caption names the others.
    EXPECT_EQ(rest->caption, "SVF connected outputs: bandpass / notch / allpass / normalized_bandpass");
    // Curves follow the sorted ports 2, 4, 5, 6 and 9, so index 2 is the allpass, 3 the normalized
    // bandpass and 4 the unnamed port.
    EXPECT_EQ(rest->curves[2], filter_shape_curve(FilterShape::Flat, 0, 0, 0));
    EXPECT_EQ(rest->curves[3], filter_shape_curve(FilterShape::Bandpass, 0.5f, 0.0f, width));
    EXPECT_EQ(rest->curves[4], filter_shape_curve(FilterShape::Flat, 0, 0, 0));
    EXPECT_FALSE(svf_response_curves(no_gains, design_with_cables({}), NodeId{5}).has_value());
    FilterCurveInputs no_quality = svf_inputs(1, 1, 1);
    // Quality sets the width of the curves, so unlike the gains it is needed even for a single
    // wired output.
    no_quality.quality_position.reset();
    EXPECT_FALSE(svf_response_curves(no_quality, design_with_cables({1}), NodeId{5}).has_value());
}

TEST(FilterCurves, TheMixedOutputBlendsByNormalisedGains) {
    const synth::Patch unwired;
    const auto silent = svf_response_curves(svf_inputs(0, 0, 0), unwired, NodeId{5});
    ASSERT_TRUE(silent.has_value());
    // With all gains at 0 the curve rests at silence; the total is not used as a divisor below 1,
    // which would mean dividing by 0 here.
    for (const auto& p : silent->curves[0]) EXPECT_FLOAT_EQ(p.y, 0.85f);

    // (2, 0, 0) divides by 2: the lowpass at full strength.
    const auto low = svf_response_curves(svf_inputs(2, 0, 0), unwired, NodeId{5});
    const FilterCurve lowpass = filter_shape_curve(FilterShape::Lowpass, 0.5f, 0.0f, 0.3f);
    for (std::size_t i = 0; i < lowpass.size(); ++i) EXPECT_FLOAT_EQ(low->curves[0][i].y, lowpass[i].y) << i;
    // Below a total of 1 nothing is scaled up: half the lowpass's depth.
    const auto half = svf_response_curves(svf_inputs(0.5f, 0, 0), unwired, NodeId{5});
    // A gain of 0.5 lifts the first point half as far from silence as the full lowpass does.
    EXPECT_FLOAT_EQ(half->curves[0][0].y, 0.85f - 0.5f * (0.85f - lowpass[0].y));
}

}  // namespace
}  // namespace orrin::vale::workbench
