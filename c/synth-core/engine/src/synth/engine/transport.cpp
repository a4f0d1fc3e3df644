/*
 * Keeps the play state, position and loop, and applies commands to them together with the track
 * sequencers. The rule throughout is that sounding keys are released before a stop or a jump,
 * because seeking a sequencer forgets its held keys. A sequence update follows the same path:
 * install new sequences, recompute the end, then seek and play as requested.
 */
#include "orrin/synth/engine/transport.hpp"

#include <algorithm>

#include "orrin/base/saturating.hpp"

namespace orrin::synth {

void EngineTransport::apply(const TransportCommand& command) noexcept {
    if (const auto* set = std::get_if<transport::SetLoop>(&command)) {
        // An empty or reversed region clears the loop, so a stored loop set here has an end after
        // its start.
        if (set->region && set->region->end_frame > set->region->start_frame) {
            loop = set->region;
        } else {
            loop.reset();
        }
    } else if (std::holds_alternative<transport::Play>(command)) {
        playing = true;
    } else if (std::holds_alternative<transport::Stop>(command)) {
        playing = false;
    } else if (const auto* seek = std::get_if<transport::Seek>(&command)) {
        position = seek->frame;
    }
}

bool EngineTransport::advance(std::uint64_t frames) noexcept {
    if (!playing) return false;
    const std::uint64_t before = position;
    position = saturating_add(position, frames);
    // Only crossing the end wraps: with a loop of 100 to 200, moving 10 frames from 190 reaches
    // 200 and returns to 100. A position already at or past the end runs on.
    if (loop && before < loop->end_frame && position >= loop->end_frame) {
        position = loop->start_frame;
        return true;
    }
    return false;
}

void apply_transport(EngineTransport& transport, SequencedTracks& tracks, const TransportCommand& command) noexcept {
    const bool seek = std::holds_alternative<transport::Seek>(command);
    if (seek || std::holds_alternative<transport::Stop>(command)) {
        for (std::size_t t = 0; t < tracks.track_count(); ++t) tracks.sequencer(t).release_all(tracks.instrument(t));
    }
    transport.apply(command);
    if (seek) {
        // Sequencers are moved after the command has set the new position, which they read here.
        for (std::size_t t = 0; t < tracks.track_count(); ++t) tracks.sequencer(t).seek(transport.position);
    }
}

void SequenceUpdate::install(EngineTransport& transport, std::uint64_t& sequence_end, SequencedTracks& tracks,
                             SequenceUpdate& update) noexcept {
    const std::size_t count = tracks.track_count();
    for (SequenceUpdateEntry& entry : update.entries) {
        if (entry.track >= count) continue;
        TrackSequencer& sequencer = tracks.sequencer(entry.track);
        sequencer.replace(entry.sequence, tracks.instrument(entry.track));
        // replace puts the cursor at the first event; seeking moves it to the current position, so
        // notes that began earlier do not start.
        sequencer.seek(transport.position);
    }
    std::uint64_t end = 0;
    // Covers every track, as those without an entry in the update may hold the longest sequence.
    for (std::size_t t = 0; t < count; ++t) end = std::max(end, tracks.sequencer(t).end_frame());
    sequence_end = end;
    if (update.seek_frame) apply_transport(transport, tracks, transport::Seek{*update.seek_frame});
    // The seek has already happened, so playing begins at the new position. An unset value leaves
    // the play state alone.
    if (update.play) {
        apply_transport(transport, tracks, *update.play ? TransportCommand{transport::Play{}} : transport::Stop{});
    }
}

}  // namespace orrin::synth
