// Rebuilding a global-control state around a merged control memory (see
// ControlMemory::merge3) when the author replaces a running state.
#pragma once

#include <optional>

#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {

// The memory packed: absent parts keep the defaults, the flag bits mark what
// is present; an absent memory packs to all defaults with no bit set.
GlobalControlMemory pack_control_memory(const std::optional<ControlMemory>& memory) noexcept;

// `next` with its memory replaced by `memory`, everything else kept.
GlobalControlState with_memory(const GlobalControlState& next, const std::optional<ControlMemory>& memory) noexcept;

}  // namespace orrin::synth
