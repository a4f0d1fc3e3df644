// The audio thread's per-block work on host input, each beside the plain copy
// it cannot do without (the peer: memcpy of the same bytes): the check of a
// block with 1120 queues (four points each) and 512 note events plus the
// rehearsal of its events on a copy of the held-note table; one note on into
// a table of 1023 held notes; and the mirror's publish of 1120 values. None
// of them allocates (the unit tests hold them under the allocation guard).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "../tests/host_input_fake.hpp"
#include "../tests/live_fixture.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth_host/notes/entry/held_notes.hpp"
#include "orrin/synth_host/runtime/owner/mirror.hpp"
#include "orrin/synth_host/sustain/damper/damper.hpp"

namespace orrin::synth_host {
namespace {

ScriptedHostInput full_block() {
    ScriptedHostInput input;
    for (std::uint32_t i = 0; i < kHostParameterCount; ++i) {
        input.queues.push_back({host_parameter_id(i), {{0, 0.1}, {100, 0.2}, {200, 0.3}, {511, 0.4}}});
    }
    for (std::int32_t i = 0; i < 256; ++i) {
        input.events.push_back(
            note_on(i, static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i % 128), 0.5f, i));
        input.events.push_back(
            note_off(i, static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i % 128), i + 1));
    }
    return input;
}

void BM_CheckAndRehearseBlock(benchmark::State& state) {
    const ScriptedHostInput input = full_block();
    auto table = std::make_unique<HeldHostNotes>(HeldHostNotes::prepared(ChannelControls(), Damper()));
    auto scratch = std::make_unique<HeldHostNotes>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(check_host_input(input, 512));
        benchmark::DoNotOptimize(rehearse_block(*table, input, *scratch));
    }
}
BENCHMARK(BM_CheckAndRehearseBlock)->Unit(benchmark::kMicrosecond);

void BM_PeerCopyHeldNoteTable(benchmark::State& state) {
    auto table = std::make_unique<HeldHostNotes>();
    auto scratch = std::make_unique<HeldHostNotes>();
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(scratch.get()), table.get(), sizeof(HeldHostNotes));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PeerCopyHeldNoteTable)->Unit(benchmark::kMicrosecond);

void BM_NoteOnInto1023Held(benchmark::State& state) {
    auto table = std::make_unique<HeldHostNotes>(HeldHostNotes::prepared(ChannelControls(), Damper()));
    for (std::int32_t i = 0; i < 1023; ++i) {
        (void)table->apply(note_on(i, 0, static_cast<std::uint8_t>(i % 128)), [](const synth::EngineCommand&) {});
    }
    auto scratch = std::make_unique<HeldHostNotes>();
    const HostNoteEvent on = note_on(5000, 1, 60);
    for (auto _ : state) {
        state.PauseTiming();
        *scratch = *table;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            scratch->apply(on, [](const synth::EngineCommand& c) { benchmark::DoNotOptimize(c); }));
    }
}
BENCHMARK(BM_NoteOnInto1023Held)->Unit(benchmark::kMicrosecond);

void BM_Publish1120(benchmark::State& state) {
    State doc = live_fixture_state();
    const LiveBank bank = LiveBank::from_state(doc, output_effects_of(doc)).value();
    const LiveCatalog catalog = LiveCatalog::create(doc, bank.iter(), {1, 1}, 48000.0f).value();
    PrivateControlReceiver receiver = PrivateControlReceiver::create(catalog);
    const synth::GlobalControlState globals = synth::global_controls::project_state(doc.patch);
    ControlValueTable table = initial_control_values(doc, bank);
    const auto mirror = Mirror::create(table, catalog, globals);
    for (auto _ : state) {
        mirror->publish(table, receiver, globals);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Publish1120)->Unit(benchmark::kMicrosecond);

void BM_PeerCopy1120(benchmark::State& state) {
    ControlValueTable table{};
    ControlValueTable copy{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.data());
        std::memcpy(copy.data(), table.data(), sizeof table);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PeerCopy1120)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orrin::synth_host
