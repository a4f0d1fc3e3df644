// What feeds each list of a replay's signal history: the programs the tracks
// of an engine run, read by the engine's owner between blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"

namespace orrin::service {

// A modular instrument's shared program with its voice count; an instrument
// of another kind gives an empty entry.
struct SignalSource {
    std::optional<synth::compile::CompiledPatchHandle> program;
    std::uint64_t voices = 0;
};

// One list per track of the engine. A source program here names no nodes of
// its own, so each track's list holds the one instrument it has installed,
// found through any wrapper (a replaced track gives its new instrument).
std::vector<std::vector<SignalSource>> signal_sources(const synth::Engine& engine);

}  // namespace orrin::service
