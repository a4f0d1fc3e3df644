// The modulated-delay, phaser and tremolo studio sub-kinds, gathered for the dispatch.
#pragma once

#include "spatial/flanger_ops.hpp"
#include "spatial/stereo_chorus_ops.hpp"
#include "spatial/stereo_detune_ops.hpp"
#include "spatial/stereo_phaser_ops.hpp"
#include "tremolo/harmonic_tremolo_ops.hpp"
#include "tremolo/stereo_motion_ops.hpp"
