// The owner's block render of factory sound 0 beside the bare engine's block
// render of the same patch and notes (the peer): the host layer's cost per
// block at 64, 256 and 2048 frames and 48 and 96 kHz, without automation,
// with all 1120 queues ramping, with 1024 held notes, and with a session
// switch at each block start. And the automation a host plays: eight notes of
// the first factory sound with 48 bound ramping parameters, each ramping
// through two points a block of 256 and 512 frames, beside the same blocks
// without automation (its own cost is the ratio of the two). Each block is
// also timed on its own: the counters give its p99 and mean beside the
// block's real-time budget (frames / rate), all in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../tests/host_input_fake.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/instrument/description.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/runtime/owner/owner.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"

namespace orrin::synth_host {
namespace {

enum Load : int { kPlain = 0, kRamps = 1, kHeld = 2, kSwitch = 3 };

CompiledPatchHandle sound_zero() {
    return std::move(*synth::compile::compile_patch(*synth::presets::factory_patch(std::size_t{0}), nullptr, nullptr));
}

// Eight notes are keys 60..67 on channel 0; 1024
// fill every channel.
ScriptedHostInput held_notes(int count) {
    ScriptedHostInput input;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto channel = static_cast<std::uint8_t>(count == 8 ? 0 : i % 16);
        const auto key = static_cast<std::uint8_t>(count == 8 ? 60 + i : i / 16);
        input.events.push_back(note_on(i + 1, channel, key));
    }
    return input;
}

// Per-block wall times, kept without allocating inside the timed loop.
class BlockTimes {
public:
    explicit BlockTimes(const benchmark::State& state) { times_.reserve(state.max_iterations); }
    template <class F>
    void time(F&& render) {
        const auto start = std::chrono::steady_clock::now();
        render();
        const auto end = std::chrono::steady_clock::now();
        if (times_.size() < times_.capacity())
            times_.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    void report(benchmark::State& state, std::uint64_t frames, double rate) {
        if (times_.empty()) return;
        double sum = 0;
        for (double t : times_) sum += t;
        const std::size_t at = std::min(times_.size() - 1, (times_.size() * 99) / 100);
        std::nth_element(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(at), times_.end());
        state.counters["p99_us"] = times_[at];
        state.counters["mean_us"] = sum / static_cast<double>(times_.size());
        state.counters["budget_us"] = static_cast<double>(frames) * 1e6 / rate;
    }

private:
    std::vector<double> times_;
};

void BM_HostRenderBlock(benchmark::State& state) {
    const auto frames = static_cast<std::uint64_t>(state.range(0));
    const auto rate = static_cast<float>(state.range(1));
    const auto load = static_cast<Load>(state.range(2));
    const PreparedState prepared = std::move(*initial_host_state(sound_zero()));
    auto owner = std::move(*Owner::create(prepared, {frames, rate}));
    std::vector<float> left(frames), right(frames);
    (void)owner->render_block(left, right, held_notes(load == kHeld ? 1024 : 8));
    ScriptedHostInput ramps;
    if (load == kRamps) {
        for (std::uint32_t i = 0; i < kHostParameterCount; ++i) {
            ramps.queues.push_back({host_parameter_id(i), {{static_cast<std::int64_t>(frames - 1), 0.5}}});
        }
    }
    const ScriptedHostInput none;
    BlockTimes times(state);
    for (auto _ : state) {
        if (load == kSwitch) {
            state.PauseTiming();
            (void)owner->install(prepared, {frames, rate});
            owner->reclaim_retired();
            state.ResumeTiming();
        }
        times.time([&] { benchmark::DoNotOptimize(owner->render_block(left, right, load == kRamps ? ramps : none)); });
        benchmark::ClobberMemory();
    }
    times.report(state, frames, rate);
}

// The first factory sound with at least 48 bound parameters whose laws ramp,
// and those slots.
struct Automated {
    PreparedState prepared;
    std::vector<std::uint32_t> slots;
};

std::optional<Automated> automated_sound() {
    for (const synth::presets::FactoryPatch& factory : synth::presets::factory_patches()) {
        auto program = synth::compile::compile_patch(factory.build(), nullptr, nullptr);
        if (!program) continue;
        auto initial = initial_host_state(std::move(*program));
        if (!initial) continue;
        std::vector<std::uint32_t> slots;
        for (std::uint32_t slot = 0; slot < kControlSlotCount && slots.size() < 48; ++slot) {
            const LiveBinding* b = initial->bindings.binding(slot);
            if (b != nullptr && !b->law().is_stepped()) slots.push_back(slot);
        }
        if (slots.size() == 48) return Automated{std::move(*initial), std::move(slots)};
    }
    return std::nullopt;
}

void BM_HostAutomation48(benchmark::State& state) {
    const auto frames = static_cast<std::uint64_t>(state.range(0));
    const bool automated = state.range(1) != 0;
    const std::optional<Automated> found = automated_sound();
    if (!found) {
        state.SkipWithError("no factory sound binds 48 ramping parameters");
        return;
    }
    const Automated& sound = *found;
    auto owner = std::move(*Owner::create(sound.prepared, {frames, 48000.0f}));
    std::vector<float> left(frames), right(frames);
    (void)owner->render_block(left, right, held_notes(8));
    // Two points a block on each slot, from the middle to the last frame, up
    // and down in turns: every frame of the block ramps.
    ScriptedHostInput turns[2];
    for (std::size_t i = 0; i < sound.slots.size(); ++i) {
        const double low = 0.2 + 0.01 * static_cast<double>(i % 8);
        for (int t = 0; t < 2; ++t) {
            turns[t].queues.push_back({host_parameter_id(sound.slots[i]),
                                       {{static_cast<std::int64_t>(frames / 2), t == 0 ? low : 0.8},
                                        {static_cast<std::int64_t>(frames - 1), t == 0 ? 0.8 : low}}});
        }
    }
    const ScriptedHostInput none;
    BlockTimes times(state);
    std::uint64_t block = 0;
    for (auto _ : state) {
        const ScriptedHostInput& input = automated ? turns[block++ % 2] : none;
        times.time([&] { benchmark::DoNotOptimize(owner->render_block(left, right, input)); });
        benchmark::ClobberMemory();
    }
    times.report(state, frames, 48000.0);
    state.SetLabel(std::string(sound.prepared.state.patch.name));
}

void BM_PeerBareEngineBlock(benchmark::State& state) {
    const auto frames = static_cast<std::uint64_t>(state.range(0));
    const auto rate = static_cast<float>(state.range(1));
    synth::EngineSpec spec;
    spec.tracks.push_back(
        synth::TrackSpec{synth::factory_instrument(synth::InstrumentSpec{synth::ModularInstrumentSpec{sound_zero()}}),
                         std::nullopt, 1.0f});
    synth::Engine engine = synth::Engine::build_unlimited(std::move(spec), rate);
    // The very commands the host's notes become.
    auto table = std::make_unique<HeldHostNotes>(HeldHostNotes::prepared(ChannelControls(), Damper()));
    const auto play = [&](const synth::EngineCommand& c) { engine.apply_command(c); };
    const ScriptedHostInput notes = held_notes(8);
    for (const HostNoteEvent& e : notes.events) (void)table->apply(e, play);
    std::vector<float> left(frames), right(frames);
    BlockTimes times(state);
    for (auto _ : state) {
        times.time([&] { benchmark::DoNotOptimize(synth::render_block(engine, {.left = left, .right = right})); });
        benchmark::ClobberMemory();
    }
    times.report(state, frames, rate);
}

void host_args(benchmark::internal::Benchmark* b) {
    for (int load : {kPlain, kRamps, kHeld, kSwitch}) {
        for (int rate : {48000, 96000}) {
            for (int frames : {64, 256, 2048}) b->Args({frames, rate, load});
        }
    }
}

void peer_args(benchmark::internal::Benchmark* b) {
    for (int rate : {48000, 96000}) {
        for (int frames : {64, 256, 2048}) b->Args({frames, rate});
    }
}

BENCHMARK(BM_HostRenderBlock)->Apply(host_args);
BENCHMARK(BM_PeerBareEngineBlock)->Apply(peer_args);
BENCHMARK(BM_HostAutomation48)->ArgsProduct({{256, 512}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orrin::synth_host
