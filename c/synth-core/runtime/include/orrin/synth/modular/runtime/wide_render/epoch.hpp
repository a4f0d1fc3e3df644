// One internal sample of a wide (binary64) voice: the whole graph stepped in
// binary64 in execution order, unit delays around it, and the voice's left and
// right values rounded to binary32. `checked` selects the checked node step,
// whose first failure ends the epoch with the failing node.
#pragma once

#include <array>
#include <expected>

#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/synth/render/source_error.hpp"

namespace orrin::synth {

struct ModularVoice;
struct NodeWorkTally;

struct WideEpochFault {
    InstrumentSourceError error;
    NodeId node;
};

using WideEpochResult = std::expected<std::array<float, 2>, WideEpochFault>;

// The voice must carry a wide graph state; `wide_epoch_with_transport` also
// its transport history and the program its timing.
WideEpochResult wide_epoch(ModularVoice& voice, NodeWorkTally& work, bool checked) noexcept;
WideEpochResult wide_epoch_with_transport(ModularVoice& voice, NodeWorkTally& work, bool checked) noexcept;

}  // namespace orrin::synth
