// The path of one MIDI input connection: the input callback that copies each
// message into the connection's queue, and the decoding of queued packets
// into routed, time-correlated engine events on the thread that drives the
// session.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/midi/stream/decoder.hpp"
#include "orrin/midi/time/correlate.hpp"
#include "orrin/pcm/clock/host_instant.hpp"
#include "orrin/service/playback/session/musical.hpp"
#include "orrin/sync/channel/spsc/ring.hpp"
#include "orrin/synth/engine/command.hpp"

namespace orrin::service {

inline constexpr std::uint64_t kMidiPacketBytes = 256;
inline constexpr std::uint64_t kMidiQueuePackets = 64;
// Bytes one poll decodes at most.
inline constexpr std::uint64_t kMidiDecodeBudget = 2048;

inline midi::HostInstant to_midi_instant(pcm::HostInstant at) noexcept { return {at.seconds, at.nanos}; }
inline pcm::HostInstant to_pcm_instant(midi::HostInstant at) noexcept { return {at.seconds, at.nanoseconds}; }

struct MidiPacketTime {
    enum class Kind : std::uint8_t { ReceiveOnly = 0, DeviceAndReceive = 1, Missing = 2 };
    Kind kind = Kind::Missing;
    std::uint64_t device_timestamp_us = 0;  // DeviceAndReceive only
    midi::HostInstant receive;              // not for Missing
};

struct MidiPacket {
    MidiPacketTime time;
    std::uint64_t length = 0;  // 1..=256
    std::array<std::uint8_t, kMidiPacketBytes> data;
};

// Shared between the input callback (the only producer) and the session (the
// only consumer). The flags are atomics: the callback reads them on another
// thread before every push.
struct MidiPacketQueue {
    MidiPacketQueue() : ring(kMidiQueuePackets) {}

    sync::SpscRing<MidiPacket> ring;
    // Set by the producer, never cleared: a new connection gets a new queue.
    std::atomic<bool> overflowed{false};
    // Cleared by the session when it lets the connection go.
    std::atomic<bool> open{true};
};

// The input callback. Never allocates, locks or waits: one bounded copy into
// a ring slot, or one flag store. Clock and sensing bytes are dropped, so is a
// system-exclusive message too long for a packet; any other message that does
// not fit, or finds the ring full or busy, marks the queue overflowed.
void receive_midi_message(MidiPacketQueue& queue, std::uint64_t device_timestamp_us, midi::HostInstant receive,
                          std::span<const std::uint8_t> message) noexcept;

struct TimedMidiMessage {
    synth::MidiEvent event;
    midi::HostInstant event_instant;
};

// Decode state of one connection. A fresh state per connection restarts the
// correlator's anchor and the byte-stream decoder.
class MidiConnectionState {
public:
    explicit MidiConnectionState(std::shared_ptr<MidiPacketQueue> queue);

    // The next routed message, or none when the queue ran dry or `budget`
    // (bytes taken in this poll) reached kMidiDecodeBudget. A message stays
    // pending, and is returned again, until `clear_pending`. An error is the
    // text of a packet without time or of a refused correlation.
    Result<std::optional<TimedMidiMessage>, std::string> next_message(const MidiRouting& routing,
                                                                      std::uint64_t& budget);
    void clear_pending() noexcept { pending_.reset(); }

    MidiPacketQueue& queue() const noexcept { return *queue_; }

private:
    midi::TimestampCorrelator correlator_ = midi::TimestampCorrelator::for_connection();
    std::optional<TimedMidiMessage> pending_;
    std::optional<MidiPacket> current_;
    midi::HostInstant current_instant_;
    std::uint64_t position_ = 0;
    midi::MidiStreamDecoder decoder_;
    std::shared_ptr<MidiPacketQueue> queue_;
};

}  // namespace orrin::service
