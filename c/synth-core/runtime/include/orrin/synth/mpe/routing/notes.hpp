// The notes an MPE input has started and the releases it still has to swallow.
// Fixed tables sized at construction: 128 note slots, and one saturating
// counter per channel and key of releases that belong to notes the instrument
// never received (or whose owed releases outlived them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/synth/instrument/contract/events.hpp"
#include "orrin/synth/mpe/receiver/controls.hpp"

namespace orrin::synth {

struct MpeNoteSlot {
    NoteId id = 0;
    std::uint64_t pending_releases = 0;
    std::uint8_t track = 0;
    std::uint8_t channel = 0;
    std::uint8_t key = 0;
    MpeZone zone = MpeZone::Free;

    bool in_use() const noexcept { return zone != MpeZone::Free; }
};

inline constexpr std::size_t kMpeNoteSlots = 128;
inline constexpr std::size_t kMpeHistorySize = 16 * 128;
inline constexpr std::uint64_t kMpeCounterMax = UINT64_MAX;

constexpr std::uint64_t saturating_increment(std::uint64_t value, std::uint64_t by = 1) noexcept {
    return value > kMpeCounterMax - by ? kMpeCounterMax : value + by;
}

class MpeNoteTable {
public:
    // history_size comes from the engine's storage plan and is always 2048.
    explicit MpeNoteTable(std::size_t history_size);

    std::array<MpeNoteSlot, kMpeNoteSlots>& slots() noexcept { return slots_; }
    const std::array<MpeNoteSlot, kMpeNoteSlots>& slots() const noexcept { return slots_; }

    std::uint64_t& history(std::uint8_t channel, std::uint8_t key) noexcept { return history_[channel * 128u + key]; }
    void clear_history_row(std::uint8_t channel) noexcept;
    void clear() noexcept;

    std::optional<std::size_t> first_free() const noexcept;
    // The oldest (smallest id) note in use on this channel and key.
    std::optional<std::size_t> oldest(std::uint8_t channel, std::uint8_t key) const noexcept;
    // Frees a slot whose note went silent on its own: the releases it still
    // owes move to the next newer note on its channel and key, else to the
    // history, so the instrument never hears a release for the wrong note.
    void reclaim(std::size_t slot) noexcept;
    std::uint16_t active() const noexcept;

private:
    std::array<MpeNoteSlot, kMpeNoteSlots> slots_{};
    std::vector<std::uint64_t> history_;
};

}  // namespace orrin::synth
