// The check that compilation applies to a node's kind before it plans the
// node: the count and frequency ranges of the settings, and the shape of the
// kind's port lists. Reading a patch never applies it.
#pragma once

#include <cstdint>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"

namespace orrin::synth::node_catalog {

enum class KindError : std::uint8_t {
    CombMinimumFrequency,
    UnisonOscillators,
    AdditivePartials,  // also the spectral morph's partials
    NoiseSections,     // colored and physical noise
    SampleHoldBankChannels,
    TriggerDelayChannels,
    SequentialSwitchChannels,
    ControlSequencerSteps,
    FunctionGeneratorSegments,
    GranularGrains,
    UnaddressablePort,
};

// "granular source requires 1..=64 grains", ...
std::string message(KindError error);

// Checks, first failure wins: the comb's minimum frequency (20..=1000 Hz), the
// count of a counted kind, then for every kind that its port lists have at
// most 256 entries and forward only to earlier inputs.
Status<KindError> validate_kind(const NodeKind& kind) noexcept;

}  // namespace orrin::synth::node_catalog
