// The session's musical clock settings and the MIDI routing checks: what the
// GUI may set, how a change waits for the render side while audio runs, and
// which channel messages a routing lets through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/midi/message/channel.hpp"
#include "orrin/synth/engine/command.hpp"

namespace orrin::service {

// Position, tempo and playing state; absent fields keep their value.
using MusicalTime = synth::MusicalTimeRecord;

// The refusal of a position beyond 2^53 quarter notes or a tempo outside
// (0, 1e6] BPM; none for an acceptable change.
std::optional<std::string_view> musical_time_error(const MusicalTime& change) noexcept;

// The outcome the worker hands back for a change in flight.
struct ClockCompletion {
    std::variant<MusicalTime, std::string> outcome;  // applied change, or why not
    std::uint64_t frame = 0;
    std::uint64_t request_id = 0;
};

// What the snapshot shows of the clock.
struct MusicalClockState {
    MusicalTime time{0.0, 120.0, true};
    std::optional<std::uint64_t> applied_frame;
    std::optional<std::string> message;
    std::uint64_t request_id = 0;
    bool awaiting = false;
    friend bool operator==(const MusicalClockState&, const MusicalClockState&) = default;
};

inline constexpr std::string_view kStoppedBeforeClockChange = "Audio stopped before applying the clock change";

class MusicalSettings {
public:
    // Applies at once while audio is stopped; else waits for the worker.
    Status<std::string> request_change(std::uint64_t request_id, const MusicalTime& change, bool audio_running);
    void apply(std::uint64_t request_id, const MusicalTime& change, std::optional<std::uint64_t> frame);
    // Ignored unless it answers the pending change.
    void complete(const ClockCompletion& completion);
    void cancel_pending();
    // The pending change for the worker, once; clears `unclaimed`.
    std::optional<std::pair<MusicalTime, std::uint64_t>> claim();

    const MusicalClockState& clock_state() const noexcept { return clock_; }
    const std::optional<MusicalTime>& pending() const noexcept { return pending_; }
    std::uint64_t pending_id() const noexcept { return pending_id_; }
    bool unclaimed() const noexcept { return unclaimed_; }

private:
    MusicalClockState clock_;
    std::optional<MusicalTime> pending_;
    std::uint64_t pending_id_ = 0;
    bool unclaimed_ = false;
};

using MidiRouting = std::array<std::uint8_t, 3>;

// The validated routing as the engine's MPE input takes it.
struct MpeLayout {
    std::uint8_t enabled = 0;
    std::uint8_t lower_members = 0;
    std::uint8_t upper_members = 0;
    std::uint8_t constants[3] = {0, 1, 2};
    friend bool operator==(const MpeLayout&, const MpeLayout&) = default;
};

// Mode 0 off, 1 one channel, anything else MPE with zone member counts.
Result<MpeLayout, std::string> validate_midi_routing(const MidiRouting& routing);
// The message to deliver under the routing, or none when it is dropped.
std::optional<midi::ChannelMessage> route_channel_message(const MidiRouting& routing, midi::ChannelMessage message);

}  // namespace orrin::service
