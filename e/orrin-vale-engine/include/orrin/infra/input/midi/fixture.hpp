// An in-process MIDI source with one simulated port: tests and acceptance
// drivers inject packets through the same callback steps the sequencer's
// input thread runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/infra/input/connection/decode.hpp"
#include "orrin/service/playback/session/session.hpp"

namespace orrin::service {

class MidiFixture {
public:
    static std::shared_ptr<MidiFixture> create() { return std::make_shared<MidiFixture>(); }

    static std::vector<MidiPortInfo> list_ports();
    // Only "simulated" opens; the queue joins the fixture's list.
    Result<MidiPortInfo, std::string> open_connection(std::string_view id, std::shared_ptr<MidiPacketQueue> queue);
    // The newest connection's queue; asking before any connection is a broken invariant.
    std::shared_ptr<MidiPacketQueue> connected() const;
    std::uint64_t connection_count() const;

    // One message as the input layer would deliver it, received at
    // `base` + `receive_offset_us`. Allocates nothing.
    static void inject(MidiPacketQueue& queue, pcm::HostInstant base, std::uint64_t device_timestamp_us,
                       std::uint64_t receive_offset_us, std::span<const std::uint8_t> message) noexcept;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<MidiPacketQueue>> queues_;
};

}  // namespace orrin::service
