// Whether a note start is a release: the one place that decides it.
#pragma once

#include "orrin/synth/instrument/contract/instrument.hpp"

namespace orrin::synth {

// A start whose velocity byte is 0 releases the note instead of sounding it.
inline bool is_release_velocity(float velocity) noexcept { return velocity_byte(velocity) == 0; }

}  // namespace orrin::synth
