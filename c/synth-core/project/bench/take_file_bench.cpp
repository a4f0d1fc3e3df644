// Take files and project documents: encode and decode of a 1,000,000-command
// take (track gains, parameter updates and note commands in turn) alone and
// inside a project, in MB/s of file bytes, beside SHA-256 over the same bytes.
// The full project adds 1,000 replacements of every source kind over a
// modular scene, most sharing a definition.
#include <benchmark/benchmark.h>

#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/recording/take/take_file.hpp"

namespace {

using namespace orrin::synth;

// Builds takes and projects in memory, then times encoding them, decoding them and hashing the
// same bytes. command_at() picks a command from its index alone, so every large_take() call with
// the same flags gives the same take. large_project() puts that take over a scene without tracks,
// full_project() over eight modular tracks with replacements. All building, and the first encode
// for the decode and digest runs, happens before the timed loop. Rates are based on the encoded
// size, so the three figures for one document compare directly.
EngineCommand command_at(std::uint64_t i) {
    switch (i % 3) {
        case 1:
            // Taken when i % 3 is 1; the id stays in 0 to 39, so i = 43 gives 3.
            return command::Params{1, InstrumentUpdate{ModularUpdate{modular_update::Parameter{
                                          {static_cast<std::uint32_t>(i % 40), ParameterId{}}, 0.25f}}}};
        case 2: return command::Note{2, NoteCommand{note_command::NoteOff{60}}};
        // Taken when i is a multiple of 3: i = 0, 3, 6, 9 gives tracks 0, 3, 6, 1. As 3 and 8
        // share no factor, all eight tracks get their turn.
        default: return command::TrackGain{static_cast<std::uint8_t>(i % 8), 0.5f};
    }
}

Take large_take(std::uint32_t gap_flags = 0) {
    std::vector<RecordedCommand> commands;
    commands.reserve(kMaxTakeCommands);
    // Command i sits at frame 4 * i with sequence i, so both rise strictly. The last one, i =
    // 999,999, is at frame 3,999,996, just below the end frame of 4,000,000.
    for (std::uint64_t i = 0; i < kMaxTakeCommands; ++i) commands.push_back({command_at(i), i * 4, i});
    TakeMetadata m;
    m.end_frame = kMaxTakeCommands * 4;
    // Sequences start at 0 without holes, so the next unused number equals the command count.
    m.next_sequence = kMaxTakeCommands;
    m.command_count = kMaxTakeCommands;
    m.closed = true;
    m.gap_flags = gap_flags;
    return *Take::validate(m, std::move(commands));
}

void BM_TakeFileEncode(benchmark::State& state) {
    const Take take = large_take();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto file = performance_file::encode(take);
        // The take does not change between passes, so the size kept from the last one holds for
        // all of them.
        bytes = file->size();
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_TakeFileDecode(benchmark::State& state) {
    const auto file = *performance_file::encode(large_take());
    for (auto _ : state) {
        auto take = performance_file::decode(file);
        benchmark::DoNotOptimize(take);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

// The floor under every sealed document read or written.
void digest_bytes(benchmark::State& state, const std::vector<std::uint8_t>& file) {
    for (auto _ : state) {
        auto digest = sha256(file);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_TakeFileSha256(benchmark::State& state) { digest_bytes(state, *performance_file::encode(large_take())); }

PerformanceProject large_project() {
    return *PerformanceProject::create(*SavedScene::capture(48000, SceneDescription{}, {}), large_take(), std::nullopt);
}

void BM_ProjectEncode(benchmark::State& state) {
    const PerformanceProject project = large_project();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto file = project.encode();
        bytes = file->size();
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ProjectDecode(benchmark::State& state) {
    const auto file = *large_project().encode();
    for (auto _ : state) {
        auto project = PerformanceProject::decode(file);
        benchmark::DoNotOptimize(project);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_ProjectSha256(benchmark::State& state) { digest_bytes(state, *large_project().encode()); }

SceneTrack warm_track() {
    return SceneTrack{
        InstrumentSpec{ModularInstrumentSpec{*compile::compile_patch(presets::warm_poly(), nullptr, nullptr)}, 8},
        std::nullopt, 1.0f};
}

SavedScene scene_of(std::vector<SceneTrack> tracks, SceneEngineConfig config = {}) {
    SceneDescription d;
    d.tracks = std::move(tracks);
    return *SavedScene::capture(48000, std::move(d), std::move(config));
}

PerformanceProject full_project() {
    // A single node, id 0, is both the input and the output, so the graph contains no processing
    // node.
    constexpr std::string_view kGraph =
        R"({"schema_version":1,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]}],"output":0})";
    const EffectsSetup setup{{EffectBusSpec{EffectBus::master(), std::string(kGraph)}}};
    // Moves a source into shared, constant storage, so that many entries can refer to one
    // definition through a handle instead of each holding a copy.
    const auto share = [](ReplacementSource s) { return std::make_shared<const ReplacementSource>(std::move(s)); };
    const auto modular = share(*ReplacementSource::modular(
        scene_of({warm_track()}), {1},
        {ModularTrackRecord{{modular_update::Parameter64{{3, ParameterId{}}, 0.5}, modular_update::Macro64{1, 0.25}},
                            std::nullopt}}));
    // The effect-controlled source is built on the modular handle, which is also listed by itself.
    // That handle therefore has to exist before this list, and its definition is reached in two
    // ways.
    const std::vector<ReplacementSourceHandle> sources = {
        share(*ReplacementSource::scene(scene_of({warm_track()}), {0})),
        share(*ReplacementSource::effects(setup, 48000)),
        modular,
        share(*ReplacementSource::effect_controlled(modular, setup,
                                                    {{EffectBus::master(), {0, EffectParameter::Level}, 0.5}})),
    };
    SceneEngineConfig config;
    config.replacement = ReplacementPolicy{0.0f, 8};
    ReplacementBinding binding{true, 1, 1000, {}};
    // Entry i uses source i % 4, so four handles serve 1,000 entries, 250 each. The two positions
    // match the spacing in large_take(), where command i * 1000 sits at frame i * 4000: entry 999
    // has frame 3,996,000 and sequence 999,000. Changing the spacing in one place means changing
    // it in the other.
    for (std::uint64_t i = 0; i < 1000; ++i)
        binding.entries.push_back({sources[i % sources.size()], i * 4000, i * 1000});
    // warm_track() runs once here and the vector copies its result eight times, so the patch is
    // compiled once for all these tracks.
    return *PerformanceProject::create(scene_of(std::vector<SceneTrack>(8, warm_track()), config),
                                       large_take(kReplacementGapFlag), std::move(binding));
}

void BM_FullProjectEncode(benchmark::State& state) {
    const PerformanceProject project = full_project();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto file = project.encode();
        bytes = file->size();
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_FullProjectDecode(benchmark::State& state) {
    const auto file = *full_project().encode();
    for (auto _ : state) {
        auto project = PerformanceProject::decode(file);
        benchmark::DoNotOptimize(project);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_FullProjectSha256(benchmark::State& state) { digest_bytes(state, *full_project().encode()); }

BENCHMARK(BM_TakeFileEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeFileDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeFileSha256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectSha256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullProjectEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullProjectDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullProjectSha256)->Unit(benchmark::kMillisecond);

}  // namespace
