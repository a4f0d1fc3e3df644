// The Contour node's frame adapter: parameter changes, gate edges and one
// frame of the contour's stages.
#pragma once

#include <span>

#include "orrin/synth/modular/nodes/contour/contour.hpp"

namespace orrin::synth {

// Parameters 0..8 are the nine controls, 9 resets the level on a gate, 10 is
// the output level; needs at least 11. `cache` may be null.
float contour_adapter_frame(ContourState& state, ContourCoefficientCache* cache, std::span<const float> parameters,
                            bool settings_may_have_changed, float gate) noexcept;

// The same frame without the output level: parameters 0..8 and 9 only, so a
// partial's ten envelope rows can be passed in place. Returns the level.
double contour_adapter_level(ContourState& state, ContourCoefficientCache* cache, std::span<const float> parameters,
                             bool settings_may_have_changed, float gate) noexcept;

// The Contour node's state: its stage machine, built idle from parameters
// 0..8.
struct ContourNodeState {
    ContourState contour;

    static ContourNodeState create(std::span<const float> parameters, float rate) noexcept;
    // Voice reset: idle at level 0 with the gate low.
    void clear() noexcept;
};

// A voice's note start: the contour restarts and the note's gate counts as high.
void contour_note_start(ContourState& state, ContourCoefficientCache* cache,
                        std::span<const float> parameters) noexcept;

}  // namespace orrin::synth
