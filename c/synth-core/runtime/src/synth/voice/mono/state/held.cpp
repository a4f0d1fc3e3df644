/*
 * Remembers the notes that a mono voice can play or return to, in a fixed array that needs no
 * allocation. The first count_ entries are in use, ordered from the oldest press to the newest,
 * and select() relies on that order to break ties. An entry whose key is up stays while the pedal
 * or a hold group keeps it. The pedal state lives with the caller and is passed in, and the caller
 * runs select() after a change to learn which note should sound.
 */
#include "orrin/synth/voice/mono/state/held.hpp"

#include <algorithm>

namespace orrin::synth {

std::optional<std::size_t> HeldNotes::index_of(const HeldIdentity& identity) const noexcept {
    for (std::size_t i = 0; i < count_; ++i) {
        if (entries_[i].identity == identity) return i;
    }
    return std::nullopt;
}

// Needs index < count_. Later entries move down by one, so press order survives: removing index 0
// from A, B, C leaves B, C and resets the third slot.
void HeldNotes::remove(std::size_t index) noexcept {
    std::move(entries_.begin() + index + 1, entries_.begin() + count_, entries_.begin() + index);
    --count_;
    entries_[count_] = HeldNote{};
}

bool HeldNotes::add(const HeldIdentity& identity, const HeldNoteStart& note, const Expression& channel) noexcept {
    // Taking out the old entry first makes a repeated identity the newest, and lets it back in
    // even when the array was full.
    if (const auto i = index_of(identity)) remove(*i);
    if (count_ == kCapacity) return false;
    if (identity.kind == HeldIdentityKind::Independent) {
        const auto independent = std::count_if(entries_.begin(), entries_.begin() + count_, [](const HeldNote& e) {
            return e.identity.kind == HeldIdentityKind::Independent;
        });
        // Independent notes have a limit of their own on top of kCapacity; notes played by key are
        // bound only by the capacity.
        if (std::size_t(independent) >= kMaxIndependent) return false;
    }
    entries_[count_] = HeldNote{.note = note, .identity = identity, .channel = channel, .gate = true};
    ++count_;
    return true;
}

// Returns a copy, which stays valid when a later removal shifts the array.
std::optional<HeldNote> HeldNotes::find(const HeldIdentity& identity) const noexcept {
    if (const auto i = index_of(identity)) return entries_[*i];
    return std::nullopt;
}

// True means that the identity was listed, not that it was removed. A second release of the same
// note changes nothing, so the hold group given with the first one stays in force.
bool HeldNotes::release(const HeldIdentity& identity, bool pedal_down, std::optional<HoldGroup> group) noexcept {
    const auto i = index_of(identity);
    if (!i) return false;
    HeldNote& e = entries_[*i];
    if (e.gate) {
        e.gate = false;
        e.group_held = group.has_value();
        e.hold_group = group.value_or(0);
        // The entry goes only if neither pedal nor group keeps it. `e` must not be used after
        // this, since its slot now holds the next entry or an empty one.
        if (!pedal_down && !e.group_held) remove(*i);
    }
    return true;
}

void HeldNotes::lift_group(HoldGroup group, bool pedal_down) noexcept {
    std::size_t i = 0;
    while (i < count_) {
        HeldNote& e = entries_[i];
        if (e.group_held && e.hold_group == group) {
            e.group_held = false;
            // With the pedal down the entry loses its group but stays listed, and drop_released()
            // takes it out when the pedal comes up.
            if (!pedal_down && !e.gate) {
                remove(i);  // the next entry moves here and is examined next
                continue;
            }
        }
        ++i;
    }
}

void HeldNotes::drop_released() noexcept {
    std::size_t i = 0;
    while (i < count_) {
        if (!entries_[i].gate && !entries_[i].group_held) {
            remove(i);
        } else {
            ++i;
        }
    }
}

bool HeldNotes::set_note_expression(const HeldIdentity& identity, const Expression& expression) noexcept {
    const auto i = index_of(identity);
    if (!i) return false;
    entries_[*i].note.expression = expression;
    // The mark makes the mono voice apply this expression when it next moves to the note.
    entries_[*i].note.expression_present = 1;
    return true;
}

void HeldNotes::set_channel_expression(const HeldIdentity& identity, const Expression& expression) noexcept {
    if (const auto i = index_of(identity)) entries_[*i].channel = expression;
}

// Notes with their key down win over notes kept only by pedal or group, which count when no key is
// down. With 60, 67 and 64 pressed in that order, HighestKey gives 67, LowestKey 60 and the
// default 64. If 67 is then released under the pedal, HighestKey gives 64.
std::optional<HeldNote> HeldNotes::select(NotePriority priority) const noexcept {
    const bool any_gated =
        std::any_of(entries_.begin(), entries_.begin() + count_, [](const HeldNote& e) { return e.gate; });
    const HeldNote* best = nullptr;
    for (std::size_t i = 0; i < count_; ++i) {
        const HeldNote& e = entries_[i];
        if (any_gated && !e.gate) continue;
        if (best == nullptr) {
            best = &e;
            continue;
        }
        switch (priority) {
            case NotePriority::HighestKey:
                // Accepting equality lets the later press win when two entries share a key;
                // LowestKey does the same.
                if (e.note.key >= best->note.key) best = &e;
                break;
            case NotePriority::LowestKey:
                if (e.note.key <= best->note.key) best = &e;
                break;
            default: best = &e; break;
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

void HeldNotes::clear() noexcept {
    entries_.fill(HeldNote{});
    count_ = 0;
}

}  // namespace orrin::synth
