/*
 * Tests how node parameters move towards their targets and how pending changes are tracked. make
 * plans storage for a single node and builds its controls from the catalog defaults; tests then
 * set targets, call advance or advance_wide, and read values and change marks. A parameter is
 * marked when its target is set and stays marked until a step finds nothing left to move, which is
 * what settled reports. The marks for parameters 0 to 63 sit in low_bits and the rest in
 * change_words, with summary_bits telling which of those words are in use.
 */
#include "orrin/synth/modular/nodes/controls/node_controls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr float kControlsRate = 48000.0f;

struct ControlsFixture {
    NodeStorageRow row;
    NodeControls controls;
};

// Plans a program of one node, so its storage is row 0. The program holds a span over the local
// node and is therefore good only inside this function. The table precision must follow binary64,
// because build checks that table and form agree with the catalog.
ControlsFixture make(NodeKind kind, bool binary64_smoothing = false, bool binary64 = false, bool extended = false) {
    PlannedNodeShape node;
    node.kind = kind;
    node.binary64 = binary64;
    node.extended_parameters = extended;
    VoiceProgramShape program;
    program.nodes = std::span(&node, 1);
    program.binary64_smoothing = binary64_smoothing;
    auto plan = VoiceStoragePlan::plan(program, kControlsRate);
    EXPECT_TRUE(plan.has_value());
    const NodeStorageRow row = plan->row(0);
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(kind));
    const auto table = ParameterValueTable::from_catalog(binary64 ? MapPrecision::Binary64 : MapPrecision::Binary32,
                                                         rows, ParameterValues{});
    return {row, NodeControls::build(kind, table, row, kControlsRate)};
}

// Returns the catalog index, which is also the index for set_target and values. The exact float
// comparison works because the ramps asked for, 0 and 5, are exact in binary.
std::size_t first_with_ramp(NodeKind kind, float ms) {
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(kind));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].smoothing_ms == ms) return i;
    }
    // A fatal assertion needs a void function, so the miss is recorded as a failure and index 0 is
    // returned.
    ADD_FAILURE() << "no row with ramp " << ms;
    return 0;
}

// The bound stops a ramp that never ends from hanging the test; 100000 steps are about two seconds
// at 48 kHz, or over 400 time constants of a 5 ms ramp. A failed ASSERT leaves this helper but not
// the calling test.
void settle(NodeControls& controls) {
    for (int i = 0; i < 100000 && !controls.settled(); ++i) controls.advance();
    ASSERT_TRUE(controls.settled());
}

const NodeKind kOscillator = NodeKind::oscillator(OscillatorWaveform::Saw);

// A fresh build has all parameters marked although they already sit on their targets, so one step
// clears the marks and moves no value.
TEST(NodeControls, BuildStartsEveryParameterChangedAndFirstStepSettles) {
    ControlsFixture f = make(kOscillator);
    EXPECT_FALSE(f.controls.settled());
    const std::vector<float> before(f.controls.values().begin(), f.controls.values().end());
    f.controls.advance();
    EXPECT_TRUE(f.controls.settled());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), f.controls.values().begin()));
}

TEST(NodeControls, Binary32RampOfFiveMilliseconds) {
    ControlsFixture f = make(kOscillator);
    const std::size_t p = first_with_ramp(kOscillator, 5.0f);
    // Settling on exactly 0 first makes the later step to 1 equal the coefficient itself. A 5 ms
    // ramp at 48 kHz has a time constant of 240 samples, so that step is 1 - exp(-1/240), about
    // 0.00416.
    f.controls.set_target(p, MappingValue::binary32(0.0f));
    settle(f.controls);
    f.controls.set_target(p, MappingValue::binary32(1.0f));
    f.controls.advance();
    const float coefficient = 1.0f - std::exp(-1.0f / 240.0f);
    EXPECT_EQ(smoother_coefficient_binary32(5.0f, kControlsRate), coefficient);
    EXPECT_EQ(f.controls.values()[p], coefficient);
}

TEST(NodeControls, ZeroRampJumpsAndClearsOnTheNextStep) {
    ControlsFixture f = make(kOscillator);
    const std::size_t p = first_with_ramp(kOscillator, 0.0f);
    settle(f.controls);
    f.controls.set_target(p, MappingValue::binary32(0.75f));
    f.controls.advance();
    EXPECT_EQ(f.controls.values()[p], 0.75f);
    // The value is already on target, but the step that changed it keeps the mark. The next step
    // finds no change and clears it, so settled turns true one step after the jump.
    EXPECT_FALSE(f.controls.settled());
    f.controls.advance();
    EXPECT_TRUE(f.controls.settled());
}

TEST(NodeControls, NonFiniteTargetKeepsTheOldOneButMarksTheParameter) {
    ControlsFixture f = make(kOscillator);
    const std::size_t p = first_with_ramp(kOscillator, 5.0f);
    settle(f.controls);
    const float before = f.controls.values()[p];
    // set_target returns the target in force after the call, which shows a refusal: for NaN it is
    // the old one. The parameter is marked all the same, and the next step clears it with the
    // value unchanged.
    const MappingValue stored = f.controls.set_target(p, MappingValue::binary32(std::nanf("")));
    EXPECT_EQ(stored, MappingValue::binary32(before));
    EXPECT_EQ(f.controls.low_bits(), std::uint64_t{1} << p);
    f.controls.advance();
    EXPECT_TRUE(f.controls.settled());
    EXPECT_EQ(f.controls.values()[p], before);
}

TEST(NodeControls, ChangeWordsBeyondSixtyFour) {
    const NodeKind additive = NodeKind::additive(5);  // 77 parameters
    ControlsFixture f = make(additive);
    ASSERT_EQ(f.controls.change_words().size(), 1u);
    // Parameters 64 to 76 take the first 13 bits of the one extra word.
    EXPECT_EQ(f.controls.change_words()[0], (std::uint64_t{1} << 13) - 1);
    settle(f.controls);
    f.controls.set_target(70, MappingValue::binary32(0.5f));
    EXPECT_EQ(f.controls.low_bits(), 0u);
    // Parameter 70 is bit 70 - 64 = 6 of the extra word, and summary bit 0 stands for that word.
    EXPECT_EQ(f.controls.change_words()[0], std::uint64_t{1} << 6);
    EXPECT_EQ(f.controls.summary_bits(), 1u);
    settle(f.controls);
    EXPECT_EQ(f.controls.values()[70], 0.5f);
}

TEST(NodeControls, SnapMarksEverythingAndOneAdvanceClearsWithoutChange) {
    ControlsFixture f = make(NodeKind::additive(5));
    settle(f.controls);
    f.controls.set_target(3, MappingValue::binary32(0.25f));
    // Puts the value on its target without a ramp and marks all parameters, including those that
    // did not move.
    f.controls.snap();
    EXPECT_EQ(f.controls.values()[3], 0.25f);
    EXPECT_EQ(f.controls.low_bits(), ~std::uint64_t{0});
    EXPECT_EQ(f.controls.summary_bits(), 1u);
    const std::vector<float> snapped(f.controls.values().begin(), f.controls.values().end());
    f.controls.advance();
    EXPECT_TRUE(f.controls.settled());
    EXPECT_TRUE(std::equal(snapped.begin(), snapped.end(), f.controls.values().begin()));
}

// 1e39 is beyond the largest binary32 value, about 3.4e38. The Extended form refuses it and keeps
// its old target, although it works in binary64, while the plain Binary64 form accepts it.
TEST(NodeControls, WideFormsAcceptTargetsByTheirRange) {
    const std::size_t p = first_with_ramp(kOscillator, 5.0f);
    ControlsFixture wide = make(kOscillator, true, true);
    ControlsFixture extended = make(kOscillator, true, true, true);
    EXPECT_EQ(wide.controls.smoothers().form(), SmootherForm::Binary64);
    EXPECT_EQ(extended.controls.smoothers().form(), SmootherForm::Extended);
    const double before = extended.controls.target_number(p);
    EXPECT_EQ(extended.controls.set_target(p, MappingValue::binary64(1e39)), MappingValue::binary64(before));
    EXPECT_EQ(wide.controls.set_target(p, MappingValue::binary64(1e39)), MappingValue::binary64(1e39));
}

TEST(NodeControls, ExtendedSmootherConvergesAndSettlesExactlyOnTarget) {
    const std::size_t p = first_with_ramp(kOscillator, 5.0f);
    ControlsFixture f = make(kOscillator, true, true, true);
    f.controls.advance_wide();
    f.controls.set_target(p, MappingValue::binary64(0.1));
    int steps = 0;
    while (!f.controls.settled() && steps < 1000000) {
        f.controls.advance_wide();
        ++steps;
    }
    ASSERT_TRUE(f.controls.settled());
    // Exact equality holds because the smoother ends on the target itself instead of stopping just
    // short of it.
    EXPECT_EQ((*f.controls.wide_values())[p], 0.1);
    // The first step of the wide update moved by the binary64 coefficient.
    ControlsFixture g = make(kOscillator, true, true, true);
    g.controls.advance_wide();
    const double start = (*g.controls.wide_values())[p];
    // A distance of 1 makes the first step equal to the coefficient. The small tolerance covers
    // the rounding of adding and subtracting start.
    g.controls.set_target(p, MappingValue::binary64(start + 1.0));
    g.controls.advance_wide();
    EXPECT_NEAR((*g.controls.wide_values())[p] - start, smoother_coefficient_binary64(5.0, kControlsRate), 1e-15);
}

TEST(NodeControls, CopyFromRestoresEveryPart) {
    ControlsFixture a = make(NodeKind::additive(5));
    ControlsFixture b = make(NodeKind::additive(5));
    settle(a.controls);
    a.controls.set_target(70, MappingValue::binary32(0.5f));
    // A single step after the target change leaves the copy to be made in the middle of activity,
    // so smoother state and marks have to come across along with the values.
    a.controls.advance();
    b.controls.copy_from(a.controls);
    EXPECT_TRUE(std::equal(a.controls.values().begin(), a.controls.values().end(), b.controls.values().begin()));
    EXPECT_EQ(b.controls.summary_bits(), a.controls.summary_bits());
    EXPECT_EQ(b.controls.smoothers(), a.controls.smoothers());
}

// Covers three mismatches: a checkpoint from a wider form, a binary64 target given to binary32
// controls, and a table with just the first two catalog rows. Each statement runs in a child
// process, so a can be used again after the first one dies.
TEST(NodeControlsDeathTest, MismatchedShapesStop) {
    ControlsFixture a = make(kOscillator);
    ControlsFixture wide = make(kOscillator, true, true);
    EXPECT_DEATH(a.controls.copy_from(wide.controls), "checkpoint construction precision");
    EXPECT_DEATH(a.controls.set_target(0, MappingValue::binary64(1.0)), "binary32 parameter target");
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(kOscillator));
    const auto short_table = ParameterValueTable::from_catalog(MapPrecision::Binary32, rows.first(2), {});
    EXPECT_DEATH((void)NodeControls::build(kOscillator, short_table, a.row, kControlsRate), "complete control catalog");
}

TEST(NodeControls, RealTimeOperationsDoNotAllocate) {
    ControlsFixture f = make(NodeKind::additive(5));
    ControlsFixture wide = make(kOscillator, true, true, true);
    // All controls are built before the guard. Parameters 70 and 2 exercise both the extra change
    // word and the low one.
    testing::AllocationGuard guard;
    for (int i = 0; i < 4; ++i) {
        f.controls.set_target(70, MappingValue::binary32(0.1f * static_cast<float>(i)));
        f.controls.set_target(2, MappingValue::binary32(0.2f));
        f.controls.advance();
        wide.controls.set_target(0, MappingValue::binary64(2.0));
        wide.controls.advance_wide();
    }
    f.controls.snap();
    wide.controls.snap();
}

}  // namespace
}  // namespace orrin::synth
