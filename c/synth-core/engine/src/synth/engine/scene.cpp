/*
 * Brings scheduled notes into valid ranges and start order, and finds the frame where the last one
 * ends.
 */
#include "orrin/synth/engine/scene.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/saturating.hpp"

namespace orrin::synth {

void normalise_scene_notes(std::vector<ScheduledNote>& notes) {
    for (ScheduledNote& note : notes) {
        note.key = std::min<std::uint8_t>(note.key, 127);
        // The finite test comes first because std::clamp would let a NaN through.
        note.velocity = std::clamp(std::isfinite(note.velocity) ? note.velocity : 0.0f, 0.0f, 1.0f);
        note.detune_cents = std::clamp(std::isfinite(note.detune_cents) ? note.detune_cents : 0.0f, -1200.0f, 1200.0f);
        note.length = std::max<std::uint64_t>(note.length, 1);
    }
    // A stable sort keeps notes with the same start frame in their given order.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const ScheduledNote& a, const ScheduledNote& b) { return a.start_frame < b.start_frame; });
}

std::uint64_t scene_notes_end(std::span<const ScheduledNote> notes) noexcept {
    std::uint64_t end = 0;
    // The latest end need not belong to the last note: starts 0 and 100 with lengths 500 and 50
    // give 500, not 150.
    for (const ScheduledNote& note : notes) end = std::max(end, saturating_add(note.start_frame, note.length));
    return end;
}

}  // namespace orrin::synth
