/*
 * Forwards a note-on to the wrapped instrument, or drops and counts it when it would need a new
 * voice and the shared limit is reached.
 */
#include "orrin/synth/replacement/instrument.hpp"

#include "orrin/base/saturating.hpp"

namespace orrin::synth {

void ReplacementInstrument::note_on(std::uint8_t key, float detune_cents, float velocity) {
    Instrument& inner = forwarded();
    const bool passes = velocity_byte(velocity) == 0 || inner.mono_sounding() ||
                        (inner.retriggers_same_key() && inner.is_key_sounding(key));
    // With 60 voices elsewhere, 4 here and a limit of 64, the note is refused.
    if (!passes && saturating_add(voices_elsewhere_, std::uint64_t{inner.active_voice_count()}) >= voice_limit_) {
        if (refused_ != UINT32_MAX) ++refused_;
        return;
    }
    inner.note_on(key, detune_cents, velocity);
}

}  // namespace orrin::synth
