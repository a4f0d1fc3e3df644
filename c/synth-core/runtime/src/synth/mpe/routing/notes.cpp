/*
 * Tracks held notes in a fixed set of slots, with a separate count of owed releases per channel
 * and key. Slot ids give the age order, so several notes on one pitch stay distinguishable. When a
 * slot is reclaimed, its owed releases move to the next newer note of that pitch, or to the
 * history when there is none.
 */
#include "orrin/synth/mpe/routing/notes.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

MpeNoteTable::MpeNoteTable(std::size_t history_size) {
    check(history_size == kMpeHistorySize, "MIDI channel/pitch history has a fixed shape");
    history_.assign(kMpeHistorySize, 0);
}

void MpeNoteTable::clear_history_row(std::uint8_t channel) noexcept {
    // Each row is 128 keys wide, so channel 2 covers entries 256 to 383. The channel must lie
    // inside the history.
    std::fill_n(history_.begin() + channel * 128, 128, 0);
}

void MpeNoteTable::clear() noexcept {
    slots_.fill(MpeNoteSlot{});
    std::fill(history_.begin(), history_.end(), 0);
}

std::optional<std::size_t> MpeNoteTable::first_free() const noexcept {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].in_use()) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> MpeNoteTable::oldest(std::uint8_t channel, std::uint8_t key) const noexcept {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const MpeNoteSlot& s = slots_[i];
        if (s.in_use() && s.channel == channel && s.key == key && (!best || s.id < slots_[*best].id)) best = i;
    }
    return best;
}

void MpeNoteTable::reclaim(std::size_t slot) noexcept {
    const MpeNoteSlot freed = slots_[slot];
    slots_[slot] = MpeNoteSlot{};
    // One is added for the freed note itself: 2 pending becomes 3 owed. Saturation keeps a full
    // count from wrapping to zero.
    const std::uint64_t owed = saturating_increment(freed.pending_releases);
    MpeNoteSlot* newer = nullptr;
    for (MpeNoteSlot& s : slots_) {
        if (s.in_use() && s.channel == freed.channel && s.key == freed.key && s.id > freed.id &&
            (newer == nullptr || s.id < newer->id)) {
            newer = &s;
        }
    }
    std::uint64_t& target = newer != nullptr ? newer->pending_releases : history(freed.channel, freed.key);
    target = saturating_increment(target, owed);
}

std::uint16_t MpeNoteTable::active() const noexcept {
    return static_cast<std::uint16_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const MpeNoteSlot& s) { return s.in_use(); }));
}

}  // namespace orrin::synth
