// Cost per sample of a node's control record, settled (two word tests) and
// with every parameter moving, for nodes of about 8, 64 and 903 parameters.
#include <benchmark/benchmark.h>

#include <optional>

#include "orrin/synth/modular/nodes/controls/node_controls.hpp"

namespace {

using namespace orrin::synth;

// The first kind table with exactly `rows` rows, else the largest below it.
NodeKind kind_with_rows(std::size_t rows) {
    std::optional<NodeKind> best;
    std::size_t best_rows = 0;
    for (std::size_t code = 0; code < kNodeKindCount; ++code) {
        const auto c = static_cast<NodeKindCode>(code);
        // The floor of 1 makes settings 0 and 1 both get tried even where count_maximum returns 0.
        const std::uint8_t top = std::max<std::uint8_t>(count_maximum(c), 1);
        for (std::uint8_t setting = 0; setting <= top; ++setting) {
            const std::size_t n = parameter_catalog::descriptors({c, setting}).size();
            // The strict comparison keeps the first table of a given size. For rows = 64, once a
            // 64-row table is found no later one can replace it, since it would need more than 64
            // and at most 64 rows.
            if (n > best_rows && n <= rows) {
                NodeKind::Settings settings{};
                settings.count = setting;
                best = NodeKind::with(c, settings);
                best_rows = n;
            }
        }
    }
    return *best;
}

// Builds the controls of a lone node: a one-node program is planned for 48 kHz, and its row 0 is
// combined with a binary32 table made from the catalogue rows of the same kind. The same rate goes
// to the plan and to the build.
NodeControls controls_for(const NodeKind& kind) {
    PlannedNodeShape node;
    node.kind = kind;
    node.resource = 0;
    VoiceProgramShape program;
    // The span only views the local node, which therefore has to stay alive while the plan is
    // made.
    program.nodes = std::span(&node, 1);
    const auto plan = VoiceStoragePlan::plan(program, 48000.0f);
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(kind));
    const auto table = ParameterValueTable::from_catalog(MapPrecision::Binary32, rows, ParameterValues{});
    return NodeControls::build(kind, table, plan->row(0), 48000.0f);
}

// One advance before the loop lets the controls settle. After that an iteration costs the settled
// test and the read of the values, unless the test fails and another advance is needed.
void node_controls_settled(benchmark::State& state) {
    NodeControls controls = controls_for(kind_with_rows(static_cast<std::size_t>(state.range(0))));
    controls.advance();
    for (auto _ : state) {
        if (!controls.settled()) controls.advance();
        benchmark::DoNotOptimize(controls.values().data());
    }
    // The argument is an upper limit, so the counter reports how many parameters the chosen kind
    // really has.
    state.counters["parameters"] = static_cast<double>(controls.values().size());
    state.SetItemsProcessed(state.iterations());
}

// The time per sample includes setting all n targets as well as the advance that follows.
void node_controls_all_moving(benchmark::State& state) {
    NodeControls controls = controls_for(kind_with_rows(static_cast<std::size_t>(state.range(0))));
    const std::size_t n = controls.values().size();
    float target = 0.0f;
    for (auto _ : state) {
        // Alternating targets keep every smoother moving every sample.
        target = target == 0.0f ? 1.0f : 0.0f;
        // The target starts at 0, so the first pass sets 1, the second 0, and so on.
        for (std::size_t i = 0; i < n; ++i) controls.set_target(i, MappingValue::binary32(target));
        controls.advance();
        benchmark::DoNotOptimize(controls.values().data());
    }
    state.counters["parameters"] = static_cast<double>(n);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(node_controls_settled)->Arg(8)->Arg(64)->Arg(903);
BENCHMARK(node_controls_all_moving)->Arg(8)->Arg(64)->Arg(903);
