// A track's note sequence with the keys it left sounding, played by the
// engine render as the musical clock moves. Runs on the render thread only:
// event lists are swapped whole, never allocated or freed here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "orrin/synth/engine/sequence.hpp"

namespace orrin::synth {

class Instrument;

// A sequence as it travels between threads: the notes sorted by start frame
// and the frame at which the sequence ends.
struct NoteSequence {
    std::vector<SequenceNote> events;
    std::uint64_t end_frame = 0;
};

class TrackSequencer {
public:
    static constexpr std::size_t kKeys = 128;

    // Swaps in `sequence` (held keys released through `release_target`
    // first); `sequence` then holds the previous one, for its owner to free.
    void replace(NoteSequence& sequence, Instrument& release_target) noexcept;

    // Cold: takes a sequence before anything plays (nothing is held).
    void load(NoteSequence sequence) noexcept {
        sequence_ = std::move(sequence);
        cursor_ = 0;
    }

    // At a sub-block start: releases held keys that are due, then starts the
    // notes that begin at `frame`.
    void advance(std::uint64_t frame, Instrument& instrument) noexcept;

    // Forgets held keys without note-offs and puts the cursor on the first
    // note at or after `frame`.
    void seek(std::uint64_t frame) noexcept;

    // Note-offs for every held key in key order; nothing is held afterwards.
    void release_all(Instrument& instrument) noexcept;

    // The earliest frame at or after `from` with a note start or a release.
    std::optional<std::uint64_t> next_boundary(std::uint64_t from) const noexcept;

    const std::vector<SequenceNote>& events() const noexcept { return sequence_.events; }
    std::uint64_t end_frame() const noexcept { return sequence_.end_frame; }
    std::uint64_t cursor() const noexcept { return cursor_; }
    std::uint64_t held_count() const noexcept { return held_count_; }
    // The release frame of a held key.
    std::optional<std::uint64_t> held(std::uint8_t key) const noexcept;

private:
    struct HeldKey {
        bool held = false;
        std::uint64_t release_frame = 0;
    };

    std::array<HeldKey, kKeys> held_{};
    NoteSequence sequence_;
    std::uint64_t cursor_ = 0;
    std::uint64_t held_count_ = 0;
};

}  // namespace orrin::synth
