// Automation bakes and documents: 65,536 points on 16 lanes of one filter
// cutoff baked into about 1,000,000 commands, and ".bnauto" encode and
// decode (which bakes) in MB/s of file bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include "orrin/synth/automation/curves/bake.hpp"
#include "orrin/synth/automation/document/document.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace {

using namespace orrin::synth;

// The totals follow from these four: 16 lanes of 4,096 points make 65,536 points, and at 15 frames
// each they span 983,040 frames, which at one command per frame is the roughly one million
// commands of a bake.
constexpr std::uint64_t kLanes = 16;
constexpr std::uint64_t kPointsPerLane = 4096;
constexpr std::uint64_t kSpacing = 15;  // one command per frame along each ramp
constexpr std::uint32_t kQuantum = 1;

// The take is validated with an empty command list, so the commands counted after a bake come from
// the lanes.
PerformanceProject project() {
    SceneDescription d;
    d.tracks = {SceneTrack{
        InstrumentSpec{ModularInstrumentSpec{*compile::compile_patch(presets::warm_poly(), nullptr, nullptr)}, 8},
        std::nullopt, 1.0f}};
    TakeMetadata m;
    // 16 * 4096 * 15 = 983,040 frames. The last point of the last lane lies at 65,535 * 15 =
    // 983,025, so all points fall inside the take; raising the lane or point count moves the end
    // along with them.
    m.end_frame = kLanes * kPointsPerLane * kSpacing;
    m.closed = true;
    return *PerformanceProject::create(*SavedScene::capture(48000, std::move(d), {}), *Take::validate(m, {}),
                                       std::nullopt);
}

// Lanes on the same control one after another, a frame apart.
std::vector<AutomationLane> lanes() {
    const ParameterId cutoff = *ParameterId::parse("cutoff");
    std::vector<AutomationLane> out;
    for (std::uint64_t l = 0; l < kLanes; ++l) {
        AutomationLane lane{{0, 0, 4, cutoff.code_byte(), cutoff.index()}, {}};
        for (std::uint64_t p = 0; p < kPointsPerLane; ++p) {
            // Even points ramp linearly and odd ones exponentially, while point 4095, the last of
            // its lane, is a step because no further point of that lane follows to ramp towards.
            const auto curve = p + 1 == kPointsPerLane
                                   ? AutomationCurve::Step
                                   : (p % 2 ? AutomationCurve::Exponential : AutomationCurve::Linear);
            // Lane 0 ends at 4095 * 15 = 61,425 and lane 1 starts at 61,440, so lanes sharing this
            // one control never overlap in time. Values cycle through 200, 500, up to 2000;
            // neighbours always differ, so each ramp moves, and all stay above zero, as an
            // exponential ramp needs.
            lane.points.push_back({(l * kPointsPerLane + p) * kSpacing,
                                   MappingValue::binary32(200.0f + static_cast<float>(p % 7) * 300.0f), curve});
        }
        out.push_back(std::move(lane));
    }
    return out;
}

void BM_AutomationBake(benchmark::State& state) {
    const PerformanceProject p = project();
    const auto l = lanes();
    std::size_t commands = 0;
    for (auto _ : state) {
        auto baked = bake_lanes(p, l, kQuantum);
        commands = baked->take().commands().size();
        benchmark::DoNotOptimize(baked);
    }
    state.counters["commands"] = static_cast<double>(commands);
    // Items are baked commands, not points, so the printed rate is commands per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * commands));
}

void BM_AutomationDocumentEncode(benchmark::State& state) {
    const PerformanceProject p = project();
    const auto l = lanes();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto file = AutomationDocument::encode(p, l, kQuantum);
        bytes = file->size();
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_AutomationDocumentDecode(benchmark::State& state) {
    // Encoded once before the loop, so only decoding is timed, and its rate is counted over the
    // same kind of bytes as the encode benchmark.
    const auto file = *AutomationDocument::encode(project(), lanes(), kQuantum);
    for (auto _ : state) {
        auto document = AutomationDocument::decode(file);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

}  // namespace

BENCHMARK(BM_AutomationBake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomationDocumentEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomationDocumentDecode)->Unit(benchmark::kMillisecond);
