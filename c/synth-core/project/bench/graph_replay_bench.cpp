// Graph replay of a half-second phrase (A4 and E5 on single-sine additive
// tracks) on 1 and 32 tracks, rendered in 1024-frame blocks as the WAV
// export does; reported as a multiple of real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

#include "orrin/synth/project/playback/playback.hpp"
#include "orrin/synth/project/replay/graph_replay.hpp"

namespace {

using namespace orrin::synth;

// Builds one in-memory project and times a complete replay of it in each benchmark iteration.
// phrase() makes the scene and the take once, before the timed loop; the loop then begins a fresh
// replay each time, because it runs the previous one to its end. The take's end frame and the
// block-size arithmetic both rest on kFrames, so they have to change together.
constexpr std::uint64_t kFrames = 24000;
constexpr std::uint32_t kRate = 48000;

PerformanceProject phrase(std::size_t tracks) {
    AdditiveConfig sine;
    sine.partial_count = 1;
    sine.inharmonicity = 0.0f;
    sine.gain = 1.0f;
    SceneDescription d;
    std::vector<RecordedCommand> commands;
    for (std::size_t t = 0; t < tracks; ++t) {
        d.tracks.push_back(SceneTrack{InstrumentSpec{sine, 4}, std::nullopt, 1.0f / static_cast<float>(tracks)});
    }
    const auto note = [&](std::size_t track, NoteCommand what, std::uint64_t frame) {
        // The sequence number is the count of commands already stored, so it follows push order:
        // for one track the note-ons get 0 and 1, the note-offs 2 and 3.
        commands.push_back({command::Note{static_cast<std::uint8_t>(track), what}, frame, commands.size()});
    };
    for (std::size_t t = 0; t < tracks; ++t) {
        note(t, note_command::NoteOn{69, 0.0f, 1.0f}, 0);
        note(t, note_command::NoteOn{76, 0.0f, 1.0f}, 0);
    }
    for (std::size_t t = 0; t < tracks; ++t) {
        note(t, note_command::NoteOff{69}, 20000);
        note(t, note_command::NoteOff{76}, 20000);
    }
    TakeMetadata m;
    m.end_frame = kFrames;
    m.next_sequence = m.command_count = commands.size();
    m.closed = true;
    auto scene = SavedScene::capture(kRate, std::move(d), SceneEngineConfig{});
    return *PerformanceProject::create(std::move(*scene), *Take::validate(m, std::move(commands)), std::nullopt);
}

void BM_GraphReplay(benchmark::State& state) {
    const PerformanceProject project = phrase(static_cast<std::size_t>(state.range(0)));
    const std::uint64_t slots = max_commands_per_window(project.take().commands(), 1024);
    std::array<float, 1024> left{}, right{};
    for (auto _ : state) {
        auto replay = GraphReplay::begin(project, slots);
        while (!replay->at_end()) {
            // 24000 is not a multiple of 1024: 23 full blocks cover 23552 frames and the last one
            // asks for the remaining 448.
            const std::uint64_t n = std::min<std::uint64_t>(1024, kFrames - replay->position());
            benchmark::DoNotOptimize(replay->render_block(std::span(left).first(n), std::span(right).first(n)));
        }
        benchmark::ClobberMemory();
    }
    // One iteration renders 24000 / 48000 = 0.5 s of audio, so 10 iterations per measured second
    // report as 5.
    state.counters["realtime_multiple"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(kFrames) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GraphReplay)->ArgName("tracks")->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
