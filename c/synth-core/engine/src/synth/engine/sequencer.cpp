/*
 * Plays a sorted note sequence into an instrument, frame by frame. A cursor marks the next event
 * to start, and a table with one slot per key remembers which keys sound and when to release them.
 * held_count_ mirrors the held slots, so the table is scanned only when something sounds. Changing
 * position or sequence without releasing first would leave notes sounding.
 */
#include "orrin/synth/engine/sequencer.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "orrin/base/saturating.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"

namespace orrin::synth {

void TrackSequencer::release_all(Instrument& instrument) noexcept {
    if (held_count_ == 0) return;
    for (std::size_t key = 0; key < kKeys; ++key) {
        if (!held_[key].held) continue;
        held_[key] = HeldKey{};
        instrument.note_off(static_cast<std::uint8_t>(key));
    }
    held_count_ = 0;
}

// The swap hands the old sequence back through the argument. Held keys are released first, since
// their release frames belong to the old sequence.
void TrackSequencer::replace(NoteSequence& sequence, Instrument& release_target) noexcept {
    release_all(release_target);
    std::swap(sequence_, sequence);
    cursor_ = 0;
}

void TrackSequencer::advance(std::uint64_t frame, Instrument& instrument) noexcept {
    // Releases run before starts: a key whose note ends at frame 480 gets its note_off before a
    // new note_on at 480, which would otherwise be cut at once.
    if (held_count_ != 0) {
        for (std::size_t key = 0; key < kKeys; ++key) {
            if (!held_[key].held || held_[key].release_frame > frame) continue;
            held_[key] = HeldKey{};
            --held_count_;
            instrument.note_off(static_cast<std::uint8_t>(key));
        }
    }
    const auto& events = sequence_.events;
    while (cursor_ < events.size() && events[cursor_].start_frame < frame) ++cursor_;
    while (cursor_ < events.size() && events[cursor_].start_frame == frame) {
        const SequenceNote& note = events[cursor_];
        const std::uint8_t key = std::min<std::uint8_t>(note.key, 127);
        instrument.note_on(key, note.detune_cents, note.velocity);
        // Striking a key that is still held replaces its release frame and must not raise the
        // count, which tracks keys and not notes. Two events for one key on the same frame leave
        // the later one's release.
        if (!held_[key].held) ++held_count_;
        held_[key] = HeldKey{true, saturating_add(frame, note.length)};
        ++cursor_;
    }
}

// Clears the held table without sending any note_off, so callers must use release_all first if
// keys may be sounding. The binary search relies on events being sorted by start frame.
void TrackSequencer::seek(std::uint64_t frame) noexcept {
    const auto& events = sequence_.events;
    const auto first =
        std::ranges::partition_point(events, [frame](const SequenceNote& n) { return n.start_frame < frame; });
    cursor_ = static_cast<std::uint64_t>(first - events.begin());
    held_.fill(HeldKey{});
    held_count_ = 0;
}

std::optional<std::uint64_t> TrackSequencer::next_boundary(std::uint64_t from) const noexcept {
    std::optional<std::uint64_t> candidate;
    const auto& events = sequence_.events;
    // Sorted by start frame: the first note at or after `from` past the cursor.
    const auto rest = std::span(events).subspan(std::min<std::uint64_t>(cursor_, events.size()));
    const auto next =
        std::ranges::partition_point(rest, [from](const SequenceNote& n) { return n.start_frame < from; });
    if (next != rest.end()) candidate = next->start_frame;
    if (held_count_ != 0) {
        for (const HeldKey& slot : held_) {
            // Releases earlier than from are ignored; one exactly at from counts, as does a start
            // there. With a start at 900 and a release at 700, a call from 600 returns 700.
            if (slot.held && slot.release_frame >= from && (!candidate || slot.release_frame < *candidate)) {
                candidate = slot.release_frame;
            }
        }
    }
    return candidate;
}

std::optional<std::uint64_t> TrackSequencer::held(std::uint8_t key) const noexcept {
    if (key >= kKeys || !held_[key].held) return std::nullopt;
    return held_[key].release_frame;
}

}  // namespace orrin::synth
