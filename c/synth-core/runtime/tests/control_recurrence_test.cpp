/*
 * Checks how a node's control values are updated once per sample when a modulation route is added
 * on top of them. A one-row node is built with its controls and its overlay, and each update takes
 * back the previous route contribution before adding the new one, so the two objects must be
 * advanced together. The plan passed to an update or a restore is the one the overlay was built
 * from. Both the binary32 and the binary64 path are covered.
 */
#include "orrin/synth/modular/nodes/controls/control_recurrence.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

struct Node {
    NodeControls controls;
    std::optional<ModulationOverlay> overlay;
};

// A Constant node (one row, "Value") with one route from signal 0 onto it.
Node modulated_constant(const compile::ModulationTable& plan, bool wide) {
    const NodeKind kind(NodeKindCode::Constant);
    PlannedNodeShape shape;
    shape.kind = kind;
    shape.binary64 = wide;
    VoiceProgramShape program;
    // The span points at the local shape, which therefore has to stay alive until the storage plan
    // has been computed.
    program.nodes = std::span(&shape, 1);
    program.binary64_smoothing = wide;
    const auto plan_row = VoiceStoragePlan::plan(program, 48000.0f)->row(0);
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(kind));
    const auto table =
        ParameterValueTable::from_catalog(wide ? MapPrecision::Binary64 : MapPrecision::Binary32, rows, {});
    ModulationLayout layout;
    layout.kind = wide ? ModulationLayout::Kind::Binary64 : ModulationLayout::Kind::Binary32;
    // A wide node still has its binary32 base beside the binary64 one, since the rounded values
    // are kept as well.
    layout.binary32_bases = 1;
    layout.binary64_bases = wide ? 1 : 0;
    layout.ranges = 1;
    return {NodeControls::build(kind, table, plan_row, 48000.0f),
            ModulationOverlay::build(plan, rows, layout, 48000.0f)};
}

compile::ModulationTable route() {
    compile::ModulationTable plan;
    plan.sparse_targets = {{0, 0}};
    // With gain 1 and offset 0 the route adds signal 0 unchanged, so a signal of 0.25 raises the
    // value by exactly that.
    plan.expressions = {{{compile::SignalTerm{MappingValue::binary32(1.0f), MappingValue::binary32(0.0f), 0}}}};
    return plan;
}

TEST(ControlRecurrence, OverlayRidesOnTheSmoothedBase) {
    const compile::ModulationTable plan = route();
    Node node = modulated_constant(plan, false);
    // The base is read before the first update, while no modulation has been added to it yet.
    const float base = node.controls.values()[0];
    std::vector<float> signals{0.25f};
    EXPECT_TRUE(control_recurrence::update(node.controls, &*node.overlay, plan, std::span<const float>(signals)));
    EXPECT_EQ(node.controls.values()[0], base + 0.25f);
    signals[0] = 0.5f;
    testing::AllocationGuard guard;
    control_recurrence::update(node.controls, &*node.overlay, plan, std::span<const float>(signals));
    EXPECT_EQ(node.controls.values()[0], base + 0.5f);  // not 0.75: last sample's route was taken back
    control_recurrence::restore_overlay(node.controls, *node.overlay, plan);
    EXPECT_EQ(node.controls.values()[0], base);
}

TEST(ControlRecurrence, SettledNodeWithoutOverlayReportsNoChange) {
    const compile::ModulationTable plan = route();
    Node node = modulated_constant(plan, false);
    const std::vector<float> signals{0.0f};
    // The first update reports a change even without an overlay; only the second, with nothing
    // left to move, returns false.
    EXPECT_TRUE(control_recurrence::update(node.controls, nullptr, plan, std::span<const float>(signals)));
    EXPECT_FALSE(control_recurrence::update(node.controls, nullptr, plan, std::span<const float>(signals)));
}

TEST(ControlRecurrence, WideUpdateCopiesRoundedValues) {
    const compile::ModulationTable plan = route();
    Node node = modulated_constant(plan, true);
    const double base = (*node.controls.wide_values())[0];
    const std::vector<double> signals{0.1};
    EXPECT_TRUE(control_recurrence::update_wide(node.controls, &*node.overlay, plan, signals));
    EXPECT_EQ((*node.controls.wide_values())[0], base + 0.1);
    // The float is rounded once from the wide sum. Adding an already rounded 0.1 to a rounded base
    // could differ in the last bit.
    EXPECT_EQ(node.controls.values()[0], static_cast<float>(base + 0.1));
}

}  // namespace
}  // namespace orrin::synth
