/*
 * Times a preset library's folder listing and a capture, using real files under the temporary
 * directory. Each benchmark owns one Folder for its whole run and builds its documents from a
 * decoded golden preset with new metadata. Setup failures abort the process, while a failed
 * capture is reported through the benchmark state.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "golden_presets.hpp"
#include "orrin/infra/preset_store/library.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orrin::infra;

// A library folder under the temporary folder, removed with the object.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "preset-bench-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so the buffer must be writable and path_
        // may be taken from it only after this call.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~Folder() { fs::remove_all(path_); }
    // A copy would share the directory, and whichever object died first would delete it under the
    // other.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

PresetDocument small_preset(const std::string& title) {
    PresetDocument document = orrin::sound_design::decode_preset(orrin::sound_design::testing::kGoldenPlain).value();
    if (!document.set_metadata(Metadata{title, "A small pad", {"pad", "warm"}, false})) std::abort();
    return document;
}

// The listing of a folder of small presets with distinct titles.
void BM_Refresh(benchmark::State& state) {
    const Folder folder;
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        const std::string bytes = orrin::sound_design::encode_preset(small_preset("Pad " + std::to_string(i))).value();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before any listing reads the file.
        std::ofstream(fs::path(folder.path()) / ("p" + std::to_string(i) + ".bnpreset"), std::ios::binary) << bytes;
    }
    for (auto _ : state) benchmark::DoNotOptimize(PresetLibrary::refresh(folder.path()));
    // Counts files, not listings: 10 iterations over 1000 presets report 10,000 items.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Refresh)->Arg(1000)->Arg(4096)->Unit(benchmark::kMillisecond);

// One capture into a small library: the lock, two listings, the write and
// its two flushes to disk.
void BM_Capture(benchmark::State& state) {
    const Folder folder;
    const PresetDocument document = small_preset("Captured");
    for (auto _ : state) {
        if (!PresetLibrary::capture(folder.path(), document)) state.SkipWithError("capture failed");
        state.PauseTiming();
        // Deleting the captured preset with the clock stopped keeps the library from growing with
        // the iteration count. Files with other extensions stay.
        for (const auto& item : fs::directory_iterator(folder.path())) {
            if (item.path().extension() == ".bnpreset") fs::remove(item.path());
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMicrosecond);

}  // namespace
