// The notes a monophonic voice keeps while their keys, hold groups or the
// pedal hold them, in arrival order, and the note-priority choice of the one
// the voice sounds. Fixed storage of 192 entries; nothing allocates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "orrin/synth/instrument/contract/events.hpp"
#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {

struct HeldNoteStart {
    std::uint8_t expression_present = 2;  // 0 absent, 1 present, 2 a vacant entry
    Expression expression;
    float detune_cents = 0.0f;
    float velocity = 0.0f;
    std::uint8_t key = 0;
    friend bool operator==(const HeldNoteStart&, const HeldNoteStart&) = default;
};

enum class HeldIdentityKind : std::uint8_t { Key = 0, Independent = 1 };

struct HeldIdentity {
    HeldIdentityKind kind = HeldIdentityKind::Key;
    std::uint8_t key = 0;  // kind Key
    NoteId id = 0;         // kind Independent

    static HeldIdentity of_key(std::uint8_t key) noexcept { return {HeldIdentityKind::Key, key, 0}; }
    static HeldIdentity of_note(NoteId id) noexcept { return {HeldIdentityKind::Independent, 0, id}; }
    // Kinds equal and, for a key, the keys; for an independent note, the ids.
    friend bool operator==(const HeldIdentity& a, const HeldIdentity& b) noexcept {
        if (a.kind != b.kind) return false;
        return a.kind == HeldIdentityKind::Key ? a.key == b.key : a.id == b.id;
    }
};

struct HeldNote {
    HeldNoteStart note;
    HeldIdentity identity;
    Expression channel;
    bool gate = false;
    bool group_held = false;
    HoldGroup hold_group = 0;
};

class HeldNotes {
public:
    static constexpr std::size_t kCapacity = 192;
    static constexpr std::size_t kMaxIndependent = 64;

    // Moves an already held identity to the end; refuses a full list or a
    // 65th independent note.
    bool add(const HeldIdentity& identity, const HeldNoteStart& note, const Expression& channel) noexcept;
    std::optional<HeldNote> find(const HeldIdentity& identity) const noexcept;
    // The key went up: the entry stays while the pedal or a group holds it.
    // False when the identity is not held.
    bool release(const HeldIdentity& identity, bool pedal_down, std::optional<HoldGroup> group) noexcept;
    void lift_group(HoldGroup group, bool pedal_down) noexcept;
    // Pedal up: every entry that neither its key nor a group holds goes.
    void drop_released() noexcept;
    bool set_note_expression(const HeldIdentity& identity, const Expression& expression) noexcept;
    void set_channel_expression(const HeldIdentity& identity, const Expression& expression) noexcept;
    // Gated entries first; the most recent wins ties.
    std::optional<HeldNote> select(NotePriority priority) const noexcept;
    void clear() noexcept;

    std::size_t count() const noexcept { return count_; }
    const HeldNote& entry(std::size_t i) const noexcept { return entries_[i]; }

private:
    std::optional<std::size_t> index_of(const HeldIdentity& identity) const noexcept;
    void remove(std::size_t index) noexcept;

    std::array<HeldNote, kCapacity> entries_{};
    std::size_t count_ = 0;
};

}  // namespace orrin::synth
