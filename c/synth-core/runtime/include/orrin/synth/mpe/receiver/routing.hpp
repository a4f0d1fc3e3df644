// An MPE receiver turns one MPE input's channel messages into independent
// notes with per-note expression on the zones' engine tracks, and the zone
// managers' controls into the tracks' performance controls. Every started note
// gets its own id, so its release and expression reach exactly that note even
// when notes share a channel and key. Runs on the thread that applies engine
// commands: fixed tables, no allocation after construction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "orrin/midi/message/channel.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/mpe/config.hpp"
#include "orrin/synth/mpe/receiver/controls.hpp"
#include "orrin/synth/mpe/routing/notes.hpp"

namespace orrin::synth {

// The engine's view of its tracks. A track index beyond the track list
// accepts nothing and sounds no note.
class MpeRouting {
public:
    // Delivers a note command; true when the track's instrument accepted it.
    virtual bool route_event(std::uint8_t track, const NoteCommand& command) = 0;
    // Hands the track's instrument its performance controls; when it accepts,
    // the track remembers them as its current controls.
    virtual bool set_performance_controls(std::uint8_t track, const Expression& controls) = 0;
    virtual bool is_note_sounding(std::uint8_t track, NoteId id) const = 0;

protected:
    ~MpeRouting() = default;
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

    void route(midi::ChannelMessage message, MpeRouting& routing);
    // Silences both zone tracks, zeroes their performance controls and returns
    // to the configured zones.
    void reset_input(MpeRouting& routing);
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

    void start(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, MpeRole role, MpeRouting& routing);
    void drop(std::uint8_t channel, std::uint8_t key) noexcept;
    void release(std::uint8_t channel, std::uint8_t key, MpeRouting& routing);
    void set_bend_range(std::uint8_t channel, std::uint8_t value, MpeRouting& routing);
    void configure(std::uint8_t channel, std::uint8_t members, MpeRouting& routing);
    void rebuild(MpeZone zone, std::uint8_t old_lower, std::uint8_t old_upper, MpeRouting& routing);
    void send_expression(std::uint8_t channel, MpeRouting& routing);
    void reset_controllers(MpeZone zone, MpeRouting& routing);
    void all_notes_off(std::uint8_t channel, MpeRole role, MpeRouting& routing);
    void reset_channel(std::uint8_t channel, MpeRole role, MpeRouting& routing);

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

inline void route_events(MpeReceiver& receiver, midi::ChannelMessage message, MpeRouting& routing) {
    receiver.route(message, routing);
}

}  // namespace mpe

}  // namespace orrin::synth
