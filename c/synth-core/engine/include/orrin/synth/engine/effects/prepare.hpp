// An effects setup checked and sized before anything is built, as a scene
// capture or a project check does it: the engine is not needed, only the
// setup, the track count and the rate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/effect/error.hpp"
#include "orrin/synth/effect/setup.hpp"
#include "orrin/synth/engine/effects/runtime.hpp"

namespace orrin::synth {

inline constexpr std::size_t kMaxEffectBuses = 257;

// What holds without looking inside a graph: at most 257 buses, no bus twice,
// track buses below `tracks`. Effect libraries start their validation here.
Status<EffectGraphError> check_effect_buses(const EffectsSetup& setup, std::size_t tracks);

// The storage an engine of `tracks` tracks at `rate` would reserve for the
// setup, chains, compensation lines and scratch included.
struct EffectsSetupStorage {
    dsp::StorageSize storage;
    std::uint64_t history_bytes = 0;
    float total_latency = 0.0f;
};

// Validates the setup through the library and plans every graph at `rate`;
// nothing is reserved or built.
Result<EffectsSetupStorage, EffectGraphError> prepare_effects_setup(const EffectGraphs& graphs,
                                                                    const EffectsSetup& setup, std::size_t tracks,
                                                                    float rate);

}  // namespace orrin::synth
