// Opening a 256 MiB sealed container: one SHA-256 pass over the bytes and no
// copy of the sections.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "orrin/synth/project/document/sealed.hpp"

namespace {

using orrin::synth::SealedDocument;

// 0x10000000 is 256 MiB, so this cap leaves 1 MiB of room above the container built below.
constexpr std::uint64_t kLimit = 0x10100000;

void BM_SealedDocumentDecode(benchmark::State& state) {
    const std::vector<std::uint8_t> first(SealedDocument::kMaxFirstSection, 0x11);
    // The second section takes what the first and the overhead leave of 256 MiB (256 << 20 =
    // 268435456 bytes), so resizing the first keeps the total.
    const std::vector<std::uint8_t> second((std::size_t{256} << 20) - first.size() - SealedDocument::kOverhead, 0x22);
    // Sealed before the loop, so encoding stays out of the timing.
    const auto bytes = SealedDocument::encode("BNTEMPO\n", 1, first, second, kLimit).value();
    for (auto _ : state) {
        auto sections = SealedDocument::decode(bytes, "BNTEMPO\n", 1, kLimit);
        benchmark::DoNotOptimize(sections);
    }
    // Throughput counts the whole container, overhead included, once per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_SealedDocumentDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
