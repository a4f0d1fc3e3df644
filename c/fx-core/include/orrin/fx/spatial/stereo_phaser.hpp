// The sweep range the phaser pages draw for the stereo phaser.
#pragma once

#include <array>

#include "orrin/base/error.hpp"
#include "orrin/synth/effect/error.hpp"

namespace orrin::fx {

// The stage-centre frequencies the LFO alone reaches at `sample_rate`: left
// low, centre, high, then right low, centre, high. Each value is clamped to
// its control's range at the rate; a value that is not finite is that
// clamp's error. A rate below 25 / 0.45 stops the process.
Result<std::array<double, 6>, synth::EffectGraphError> phaser_sweep_range(float sample_rate, double frequency,
                                                                          double depth, double stereo_offset);

}  // namespace orrin::fx
