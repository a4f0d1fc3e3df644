/*
 * Times a musical clock's conversions from frame to beat and from beat to frame, over a shared map
 * of 64 tempo points.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "orrin/rhythm/clock/tempo.hpp"

namespace {

using namespace orrin::rhythm;

// A map with every curve kind, so that conversions exercise log1p, expm1 and plain steps.
std::shared_ptr<const TempoMap> bench_map() {
    std::vector<TempoPoint> points;
    for (int j = 0; j < 64; ++j) {
        // Points lie four beats apart, up to beat 252, with tempos from 90 to 160 BPM.
        points.push_back({4.0 * j, 90.0 + 7.0 * (j % 11), static_cast<TempoCurve>(j % 3)});
    }
    return std::make_shared<const TempoMap>(*TempoMap::create(points));
}

void FramesToBeats(benchmark::State& state) {
    const auto clock = *MusicalClock::create(bench_map(), 0, 0.0, 48000);
    std::uint64_t frame = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(clock.beat_at_frame(frame));
        // The stride varies the input and wraps after 120 seconds' worth of frames.
        frame = (frame + 4093) % (48000ull * 120);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetLabel("frames to beats conversions");
}
BENCHMARK(FramesToBeats);

void FrameAtBeat(benchmark::State& state) {
    const auto clock = *MusicalClock::create(bench_map(), 0, 0.0, 48000);
    double beat = 0.5;
    for (auto _ : state) {
        // The bisection takes up to 25 steps over this range. Beats stay below 202, which the map
        // reaches well within 600 seconds.
        benchmark::DoNotOptimize(clock.frame_at_beat(0, 48000ull * 600, beat));
        beat = beat > 200.0 ? 0.5 : beat + 1.37;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(FrameAtBeat);

}  // namespace
