// Windowed-sinc reads per second for each family and tier, one at a time versus
// four and eight at a time. Eight voices play a 48000-frame stereo source from
// random starting points, each advancing by the rate per output frame; rate 1
// reads one bandwidth block, rate 1.3 blends two.
#include "orrin/dsp/sinc/read.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using orrin::CpuTier;
using orrin::dsp::KernelFamily;
using orrin::dsp::SincFrame;
using orrin::dsp::SincKernel;
using orrin::dsp::SincRead;

constexpr std::size_t kFrames = 48000;
// The batch code in run() depends on this value: the four-read loop steps through the voices in
// fours, and read8 receives the whole array.
constexpr std::size_t kVoices = 8;

struct Fixture {
    std::vector<float> left, right;
    std::vector<double> starts;

    Fixture() {
        // The fixed seed gives every run of the same build the same samples and starting points.
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
        // Starting points lie between frame 40 and the middle of the source, so even at rate 1.3 a
        // voice advances more than 18000 output frames before it first wraps.
        std::uniform_real_distribution<double> position(40.0, kFrames / 2.0);
        for (std::size_t i = 0; i < kFrames; ++i) {
            left.push_back(sample(rng));
            right.push_back(sample(rng));
        }
        for (std::size_t i = 0; i < kVoices; ++i) {
            starts.push_back(position(rng));
        }
    }
};

const Fixture& fixture() {
    // Built on the first call, which run() makes before its timed loop, and then shared by all the
    // benchmarks.
    static const Fixture f;
    return f;
}

void run(benchmark::State& state, const SincKernel& set, int batch, double rate) {
    const Fixture& f = fixture();
    std::array<double, kVoices> positions;
    // Working copy: the shared fixture stays unchanged and each run begins at the same positions.
    std::copy(f.starts.begin(), f.starts.end(), positions.begin());
    std::array<SincRead, kVoices> reads;
    for (std::size_t v = 0; v < kVoices; ++v) {
        // The position of 0.0 is only a filler; the loop below sets it before every read.
        reads[v] = {f.left, f.right, 0.0, rate};
    }
    float sink = 0.0f;
    for (auto _ : state) {
        // One output frame of every voice.
        for (std::size_t v = 0; v < kVoices; ++v) {
            reads[v].position = positions[v];
            // The current position is stored before it advances, so the first read is at the
            // starting point itself. The test looks at the old position, so one read can land just
            // past 47960: at rate 1.3, 47959.5 moves to 47960.8, is read there, and then returns
            // to the start. More than 38 frames still remain after it.
            positions[v] = positions[v] < kFrames - 40.0 ? positions[v] + rate : f.starts[v];
        }
        if (batch == 1) {
            for (std::size_t v = 0; v < kVoices; ++v) {
                const SincFrame r = set.read(f.left, f.right, false, reads[v].position, rate);
                sink += r.left + r.right;
            }
        } else if (batch == 4) {
            for (std::size_t v = 0; v < kVoices; v += 4) {
                const auto r = set.read4(std::span<const SincRead, 4>(reads.data() + v, 4), false);
                // Using one channel from the first and last results feeds the sink with little
                // added work.
                sink += r[0].left + r[3].right;
            }
        } else {
            const auto r = set.read8(reads, false);
            sink += r[0].left + r[7].right;
        }
        benchmark::DoNotOptimize(sink);
    }
    // Every batch size performs eight reads per iteration, so the rates compare directly.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kVoices));
}

// Registers every family, tier and batch size the processor can run; the
// ordered family has AVX-512F only for eight reads.
int register_all() {
    for (const KernelFamily family : {KernelFamily::ordered, KernelFamily::balanced}) {
        const char* family_label = family == KernelFamily::ordered ? "ordered" : "balanced";
        for (const CpuTier tier : {CpuTier::baseline, CpuTier::avx, CpuTier::avx512f}) {
            for (const int batch : {1, 4, 8}) {
                for (const bool addressing : {false, true}) {
                    // The addressing routine exists only for eight reads. With this test and the
                    // next, the ordered family yields 10 combinations and the balanced one 12,
                    // which at two rates makes 44 benchmarks.
                    if (addressing && batch != 8) {
                        continue;
                    }
                    if (family == KernelFamily::ordered && tier == CpuTier::avx512f && batch != 8) {
                        continue;
                    }
                    auto set = SincKernel::for_tier(family, tier, addressing ? CpuTier::avx512f : CpuTier::baseline);
                    for (const double rate : {1.0, 1.3}) {
                        std::string name = std::string("SincReads/") + family_label + "/" + orrin::cpu_tier_name(tier) +
                                           "/batch" + std::to_string(batch) + (addressing ? "/addressed" : "") +
                                           (rate == 1.0 ? "/rate1" : "/rate1.3");
                        // The lambda runs after this function has returned, so it captures by
                        // value. An empty set is still registered and reports itself as skipped,
                        // which keeps the list of names the same on every processor.
                        benchmark::RegisterBenchmark(name.c_str(), [set, batch, rate](benchmark::State& state) {
                            if (!set) {
                                state.SkipWithError("processor cannot run this tier");
                                return;
                            }
                            run(state, *set, batch, rate);
                        });
                    }
                }
            }
        }
    }
    return 0;
}

// Exists for its initialiser, which registers the benchmarks during static initialisation.
const int registered = register_all();

}  // namespace
