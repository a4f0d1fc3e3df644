/*
 * Works out the tempo state after a change of position, tempo or running flag, refusing
 * out-of-range input first and leaving the current state untouched.
 */
#include "orrin/synth/tempo/state.hpp"

#include <cmath>

namespace orrin::synth {

Result<TempoState, MusicalTimeError> TempoState::apply_change(std::optional<double> position,
                                                              std::optional<double> new_tempo,
                                                              bool run) const noexcept {
    if (position && !(std::isfinite(*position) && std::fabs(*position) <= kMaxQuarterNotePosition)) {
        return fail(MusicalTimeError::position_out_of_range());
    }
    if (new_tempo && !(std::isfinite(*new_tempo) && *new_tempo > 0.0 && *new_tempo <= kMaxTempoBpm)) {
        return fail(MusicalTimeError::tempo_out_of_range());
    }
    const double next_tempo = new_tempo.value_or(tempo);
    TempoState next = *this;
    if (position) {
        next.anchor_position = *position;
    } else if (next_tempo != tempo || run != running) {
        // The old tempo turns the frames counted so far into quarter notes before both are
        // replaced: 120 BPM over 24000 frames at 48000 Hz moves the anchor by 1.
        next.anchor_position += tempo * static_cast<double>(elapsed_frames) / (sample_rate * 60.0);
    } else {
        return next;
    }
    next.elapsed_frames = 0;
    next.tempo = next_tempo;
    next.running = run;
    return next;
}

}  // namespace orrin::synth
