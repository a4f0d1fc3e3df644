// The note events of independent (identified) notes and the expression record
// that cross the instrument interface. Plain fixed-size values: copied freely,
// carried inside engine commands and recorded takes.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

namespace orrin::synth {

// Identity of one independent note, chosen by the sender; opaque to instruments.
using NoteId = std::uint64_t;
// A hold group: a note released into it sounds on until the group is lifted.
using HoldGroup = std::uint8_t;

// Per-note expression, or an instrument's performance controls. Receivers
// sanitise it (non-finite to 0, bend to +/-120, the others to 0..=1).
struct Expression {
    float pitch_bend_semitones = 0.0f;
    float pressure = 0.0f;
    float mod_wheel = 0.0f;
    float timbre = 0.0f;
    friend constexpr bool operator==(const Expression&, const Expression&) = default;
};

struct NoteStart {
    NoteId id = 0;
    std::uint8_t pitch = 0;
    float detune_cents = 0.0f;
    float velocity = 0.0f;
    Expression expression;
    friend constexpr bool operator==(const NoteStart&, const NoteStart&) = default;
};

namespace identified {
struct On {
    NoteStart start;
    friend constexpr bool operator==(const On&, const On&) = default;
};
struct Off {
    NoteId id = 0;
    friend constexpr bool operator==(const Off&, const Off&) = default;
};
// New per-note expression.
struct NoteExpression {
    NoteId id = 0;
    Expression value;
    friend constexpr bool operator==(const NoteExpression&, const NoteExpression&) = default;
};
// A start together with the expression of its channel.
struct OnChannel {
    NoteStart start;
    Expression channel;
    friend constexpr bool operator==(const OnChannel&, const OnChannel&) = default;
};
// New channel expression for one note.
struct ChannelExpression {
    NoteId id = 0;
    Expression value;
    friend constexpr bool operator==(const ChannelExpression&, const ChannelExpression&) = default;
};
// The key went up; with a group the note stays held by it.
struct KeyUp {
    NoteId id = 0;
    std::optional<HoldGroup> hold;
    friend constexpr bool operator==(const KeyUp&, const KeyUp&) = default;
};
// Every note held by the group may now end.
struct LiftHold {
    HoldGroup group = 0;
    friend constexpr bool operator==(const LiftHold&, const LiftHold&) = default;
};
}  // namespace identified

// The alternative's index is the event's tag.
using IdentifiedEvent = std::variant<identified::On, identified::Off, identified::NoteExpression, identified::OnChannel,
                                     identified::ChannelExpression, identified::KeyUp, identified::LiftHold>;

}  // namespace orrin::synth
