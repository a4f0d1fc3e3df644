/*
 * Turns a patch's cables and parameter modulation routes into indexed signal terms on the planned
 * nodes, then derives the order in which the nodes run. Both kinds of connection take the same
 * path: resolve and validate, sort by a full key, append terms, record a dependency edge. Routes
 * are also grouped by target position and packed into one modulation table per node. The sorting
 * makes the result independent of the order in which the patch lists its connections. A dependency
 * cycle that remains after binding refuses the whole patch.
 */
#include "orrin/synth/modular/compile/binding/modulation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/modular/compile/note_start.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth::compile {
namespace {

using C = NodeKindCode;

// Inclusive limit on the magnitude of a scale or offset. Two error messages in bind_modulation
// spell the number out, so they must change with it.
constexpr double kMappingLimit = 1'000'000.0;
constexpr std::uint8_t kClockInput = 0;

std::unexpected<PatchError> invalid(std::string reason) {
    return std::unexpected(PatchError::invalid(std::move(reason)));
}

// NaN and infinities fail here, so later comparisons by bit pattern only meet finite numbers.
bool bounded(const MappingValue& v) noexcept {
    const double x = v.widened();
    return std::isfinite(x) && std::fabs(x) <= kMappingLimit;
}

// Binary32 before binary64, then IEEE total order: a strict order on bits.
std::pair<bool, std::int64_t> value_key(const MappingValue& v) noexcept {
    const double x = v.widened();
    const auto bits = orrin::bit_cast<std::int64_t>(x);
    // Flipping the low 63 bits of a negative value reverses its order, so -2.0 sorts below -1.0.
    // Negative zero maps to -1 and positive zero to 0, which keeps them distinct.
    return {v.is_binary64(), bits < 0 ? bits ^ INT64_MAX : bits};
}

// Equality is by width and bits, not by number: a binary32 1.0 differs from a binary64 1.0, and
// -0.0 differs from +0.0.
bool same_value(const MappingValue& a, const MappingValue& b) noexcept { return value_key(a) == value_key(b); }

bool same_term(const SignalTerm& a, const SignalTerm& b) noexcept {
    return a.source_slot == b.source_slot && same_value(a.scale, b.scale) && same_value(a.offset, b.offset);
}

// Terms are compared in sequence, so two expressions match only if their terms were appended in
// the same order. The sorted routes ensure that.
bool same_expression(const ModulationExpression& a, const ModulationExpression& b) noexcept {
    return std::equal(a.terms.begin(), a.terms.end(), b.terms.begin(), b.terms.end(), same_term);
}

// A cable with its node ids resolved to plan indices. The pointer borrows from the patch, which
// must stay in place while bind_modulation runs.
struct BoundCable {
    std::uint32_t target;
    std::uint8_t target_port;
    std::uint32_t source;
    std::uint8_t source_port;
    const Cable* cable;
    // Covers every field that reaches a signal term, so cables with equal keys are interchangeable
    // and an unstable sort still gives one result.
    auto key() const noexcept {
        return std::tuple(target, target_port, source, source_port, value_key(cable->scale), value_key(cable->offset));
    }
};

// The route counterpart of BoundCable, with a catalog position in place of an input port. The key
// puts target and position first, which brings all routes to one parameter together.
struct BoundRoute {
    std::uint32_t target;
    std::uint64_t position;
    std::uint32_t source;
    std::uint8_t source_port;
    const ParameterModulation* route;
    auto key() const noexcept {
        return std::tuple(target, position, source, source_port, value_key(route->scale), value_key(route->offset));
    }
};

void mark_quadrature(PlannedNode& source, std::uint8_t port) noexcept {
    if (source.kind.code() == C::MusicalClock && (port == 2 || port == 3)) source.quadrature_used = true;
}

// One entry of a node's working list: a parameter position and its routes.
struct Working {
    std::uint64_t position;
    ModulationExpression expression;
};

// Needs entries in ascending order with distinct positions, because runs are found by comparing
// neighbours only.
void build_table(ModulationTable& table, const std::vector<Working>& entries) {
    std::vector<SparseTarget> pairs;
    pairs.reserve(entries.size());
    for (const Working& entry : entries) {
        // Equal expressions are stored once and shared by index, so two parameters driven by the
        // same terms point at the same entry.
        auto found = std::find_if(table.expressions.begin(), table.expressions.end(),
                                  [&](const ModulationExpression& e) { return same_expression(e, entry.expression); });
        if (found == table.expressions.end()) {
            table.expressions.push_back(entry.expression);
            // The push may reallocate, so the iterator is taken again before the index is computed
            // from it.
            found = table.expressions.end() - 1;
        }
        pairs.push_back({entry.position, static_cast<std::uint64_t>(found - table.expressions.begin())});
    }
    std::size_t runs = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i == 0 || pairs[i].position != pairs[i - 1].position + 1) ++runs;
    }
    // Dense form is chosen when runs average at least four targets. Positions 3, 4, 5, 6 make one
    // run of four, and 4 <= 4 selects dense; positions 3, 4, 5, 9 make two runs, and 8 > 4 selects
    // sparse. The empty test is needed because 0 <= 0 would pass.
    if (4 * runs <= pairs.size() && !pairs.empty()) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (i == 0 || pairs[i].position != pairs[i - 1].position + 1) {
                table.dense_runs.push_back(DenseTargetRun{{}, pairs[i].position});
            }
            // Only the start of a run is stored, so a target's position is that start plus its
            // index in the run.
            table.dense_runs.back().expressions.push_back(pairs[i].expression);
        }
    } else {
        table.sparse_targets = std::move(pairs);
    }
}

// The smallest topological order by plan position; none when a cycle remains.
std::optional<std::vector<std::uint32_t>> topological_order(
    std::size_t count, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
    std::vector<std::uint32_t> incoming(count, 0);
    std::vector<std::vector<std::uint32_t>> successors(count);
    for (const auto& [from, to] : edges) {
        // Parallel edges are counted once each here and removed once each below, so duplicates
        // need no filtering.
        ++incoming[to];
        successors[from].push_back(to);
    }
    std::vector<bool> placed(count, false);
    std::vector<std::uint32_t> order;
    order.reserve(count);
    for (;;) {
        // The scan restarts from zero after each placement, since placing a node may free one with
        // a lower index. With three nodes and the single edge 2 to 0, the order is 1, 2, 0.
        std::size_t next = 0;
        while (next < count && (placed[next] || incoming[next] != 0)) ++next;
        if (next == count) break;
        placed[next] = true;
        order.push_back(static_cast<std::uint32_t>(next));
        for (std::uint32_t s : successors[next]) --incoming[s];
    }
    // Nodes on a cycle, or downstream of one, never reach zero incoming edges and leave the order
    // short.
    if (order.size() != count) return std::nullopt;
    return order;
}

}  // namespace

Result<BindingResult, PatchError> bind_modulation(const Patch& patch, std::vector<PlannedNode>& nodes) {
    std::vector<BoundCable> cables;
    cables.reserve(patch.cables.size());
    for (const Cable& cable : patch.cables) {
        if (!bounded(cable.scale) || !bounded(cable.offset)) {
            return invalid("cable scale/offset must be finite and within +/-1000000");
        }
        const auto source = find_planned(nodes, cable.from.node);
        if (!source) return invalid(fmt::format("missing node {}", cable.from.node.value));
        const auto target = find_planned(nodes, cable.to.node);
        if (!target) return invalid(fmt::format("missing node {}", cable.to.node.value));
        // These bounds make the unchecked port indexing and the slot sums further down valid.
        if (cable.from.port >= nodes[*source].output_count || cable.to.port >= nodes[*target].inputs.size()) {
            return invalid(fmt::format("invalid cable port: {}", debug(cable)));
        }
        cables.push_back({static_cast<std::uint32_t>(*target), cable.to.port, static_cast<std::uint32_t>(*source),
                          cable.from.port, &cable});
    }
    std::sort(cables.begin(), cables.end(), [](const BoundCable& a, const BoundCable& b) { return a.key() < b.key(); });

    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    edges.reserve(patch.cables.size() + patch.modulations.size());
    for (const BoundCable& c : cables) {
        PlannedNode& source = nodes[c.source];
        mark_quadrature(source, c.source_port);
        // Terms are appended to what the input already holds, so binding the same nodes twice
        // would double them. The slot is the source's first output slot plus the port.
        nodes[c.target].inputs[c.target_port].terms.push_back(
            SignalTerm{c.cable->scale, c.cable->offset, std::uint64_t{source.output_base} + c.source_port});
        // A cable into a UnitDelay imposes no order, which is what lets a feedback loop through
        // one pass the cycle check.
        if (nodes[c.target].kind.code() != C::UnitDelay) edges.emplace_back(c.source, c.target);
    }
    for (PlannedNode& node : nodes) {
        // Must follow the cable loop, as it tests whether a cable reached the clock input.
        node.clock_patched =
            node.kind.code() == C::StepSequencer && !node.inputs.empty() && !node.inputs[kClockInput].terms.empty();
    }

    if (patch.modulations.size() > kMaxModulationRoutes) return invalid("at most 2048 parameter modulation routes");
    std::vector<BoundRoute> routes;
    routes.reserve(patch.modulations.size());
    for (const ParameterModulation& route : patch.modulations) {
        const auto source = find_planned(nodes, route.from.node);
        // A missing source also yields no target, so the single test below covers both ends.
        const auto target = source ? find_planned(nodes, route.target.node) : std::nullopt;
        if (!target) return invalid("unknown parameter modulation node");
        if (route.from.port >= nodes[*source].output_count) {
            return invalid("unknown parameter modulation source port");
        }
        const auto key = parameter_catalog::key_of(nodes[*target].kind);
        const auto position = parameter_catalog::position(key, route.target.parameter);
        if (!position) return invalid("unknown parameter modulation target");
        if (parameter_catalog::descriptors(key)[*position].scale == ParameterScale::Discrete ||
            sets_note_start(route.target.parameter)) {
            return invalid("parameter modulation requires a continuous, non-latched target");
        }
        if (!bounded(route.scale) || !bounded(route.offset)) {
            return invalid("parameter modulation mapping must be finite and within +/-1000000");
        }
        routes.push_back({static_cast<std::uint32_t>(*target), *position, static_cast<std::uint32_t>(*source),
                          route.from.port, &route});
    }
    std::sort(routes.begin(), routes.end(), [](const BoundRoute& a, const BoundRoute& b) { return a.key() < b.key(); });

    std::vector<std::vector<Working>> working(nodes.size());
    for (const BoundRoute& r : routes) {
        PlannedNode& source = nodes[r.source];
        mark_quadrature(source, r.source_port);
        const SignalTerm term{r.route->scale, r.route->offset, std::uint64_t{source.output_base} + r.source_port};
        auto& list = working[r.target];
        // Sorted routes put equal positions side by side, so comparing with the last entry is
        // enough to merge them. Two routes to position 5 become one entry with two terms.
        if (!list.empty() && list.back().position == r.position) {
            list.back().expression.terms.push_back(term);
        } else {
            list.push_back(Working{r.position, ModulationExpression{{term}}});
        }
        // Unlike a cable, a route adds an edge even when its target is a UnitDelay, so modulating
        // a delay's parameter from its own output path counts as a cycle.
        edges.emplace_back(r.source, r.target);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].modulation = ModulationTable{};
        nodes[i].modulation.mapping_precision = patch.mapping_precision;
        build_table(nodes[i].modulation, working[i]);
    }

    auto order = topological_order(nodes.size(), edges);
    if (!order) return invalid("zero-delay feedback; insert UnitDelay in every feedback cycle");
    BindingResult result;
    // Unit delays are split into their own list; both lists keep the relative order of the sort.
    for (std::uint32_t index : *order) {
        (nodes[index].kind.code() == C::UnitDelay ? result.unit_delay_order : result.execution_order).push_back(index);
    }
    return result;
}

}  // namespace orrin::synth::compile
