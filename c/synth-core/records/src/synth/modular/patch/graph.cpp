/*
 * Writes graph records as debug text and counts the output nodes of a node list. The larger forms
 * are built from the smaller ones, so a change to the text of a node id also shows in endpoints,
 * parameter keys and cables.
 */
#include "orrin/synth/modular/patch/graph.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "orrin/base/shortest_digits.hpp"

namespace orrin::synth {

namespace {

// Debug form of a number: the documents' shortest text, or the IEEE name of a
// value no document holds.
template <class T>
std::string number_debug(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return std::string(number_text(value).view());
}

}  // namespace

std::string debug(NodeId id) { return fmt::format("NodeId({})", id.value); }

std::string debug(const Endpoint& endpoint) {
    // Doubled braces print as single ones: node 3 with port 1 gives "Endpoint { node: NodeId(3),
    // port: 1 }".
    return fmt::format("Endpoint {{ node: {}, port: {} }}", debug(endpoint.node), endpoint.port);
}

std::string debug(const ParameterKey& key) {
    return fmt::format("ParameterKey {{ node: {}, parameter: {} }}", debug(key.node), key.parameter.debug_text());
}

std::string debug(const MappingValue& value) {
    // Each width is printed from its own type. Widening a binary32 0.1 first would show
    // 0.10000000149011612.
    if (value.is_binary64()) return fmt::format("Binary64({})", number_debug(value.binary64_value()));
    return fmt::format("Binary32({})", number_debug(value.binary32_value()));
}

std::string debug(const Cable& cable) {
    return fmt::format("Cable {{ from: {}, to: {}, scale: {}, offset: {} }}", debug(cable.from), debug(cable.to),
                       debug(cable.scale), debug(cable.offset));
}

std::size_t count_output_nodes(std::span<const NodeSpec> nodes) noexcept {
    return static_cast<std::size_t>(
        std::ranges::count_if(nodes, [](const NodeSpec& node) { return node.kind == NodeKind(NodeKindCode::Output); }));
}

}  // namespace orrin::synth
