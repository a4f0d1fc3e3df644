/*
 * Lends replay code one shared effect graph library, built on the first call and reused by later
 * ones.
 */
#include "orrin/service/performance/services.hpp"

#include "orrin/fx/engine/graphs.hpp"

namespace orrin::service {

const synth::EffectGraphs& effect_library() noexcept {
    static const fx::EffectGraphLibrary library;
    return library;
}

synth::ReplayServices replay_services() noexcept { return synth::ReplayServices{{}, &effect_library()}; }

}  // namespace orrin::service
