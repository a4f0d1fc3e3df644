/*
 * Carries raw MIDI from the input callback to the engine's message form in two stages joined by a
 * shared packet queue. The callback side copies each message with its times into the queue's ring
 * and sets a flag when a message is lost. The reading side pops packets, turns their two clocks
 * into one event instant, and feeds the bytes singly through a stream decoder and the routing.
 * Partly read packets, decoder state and a finished message stay in the connection state between
 * calls, so reading can pause at any byte.
 */
#include "orrin/infra/input/connection/decode.hpp"

#include <algorithm>
#include <utility>
#include <variant>

namespace orrin::service {

void receive_midi_message(MidiPacketQueue& queue, std::uint64_t device_timestamp_us, midi::HostInstant receive,
                          std::span<const std::uint8_t> message) noexcept {
    if (message.empty()) return;
    // Lone timing clock (F8) and active sensing (FE) bytes are dropped before the queue is looked
    // at, so these frequent messages take no ring slots.
    if (message.size() == 1 && (message[0] == 0xF8 || message[0] == 0xFE)) return;
    // Acquire pairs with the session's release of `open`: once it let the
    // connection go, nothing more is pushed.
    if (!queue.open.load(std::memory_order_acquire) || queue.overflowed.load(std::memory_order_acquire)) return;
    // A packet holds no more than its fixed area. An oversized SysEx (first byte F0) is dropped
    // alone, while any other oversized message marks the queue overflowed.
    if (message.size() > kMidiPacketBytes) {
        if (message[0] != 0xF0) queue.overflowed.store(true, std::memory_order_release);
        return;
    }
    MidiPacket packet;
    packet.time = MidiPacketTime{
        .kind = MidiPacketTime::Kind::DeviceAndReceive, .device_timestamp_us = device_timestamp_us, .receive = receive};
    packet.length = message.size();
    std::copy(message.begin(), message.end(), packet.data.begin());
    // A full ring loses this packet and sets the flag, after which the check above turns away
    // every later packet instead of queueing on past the gap.
    if (!queue.ring.push_one(packet)) queue.overflowed.store(true, std::memory_order_release);
}

MidiConnectionState::MidiConnectionState(std::shared_ptr<MidiPacketQueue> queue) : queue_(std::move(queue)) {}

namespace {

// What of a decoded stream event reaches the engine under the routing.
std::optional<synth::MidiEvent> routed_event(const MidiRouting& routing, const midi::MidiStreamEvent& event) {
    // Channel messages alone depend on the routing, which may refuse them or change them.
    // Real-time messages and song positions pass whatever the routing says, and anything else the
    // decoder yields gives no event.
    if (const auto* channel = std::get_if<midi::ChannelMessage>(&event)) {
        const auto routed = route_channel_message(routing, *channel);
        if (!routed) return std::nullopt;
        return synth::MidiEvent(*routed);
    }
    if (const auto* realtime = std::get_if<midi::RealTimeMessage>(&event)) return synth::MidiEvent(*realtime);
    if (const auto* position = std::get_if<midi::SongPosition>(&event)) return synth::MidiEvent(*position);
    return std::nullopt;
}

}  // namespace

Result<std::optional<TimedMidiMessage>, std::string> MidiConnectionState::next_message(const MidiRouting& routing,
                                                                                       std::uint64_t& budget) {
    // A message already decoded is returned again without reading bytes or spending budget; this
    // method never clears it.
    if (pending_) return pending_;
    // The budget counts bytes, including those that yield no event, and belongs to the caller, so
    // it spans several calls. With 2 left, the packet 90 3C 64 stops at position 2; a call with a
    // renewed budget reads 64 and completes the note.
    while (budget < kMidiDecodeBudget) {
        if (!current_ || position_ >= current_->length) {
            // A packet that fails below is gone with its connection.
            current_.reset();
            MidiPacket packet;
            if (!queue_->ring.pop_one(packet)) return std::optional<TimedMidiMessage>();
            const MidiPacketTime& time = packet.time;
            if (time.kind == MidiPacketTime::Kind::Missing)
                return fail(std::string("MIDI packet has no time provenance"));
            const midi::MessageTiming timing{
                .has_connection_timestamp = time.kind == MidiPacketTime::Kind::DeviceAndReceive,
                .connection_timestamp_us = time.device_timestamp_us,
                .arrival = time.receive};
            ORRIN_ASSIGN_OR_RETURN_WITH(const auto correlated, correlator_.correlate(timing), midi::message);
            // A packet longer than its area is damaged; read only the area.
            packet.length = std::min(packet.length, kMidiPacketBytes);
            current_ = packet;
            // Every message decoded from this packet gets this one instant.
            current_instant_ = correlated.event;
            position_ = 0;
        }
        ++budget;
        const std::uint8_t byte = current_->data[position_++];
        if (auto event = routed_event(routing, decoder_.push_byte(byte))) {
            pending_ = TimedMidiMessage{*event, current_instant_};
            return pending_;
        }
    }
    return std::optional<TimedMidiMessage>();
}

}  // namespace orrin::service
