// The work accounting the render runs at every block end: the current work
// of 64 modelled tracks and the first exceeded limit of a 19-limit budget.
#include <benchmark/benchmark.h>

#include <memory>
#include <span>

#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/instrument/contract/replacement_profile.hpp"

namespace {

using namespace orrin::synth;

// Times the work accounting alone, without rendering any audio: one benchmark sums the current
// work of a 64-track engine, the other checks such a sum against a budget. The instrument here
// supplies just what accounting reads, a work model with 1000 in every counter and a fixed voice
// count. Both benchmarks build their engine before the timed loop.
class Modelled final : public Instrument {
public:
    explicit Modelled(std::uint64_t voices) : voices_(voices) { profile_.work.counters.fill(1000); }
    const ReplacementProfile* replacement_profile() const override { return &profile_; }
    void note_on(std::uint8_t, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float>, std::span<float>) override {}
    bool is_idle() const override { return voices_ == 0; }
    std::size_t active_voice_count() const override { return voices_; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}

private:
    std::uint64_t voices_;
    ReplacementProfile profile_;
};

Engine engine_of_64() {
    EngineSpec spec;
    for (std::uint64_t t = 0; t < 64; ++t) {
        TrackSpec track;
        // t is captured by value because the factory runs inside build_unlimited, after this loop
        // has ended.
        track.instrument = [t](const orrin::dsp::SynthesisBudget*,
                               float) -> orrin::Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            // Voice counts cycle from 0 to 7, so 8 of the 64 tracks are idle and the engine sounds
            // 8 * 28 = 224 voices in total.
            return std::make_unique<Modelled>(t % 8);
        };
        spec.tracks.push_back(std::move(track));
    }
    return Engine::build_unlimited(std::move(spec), 48000.0f);
}

void BM_CurrentWork64Tracks(benchmark::State& state) {
    const Engine engine = engine_of_64();
    for (auto _ : state) benchmark::DoNotOptimize(engine.current_work());
}
BENCHMARK(BM_CurrentWork64Tracks);

void BM_FirstExceeded(benchmark::State& state) {
    const WorkCounts work = engine_of_64().current_work().value();
    WorkBudget limits;
    // A 64-bit count cannot exceed UINT64_MAX, which leaves the last limit as the only one that
    // can be exceeded; a search from the front has to pass all the others first.
    for (auto& limit : limits.limits) limit = UINT64_MAX;
    limits.limits.back() = 1;
    for (auto _ : state) benchmark::DoNotOptimize(limits.check(work));
}
BENCHMARK(BM_FirstExceeded);

}  // namespace
