// The magnitude response of a peaking (bell) filter, for drawing: a pure
// function that clamps its own inputs so any values give a finite answer.
#pragma once

#include "orrin/filter/svf/design.hpp"

namespace orrin::filter {

// The bell's gain in dB at `frequency_hz`. The rate is taken as 8000 below
// 8000 (48000 when not finite); the centre is clamped to 20 .. 0.45 × rate
// (1000 when not finite), Q to 0.25 .. 32 (1), the gain to −48 .. 48 dB (0).
// A frequency at or above half the rate, or not positive, gives 0 dB. The
// state-variable bell has the same response and clamps, so it answers.
inline double bell_magnitude_db(float sample_rate, double centre_hz, double q, double gain_db,
                                double frequency_hz) noexcept {
    return svf_bell_response_db(sample_rate, centre_hz, q, gain_db, frequency_hz);
}

}  // namespace orrin::filter
