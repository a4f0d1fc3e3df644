#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/workbench/panels/macros.hpp"

namespace orrin::vale::workbench {
namespace {

using ulvar::gui::Pos2;
using ulvar::gui::Rect;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MacroEditorWindow, OpensBesideANonEmptyAnchorElseNearTheCorner) {
    const Rect screen{{0, 0}, {1280, 820}};
    struct Case {
        std::optional<Rect> anchor;
        Pos2 expected;
    };
    for (const Case& c : {
             Case{std::nullopt, {28, 24}}, Case{Rect{{100, 40}, {100, 60}}, {28, 24}},  // zero width
             Case{Rect{{100, 60}, {200, 60}}, {28, 24}},                                // zero height
             Case{Rect{{200, 40}, {300, 60}}, {12, 68}},                                // max(12, 300 - 440)
             Case{Rect{{900, 40}, {1000, 60}}, {560, 68}},                              // right-aligned below
         }) {
        const Pos2 at = macro_editor_default_position(c.anchor, screen);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
    const Pos2 shifted = macro_editor_default_position(std::nullopt, Rect{{50, 30}, {900, 700}});
    EXPECT_EQ(shifted.x, 78.0f);
    EXPECT_EQ(shifted.y, 54.0f);
}

TEST(MacroRouteTarget, AKindWithoutTheParameterOrAPhaseDropsTheTarget) {
    const synth::Patch patch = synth::presets::warm_poly();
    const synth::ParameterId cutoff(synth::ParameterCode::Cutoff);
    const synth::NodeSpec* filter = nullptr;
    const synth::NodeSpec* other = nullptr;
    for (const synth::NodeSpec& node : patch.nodes) {
        const bool has = synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(node.kind), cutoff);
        (has ? filter : other) = &node;
    }
    ASSERT_TRUE(filter && other);
    MacroPanelState state;
    EXPECT_FALSE(check_route_target(state, filter));  // nothing chosen
    state.route_target = cutoff;
    EXPECT_TRUE(check_route_target(state, filter));
    EXPECT_EQ(state.route_target, cutoff);
    EXPECT_FALSE(check_route_target(state, other));
    EXPECT_EQ(state.route_target, std::nullopt);
    state.route_target = cutoff;
    EXPECT_FALSE(check_route_target(state, nullptr));
    EXPECT_EQ(state.route_target, std::nullopt);

    // Phase and discrete parameters are never targets, wherever they exist.
    int refused = 0;
    for (const synth::NodeSpec& node : patch.nodes) {
        for (const auto& row : synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(node.kind))) {
            if (row.parameter == synth::ParameterId(synth::ParameterCode::Phase) ||
                row.scale == synth::ParameterScale::Discrete) {
                state.route_target = row.parameter;
                EXPECT_FALSE(check_route_target(state, &node)) << row.label;
                ++refused;
            }
        }
    }
    EXPECT_GE(refused, 2);
}

TEST(MacroSliderText, PercentTextsAndTyping) {
    EXPECT_EQ(macro_percent_text(0.25), "25%");
    EXPECT_EQ(macro_percent_text(0.0), "0%");
    EXPECT_EQ(macro_percent_hover_text(0.25), "25.0%");
    EXPECT_EQ(macro_percent_hover_text(0.3333), "33.3%");
    EXPECT_EQ(parse_macro_percent("25%"), 0.25);
    EXPECT_EQ(parse_macro_percent(" 50 %% "), 0.5);
    EXPECT_EQ(parse_macro_percent("12.5"), 0.125);
    for (const char* refused : {"abc", "", "%", "25%x", "nan%"}) {
        EXPECT_EQ(parse_macro_percent(refused), std::nullopt) << refused;
    }
}

TEST(FaderRangeOps, ClampUnitAndSteps) {
    const FaderRange r = FaderRange::of(0.0, 200.0);
    ASSERT_TRUE(r.valid());
    EXPECT_EQ(r.clamp_to_range(kInf), 200.0);
    EXPECT_EQ(r.clamp_to_range(-kInf), 0.0);
    EXPECT_EQ(r.clamp_to_range(kNaN), 0.0);
    EXPECT_EQ(FaderRange::of(5.0, 9.0).clamp_to_range(kNaN), 5.0);
    EXPECT_EQ(r.to_unit(50.0), 0.25);
    EXPECT_EQ(r.to_unit(-3.0), 0.0);
    EXPECT_EQ(r.from_unit(0.5), 100.0);
    EXPECT_EQ(r.from_unit(-1.0), 0.0);
    EXPECT_EQ(r.from_unit(2.0), 200.0);
    EXPECT_EQ(r.from_unit(kNaN), std::nullopt);
    // The keyboard's steps: Up +0.01, with Shift +0.002, the ends.
    EXPECT_DOUBLE_EQ(*r.step_value(10.0, 0.01), 12.0);
    EXPECT_DOUBLE_EQ(*r.step_value(10.0, 0.002), 10.4);
    EXPECT_EQ(r.step_value(10.0, -10.0), 0.0);
    EXPECT_EQ(r.step_value(190.0, 0.1), 200.0);
    EXPECT_EQ(r.step_value(10.0, 0.0), std::nullopt);
    EXPECT_EQ(r.step_value(10.0, kInf), std::nullopt);

    // A zero span takes no steps and maps everything to its one value.
    const FaderRange flat = FaderRange::of(5.0, 5.0);
    EXPECT_TRUE(flat.valid());
    EXPECT_EQ(flat.step_value(5.0, 0.01), std::nullopt);
    EXPECT_EQ(flat.to_unit(5.0), 0.0);
    EXPECT_EQ(flat.from_unit(0.5), 5.0);
    EXPECT_FALSE(FaderRange::of(2.0, 1.0).valid());
    EXPECT_FALSE(FaderRange::of(-kInf, 1.0).valid());
    EXPECT_FALSE(FaderRange::of(-1e308, 1e308).valid());  // the span overflows
    EXPECT_FALSE(FaderRange::of(kNaN, 1.0).valid());
}

}  // namespace
}  // namespace orrin::vale::workbench
