#include "orrin/synth/modular/host/instrument/build.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/storage/copies/words.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {

std::vector<double> resolved_node_parameters(const compile::CompiledPatch& program, std::size_t node,
                                             float sample_rate) {
    check(node < program.nodes.size(), "resolved parameters of a compiled node");
    const compile::PlannedNode& planned = program.nodes[node].planned;
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(planned.kind));
    check(planned.parameters.size() == rows.size(), "compiled parameters follow the catalog");
    return compile::produce_exact(rows.size(), [&](std::size_t i) {
        return rows[i].resolve(planned.parameters.value_at(i), sample_rate).widened();
    });
}

}  // namespace orrin::synth
