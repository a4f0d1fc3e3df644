// MPE messages routed per second with the note table full: every start scans
// the 128 slots for silent notes, every member bend reaches the channel's notes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "orrin/synth/mpe/receiver/routing.hpp"

namespace {

using namespace orrin::synth;
using orrin::midi::ChannelKind;
using orrin::midi::ChannelMessage;

// Plays the engine's part: counts what reaches the tracks and admits every
// start.
class CountingRouting {
public:
    void route(MpeReceiver& receiver, ChannelMessage message) {
        const auto start = mpe::route_events(receiver, message, [this](const MpeDelivery&) { ++events; });
        if (!start) return;
        ++events;
        receiver.settle(
            *start, true, [](std::uint8_t, NoteId) { return true; }, [this](const MpeDelivery&) { ++events; });
    }
    std::uint64_t events = 0;
};

void BM_MpeRouteFullTable(benchmark::State& state) {
    CountingRouting routing;
    MpeReceiver receiver({7, 7, 0, 0, 1}, kMpeHistorySize);
    for (int i = 0; i < 127; ++i) {
        const auto channel = static_cast<std::uint8_t>(1 + i % 7);
        routing.route(receiver, ChannelMessage::make(ChannelKind::NoteOn, channel, static_cast<std::uint8_t>(i), 90));
    }
    std::uint32_t n = 0;
    for (auto _ : state) {
        const auto channel = static_cast<std::uint8_t>(1 + n % 7);
        const auto bend = static_cast<std::uint8_t>(n & 0x7F);
        // The 128th note starts and ends; a bend moves seven notes.
        routing.route(receiver, ChannelMessage::make(ChannelKind::NoteOn, 9, 127, 90));
        routing.route(receiver, ChannelMessage::make(ChannelKind::PitchBend, channel, bend, 64));
        routing.route(receiver, ChannelMessage::make(ChannelKind::NoteOff, 9, 127, 0));
        ++n;
    }
    benchmark::DoNotOptimize(routing.events);
    state.SetItemsProcessed(state.iterations() * 3);
}

BENCHMARK(BM_MpeRouteFullTable);

}  // namespace
