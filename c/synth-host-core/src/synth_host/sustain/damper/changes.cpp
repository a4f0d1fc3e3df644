/*
 * Stores a channel's pedal position and, when the pedal goes from down to up, marks that channel's
 * occupied notes as held and pushes one LiftHold.
 */
#include "orrin/synth_host/sustain/damper/changes.hpp"

namespace orrin::synth_host {

Result<ControlValue, HostControlError> change_sustain(Damper& damper, ChannelNoteCache& cache,
                                                      std::span<HeldNoteSlot> notes, std::uint8_t channel,
                                                      double normalized, CommandSink push) {
    // A refused value returns here, before the cache, the notes or the sink are touched.
    ORRIN_TRY(damper.set(channel, normalized));
    const bool down = normalized >= 0.5;
    // Moving from 0.9 to 0.6 updates the stored position alone.
    if (down != cache.pedal_down[channel]) {
        cache.pedal_down[channel] = down;
        if (!down) {
            for (HeldNoteSlot& note : notes) {
                if (note.occupied() && note.channel == channel) note.sustain = HeldNoteSlot::kHeld;
            }
            const synth::IdentifiedEvent event = synth::identified::LiftHold{channel};
            push(synth::command::Note{0, synth::NoteCommand(event)});
        }
    }
    return ControlValue{static_cast<float>(sustain_is_down(normalized)), normalized};
}

}  // namespace orrin::synth_host
