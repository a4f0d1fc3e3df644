// An MPE receiver turns one MPE input's channel messages into independent
// notes with per-note expression on the zones' engine tracks, and the zone
// managers' controls into the tracks' performance controls. Every started note
// gets its own id, so its release and expression reach exactly that note even
// when notes share a channel and key. Runs on the thread that applies engine
// commands: fixed tables, no allocation after construction.
//
// The receiver never starts a note itself: `route` hands a note-on back as an
// MpeStart, the engine admits and delivers it, then tells the receiver the
// outcome through `settle`. Everything else it has for a track (releases,
// expression, pedal, silence, controls) goes out through the delivery function
// of the call, none of which can start a note.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "orrin/base/function_ref.hpp"
#include "orrin/midi/message/channel.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/mpe/config.hpp"
#include "orrin/synth/mpe/receiver/controls.hpp"
#include "orrin/synth/mpe/routing/notes.hpp"

namespace orrin::synth {

// New performance controls for a zone track's instrument; the track keeps
// them as its current controls when the instrument takes them.
struct MpeControls {
    Expression value;
    friend constexpr bool operator==(const MpeControls&, const MpeControls&) = default;
};

// What the receiver hands a zone track. No alternative starts a note.
using MpeAction = std::variant<identified::Off, identified::NoteExpression, note_command::SustainPedal,
                               note_command::AllSoundOff, MpeControls>;

// A track index beyond the engine's track list reaches nothing.
struct MpeDelivery {
    std::uint8_t track = 0;
    MpeAction action;
};

// Takes the call's deliveries, in order.
using MpeDeliver = FunctionRef<void(const MpeDelivery&)>;
// Whether the track's instrument still sounds the note.
using MpeSounding = FunctionRef<bool(std::uint8_t track, NoteId id)>;

// A note-on the receiver wants started on a zone track. The engine admits it
// and hands it back to `MpeReceiver::settle` with the outcome.
struct MpeStart {
    std::uint8_t track = 0;
    NoteStart note;
    std::uint8_t channel = 0;
    std::uint8_t key = 0;
    MpeZone zone = MpeZone::Lower;
};

struct MpeStatus {
    std::uint64_t dropped_notes = 0;
    std::uint64_t unmatched_releases = 0;
    std::uint8_t lower_members = 0;
    std::uint8_t upper_members = 0;
    std::uint8_t lower_member_bend_range = 0;
    std::uint8_t upper_member_bend_range = 0;
    std::uint8_t lower_manager_bend_range = 0;
    std::uint8_t upper_manager_bend_range = 0;
    std::uint16_t active_notes = 0;
    bool identifiers_exhausted = false;

    friend constexpr bool operator==(const MpeStatus&, const MpeStatus&) = default;
};

struct ParameterSelection {
    bool registered = true;
    std::uint8_t msb = 127;
    std::uint8_t lsb = 127;
};

class MpeReceiver {
public:
    // history_size is the engine's planned channel/pitch history: always 2048.
    MpeReceiver(const MpeInputConfig& config, std::size_t history_size);

    // Routes one channel message; a note-on comes back as the note to start
    // (and delivers nothing), anything else goes to `deliver`.
    std::optional<MpeStart> route(midi::ChannelMessage message, MpeDeliver deliver);
    // The engine's answer to a start from `route`: a refused start is dropped
    // and swallows its release; an admitted one takes a note slot, after the
    // slots of notes that ended on their own (`sounding` says no) are freed.
    // With every slot held, both zone tracks are silenced, the input resets
    // and the start is dropped.
    void settle(const MpeStart& start, bool admitted, MpeSounding sounding, MpeDeliver deliver);
    // Silences both zone tracks, zeroes their performance controls and returns
    // to the configured zones.
    void reset_input(MpeDeliver deliver);
    MpeStatus status() const noexcept;

    // Serials are 56 bits wide; tests start near the end.
    void set_next_serial(std::uint64_t serial) noexcept { next_serial_ = serial; }

private:
    // Index into bend_ranges_.
    enum Range : std::uint8_t { LowerManager = 0, LowerMember = 1, UpperManager = 2, UpperMember = 3 };

    void reset() noexcept;
    MpeRole role(std::uint8_t channel) const noexcept;
    std::uint8_t track_of(MpeZone zone) const noexcept;
    std::uint8_t range_of(MpeRole role) const noexcept;

    std::optional<MpeStart> start(std::uint8_t channel, std::uint8_t key, float velocity, MpeRole role);
    void drop(std::uint8_t channel, std::uint8_t key) noexcept;
    void release(std::uint8_t channel, std::uint8_t key, MpeDeliver deliver);
    void set_bend_range(std::uint8_t channel, std::uint8_t value, MpeDeliver deliver);
    void configure(std::uint8_t channel, std::uint8_t members, MpeDeliver deliver);
    void rebuild(MpeZone zone, std::uint8_t old_lower, std::uint8_t old_upper, MpeDeliver deliver);
    void send_expression(std::uint8_t channel, MpeDeliver deliver);
    void reset_controllers(MpeZone zone, MpeDeliver deliver);
    void all_notes_off(std::uint8_t channel, MpeRole role, MpeDeliver deliver);
    void reset_channel(std::uint8_t channel, MpeRole role, MpeDeliver deliver);

    std::array<ParameterSelection, 16> selections_{};
    MpeNoteTable notes_;
    std::array<MpeChannelState, 16> channels_{};
    std::uint64_t next_serial_ = 1;
    std::uint64_t dropped_notes_ = 0;
    std::uint64_t unmatched_releases_ = 0;
    std::array<std::uint8_t, 4> bend_ranges_{2, 48, 2, 48};
    std::uint8_t lower_members_ = 0;
    std::uint8_t upper_members_ = 0;
    bool identifiers_exhausted_ = false;
    MpeInputConfig config_;
};

namespace mpe {

inline std::optional<MpeStart> route_events(MpeReceiver& receiver, midi::ChannelMessage message, MpeDeliver deliver) {
    return receiver.route(message, deliver);
}

}  // namespace mpe

}  // namespace orrin::synth
