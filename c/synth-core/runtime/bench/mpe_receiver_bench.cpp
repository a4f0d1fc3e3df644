// MPE messages routed per second with the note table full: every start scans
// the 128 slots for silent notes, every member bend reaches the channel's notes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "orrin/synth/mpe/receiver/routing.hpp"

namespace {

using namespace orrin::synth;
using orrin::midi::ChannelKind;
using orrin::midi::ChannelMessage;

class CountingRouting final : public MpeRouting {
public:
    bool route_event(std::uint8_t, const NoteCommand&) override { return ++events, true; }
    bool set_performance_controls(std::uint8_t, const Expression&) override { return true; }
    bool is_note_sounding(std::uint8_t, NoteId) const override { return true; }
    std::uint64_t events = 0;
};

void BM_MpeRouteFullTable(benchmark::State& state) {
    CountingRouting routing;
    MpeReceiver receiver({7, 7, 0, 0, 1}, kMpeHistorySize);
    for (int i = 0; i < 127; ++i) {
        const auto channel = static_cast<std::uint8_t>(1 + i % 7);
        mpe::route_events(
            receiver, ChannelMessage::make(ChannelKind::NoteOn, channel, static_cast<std::uint8_t>(i), 90), routing);
    }
    std::uint32_t n = 0;
    for (auto _ : state) {
        const auto channel = static_cast<std::uint8_t>(1 + n % 7);
        const auto bend = static_cast<std::uint8_t>(n & 0x7F);
        // The 128th note starts and ends; a bend moves seven notes.
        mpe::route_events(receiver, ChannelMessage::make(ChannelKind::NoteOn, 9, 127, 90), routing);
        mpe::route_events(receiver, ChannelMessage::make(ChannelKind::PitchBend, channel, bend, 64), routing);
        mpe::route_events(receiver, ChannelMessage::make(ChannelKind::NoteOff, 9, 127, 0), routing);
        ++n;
    }
    benchmark::DoNotOptimize(routing.events);
    state.SetItemsProcessed(state.iterations() * 3);
}

BENCHMARK(BM_MpeRouteFullTable);

}  // namespace
