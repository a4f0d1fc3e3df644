// Offline voice rendering with 1, 2 and 4 workers against the serial path,
// for 16 and 64 voices, side by side in one run: compare each pool's frames
// per second with the serial row of the same voice count. Every voice does
// the same fixed work per frame, a stand-in for a modular voice.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "orrin/synth/offline/voices/voice_renderer.hpp"

namespace {

using namespace orrin::synth;

class BusyVoices final : public OfflineVoices {
public:
    explicit BusyVoices(std::size_t count) : phase_(count, 0.0) {}
    std::size_t voice_count() const noexcept override { return phase_.size(); }
    bool sounding(std::size_t) const noexcept override { return true; }
    std::size_t render(std::size_t v, std::span<float> l, std::span<float> r) noexcept override {
        double p = phase_[v];
        const double step = 0.001 * static_cast<double>(v + 1);
        for (std::size_t j = 0; j < l.size(); ++j) {
            double s = 0.0;
            for (int k = 1; k <= 16; ++k) s += std::sin(p * k) / k;  // a few partials of work
            p += step;
            l[j] += static_cast<float>(s);
            r[j] += static_cast<float>(-s);
        }
        phase_[v] = p;
        return l.size();
    }

private:
    std::vector<double> phase_;
};

// Arguments: voices, workers (0 = serial).
void BM_OfflineVoices(benchmark::State& state) {
    const auto voices = static_cast<std::size_t>(state.range(0));
    const auto workers = static_cast<std::size_t>(state.range(1));
    BusyVoices v(voices);
    OfflineVoiceScratch scratch(workers == 0 ? nullptr : *build_render_pool(workers), voices);
    std::vector<float> left(1024), right(1024);
    for (auto _ : state) {
        OfflineVoiceRenderer::render(v, scratch, left, right);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(left.size()));
    state.SetLabel(workers == 0 ? "serial" : std::to_string(workers) + " workers");
}
BENCHMARK(BM_OfflineVoices)->ArgsProduct({{16, 64}, {0, 1, 2, 4}})->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
