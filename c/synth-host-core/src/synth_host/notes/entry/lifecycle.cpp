/*
 * Keeps a table of the notes a host has started and turns host note events into engine commands
 * for a sink. The table is a set of parallel arrays sharing one entry index, and apply is the way
 * in: it hands events on to start, release or express. Releasing a note marks its entry instead of
 * clearing it, so a later start can find and reuse it. rehearse_block runs a block of events on a
 * copy with a sink that drops the commands, so errors show without touching the real table.
 */
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/synth_host/notes/entry/held_notes.hpp"

namespace orrin::synth_host {
namespace {

void push_note(CommandSink push, const synth::IdentifiedEvent& event) {
    push(synth::command::Note{0, synth::NoteCommand(event)});
}

// The velocity as the engine's 0..=127 steps: non-finite is 0, then clamped,
// scaled and rounded half away from zero.
float velocity_steps(float velocity) noexcept {
    // Without the finite test, positive infinity would be clamped to full velocity instead of
    // becoming 0.
    const float v = std::isfinite(velocity) ? std::fmin(std::fmax(velocity, 0.0f), 1.0f) : 0.0f;
    return std::round(v * 127.0f);
}

}  // namespace

HeldHostNotes HeldHostNotes::prepared(const ChannelControls& controls, const Damper& damper) noexcept {
    HeldHostNotes notes;
    notes.reset(controls, damper);
    return notes;
}

// next_identity is left as it is, so identities given out before a reset do not come round again.
// No command is sent for the notes that are forgotten.
void HeldHostNotes::reset(const ChannelControls& controls, const Damper& damper) noexcept {
    slots.fill(HeldNoteSlot{});
    expression = {};
    host_id = {};
    key = {};
    released = {};
    cache.reset(controls, damper);
}

std::size_t HeldHostNotes::occupied() const noexcept {
    std::size_t count = 0;
    for (const HeldNoteSlot& slot : slots) count += slot.occupied() ? 1 : 0;
    return count;
}

// Changes the table just as apply does; only the engine commands are dropped.
Status<HostInputError> HeldHostNotes::rehearse(const HostNoteEvent& event) noexcept {
    return apply(event, [](const synth::EngineCommand&) {});
}

// What first and second hold depends on the kind: tuning and velocity for a note-on, the pressure
// in first for poly pressure, the value in second for a note expression. Only a note-on that
// reaches start can fail; events that match no entry succeed without effect.
Status<HostInputError> HeldHostNotes::apply(const HostNoteEvent& event, CommandSink push) noexcept {
    switch (event.kind) {
        case HostEventKind::NoteOn:
            // A velocity that rounds to step 0 ends a note instead of starting one: 0.003 * 127 =
            // 0.381 gives 0, while 0.004 * 127 = 0.508 gives 1.
            if (velocity_steps(event.second) == 0.0f) {
                release(event.note_id, event.channel, event.key, push);
                return {};
            }
            return start(event.note_id, event.channel, event.key, event.first, event.second, push);
        case HostEventKind::NoteOff: release(event.note_id, event.channel, event.key, push); return {};
        case HostEventKind::PolyPressure:
            for (std::size_t i = 0; i < kHeldNoteCapacity; ++i) {
                if (!slots[i].occupied()) continue;
                // An id picks one entry, and the loop stops there. With id -1 the pressure goes to
                // every occupied entry of that channel and key, released ones included.
                const bool match = event.note_id != -1 ? host_id[i] == event.note_id
                                                       : slots[i].channel == event.channel && key[i] == event.key;
                if (!match) continue;
                expression[i][static_cast<std::size_t>(ExpressionIndex::Pressure)] = event.first;
                express(i, push);
                if (event.note_id != -1) break;
            }
            return {};
        case HostEventKind::NoteExpression:
            for (std::size_t i = 0; i < kHeldNoteCapacity; ++i) {
                if (!slots[i].occupied() || host_id[i] != event.note_id) continue;
                expression[i][static_cast<std::size_t>(event.expression)] = event.second;
                express(i, push);
                break;
            }
            return {};
        case HostEventKind::PassedOver: return {};
    }
    return {};
}

Status<HostInputError> rehearse_block(const HeldHostNotes& table, const HostEventReader& input,
                                      HeldHostNotes& scratch) noexcept {
    // Working on one copy for the whole block lets each event see the effects of those before it.
    // After an error the copy holds the events up to the one that failed.
    scratch = table;
    const std::uint64_t events = input.event_count();
    for (std::uint64_t i = 0; i < events; ++i) {
        ORRIN_ASSIGN_OR_RETURN(const HostNoteEvent event, input.read_event(i));
        ORRIN_TRY(scratch.rehearse(event));
    }
    return {};
}

// With an id, takes the entry of that id. With id -1, takes the oldest unreleased note on the
// channel and key: if identities 7 and 9 both play key 60, the first note-off ends 7 and the
// second ends 9.
void HeldHostNotes::release(std::int32_t note_id, std::uint8_t channel, std::uint8_t note_key,
                            CommandSink push) noexcept {
    constexpr std::size_t kNone = kHeldNoteCapacity;
    std::size_t chosen = kNone;
    for (std::size_t i = 0; i < kHeldNoteCapacity; ++i) {
        if (!slots[i].occupied()) continue;
        if (note_id != -1) {
            if (host_id[i] == note_id) {
                chosen = i;
                break;
            }
        } else if (released[i] == 0 && slots[i].channel == channel && key[i] == note_key &&
                   (chosen == kNone || slots[i].identity < slots[chosen].identity)) {
            chosen = i;
        }
    }
    // A second release of the same entry stops here and sends nothing.
    if (chosen == kNone || released[chosen] != 0) return;
    HeldNoteSlot& slot = slots[chosen];
    check(slot.occupied(), "held note");
    released[chosen] = 1;
    // The pedal is looked up by the channel of the entry, since a match by id does not compare the
    // event's channel. With the pedal down the engine gets KeyUp instead of Off, and the
    // kSustained mark tells start that an Off is still owed.
    const bool down = cache.pedal_down[slot.channel];
    slot.sustain = down ? HeldNoteSlot::kSustained : HeldNoteSlot::kHeld;
    if (down) {
        push_note(push, synth::identified::KeyUp{slot.identity, slot.channel});
    } else {
        push_note(push, synth::identified::Off{slot.identity});
    }
}

// The engine event carries four expression values at once, so changing one sends the other three
// again from the table.
void HeldHostNotes::express(std::size_t entry, CommandSink push) noexcept {
    check(slots[entry].occupied(), "held note");
    const auto& e = expression[entry];
    push_note(push, synth::identified::NoteExpression{slots[entry].identity, {e[0], e[1], e[2], e[3]}});
}

}  // namespace orrin::synth_host
