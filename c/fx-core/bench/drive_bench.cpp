// The harmonic drive per stereo frame at 48 kHz with every band's curve at
// rest (one curve evaluated per shaped sample) beside the same drive held
// mid-blend (all three curves evaluated and weighted).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/multiband/drive.hpp"

namespace orrin::fx {
namespace {

constexpr std::size_t kBlock = 1024;

void drive(benchmark::State& state, bool blending) {
    std::vector<double> controls;
    for (const auto& d : effect_parameter_descriptors(EffectKind::plain(EffectKindCode::HarmonicDrive))) {
        controls.push_back(d.default_value);
    }
    HarmonicDrive d = harmonic_drive_new(controls, 48000.0f);
    if (blending) {
        // Value on target: the weights stay between 0 and 1 for good.
        for (DriveBand& band : d.bands) {
            for (filter::ParameterRamp& r : band.curves) r.value = r.target = 1.0 / 3.0;
        }
    }
    std::vector<StereoFrame> in(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        in[i] = {static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * t)),
                 static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 97.0 * t))};
    }
    for (auto _ : state) {
        for (const StereoFrame f : in) benchmark::DoNotOptimize(harmonic_drive_process(d, f));
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(drive, single_curve, false);
BENCHMARK_CAPTURE(drive, three_curves_blending, true);

}  // namespace
}  // namespace orrin::fx
