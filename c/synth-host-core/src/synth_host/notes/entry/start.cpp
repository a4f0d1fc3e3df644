/*
 * Starts a host note: chooses a table entry, records the note in it and sends the engine a start
 * command. An entry with the same host id is preferred, then a free one, then the oldest released
 * one. The refusals all come before the first write or command, so a failed start leaves the table
 * as it was.
 */
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/synth_host/notes/entry/held_notes.hpp"

namespace orrin::synth_host {

Status<HostInputError> HeldHostNotes::start(std::int32_t note_id, std::uint8_t channel, std::uint8_t note_key,
                                            float tuning, float velocity, CommandSink push) noexcept {
    constexpr std::size_t kNone = kHeldNoteCapacity;
    std::size_t chosen = kNone;
    if (note_id != -1) {
        for (std::size_t i = 0; i < kHeldNoteCapacity; ++i) {
            if (slots[i].occupied() && host_id[i] == note_id) {
                // An id whose key is still down may not start again. A released entry with that id
                // is taken over, so the id does not end up on two entries.
                if (released[i] == 0) return fail(HostInputError::DuplicateHeldNoteId);
                chosen = i;
                break;
            }
        }
    }
    if (chosen == kNone) {
        for (std::size_t i = 0; i < kHeldNoteCapacity; ++i) {
            if (!slots[i].occupied()) {
                chosen = i;
                break;
            }
        }
    }
    if (chosen == kNone) {
        for (std::size_t i = 0; i < kHeldNoteCapacity; ++i) {
            // Identities count upwards, so the lowest is the oldest. With 4 held and 5 and 8
            // released, 5 is taken; a table with nothing released refuses the note.
            if (released[i] != 0 && (chosen == kNone || slots[i].identity < slots[chosen].identity)) chosen = i;
        }
        if (chosen == kNone) return fail(HostInputError::TooManyHeldNotes);
    }
    // Stopping at the maximum keeps the increment below from wrapping and repeating identities.
    if (next_identity == std::numeric_limits<std::uint64_t>::max()) return fail(HostInputError::NoteIdentityExhausted);

    HeldNoteSlot& slot = slots[chosen];
    // The pedal still holds the old note in the engine. Its Off has to go out before the slot is
    // overwritten, because the identity is lost then.
    if (slot.sustain == HeldNoteSlot::kSustained) {
        const synth::IdentifiedEvent old = synth::identified::Off{slot.identity};
        push(synth::command::Note{0, synth::NoteCommand(old)});
    }
    // Keeps the expression of the entry's previous note from being sent with the new one by
    // express.
    expression[chosen] = {};
    slot = HeldNoteSlot{next_identity, channel, HeldNoteSlot::kHeld};
    ++next_identity;
    host_id[chosen] = note_id;
    key[chosen] = note_key;
    released[chosen] = 0;

    const ChannelExpression& values = cache.expression[channel];
    // If one of the four channel values is not zero, they travel beside the note in OnChannel and
    // the note's own expression stays empty. Otherwise they go inside the note in a plain On.
    const bool expressive =
        values.bend_semitones != 0.0f || values.pressure != 0.0f || values.modulation != 0.0f || values.timbre != 0.0f;
    synth::NoteStart note{slot.identity, note_key, tuning, velocity, {}};
    synth::IdentifiedEvent event;
    if (expressive) {
        event = synth::identified::OnChannel{note, values.to_engine()};
    } else {
        note.expression = values.to_engine();
        event = synth::identified::On{note};
    }
    push(synth::command::Note{0, synth::NoteCommand(event)});
    return {};
}

}  // namespace orrin::synth_host
