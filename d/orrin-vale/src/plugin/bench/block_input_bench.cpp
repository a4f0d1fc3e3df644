// The all-off controller scan over a block of 1,024 note events (none
// matches, so every event is fetched), beside the peer: fetching the same
// events through the host's list without looking at them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "orrin/plugin/component/input/block_input.hpp"

namespace {

using namespace orrin::plugin;

// The interface must stay the first member: the table's functions receive only its address and
// cast that back to the whole BenchEvents.
struct BenchEvents {
    vst::IEventList iface;
    std::vector<vst::Event> events;
};

// The count and fetch entries are filled in; the null ones must not be called.
const vst::IEventListVtbl kBenchEvents = {
    {nullptr, nullptr, nullptr},
    [](vst::IEventList* self) { return static_cast<vst::int32>(reinterpret_cast<BenchEvents*>(self)->events.size()); },
    [](vst::IEventList* self, vst::int32 index, vst::Event* e) {
        *e = reinterpret_cast<BenchEvents*>(self)->events[static_cast<std::size_t>(index)];
        return vst::kResultOk;
    },
    nullptr,
};

BenchEvents block_of_notes() {
    BenchEvents list{{&kBenchEvents}, std::vector<vst::Event>(1024)};
    for (std::size_t i = 0; i < list.events.size(); ++i) {
        vst::Event& e = list.events[i];
        std::memset(&e, 0, sizeof e);
        e.type = vst::kNoteOnEvent;
        // Two neighbouring events share an offset, so events 0 and 1 fall on sample 0 and event
        // 1023 on sample 511, in rising order.
        e.sampleOffset = static_cast<vst::int32>(i / 2);
        // The pitch wraps at 128 while the last field keeps counting: event 130 gets pitch 2 and
        // id 130.
        e.noteOn = {0, static_cast<vst::int16>(i % 128), 0.0f, 0.5f, 0, static_cast<vst::int32>(i)};
    }
    return list;
}

void BM_AllOffScan1024(benchmark::State& state) {
    BenchEvents list = block_of_notes();
    const ProcessBlockView view{&list.iface, list.events.size(), nullptr, 0};
    for (auto _ : state) benchmark::DoNotOptimize(block_has_all_off_controller(view));
}
BENCHMARK(BM_AllOffScan1024);

void BM_PeerFetch1024(benchmark::State& state) {
    BenchEvents list = block_of_notes();
    for (auto _ : state) {
        // The bound must match the vector size set in block_of_notes, since getEvent would read
        // past the end.
        for (vst::int32 i = 0; i < 1024; ++i) {
            vst::Event e;
            benchmark::DoNotOptimize(list.iface.vtbl->getEvent(&list.iface, i, &e));
            benchmark::DoNotOptimize(e);
        }
    }
}
BENCHMARK(BM_PeerFetch1024);

}  // namespace
