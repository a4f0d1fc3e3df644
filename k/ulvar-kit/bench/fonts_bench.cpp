// Loading the CJK font: the system collection as it is and Brotli-compressed,
// with the process's peak resident memory.
#include <brotli/encode.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB. It is the high-water mark of the
// whole process and never falls, so a figure also reflects whatever ran earlier.
double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LoadCjkPlain(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orrin::ulvar::kit::load_font_file(kCollection));
    state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_LoadCjkPlain)->Unit(benchmark::kMillisecond);

void BM_LoadCjkCompressed(benchmark::State& state) {
    // The process id in the name keeps runs at the same time from sharing a file.
    const fs::path path = fs::temp_directory_path() / ("orrin-cjk-bench-" + std::to_string(::getpid()) + ".otf.br");
    {
        // The inner scope frees the plain and packed buffers before the timed loop.
        std::ifstream in(kCollection, std::ios::binary);
        const std::vector<std::uint8_t> plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(plain.size()));
        // Goes in as the capacity of the buffer and comes back as the compressed length; only that
        // many bytes are written.
        std::size_t size = packed.size();
        BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_FONT, plain.size(), plain.data(), &size,
                              packed.data());
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // the loop opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(size));
    }
    for (auto _ : state) benchmark::DoNotOptimize(orrin::ulvar::kit::load_font_file(path));
    state.counters["peak_MiB"] = peak_mib();
    fs::remove(path);
}
BENCHMARK(BM_LoadCjkCompressed)->Unit(benchmark::kMillisecond);

// The whole search as the program runs it, once per process.
void BM_CjkFontDataFirstCall(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orrin::ulvar::kit::cjk_font_data());
    state.counters["peak_MiB"] = peak_mib();
}
// Fixed at one iteration, as the library would otherwise repeat the call and average later calls
// with the first.
BENCHMARK(BM_CjkFontDataFirstCall)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
