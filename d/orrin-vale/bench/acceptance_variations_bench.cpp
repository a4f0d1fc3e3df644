// Wall time of the variations create and replay pair and of the portable
// preset create, each in a fresh temporary folder, beside the MIDI-timed pair.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/service/timed_input/acceptance.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/vale/acceptance/acceptance_portable.hpp"
#include "orrin/vale/acceptance/acceptance_variations.hpp"

namespace {

namespace app = orrin::vale::app;
namespace fs = std::filesystem;

// Owns one temporary folder for one iteration. The object is declared inside the timed loop, so
// making and deleting the folder count towards the result, here and in the MIDI-timed peer alike.
struct ScratchFolder {
    fs::path root;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "orrin-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) root = pattern;
    }
    ~ScratchFolder() { fs::remove_all(root); }
};

// Peer: BM_MidiTimedPair below.
void BM_VariationsPair(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        const ScratchFolder scratch;
        // The root already exists, so the create is given a path below it that is not there yet.
        const fs::path dir = scratch.root / "made";
        if (!app::variations_acceptance_create(dir, "init", rate, "X1") || !app::variations_acceptance_replay(dir)) {
            state.SkipWithError("variations pair failed");
            return;
        }
    }
}
BENCHMARK(BM_VariationsPair)->Arg(8000)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: BM_MidiTimedPair below.
void BM_PortablePresetCreate(benchmark::State& state) {
    // The patch and the preset text are built once, before the loop, so their cost is not
    // measured.
    const std::string patch =
        orrin::synth::validated_patch_to_json(orrin::service::fixture_patch("init").value()).value();
    // The patch is already JSON text, so it is spliced in without quotes and becomes a nested
    // object. Quoting it would turn it into a string.
    const std::string text =
        R"({"version":1,"metadata":{"title":"Glass pad","description":"","tags":[],"favorite":false},"patch":)" +
        patch + R"(,"recipe":null,"creation":{"brief":"pad","seed":7}})";
    for (auto _ : state) {
        const ScratchFolder scratch;
        const fs::path preset = scratch.root / "source.bnpreset";
        // The stream is a temporary that closes at the end of this statement, so the whole preset
        // is on disk before the create opens it. The write itself is timed.
        std::ofstream(preset, std::ios::binary) << text;
        const auto made = app::portable_preset_acceptance_create(scratch.root / "made", preset, 8000);
        if (!made) {
            state.SkipWithError(made.error().message().c_str());
            return;
        }
    }
}
BENCHMARK(BM_PortablePresetCreate)->Unit(benchmark::kMillisecond)->UseRealTime();

// This peer runs at 48000 only, so the 48000 row of BM_VariationsPair is the one to set beside it.
void BM_MidiTimedPair(benchmark::State& state) {
    for (auto _ : state) {
        const ScratchFolder scratch;
        const std::string dir = (scratch.root / "made").string();
        // The replay runs only when the create succeeded, because the operator stops at the first
        // failure.
        if (!orrin::service::midi_timed_acceptance_create(dir, 48000, "X1") ||
            !orrin::service::midi_timed_acceptance_replay(dir)) {
            state.SkipWithError("MIDI-timed pair failed");
            return;
        }
    }
}
BENCHMARK(BM_MidiTimedPair)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
