// The check of a variation request against the sound a transaction holds:
// each target resolved to its node, catalog record and current value, in the
// order the draws are keyed by (node id, then parameter name).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/sound_design/session/editing/error.hpp"
#include "orrin/sound_design/variation/request/request.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::sound_design {

// A parameter value as a node stores it: binary32 or binary64.
using ParameterValue = synth::MappingValue;

struct ResolvedTarget {
    std::string name;  // the canonical name; it enters the seeded draw
    ParameterValue baseline;
    synth::ParameterDescriptor descriptor;
    float minimum = 0.0f;
    float maximum = 0.0f;
    ParameterKey key;
    std::size_t node_index = 0;
};

// Parameter slots the program captured, over all its nodes.
std::size_t parameter_registry_size(const CompiledPatch& program) noexcept;

// The checks in order, the first failure the result; duplicates are reported
// only once every target resolved.
Result<std::vector<ResolvedTarget>, VariationError> validate_variation_request(const VariationRequest& request,
                                                                               const EditTransaction& transaction);

}  // namespace orrin::sound_design
