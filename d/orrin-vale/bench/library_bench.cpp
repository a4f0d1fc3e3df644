// The sound library's completion and a capture's round trip on a headless
// session, each beside the store operation it is built around (the peer).
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "headless_app.hpp"
#include "orrin/vale/state/library.hpp"
#include "orrin/vale/state/variations.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale;
namespace fs = std::filesystem;

struct LibraryBenchState : HeadlessApp {
    fs::path root;

    LibraryBenchState() {
        std::string pattern = (fs::temp_directory_path() / "orrin-library-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) root = pattern;
        (void)state.library.set_folder((root / "presets").string());
    }
    ~LibraryBenchState() {
        if (!root.empty()) fs::remove_all(root);
    }
    LibraryBenchState(const LibraryBenchState&) = delete;
    LibraryBenchState& operator=(const LibraryBenchState&) = delete;
};

// A listing of `count` presets as a refresh reads them.
infra::PresetLibrary listing_of(const std::string& folder, std::size_t count) {
    infra::PresetLibrary listing{folder, {}, {}};
    for (std::size_t i = 0; i < count; ++i) {
        infra::PresetEntry entry;
        entry.identity.file_name = "preset-" + std::to_string(100000 + i) + ".bnpreset";
        entry.metadata = {"Sound " + std::to_string(i), "A library sound", {"pad", "warm"}, i % 7 == 0};
        entry.search_text = "sound " + std::to_string(i) + " a library sound pad warm";
        entry.digest[0] = static_cast<std::uint8_t>(i);
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

// The completion of a 1,000-entry refresh with the last entry selected: the
// listing installed and the selection looked up and reloaded. The listing's
// copy is in both loops.
void BM_ApplyRefreshOutcome1000(benchmark::State& bench) {
    LibraryBenchState app;
    const infra::PresetLibrary listing = listing_of(app.state.library.folder().value(), 1000);
    app.state.panels.sound_metadata.load(listing.entries.back());
    for (auto _ : bench) {
        auto slot = std::make_shared<service::JobSlot<service::PreparationOutcome>>();
        slot->store(service::PreparationOutcome(
            service::outcome::LibraryChanged{listing, "Library refreshed", app.state.library.identity(), {}}));
        app.state.background_job.emplace(std::move(slot), nullptr);
        app::apply_variation_replay(app.state);
        benchmark::DoNotOptimize(app.state.status);
    }
}
BENCHMARK(BM_ApplyRefreshOutcome1000)->Unit(benchmark::kMicrosecond);

void BM_ReplaceListing1000Peer(benchmark::State& bench) {
    LibraryBenchState app;
    const infra::PresetLibrary listing = listing_of(app.state.library.folder().value(), 1000);
    for (auto _ : bench) {
        infra::PresetLibrary copy = listing;
        benchmark::DoNotOptimize(app.state.library.replace_listing(app.state.library.identity(), std::move(copy)));
    }
}
BENCHMARK(BM_ReplaceListing1000Peer)->Unit(benchmark::kMicrosecond);

// Save the current sound to a real folder: the action queues the job, which
// writes the preset and lists the folder; the completion installs the
// listing and selects the new sound. The folder grows by one preset an
// iteration, so the run is cut at 300 of the store's 4096.
void BM_CaptureRoundTrip(benchmark::State& bench) {
    LibraryBenchState app;
    for (auto _ : bench) {
        app.state.panels.sound_metadata.reset_with_name("Captured");
        if (auto refused = app::queue_library_operation(
                app.state, service::library_op::Capture{app.state.panels.sound_metadata.to_metadata().value(),
                                                        app.state.edit.current(), std::nullopt})) {
            bench.SkipWithError(refused->c_str());
            return;
        }
        while (!app.state.background_job->is_finished()) std::this_thread::yield();
        app::apply_variation_replay(app.state);
        if (app.state.status != "Captured sound saved in the library") {
            bench.SkipWithError(app.state.status.c_str());
            return;
        }
    }
}
BENCHMARK(BM_CaptureRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(300);

// The store's capture alone, on this thread, of the same sound.
void BM_CaptureStorePeer(benchmark::State& bench) {
    LibraryBenchState app;
    const std::string folder = app.state.library.folder().value();
    auto document = sound_design::PresetDocument::create({"Captured", "", {}, false}, app.state.edit.current()).value();
    for (auto _ : bench) {
        auto change = infra::PresetLibrary::capture(folder, document);
        if (!change) {
            bench.SkipWithError(change.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(change);
    }
}
BENCHMARK(BM_CaptureStorePeer)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
