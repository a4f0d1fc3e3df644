// Installing a mapping continuation on a running voice: the new program of
// the same node layout replaces the old one and every listed node takes the
// overlay prepared for the new program's modulation. Nothing else of the
// voice changes, so the sound continues across the change. The test and the
// install run on the audio thread and never allocate.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"

namespace orrin::synth {

using OverlayBox = std::unique_ptr<ModulationOverlay, ModulationOverlayDelete>;

// The overlays of one voice for one continuation, one per listed node (absent
// where the new program leaves the node unmodulated). After an install it
// holds the nodes' previous overlays, released by the caller off the audio
// thread.
struct MappingOverlaySet {
    // Identity of the program the overlays were made for.
    const compile::CompiledPatch* program = nullptr;
    std::vector<OverlayBox> overlays;
};

// The nodes whose modulation has targets in either program, over the shorter
// node list, in node order.
std::vector<std::size_t> mapping_nodes(const compile::CompiledPatch& source, const compile::CompiledPatch& target);

// One voice's overlay set for `target`: per listed node the overlay its
// modulation asks for, laid out as a voice of `shape` (the source program's
// voice plan) keeps that node's values, at `node_rate`. The plan, not a
// running voice, gives the layout, so that a control thread never reads a
// voice the audio thread renders. A listed node outside either is a broken
// invariant. Allocates (control thread).
MappingOverlaySet overlay_set_for(const VoiceStoragePlan& shape, float node_rate,
                                  const compile::CompiledPatchHandle& target, std::span<const std::size_t> nodes);

}  // namespace orrin::synth
