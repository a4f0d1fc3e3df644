// One value an effect-control batch sets: an effect parameter of a node on a
// bus, with its value.
#pragma once

#include "orrin/synth/engine/command.hpp"

namespace orrin::synth {

struct EffectControlBinding {
    EffectBus bus = EffectBus::master();
    EffectParameterKey key;
    double value = 0.0;
    friend constexpr bool operator==(const EffectControlBinding&, const EffectControlBinding&) = default;
};

}  // namespace orrin::synth
