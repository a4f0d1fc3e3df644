/*
 * Builds two noise patches from one shared recipe that differs only in node kind and name.
 */
#include "builder.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::presets {

using namespace build;

namespace {

Patch noise_patch(const NodeKind& kind, std::string name) {
    Patch p = warm_poly();
    p.name = std::move(name);
    // The output moves from id 6 to id 2, so p.output must be reset below.
    p.nodes = {node(1, kind, {{"level", 0.03f}, {"retrigger", 1.0f}, {"slope", -6.0f}}),
               node(2, NodeKind(NodeKindCode::Output))};
    p.cables = {cable(1, 0, 2, 0, 1.0f)};
    p.output = NodeId{2};
    p.voice = voice(0.5f, 1.0f, 1.0f, 5.0f, 0.0f, 0.125f);
    // Taking 0.24914168 of the 12 span above -6 gives a slope near -3.01.
    p.macros = {macro(0, "Color", 0.24914168f, {{1, "slope", 12.0f}})};
    return p;
}

}  // namespace

Patch colored_noise() { return noise_patch(NodeKind::colored_noise(17), "Modular colored noise"); }

Patch physical_noise() { return noise_patch(NodeKind::physical_noise(17), "Modular physical-Hz noise"); }

}  // namespace orrin::synth::presets
