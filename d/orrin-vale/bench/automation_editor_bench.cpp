// The automation plot's curve walk over a 4096-point lane at 2048 samples
// beside a per-sample search of the enclosing points, and the tempo plot's
// 2048 samples through the tempo map.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "orrin/vale/views/automation/points/selection.hpp"
#include "orrin/vale/views/automation/tempo/plot.hpp"

namespace orrin::vale::views {
namespace {

std::vector<synth::AutomationPoint> long_lane() {
    std::vector<synth::AutomationPoint> points;
    for (std::uint64_t i = 0; i < 4096; ++i) {
        const auto curve = static_cast<synth::AutomationCurve>(i % 3);
        points.push_back({i * 100, synth::MappingValue::binary32(static_cast<float>(i % 17) + 1.0f), curve});
    }
    return points;
}

void BM_AutomationPlotWalk4096Points(benchmark::State& state) {
    const auto points = long_lane();
    std::vector<double> samples(2048);
    const LaneRange range{0, points.back().frame};
    for (auto _ : state) {
        benchmark::DoNotOptimize(sample_lane(points, range, samples));
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_AutomationPlotWalk4096Points);

// Peer: each sample searches its segment from the start, samples × points.
void BM_AutomationPlotSearchPerSamplePeer(benchmark::State& state) {
    const auto points = long_lane();
    std::vector<double> samples(2048);
    const double span = static_cast<double>(points.back().frame);
    for (auto _ : state) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto frame = static_cast<std::uint64_t>(span * static_cast<double>(i) / 2047.0);
            std::size_t at = 0;
            while (at + 2 < points.size() && points[at + 1].frame <= frame) ++at;
            samples[i] = segment_value(points[at], points[at + 1], frame);
        }
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_AutomationPlotSearchPerSamplePeer);

void BM_TempoPlot2048Samples(benchmark::State& state) {
    app::TempoForm form;
    form.enabled = true;
    form.rows.clear();
    for (int i = 0; i < 64; ++i) {
        form.rows.push_back({std::to_string(i), std::to_string(90 + i % 40), static_cast<std::uint8_t>(i % 3)});
    }
    const auto points = *tempo_preview_points(form);
    const TempoPlotRange range = tempo_plot_range(points);
    std::vector<double> samples(2048);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sample_tempo(points, range.x_max, samples));
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_TempoPlot2048Samples);

}  // namespace
}  // namespace orrin::vale::views
