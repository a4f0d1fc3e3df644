/*
 * Adds the work that a patch and its nodes cost to shared counters, and locates parameters within
 * a node list. The patch tally charges costs that span nodes, such as cables, modulation targets
 * and macro routes, while the node tally charges what one node owns. Both add to the counts they
 * are given without clearing them, so earlier contents carry over. Sizes come from the parameter
 * catalog and the port lists, and Binary64 settings bring extra terms.
 */
#include "orrin/synth/engine/patch_work.hpp"

#include <algorithm>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {

namespace {

using D = WorkDimension;

std::uint64_t parameter_count(const NodeKind& kind) noexcept {
    return parameter_catalog::descriptors(parameter_catalog::key_of(kind)).size();
}

std::uint64_t port_count(const NodeKind& kind) noexcept { return kind.inputs().size() + kind.outputs().size(); }

}  // namespace

void tally_patch_work(const Patch& patch, WorkCounts& counts) noexcept {
    std::uint64_t ports = 0;
    std::uint64_t parameters = 0;
    for (const NodeSpec& node : patch.nodes) {
        ports += port_count(node.kind);
        parameters += parameter_count(node.kind);
    }
    const std::uint64_t cables = patch.cables.size();
    const std::uint64_t modulations = patch.modulations.size();
    std::uint64_t routes = 0;
    for (const MacroSpec& macro : patch.macros) routes += macro.routes.size();
    std::uint64_t targets = 0;
    // Counts distinct modulation targets by looking for an earlier entry with the same key, so
    // targets A, B, A give 2. The cost grows with the square of the modulation count.
    for (std::size_t i = 0; i < patch.modulations.size(); ++i) {
        const ParameterKey key = patch.modulations[i].target;
        const bool seen = std::any_of(patch.modulations.begin(), patch.modulations.begin() + static_cast<long>(i),
                                      [&](const ParameterModulation& m) { return m.target == key; });
        if (!seen) ++targets;
    }
    const bool wide_parameters = patch.parameter_precision == ParameterPrecision::Binary64;
    if (patch.signal_precision == PrecisionLaw::Binary64) counts[D::NodeEvaluations] += ports + 1;
    if (wide_parameters) counts[D::NodeEvaluations] += parameters;
    if (patch.target_precision == PrecisionLaw::Binary64) counts[D::NodeEvaluations] += parameters;
    if (patch.mapping_precision == PrecisionLaw::Binary64) {
        // With 2 cables, 1 modulation, 4 routes and 1 target this adds 3 * 3 + 2 * 4 + 1 = 18.
        counts[D::NodeEvaluations] += 3 * (cables + modulations) + 2 * routes + targets;
    }
    if (wide_parameters) counts[D::NodeEvaluations] += targets + modulations;
    counts[D::CableEvaluations] += modulations;
    counts[D::NodeEvaluations] += 4 * targets;
    if (!patch.play_mode.is_polyphonic()) counts[D::SlewSteps] += 1;
}

void tally_node_work(const NodeSpec& node, WorkCounts& counts) noexcept {
    const std::uint64_t q = parameter_count(node.kind);
    const std::uint64_t shape = q + port_count(node.kind);
    counts[D::ParameterSlots] += q;
    if (node.function_numerics == Numerics::Binary64) {
        counts[D::NodeEvaluations] += shape;
        if (node.kind.code() == NodeKindCode::FunctionGenerator) {
            counts[D::NodeEvaluations] += 145 * std::uint64_t{node.kind.count().value_or(0)};
        }
    }
    if (node.filter_numerics == FilterNumerics::Binary64) {
        counts[D::NodeEvaluations] += shape;
        if (node.kind.code() == NodeKindCode::LadderFilter) counts[D::NodeEvaluations] += 584;
    }
}

std::optional<ParameterAddress> ParameterAddress::find(std::span<const NodeSpec> nodes, NodeId id,
                                                       ParameterId parameter) {
    // The binary search needs nodes sorted by ascending id. The id is compared again because
    // lower_bound may stop at the next larger one.
    const auto it = std::lower_bound(nodes.begin(), nodes.end(), id,
                                     [](const NodeSpec& node, NodeId wanted) { return node.id < wanted; });
    if (it == nodes.end() || !(it->id == id)) return std::nullopt;
    const auto position = parameter_catalog::position(parameter_catalog::key_of(it->kind), parameter);
    if (!position) return std::nullopt;
    return ParameterAddress{static_cast<std::size_t>(it - nodes.begin()), *position};
}

std::optional<double> stored_start_phase(const ParameterValueTable& values) noexcept {
    // Position 5 holds the start phase in the oscillator tables, but the test looks at the size
    // alone, so the result has that meaning just for such kinds.
    if (values.size() <= 5) return std::nullopt;
    return values.value_at(5).widened();
}

}  // namespace orrin::synth
