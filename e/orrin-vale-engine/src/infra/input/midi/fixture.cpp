/*
 * Stands in for the MIDI hardware with one simulated port. Opening it records the caller's queue,
 * and injected messages then enter that queue through the same receive function as live ones, with
 * times chosen by the caller. A mutex guards the list of queues.
 */
#include "orrin/infra/input/midi/fixture.hpp"

#include <utility>

#include "orrin/base/assert.hpp"

namespace orrin::service {

namespace {

constexpr std::string_view kFixturePort = "simulated";

}  // namespace

std::vector<MidiPortInfo> MidiFixture::list_ports() {
    return {MidiPortInfo{std::string(kFixturePort), "Simulated packets"}};
}

Result<MidiPortInfo, std::string> MidiFixture::open_connection(std::string_view id,
                                                               std::shared_ptr<MidiPacketQueue> queue) {
    if (id != kFixturePort) return fail(std::string("Unknown fixture port"));
    {
        const std::lock_guard lock(mutex_);
        queues_.push_back(std::move(queue));
    }
    return list_ports().front();
}

// Gives the queue of the latest open and requires that there was one. The caller shares ownership,
// so the queue stays valid after the lock is released.
std::shared_ptr<MidiPacketQueue> MidiFixture::connected() const {
    const std::lock_guard lock(mutex_);
    check(!queues_.empty(), "connected fixture");
    return queues_.back();
}

// Refused opens are not counted, since only a known port id adds a queue.
std::uint64_t MidiFixture::connection_count() const {
    const std::lock_guard lock(mutex_);
    return queues_.size();
}

// The receive offset is in microseconds and the instant in nanoseconds, so an offset of 250 moves
// the base by 250,000 ns. The device time is passed on unchanged.
void MidiFixture::inject(MidiPacketQueue& queue, pcm::HostInstant base, std::uint64_t device_timestamp_us,
                         std::uint64_t receive_offset_us, std::span<const std::uint8_t> message) noexcept {
    // An offset past the instant range keeps the base: the packet then fails
    // correlation or expires like any other badly timed one.
    const auto receive = pcm::add_nanos(base, static_cast<pcm::Nanos128>(receive_offset_us) * 1000);
    receive_midi_message(queue, device_timestamp_us, to_midi_instant(receive.value_or(base)), message);
}

}  // namespace orrin::service
