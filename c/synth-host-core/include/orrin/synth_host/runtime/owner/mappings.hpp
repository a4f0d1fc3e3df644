// Mapping edits: an edited sound whose program is unchanged reaches the
// running session without a new one. Here, the output effects' part: the
// candidate's effects must keep the running graph's topology, and each
// parameter value that changed becomes one engine command.
#pragma once

#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::synth_host {

inline constexpr std::string_view kMappingTopologyChanged = "mapping edits cannot change output-effect topology";
inline constexpr std::string_view kInvalidMappingEffectParameter = "invalid mapping effect parameter";

// Same schema version, output node and node count; node by node the same id,
// kind (with its own setting: a NaN echo capacity never matches) and inputs
// (source and gain bits). Then, per node and per parameter of its kind in
// descriptor order, the stored value or the default: each changed value,
// validated at `sample_rate`, gives one command on the master bus.
Result<std::vector<synth::command::EffectParameter>, HostStateError> output_effect_deltas(
    const fx::EffectDocument& current, const fx::EffectDocument& candidate, float sample_rate);

}  // namespace orrin::synth_host
