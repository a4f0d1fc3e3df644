// What the engine service builds saved material with: the built-in instrument
// factory and the effects library for scenes with effect buses.
#pragma once

#include "orrin/synth/engine/effects/runtime.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"

namespace orrin::service {

// Stateless and process-wide.
const synth::EffectGraphs& effect_library() noexcept;
synth::ReplayServices replay_services() noexcept;

}  // namespace orrin::service
