// The block render's tracks stage for one track: its instrument and old tails
// onto the bus, through the track's insert chain and its compensation line
// when it has them.
#pragma once

#include <cstddef>

#include "orrin/synth/engine/render/source.hpp"

namespace orrin::synth {

struct EffectsStage;
struct Track;

// One track's sub-block of at most 256 frames into `out`. `source_scratch` is
// where instruments render; `tempo` (BPM) reaches the chain when positive and
// finite. Real-time: no allocation.
void render_track_with_inserts(std::size_t index, Track& track, EffectsStage* stage, SourceRender how,
                               StereoBuffers source_scratch, StereoBuffers out, double tempo) noexcept;

}  // namespace orrin::synth
