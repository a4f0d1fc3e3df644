/*
 * Turns plain numbers and names into the typed parts of a patch: nodes, cables, modulations,
 * macros and voices. Parameter names all pass through one checked lookup. put, remove and find
 * then edit a patch by node id, and put depends on the nodes being sorted by that id.
 */
#include "builder.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth::presets::build {

std::string two_digits(int k) {
    // Appended, not a literal prepended to a temporary: g++ 12 at -O3 reports
    // a false overlap inside the insert the prepend becomes.
    std::string digits = k < 10 ? "0" : "";
    digits += std::to_string(k);
    return digits;
}

ParameterId parameter(std::string_view name) {
    auto id = ParameterId::parse(name);
    // Has to come before the dereference, since parse yields an empty optional for a name it does
    // not accept.
    check(id.has_value(), "factory patch parameter names are catalog names");
    return *id;
}

void set(NodeSpec& node, std::string_view name, float value) {
    node.parameters.set(parameter(name), MappingValue::binary32(value));
}

NodeSpec node(std::uint32_t id, const NodeKind& kind, std::initializer_list<Value> values) {
    NodeSpec spec;
    spec.id = NodeId{id};
    spec.kind = kind;
    for (const Value& v : values) set(spec, v.parameter, v.value);
    return spec;
}

// Arguments run from source to target: cable(5, 0, 4, 1, 30.0f) leads output 0 of node 5 to input
// 1 of node 4, scaled by 30.
Cable cable(std::uint32_t from, std::uint8_t output, std::uint32_t to, std::uint8_t input, float scale, float offset) {
    return Cable{Endpoint{NodeId{from}, output}, Endpoint{NodeId{to}, input}, MappingValue::binary32(scale),
                 MappingValue::binary32(offset)};
}

// Aims at a named parameter, where a cable aims at an input port; the offset is fixed at 0.
ParameterModulation modulation(std::uint32_t from, std::uint8_t output, std::uint32_t node, std::string_view target,
                               float scale) {
    return ParameterModulation{Endpoint{NodeId{from}, output}, ParameterKey{NodeId{node}, parameter(target)},
                               MappingValue::binary32(scale), MappingValue::binary32(0.0f)};
}

MacroSpec macro(std::uint32_t id, std::string name, float value, std::initializer_list<Route> routes) {
    MacroSpec spec{id, std::move(name), MappingValue::binary32(value), {}};
    for (const Route& r : routes) {
        spec.routes.push_back({ParameterKey{NodeId{r.node}, parameter(r.parameter)}, MappingValue::binary32(r.depth)});
    }
    return spec;
}

VoiceConfig voice(float attack, float decay, float sustain, float release, float velocity_amount, float gain) {
    return VoiceConfig{AdsrConfig{attack, decay, sustain, release}, velocity_amount, gain};
}

void put(Patch& patch, NodeSpec node) {
    // Finds the node with this id or else the place for it. With ids 1, 3 and 6, node 5 goes in
    // before 6, while node 3 is replaced.
    auto at = std::lower_bound(patch.nodes.begin(), patch.nodes.end(), node.id,
                               [](const NodeSpec& n, NodeId id) { return n.id < id; });
    if (at != patch.nodes.end() && at->id == node.id) {
        *at = std::move(node);
    } else {
        patch.nodes.insert(at, std::move(node));
    }
}

// Keeps the order of the remaining nodes, and an unknown id changes nothing. Cables and macros
// that name the id stay in the patch.
void remove(Patch& patch, std::uint32_t id) {
    std::erase_if(patch.nodes, [id](const NodeSpec& n) { return n.id.value == id; });
}

// The reference points into the node vector, so a later put or remove can invalidate it.
NodeSpec& find(Patch& patch, std::uint32_t id) {
    auto at =
        std::find_if(patch.nodes.begin(), patch.nodes.end(), [id](const NodeSpec& n) { return n.id.value == id; });
    check(at != patch.nodes.end(), "factory patch node exists");
    return *at;
}

// Nodes 1 and 2 feed node 3, which feeds node 4 and then node 6; node 5 drives input 1 of node 4.
// A patch using this list must keep those ids.
std::vector<Cable> base_cables() {
    return {cable(1, 0, 3, 0, 1.0f), cable(2, 0, 3, 1, 1.0f), cable(3, 0, 4, 0, 1.0f), cable(5, 0, 4, 1, 30.0f),
            cable(4, 0, 6, 0, 1.0f)};
}

// Takes macro id 0, so further macros of a preset start at 1.
MacroSpec brightness() { return macro(0, "Brightness", 0.0f, {{4, "cutoff", 8000.0f}}); }

}  // namespace orrin::synth::presets::build
