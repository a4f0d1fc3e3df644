/*
 * Checks an effect document and turns it into an execution plan: node positions in processing
 * order, resolved connections and the output's position. Compilation first validates each node and
 * maps identities to positions, then resolves connections, then sorts the nodes so that sources
 * come before the nodes they feed. The first rule broken ends the work with an error, so a caller
 * gets a complete graph or none.
 */
#include "orrin/fx/graph/compile.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "orrin/fx/graph/descriptor.hpp"

namespace orrin::fx {
namespace {

using Kind = EffectGraphError::Kind;

EffectGraphError invalid(const char* text) { return EffectGraphError::invalid(text); }

// The kind field's range, then every parameter against the kind's list.
Status<EffectGraphError> check_node_values(const EffectNodeSpec& node) {
    if (node.kind.code() == EffectKindCode::Echo) {
        const float capacity = node.kind.maximum_delay_ms();
        // Written as a negated range test so that a NaN capacity, which fails both comparisons, is
        // rejected too.
        if (!(capacity >= 1.0f && capacity <= 5000.0f)) return fail(invalid("echo capacity must be1..=5000ms"));
    }
    if (node.kind.code() == EffectKindCode::Phaser) {
        if (node.kind.stages() < 2 || node.kind.stages() > 12) return fail(invalid("phaser stages must be 2..=12"));
    }
    if (node.parameters.empty()) return {};
    // The list depends on the kind's own settings, not just its code, so a parameter can be valid
    // for one equalizer mode and foreign to another.
    const std::vector<EffectParameterDescriptor> list = effect_parameter_descriptors(node.kind);
    for (const auto& [key, value] : node.parameters) {
        const auto d = std::find_if(list.begin(), list.end(),
                                    [key](const EffectParameterDescriptor& e) { return e.parameter == key; });
        if (d == list.end()) return fail(invalid("parameter does not belong to node"));
        // Domain limits here are those before any sample rate is applied. A NaN maximum makes its
        // comparison false and so sets no upper limit at this stage.
        if (!std::isfinite(value) || value < d->minimum || value > d->maximum ||
            (d->integer && value != std::trunc(value))) {
            return fail(invalid("physical parameter outside domain"));
        }
    }
    return {};
}

}  // namespace

bool effect_schema_supported(std::uint32_t version) noexcept { return version >= 1 && version <= 18 && version != 4; }

// A node needs the newest version among its kind and the parameters it stores, so one newer
// parameter raises the requirement of an older kind.
std::uint32_t effect_node_required_version(const EffectNodeSpec& node) noexcept {
    std::uint32_t version = effect_kind_record(node.kind.code()).since_version;
    for (const auto& entry : node.parameters) {
        version = std::max(version, effect_parameter_required_version(node.kind.byte(), entry.first));
    }
    return version;
}

Result<CompiledEffectGraph, EffectGraphError> compile_effect_graph(const EffectDocument& document) {
    if (!effect_schema_supported(document.schema_version)) return fail(EffectGraphError::of(Kind::UnsupportedSchema));
    const std::size_t count = document.nodes.size();
    if (count == 0 || count > kMaxEffectNodes) return fail(EffectGraphError::of(Kind::LimitExceeded));

    std::map<std::uint32_t, std::size_t> index_of;
    std::size_t input_nodes = 0;
    std::size_t connections = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const EffectNodeSpec& node = document.nodes[i];
        if (document.schema_version < effect_node_required_version(node)) {
            return fail(EffectGraphError::of(Kind::UnsupportedSchema));
        }
        // Connections and the output name nodes by identity, so a repeated one would make them
        // ambiguous. emplace leaves the first entry alone and reports the clash.
        if (!index_of.emplace(node.id, i).second) return fail(invalid("duplicate node identity"));
        ORRIN_TRY(check_node_values(node));
        if (node.kind.code() == EffectKindCode::Input) {
            if (!node.inputs.empty()) return fail(invalid("input node cannot receive connections"));
            ++input_nodes;
        } else {
            connections += node.inputs.size();
        }
        // Tested while counting, before any connection is resolved or stored, so an oversized
        // document stops early.
        if (connections > kMaxEffectConnections) return fail(EffectGraphError::of(Kind::LimitExceeded));
    }
    if (input_nodes != 1) return fail(invalid("graph requires exactly one stereo input"));
    const auto output = index_of.find(document.output);
    if (output == index_of.end()) return fail(invalid("unknown output identity"));

    CompiledEffectGraph graph;
    graph.output = output->second;
    graph.inputs.resize(count);
    std::vector<std::size_t> pending(count, 0);
    // Per source node, the nodes it feeds, once per connection, in document order.
    std::vector<std::vector<std::size_t>> feeds(count);
    for (std::size_t i = 0; i < count; ++i) {
        for (const EffectConnection& c : document.nodes[i].inputs) {
            // The negated form also rejects a NaN gain. Negative gains down to the limit pass.
            if (!(std::fabs(c.gain) <= kMaxConnectionGain)) return fail(invalid("connection gain outside-4..=4"));
            const auto source = index_of.find(c.source);
            if (source == index_of.end()) return fail(invalid("unknown connection source"));
            graph.inputs[i].push_back(ResolvedInput{source->second, c.gain});
            feeds[source->second].push_back(i);
            // Counts connections, not distinct sources. If A feeds B twice, pending is 2 and feeds
            // lists B twice, so taking A once brings it to 0.
            ++pending[i];
        }
    }

    // Ordered by identity first, so among nodes that are ready the lowest identity runs next. The
    // plan's order therefore doesn't depend on how the document lists its nodes.
    std::set<std::pair<std::uint32_t, std::size_t>> ready;
    for (std::size_t i = 0; i < count; ++i) {
        // Nodes without connections start the sort, whether or not they are the input node. Nodes
        // that don't lead to the output are ordered as well.
        if (pending[i] == 0) ready.emplace(document.nodes[i].id, i);
    }
    graph.order.reserve(count);
    while (!ready.empty()) {
        const std::size_t taken = ready.begin()->second;
        ready.erase(ready.begin());
        graph.order.push_back(taken);
        for (const std::size_t fed : feeds[taken]) {
            if (--pending[fed] == 0) ready.emplace(document.nodes[fed].id, fed);
        }
    }
    // Nodes on a cycle, and those fed from one, never reach a pending count of 0 and so stay out
    // of the order. A self-connection is caught the same way.
    if (graph.order.size() < count) return fail(invalid("graph contains a cycle"));
    return graph;
}

}  // namespace orrin::fx
