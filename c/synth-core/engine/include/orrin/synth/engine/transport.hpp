// The engine's transport: the musical position in frames, the playing flag
// and the loop, with the Transport command that drives it and the
// installation of new track sequences at a block start. Render thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/engine/sequencer.hpp"

namespace orrin::synth {

class Instrument;

// The instruments' transport (tempo and beat) is TransportState; this one is
// the frame clock that the sequencers play against.
struct EngineTransport {
    std::optional<LoopRegion> loop;
    std::uint64_t position = 0;
    bool playing = false;

    // The state change alone: a loop needs end > start, Stop keeps the position.
    void apply(const TransportCommand& command) noexcept;
    // While playing, moves the position on by `frames` (saturating); crossing
    // the loop end from before it goes back to the loop start. True when it
    // wrapped: the caller then releases held keys and re-seeks the sequencers.
    bool advance(std::uint64_t frames) noexcept;

    friend bool operator==(const EngineTransport&, const EngineTransport&) = default;
};

// The tracks that a transport change or a sequence installation reaches.
class SequencedTracks {
public:
    virtual ~SequencedTracks() = default;
    virtual std::size_t track_count() const noexcept = 0;
    virtual TrackSequencer& sequencer(std::size_t track) noexcept = 0;
    // Receives the note-offs of released keys.
    virtual Instrument& instrument(std::size_t track) noexcept = 0;
};

// Stop and Seek release every held key first; Seek then moves every
// sequencer to the frame.
void apply_transport(EngineTransport& transport, SequencedTracks& tracks, const TransportCommand& command) noexcept;

struct SequenceUpdateEntry {
    std::uint8_t track = 0;
    // After installation: the track's previous sequence, freed with the update.
    NoteSequence sequence;
};

// Built on a control thread, installed at a block start, handed back with the
// replaced sequences inside.
struct SequenceUpdate {
    std::optional<std::uint64_t> seek_frame;
    std::vector<SequenceUpdateEntry> entries;
    // True plays, false stops, absent leaves the transport as it is.
    std::optional<bool> play;

    // Entries for tracks the engine does not have are left untouched.
    // `sequence_end` becomes the largest end frame over all tracks.
    static void install(EngineTransport& transport, std::uint64_t& sequence_end, SequencedTracks& tracks,
                        SequenceUpdate& update) noexcept;
};

}  // namespace orrin::synth
