/*
 * Runs plan_nodes on small patches and hands the planned nodes to assemble_macros, checking the
 * exact text of refusals and then the order, slots and indices of plans that succeed. Macro routes
 * refer to nodes by position in the planned list, so assembly has to follow planning and use the
 * nodes of that same plan. Most patches come from a few builders that do no checking themselves,
 * which lets bad values reach the code under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "node_fixture.hpp"
#include "orrin/synth/modular/compile/plan/assemble/macros.hpp"
#include "orrin/synth/modular/compile/plan/plan.hpp"

namespace orrin::synth::compile {
namespace {

using C = NodeKindCode;
using P = ParameterCode;

using fixture::node;

// The Output node comes first, so extra[i] ends up at p.nodes[i + 1]. Its id of 100 is higher than
// the other ids used here, which puts it last once the plan sorts by id.
Patch plan_patch_of(std::vector<NodeSpec> extra) {
    Patch p;
    p.nodes.push_back(node(100, NodeKind(C::Output)));
    p.output = NodeId{100};
    for (NodeSpec& n : extra) p.nodes.push_back(std::move(n));
    return p;
}

// Returns the changed spec so that calls can be nested to set several parameters. A value such as
// 25000 for Cutoff is stored as given and is refused later, by planning.
NodeSpec with(NodeSpec n, P code, float value) {
    n.parameters.set(ParameterId(code), MappingValue::binary32(value));
    return n;
}

const auto sine_kind = NodeKind::oscillator(OscillatorWaveform::Sine);

// The first failing stage decides the result, so a macro case needs nodes that plan without error
// before its own message can appear.
std::string plan_outcome(const Patch& p) {
    auto plan = plan_nodes(p, nullptr);
    if (!plan) return plan.error().message();
    auto macros = assemble_macros(p.macros, plan->nodes);
    return macros ? std::string("ok") : macros.error().message();
}

MacroSpec macro(std::uint32_t id, float value, std::vector<MacroRoute> routes = {}) {
    return MacroSpec{.id = id, .name = "", .value = MappingValue::binary32(value), .routes = std::move(routes)};
}

// The node id need not exist in the patch; the missing-target case depends on that.
MacroRoute route(std::uint32_t node_id, P code, float depth) {
    return MacroRoute{ParameterKey{NodeId{node_id}, ParameterId(code)}, MappingValue::binary32(depth)};
}

// Whole messages are compared, so changing the wording of an error breaks these cases.
TEST(NodePlan, Refusals) {
    // Range errors on parameter values do not carry this prefix, so those rows spell out their
    // full text.
    const auto invalid = [](std::string_view s) { return "invalid modular patch: " + std::string(s); };
    NodeSpec lfo_on_oscillator = node(1, sine_kind);
    lfo_on_oscillator.lfo_phase_law = AccuracyLaw::Accurate;
    NodeSpec lfo = node(1, NodeKind::lfo(LfoShape::Sine));
    lfo.lfo_phase_law = AccuracyLaw::Accurate;
    // The phase law stays at its default, which is what makes the binary64 tuning invalid.
    NodeSpec tuning_only = node(1, sine_kind);
    tuning_only.oscillator_tuning_law = PrecisionLaw::Binary64;
    NodeSpec moment_fm = node(1, NodeKind(C::FmOperator));
    moment_fm.phase_source_law = PhaseSourceLaw::Moment20;

    struct Case {
        const char* name;
        Patch patch;
        std::string expected;
    };
    Patch two_outputs = plan_patch_of({node(1, NodeKind(C::Output))});
    // Node 100 is still an Output here, but the selected node is an oscillator. The refusal is the
    // same as for two Output nodes, whereas selecting an id that no node has gives the
    // missing-node message.
    Patch oscillator_output = plan_patch_of({node(1, sine_kind)});
    oscillator_output.output = NodeId{1};
    Patch missing_output = plan_patch_of({});
    missing_output.output = NodeId{7};
    // Identical routes are allowed to repeat. Splitting them 500 and 12 over two macros shows that
    // the limit of 512 applies to the sum and not to each macro.
    std::vector<MacroRoute> many(512, route(1, P::Cutoff, 0.5f));
    Patch routes_512 = plan_patch_of({node(1, NodeKind::filter(FilterMode::Lowpass))});
    routes_512.macros = {macro(1, 0.0f, std::vector(many.begin(), many.begin() + 500)),
                         macro(2, 1.0f, std::vector(many.begin(), many.begin() + 12))};
    Patch routes_513 = routes_512;
    // This brings the sum to 500 + 13 = 513. Node 999 does not exist, so getting the limit message
    // also shows that routes are counted before their targets are resolved.
    routes_513.macros[1].routes.push_back(route(999, P::Cutoff, 0.0f));  // never looked up
    // Macro rows pick targets by these ids: node 1 offers a continuous Cutoff, node 2 the discrete
    // Retrigger and the note-start Phase.
    const auto with_macros = [](std::vector<MacroSpec> macros) {
        Patch p = plan_patch_of({node(1, NodeKind::filter(FilterMode::Lowpass)), node(2, sine_kind)});
        p.macros = std::move(macros);
        return p;
    };

    // Several rows sit right at a limit: a macro value of 1.0 passes while 1.0000001f, the next
    // float above it, is refused. The empty granular region also lacks its sample bank, so its
    // message shows that the region is checked first.
    const std::vector<Case> cases = {
        {"plain", plan_patch_of({node(1, sine_kind)}), "ok"},
        {"cutoff out of range", plan_patch_of({with(node(1, NodeKind::filter(FilterMode::Lowpass)), P::Cutoff, 25000)}),
         "invalid parameter ParameterKey { node: NodeId(1), parameter: Cutoff }: 25000"},
        {"fractional steps", plan_patch_of({with(node(1, NodeKind(C::StepSequencer)), P::Length, 8.5f)}),
         "invalid parameter ParameterKey { node: NodeId(1), parameter: Length }: 8.5"},
        {"unsupported parameter", plan_patch_of({with(node(1, NodeKind(C::Mixer)), P::Cutoff, 1.0f)}),
         invalid("unsupported parameter ParameterKey { node: NodeId(1), parameter: Cutoff }")},
        {"lfo law on oscillator", plan_patch_of({lfo_on_oscillator}),
         invalid("accurate LFO phase law requires an LFO module")},
        {"lfo law on lfo", plan_patch_of({lfo}), "ok"},
        {"tuning without phase", plan_patch_of({tuning_only}),
         invalid("binary64 oscillator tuning requires the accurate phase law")},
        {"moment on fm", plan_patch_of({moment_fm}),
         invalid("phase-source reconstruction law does not support this module kind")},
        {"granular empty region",
         plan_patch_of({with(with(node(1, NodeKind::granular(1, 4)), P::SampleStart, 0.5f), P::SampleEnd, 0.5f)}),
         invalid("sample start must precede sample end")},
        {"granular missing sample", plan_patch_of({node(1, NodeKind::granular(1, 4))}),
         invalid("missing sample bank 1")},
        {"missing wavetable", plan_patch_of({node(1, NodeKind::wavetable(3))}), invalid("missing wavetable bank 3")},
        {"two outputs", two_outputs, invalid("exactly one selected Output node is required")},
        {"oscillator selected", oscillator_output, invalid("exactly one selected Output node is required")},
        {"missing output", missing_output, invalid("missing node 7")},
        {"duplicate macro", with_macros({macro(4, 0.0f), macro(4, 0.5f)}), invalid("invalid or duplicate macro 4")},
        {"macro over one", with_macros({macro(1, 1.0000001f)}), invalid("invalid or duplicate macro 1")},
        {"macro name",
         with_macros(
             {MacroSpec{.id = 2, .name = std::string(65, 'm'), .value = MappingValue::binary32(0.0f), .routes = {}}}),
         invalid("invalid or duplicate macro 2")},
        {"macro bounds", with_macros({macro(1, 0.0f), macro(2, 1.0f)}), "ok"},
        {"512 routes", routes_512, "ok"},
        {"513 routes", routes_513, invalid("at most 512 macro routes in total")},
        {"macro target missing", with_macros({macro(1, 0.5f, {route(9, P::Cutoff, 1.0f)})}),
         invalid("invalid macro target ParameterKey { node: NodeId(9), parameter: Cutoff }")},
        {"macro discrete target", with_macros({macro(1, 0.5f, {route(2, P::Retrigger, 1.0f)})}),
         invalid("macro depth must be finite, bounded and target a continuous parameter")},
        {"macro depth", with_macros({macro(1, 0.5f, {route(1, P::Cutoff, -1000000.0f)})}), "ok"},
        {"macro note start", with_macros({macro(1, 0.5f, {route(2, P::Phase, 1.0f)})}),
         invalid("note-start phase cannot be a continuous macro target")},
    };
    for (const Case& c : cases) EXPECT_EQ(plan_outcome(c.patch), c.expected) << c.name;
}

TEST(NodePlan, OrderSlotsAndDefaults) {
    Patch p = plan_patch_of({node(7, sine_kind), node(2, NodeKind::filter(FilterMode::Lowpass)), node(5, sine_kind)});
    // Index 2 is the filter with id 2, since Output is at 0 and node 7 at 1. After sorting, the
    // same node is plan->nodes[0].
    p.nodes[2].stochastic_identity = 44;
    auto plan = plan_nodes(p, nullptr);
    ASSERT_TRUE(plan);
    std::vector<std::uint32_t> ids;
    for (const PlannedNode& n : plan->nodes) ids.push_back(n.id.value);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 5, 7, 100}));
    // Output slots are handed out in sorted node order without gaps, so each base equals the sum
    // of the counts before it and the final sum is slot_count.
    std::uint32_t next = 0;
    for (const PlannedNode& n : plan->nodes) {
        EXPECT_EQ(n.output_base, next);
        next += n.output_count;
        EXPECT_EQ(n.inputs.size(), n.kind.inputs().size());
    }
    EXPECT_EQ(plan->slot_count, next);
    // The output is a position in the sorted list {2, 5, 7, 100}, not the id 100.
    EXPECT_EQ(plan->output, 3u);
    EXPECT_EQ(plan->nodes[0].parameters.value_at(0).widened(), 1200.0);  // the Cutoff default
    EXPECT_EQ(plan->nodes[0].stochastic_origin, 44u);
    // Node 5 has no stochastic identity of its own, so its id serves as the origin.
    EXPECT_EQ(plan->nodes[1].stochastic_origin, 5u);
}

// Macros given as 9, 3, 4 come out as 3, 4, 9, and index is the position after that sort.
TEST(MacroAssembly, OrderAndIndices) {
    Patch p =
        plan_patch_of({node(2, NodeKind::filter(FilterMode::Lowpass)), node(5, NodeKind::filter(FilterMode::Lowpass))});
    p.macros = {macro(9, 0.5f, {route(5, P::Cutoff, 0.5f), route(2, P::Cutoff, 1.0f), route(2, P::Cutoff, -1.0f)}),
                macro(3, 0.5f), macro(4, 0.5f)};
    auto plan = plan_nodes(p, nullptr);
    ASSERT_TRUE(plan);
    auto macros = assemble_macros(p.macros, plan->nodes);
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->size(), 3u);
    EXPECT_EQ((*macros)[0].id, 3u);
    EXPECT_EQ((*macros)[1].id, 4u);
    EXPECT_EQ((*macros)[2].id, 9u);
    EXPECT_EQ((*macros)[2].index, 2u);
    // Routes are sorted by target node and then, for the same target, by depth. The two routes to
    // node 2 come out as -1.0 and 1.0, although they were given the other way round.
    const auto& routes = (*macros)[2].routes;
    EXPECT_EQ(routes[0].node, 0u);
    EXPECT_EQ(routes[0].depth.widened(), -1.0);
    EXPECT_EQ(routes[1].depth.widened(), 1.0);
    EXPECT_EQ(routes[2].node, 1u);
}

}  // namespace
}  // namespace orrin::synth::compile
