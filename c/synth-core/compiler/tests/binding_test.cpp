/*
 * Tests bind_modulation, which connects planned nodes through cables and parameter routes. The
 * helpers build small patches, and bind() runs plan_nodes and then the binding. Tests compare
 * either the refusal text or the outcome: orders are read from the result, input terms and
 * modulation tables from the plan's nodes. The orders are lists of node indices, so they have
 * meaning only beside the plan they came from.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "node_fixture.hpp"
#include "orrin/synth/modular/compile/binding/modulation.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth::compile {
namespace {

using C = NodeKindCode;
using P = ParameterCode;

using fixture::node;

const NodeKind kMixer(C::Mixer);
const NodeKind kFilter = NodeKind::filter(FilterMode::Lowpass);

// Appends an output node with id 100, higher than the other ids used here, so the nodes a test
// lists keep the plan indices 0, 1, 2 and so on.
Patch patch_of(std::vector<NodeSpec> nodes) {
    Patch p;
    p.nodes = std::move(nodes);
    p.nodes.push_back(node(100, NodeKind(C::Output)));
    p.output = NodeId{100};
    return p;
}

Cable cable(std::uint32_t from, std::uint8_t from_port, std::uint32_t to, std::uint8_t to_port, float scale = 1.0f) {
    return Cable{Endpoint{NodeId{from}, from_port}, Endpoint{NodeId{to}, to_port}, MappingValue::binary32(scale),
                 MappingValue::binary32(0.0f)};
}

ParameterModulation route(std::uint32_t from, std::uint8_t port, std::uint32_t to, ParameterId parameter,
                          float scale = 1.0f) {
    return ParameterModulation{Endpoint{NodeId{from}, port}, ParameterKey{NodeId{to}, parameter},
                               MappingValue::binary32(scale), MappingValue::binary32(0.0f)};
}

// Keeps the plan together with the result, since the result's indices refer to plan.nodes.
struct Bound {
    NodePlan plan;
    Result<BindingResult, PatchError> result;
};

Bound bind(const Patch& p) {
    auto plan = plan_nodes(p, nullptr);
    EXPECT_TRUE(plan) << plan.error().message();
    // Binding has to finish before the plan is moved into the return value, because it works on
    // the plan's nodes.
    auto result = bind_modulation(p, plan->nodes);
    return {std::move(*plan), std::move(result)};
}

std::string outcome(const Patch& p) {
    auto b = bind(p);
    return b.result ? std::string("ok") : b.result.error().message();
}

// Translates execution indices into node ids, so expectations can be written with the ids used in
// the patch.
std::vector<std::uint32_t> order_ids(const Bound& b) {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i : b.result->execution_order) ids.push_back(b.plan.nodes[i].id.value);
    return ids;
}

TEST(Binding, Refusals) {
    const auto invalid = [](std::string_view s) { return "invalid modular patch: " + std::string(s); };
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<Cable> cables;
        std::vector<ParameterModulation> routes;
        std::string expected;
    };
    // The 2048 accepted routes are identical, so repeats are allowed and each counts towards the
    // limit. The 2049 routes name node 9, which does not exist, yet the count is what gets
    // reported. Several cases below work the same way: the bad scales use missing node 77 to show
    // that mappings are checked before nodes, and a cable with both ends missing reports its
    // source.
    std::vector<ParameterModulation> routes_2048(2048, route(1, 0, 2, ParameterId(P::Cutoff)));
    std::vector<ParameterModulation> routes_2049(2049, route(9, 0, 2, ParameterId(P::Cutoff)));
    // clang-format off
    const std::vector<Case> cases = {
        {"scale at the bound", {cable(1, 0, 2, 0, 1000000.0f)}, {}, "ok"},
        {"scale past the bound", {cable(77, 0, 2, 0, 1000000.5f)}, {},
         invalid("cable scale/offset must be finite and within +/-1000000")},
        {"NaN scale", {cable(77, 0, 2, 0, std::numeric_limits<float>::quiet_NaN())}, {},
         invalid("cable scale/offset must be finite and within +/-1000000")},
        {"infinite scale", {cable(77, 0, 2, 0, inf)}, {},
         invalid("cable scale/offset must be finite and within +/-1000000")},
        {"missing source", {cable(77, 0, 78, 0)}, {}, invalid("missing node 77")},
        {"missing target", {cable(1, 0, 78, 0)}, {}, invalid("missing node 78")},
        {"port out of range", {cable(1, 9, 2, 0)}, {},
         invalid("invalid cable port: Cable { from: Endpoint { node: NodeId(1), port: 9 }, to: Endpoint { node: "
                 "NodeId(2), port: 0 }, scale: Binary32(1.0), offset: Binary32(0.0) }")},
        {"self loop", {cable(2, 0, 2, 0)}, {}, invalid("zero-delay feedback; insert UnitDelay in every feedback cycle")},
        {"loop through a unit delay", {cable(2, 0, 3, 0), cable(3, 0, 2, 0)}, {}, "ok"},
        {"2048 routes", {}, routes_2048, "ok"},
        {"2049 routes", {}, routes_2049, invalid("at most 2048 parameter modulation routes")},
        {"route node", {}, {route(1, 0, 55, ParameterId(P::Cutoff))}, invalid("unknown parameter modulation node")},
        {"route port", {}, {route(1, 7, 2, ParameterId(P::Cutoff))},
         invalid("unknown parameter modulation source port")},
        {"route target", {}, {route(1, 0, 2, ParameterId(P::Attack))}, invalid("unknown parameter modulation target")},
        {"route discrete", {}, {route(2, 0, 1, ParameterId(P::Retrigger))},
         invalid("parameter modulation requires a continuous, non-latched target")},
        {"route latched", {}, {route(2, 0, 1, ParameterId(P::Phase))},
         invalid("parameter modulation requires a continuous, non-latched target")},
        {"route mapping", {}, {route(1, 0, 2, ParameterId(P::Cutoff), inf)},
         invalid("parameter modulation mapping must be finite and within +/-1000000")},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case starts from a new patch with oscillator 1, filter 2, unit delay 3 and the
        // output, so one case cannot influence the next.
        Patch p = patch_of({node(1, NodeKind::oscillator(OscillatorWaveform::Sine)), node(2, kFilter),
                            node(3, NodeKind(C::UnitDelay))});
        p.cables = c.cables;
        p.modulations = c.routes;
        EXPECT_EQ(outcome(p), c.expected) << c.name;
    }
}

TEST(Binding, ExecutionOrder) {
    Patch p = patch_of({node(1, kMixer), node(2, kMixer), node(3, kMixer)});
    EXPECT_EQ(order_ids(bind(p)), (std::vector<std::uint32_t>{1, 2, 3, 100}));
    p.cables = {cable(3, 0, 1, 0)};
    // Node 1 now reads from node 3 and has to wait for it. Unconstrained node 2 moves to the
    // front, and the output still comes last.
    EXPECT_EQ(order_ids(bind(p)), (std::vector<std::uint32_t>{2, 3, 1, 100}));

    Patch looped = patch_of({node(2, kMixer), node(3, NodeKind(C::UnitDelay))});
    looped.cables = {cable(2, 0, 3, 0), cable(3, 0, 2, 0)};
    const Bound b = bind(looped);
    ASSERT_TRUE(b.result);
    // The unit delay is absent from the execution order and listed separately, which is what lets
    // the loop 2 to 3 to 2 be ordered at all. The 1 below is the delay's index in the plan, not
    // its id.
    EXPECT_EQ(order_ids(b), (std::vector<std::uint32_t>{2, 100}));
    EXPECT_EQ(b.result->unit_delay_order, (std::vector<std::uint32_t>{1}));
}

TEST(Binding, TermsAreSortedWhateverThePatchOrder) {
    Patch p = patch_of({node(1, kMixer), node(2, kMixer), node(3, kMixer)});
    p.cables = {cable(2, 0, 3, 0, 0.5f), cable(1, 0, 3, 0, 2.0f), cable(1, 0, 3, 0, -1.0f)};
    const Bound b = bind(p);
    ASSERT_TRUE(b.result);
    const auto& terms = b.plan.nodes[2].inputs[0].terms;
    ASSERT_EQ(terms.size(), 3u);
    // Terms are ordered by source first and by scale within a source. Node 1's two cables give -1
    // and then 2, and node 2's cable comes last although the patch lists it first. Two cables
    // between the same ports stay separate terms and are not added up.
    EXPECT_EQ(terms[0].scale.widened(), -1.0);
    EXPECT_EQ(terms[1].scale.widened(), 2.0);
    EXPECT_EQ(terms[2].source_slot, b.plan.nodes[1].output_base);
}

TEST(Binding, ModulationTablesTakeTheDenseFormForLongRuns) {
    const NodeKind additive = NodeKind::additive(2);
    const auto key = parameter_catalog::key_of(additive);
    const auto rows = parameter_catalog::descriptors(key);
    struct Case {
        std::vector<std::size_t> positions;
        bool dense;
    };
    // Four neighbouring parameters are enough for the dense form and three are not. In the last
    // case a single outlier at position 10 turns the whole table sparse, including its run of
    // four.
    for (const Case& c : {Case{{0, 1, 2, 3}, true}, Case{{0, 1, 2}, false}, Case{{0, 1, 2, 3, 10}, false}}) {
        Patch p = patch_of({node(1, kMixer), node(2, additive)});
        for (std::size_t i : c.positions) {
            p.modulations.push_back(route(1, 0, 2, rows[i].parameter));
            // A discrete parameter would be refused by the binding, so this check makes a catalog
            // change show up here rather than as an unrelated error.
            ASSERT_NE(rows[i].scale, ParameterScale::Discrete) << i;
        }
        const Bound b = bind(p);
        ASSERT_TRUE(b.result) << b.result.error().message();
        const ModulationTable& table = b.plan.nodes[1].modulation;
        EXPECT_EQ(table.expressions.size(), 1u);  // one route driving several parameters is stored once
        EXPECT_EQ(!table.dense_runs.empty(), c.dense) << c.positions.size();
        EXPECT_EQ(table.sparse_targets.empty(), c.dense);
    }
}

TEST(Binding, SumsAndFlags) {
    Patch p = patch_of({node(1, kMixer), node(2, kFilter), node(3, NodeKind(C::MusicalClock)),
                        node(4, NodeKind(C::MusicalClock)), node(5, NodeKind(C::StepSequencer)),
                        node(6, NodeKind(C::StepSequencer))});
    // Both routes drive the filter's cutoff, so they must merge into a single expression that is a
    // sum. The second one reads port 2 of clock 3, and that use sets the clock's quadrature flag;
    // clock 4 is read only at port 0 and stays unflagged.
    p.modulations = {route(1, 0, 2, ParameterId(P::Cutoff), 2.0f), route(3, 2, 2, ParameterId(P::Cutoff))};
    // The same mixer output feeds port 0 of sequencer 5 and port 1 of sequencer 6. Only the cable
    // into port 0 counts as a patched clock.
    p.cables = {cable(4, 0, 1, 0), cable(1, 0, 5, 0), cable(1, 0, 6, 1)};
    const Bound b = bind(p);
    ASSERT_TRUE(b.result) << b.result.error().message();
    const ModulationTable& filter = b.plan.nodes[1].modulation;
    ASSERT_EQ(filter.expressions.size(), 1u);
    EXPECT_TRUE(filter.expressions[0].is_sum());
    EXPECT_TRUE(b.plan.nodes[2].quadrature_used);
    EXPECT_FALSE(b.plan.nodes[3].quadrature_used);
    EXPECT_TRUE(b.plan.nodes[4].clock_patched);
    EXPECT_FALSE(b.plan.nodes[5].clock_patched);
}

}  // namespace
}  // namespace orrin::synth::compile
