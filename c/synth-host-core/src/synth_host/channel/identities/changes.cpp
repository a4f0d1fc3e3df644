/*
 * Applies a host change of a channel control and tells the sounding notes about it. The cache
 * holds the expression last taken for each channel; reset fills it from the stored values, and
 * change_channel_control compares against it so that only a real difference sends commands.
 */
#include "orrin/synth_host/channel/identities/changes.hpp"

#include "orrin/synth_host/sustain/damper/damper.hpp"

namespace orrin::synth_host {

void ChannelNoteCache::reset(const ChannelControls& controls, const Damper& damper) noexcept {
    for (std::uint8_t c = 0; c < kChannelCount; ++c) {
        expression[c] = controls.expression(c);
        pedal_down[c] = damper.is_down(c);
    }
}

Result<ControlValue, HostControlError> change_channel_control(ChannelControls& controls, ChannelNoteCache& cache,
                                                              std::span<const HeldNoteSlot> notes,
                                                              ChannelControlKind kind, std::uint8_t channel,
                                                              double normalized, CommandSink push) {
    // Comes first so that a refused value leaves both the cache and the notes as they were.
    ORRIN_TRY(controls.set(kind, channel, normalized));
    const ChannelExpression now = controls.expression(channel);
    // A stored value can change without changing the expression: with the pitch bend centred at
    // 0.5, a new bend range still gives (2 * 0.5 - 1) * range = 0, so nothing is sent.
    if (!(now == cache.expression[channel])) {
        cache.expression[channel] = now;
        // Through a pointer: every channel control change walks every slot,
        // and under the sanitizers a range's iterators stay in memory.
        const HeldNoteSlot* const slots = notes.data();
        const std::size_t count = notes.size();
        for (std::size_t i = 0; i < count; ++i) {
            const HeldNoteSlot& note = slots[i];
            if (!note.occupied() || note.channel != channel) continue;
            const synth::IdentifiedEvent event = synth::identified::ChannelExpression{note.identity, now.to_engine()};
            push(synth::command::Note{0, synth::NoteCommand(event)});
        }
    }
    return ControlValue{channel_control_plain(kind, normalized), normalized};
}

}  // namespace orrin::synth_host
