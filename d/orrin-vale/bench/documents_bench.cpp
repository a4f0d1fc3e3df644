// Design commits, factory sounds and sound files on a headless session, each
// beside the compile the operation is built around (the peer).
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "headless_app.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/vale/state/design_commit.hpp"
#include "orrin/vale/state/documents.hpp"
#include "orrin/vale/state/sources.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;

using DocumentsBenchState = HeadlessApp;

// The new sound with 126 more oscillators: 128 nodes.
synth::Patch wide_patch() {
    synth::Patch patch = app::new_sound_patch();
    // Held by value because push_back may move the nodes to new storage, which would leave a
    // reference to the front node dangling.
    const synth::NodeSpec oscillator = patch.nodes.front();
    // New ids run from 3 to 128, continuing after the two nodes the new sound begins with. If that
    // sound gained nodes, the starting id would have to move to keep the ids unique.
    for (std::uint32_t id = 3; patch.nodes.size() < 128; ++id) {
        patch.nodes.push_back(oscillator);
        patch.nodes.back().id = synth::NodeId{id};
    }
    return patch;
}

// Puts the patch in place by way of its JSON text, the path a document edit takes, so the session
// and the text describe the same sound before timing starts.
void install_wide(app::AppState& state) {
    state.document_text = synth::patch_to_json(wide_patch()).value();
    app::apply_document_text(state);
}

void BM_CommitDesignEditAction128Nodes(benchmark::State& bench) {
    DocumentsBenchState app;
    install_wide(app.state);
    double value = 0.25;
    for (auto _ : bench) {
        // The first pass sets 0.5, the next 0.25 and so on, so each commit differs from the one
        // before and is not a repeat of the same value.
        value = value == 0.25 ? 0.5 : 0.25;
        const sound_design::SoundEdit edit =
            sound_design::edits::SetParameter64{sound_design::edits::ParameterOperation::Set, value, synth::NodeId{1},
                                                synth::ParameterId(synth::ParameterCode::Level)};
        // The span covers the single local edit, which has to outlive this call.
        auto changed = app::commit_design_edit_action(app.state, "Adjust", std::span(&edit, 1), true, 1);
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_CommitDesignEditAction128Nodes)->Unit(benchmark::kMillisecond);

// The same edit through the "design" job: start, wait, commit on this thread.
// Its peer is the synchronous commit above.
void BM_DesignJobRoundTrip128Nodes(benchmark::State& bench) {
    DocumentsBenchState app;
    install_wide(app.state);
    double value = 0.25;
    for (auto _ : bench) {
        value = value == 0.25 ? 0.5 : 0.25;
        app::prepare_design_edit(
            app.state, "Adjust",
            sound_design::edits::SetParameter64{sound_design::edits::ParameterOperation::Set, value, synth::NodeId{1},
                                                synth::ParameterId(synth::ParameterCode::Level)});
        // join blocks until the job has finished and hands over its outcome, so waiting for the
        // worker is part of the measured round trip. The commit below cannot start without that
        // outcome.
        auto result = std::move(*app.state.background_job).join();
        // Clears the finished job so that the next iteration's prepare_design_edit starts from an
        // empty slot.
        app.state.background_job.reset();
        if (!result) {
            bench.SkipWithError(result.error().c_str());
            return;
        }
        auto changed =
            app::commit_prepared_design(app.state, std::get<service::outcome::DesignPrepared>(std::move(*result)).edit);
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_DesignJobRoundTrip128Nodes)->Unit(benchmark::kMillisecond);

void BM_Compile128NodesPeer(benchmark::State& bench) {
    DocumentsBenchState app;
    const synth::Patch patch = wide_patch();
    for (auto _ : bench) {
        // Compiles against the session's allocation history. The patch is built once outside the
        // loop, so neither building it nor its JSON enters the time.
        auto compiled = sound_design::compile_sound_patch(patch, app.state.edit.allocation_history());
        benchmark::DoNotOptimize(compiled);
    }
}
BENCHMARK(BM_Compile128NodesPeer)->Unit(benchmark::kMillisecond);

void BM_LoadFactorySound(benchmark::State& bench) {
    DocumentsBenchState app;
    // The registered range of 0 to 27 fits the narrower type. The peer below runs over the same
    // range, so equal arguments name the same sound.
    const auto index = static_cast<std::uint8_t>(bench.range(0));
    for (auto _ : bench) {
        app::load_factory_sound(app.state, index);
        // Undone at once, so the history stays one entry deep.
        bench.PauseTiming();
        app::undo_design(app.state);
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_LoadFactorySound)->DenseRange(0, 27)->Unit(benchmark::kMillisecond);

void BM_CompileFactoryPatchPeer(benchmark::State& bench) {
    DocumentsBenchState app;
    // The document is fetched once before the loop, which leaves the compile as the peer's whole
    // cost.
    const synth::Patch patch =
        sound_design::current_factory_document(static_cast<sound_design::FactorySound>(bench.range(0)), std::nullopt);
    for (auto _ : bench) {
        auto compiled = sound_design::compile_sound_patch(patch, app.state.edit.allocation_history());
        benchmark::DoNotOptimize(compiled);
    }
}
BENCHMARK(BM_CompileFactoryPatchPeer)->DenseRange(0, 27)->Unit(benchmark::kMillisecond);

// Saves the wide sound as a preset grown to 1 MiB by a sample of its own.
bool save_mib_preset(app::AppState& state, const std::filesystem::path& path) {
    synth::Patch patch = wide_patch();
    synth::SampleSpec sample;
    sample.id = 1;
    patch.samples.push_back(sample);
    constexpr std::uintmax_t kMiB = 1u << 20;
    // The file is tested for existence first because file_size throws on a missing path. Each pass
    // adds 8192 samples and saves the whole preset again, so the loop ends with the first saved
    // size of at least 1 MiB, not exactly at it.
    while (!std::filesystem::exists(path) || std::filesystem::file_size(path) < kMiB) {
        std::vector<float>& pcm = patch.samples.back().pcm;
        // The value comes from the length before the push, giving a ramp of 0, 1/977, 2/977 and so
        // on that stays below 1 and starts over every 977 samples.
        for (std::size_t i = 0; i < 8192; ++i) pcm.push_back(static_cast<float>(pcm.size() % 977) / 977.0f);
        state.document_text = synth::patch_to_json(patch).value();
        app::apply_document_text(state);
        if (!app::save_current_sound(state, path)) return false;
    }
    return true;
}

// The preset in a temporary folder, removed with it.
struct MibPresetFile {
    // Kept beside the file because the open benchmark passes this session's history to
    // open_sound_file.
    DocumentsBenchState app;
    std::filesystem::path folder;
    std::filesystem::path path;
    // Empty means the preset is ready; the benchmarks test it before touching the path.
    std::string error;
    MibPresetFile() {
        // A writable array, since mkdtemp fills in the X characters in place.
        char name[] = "/tmp/orrin-documents-bench-XXXXXX";
        if (::mkdtemp(name) == nullptr) {
            error = "no temporary folder";
            return;
        }
        folder = name;
        path = folder / "wide.bnpreset";
        if (!save_mib_preset(app.state, path)) error = app.state.status;
    }
    // Runs after a failed save as well, because the constructor records the error and does not
    // throw.
    ~MibPresetFile() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

// Its size is reported beside the time; the peer reads the same bytes only.
void BM_OpenSoundFile(benchmark::State& bench) {
    MibPresetFile file;
    if (!file.error.empty()) return bench.SkipWithError(file.error.c_str());
    for (auto _ : bench) {
        auto opened = service::open_sound_file(file.path, file.app.state.engine.history);
        benchmark::DoNotOptimize(opened);
    }
    bench.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file.path));
}
BENCHMARK(BM_OpenSoundFile)->Unit(benchmark::kMillisecond);

void BM_ReadSoundFileBytesPeer(benchmark::State& bench) {
    MibPresetFile file;
    if (!file.error.empty()) return bench.SkipWithError(file.error.c_str());
    for (auto _ : bench) {
        // The file is opened anew in each iteration, so the peer pays for the open as well as the
        // read. The extra parentheses around the first iterator below stop the line from being
        // read as a function declaration.
        std::ifstream in(file.path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadSoundFileBytesPeer)->Unit(benchmark::kMillisecond);

}  // namespace
