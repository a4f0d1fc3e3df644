// One internal sample of a wide (binary64) voice: the whole graph stepped in
// binary64 in execution order, unit delays around it, and the voice's left and
// right values rounded to binary32. `checked` selects the checked node step,
// whose first failure ends the epoch with the failing node.
#pragma once

#include <array>
#include <expected>
#include <string>

#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/synth/render/source_error.hpp"

namespace orrin::synth {

struct ModularVoice;
struct NodeWorkTally;

// The node step's refusal and the failing node.
class WideEpochFault {
public:
    WideEpochFault(InstrumentSourceError error, NodeId node) noexcept : error_(error), node_(node) {}

    InstrumentSourceError::Kind kind() const noexcept { return error_.kind(); }
    const InstrumentSourceError& error() const noexcept { return error_; }
    NodeId node() const noexcept { return node_; }
    // "node 3: " and the refusal's text.
    std::string message() const;

private:
    InstrumentSourceError error_;
    NodeId node_;
};

using WideEpochResult = std::expected<std::array<float, 2>, WideEpochFault>;

// The voice must carry a wide graph state; `wide_epoch_with_transport` also
// its transport history and the program its timing.
WideEpochResult wide_epoch(ModularVoice& voice, NodeWorkTally& work, bool checked) noexcept;
WideEpochResult wide_epoch_with_transport(ModularVoice& voice, NodeWorkTally& work, bool checked) noexcept;

}  // namespace orrin::synth
