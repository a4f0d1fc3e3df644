#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "orrin/infra/input/session/session.hpp"

namespace {

using namespace orrin::service;
namespace pcm = orrin::pcm;

// One note-on through the input callback; the queue is emptied whenever it
// fills, as the session's poll would.
void BM_MidiCallback(benchmark::State& state) {
    MidiPacketQueue queue;
    const std::array<std::uint8_t, 3> note{0x90, 60, 100};
    std::array<MidiPacket, kMidiQueuePackets> drained;
    std::uint64_t at = 0;
    for (auto _ : state) {
        MidiFixture::inject(queue, {1, 0}, at, at, note);
        ++at;
        if (queue.ring.size() == kMidiQueuePackets) queue.ring.pop(drained.data(), kMidiQueuePackets);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MidiCallback);

// A poll that decodes its whole 2048-byte budget: eight packets of 256 bytes
// of running-status note-ons, refilled each time. Routing is switched off
// after connecting, so every message is decoded, correlated and filtered out
// and the schedule stays empty.
void BM_PollDecodes2048Bytes(benchmark::State& state) {
    const TimedInputBounds bounds = *timed_input_policy(48000, 512, 2);
    auto input = orrin::synth::TimedMidiInput::create(0, 48000, bounds.scheduling());
    const pcm::HostInstant base = pcm::HostInstant::now();
    auto fixture = MidiFixture::create();
    MidiInputSession session(fixture);
    session.set_routing({2, 15, 0});
    (void)session.bind_output(*open_timed_midi_binding(input->clock, input->producer, bounds));
    session.handle_request(midi_request::Connect{"simulated"}, true);
    session.set_routing({0, 0, 0});
    MidiPacketQueue& queue = *fixture->connected();

    std::array<std::uint8_t, kMidiPacketBytes> packet{};
    packet[0] = 0x90;
    for (std::size_t i = 1; i < packet.size(); ++i) packet[i] = static_cast<std::uint8_t>(i % 2 == 1 ? i % 128 : 100);
    std::uint64_t at = 0;
    for (auto _ : state) {
        for (int n = 0; n < 8; ++n) {
            MidiFixture::inject(queue, base, at, at, packet);
            ++at;
        }
        const pcm::HostInstant now = *pcm::add_nanos(base, static_cast<pcm::Nanos128>(at) * 1000);
        benchmark::DoNotOptimize(session.poll(256, now));
    }
    if (!session.connected()) state.SkipWithError(session.status().c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kMidiDecodeBudget));
}
BENCHMARK(BM_PollDecodes2048Bytes);

}  // namespace
