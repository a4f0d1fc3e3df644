// The engine's running musical time: an anchor position in quarter notes, the
// frames elapsed since it, the tempo those frames move at, and whether the
// time runs. Changes re-anchor it, so rounding never accumulates over a long
// performance.
#pragma once

#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/synth/tempo/error.hpp"

namespace orrin::synth {

struct TempoState {
    unsigned __int128 elapsed_frames = 0;
    double anchor_position = 0.0;  // quarter notes
    double tempo = 120.0;          // BPM
    double sample_rate = 48000.0;
    bool running = false;

    // The state after a musical-time change: a position re-anchors the time
    // there; a new tempo or a flipped running flag first integrates the
    // elapsed frames at the current tempo. A refused change leaves the state
    // to the caller unchanged.
    Result<TempoState, MusicalTimeError> apply_change(std::optional<double> position, std::optional<double> new_tempo,
                                                      bool run) const noexcept;

    friend bool operator==(const TempoState&, const TempoState&) = default;
};

}  // namespace orrin::synth
