// The replacement commit the render runs at a block start: a 64-member group
// that commits, and one that the last member's stale generation refuses
// after every other member has been checked.
#include <benchmark/benchmark.h>

#include <memory>
#include <span>

#include "orrin/synth/engine/engine.hpp"

namespace {

using namespace orrin::synth;

// Times ReplacementGroup::commit on its own, with producer and render side driven from one thread.
// Every iteration builds and publishes a fresh 64-member group while the clock is paused, then
// commits it with the clock running. The two benchmarks differ only in whether the last member
// expects a generation its track does not have. The instruments are silent and idle, as no block
// is ever rendered.
class Silent final : public Instrument {
public:
    void note_on(std::uint8_t, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float>, std::span<float>) override {}
    bool is_idle() const override { return true; }
    std::size_t active_voice_count() const override { return 0; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}
};

Engine replaceable_engine_of_64() {
    EngineSpec spec;
    for (int t = 0; t < 64; ++t) {
        TrackSpec track;
        track.instrument = [](const orrin::dsp::SynthesisBudget*,
                              float) -> orrin::Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<Silent>();
        };
        spec.tracks.push_back(std::move(track));
    }
    return std::move(*Engine::enable_track_replacement(Engine::build_unlimited(std::move(spec), 48000.0f), 64, 64));
}

// Builds one replacement per track, in track order, each with its own delay line made for the
// stream's compensated latency. The engine must already have replacement enabled, since the stream
// pointer is dereferenced.
std::unique_ptr<ReplacementGroup> group_of_64(const Engine& engine, bool stale) {
    const ReplacementStream& stream = *engine.replacement_stream();
    auto group = std::make_unique<ReplacementGroup>();
    group->members.reserve(64);
    for (std::uint64_t t = 0; t < 64; ++t) {
        auto line = LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency);
        std::optional<std::uint64_t> expected;
        // One past the track's current generation can never match it. Only track 63 gets an
        // expectation, so the refusal comes after the other 63 members; without one, a member
        // commits however often its track has been replaced before.
        if (stale && t == 63) expected = engine.tracks()[t].generation + 1;
        group->members.push_back(
            ReplacementMember::replace(stream, t, std::make_unique<Silent>(), std::move(*line), expected));
    }
    return group;
}

void run_commits(benchmark::State& state, bool stale) {
    Engine engine = replaceable_engine_of_64();
    ReplacementPublisher publisher = std::move(*engine.replacement_publisher());
    for (auto _ : state) {
        state.PauseTiming();
        // Reclaiming before publishing deals with the previous iteration's group while the clock
        // is stopped, so neither that cleanup nor the building of 64 instruments is measured.
        publisher.producer.reclaim();
        publisher.producer.publish(group_of_64(engine, stale));
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReplacementGroup::commit(engine, nullptr, 0));
    }
    // The loop reclaims at the start of an iteration, so the last group is still outstanding here.
    publisher.producer.reclaim();
}

void BM_CommitGroupOf64(benchmark::State& state) { run_commits(state, false); }
BENCHMARK(BM_CommitGroupOf64);

void BM_RefuseGroupOf64(benchmark::State& state) { run_commits(state, true); }
BENCHMARK(BM_RefuseGroupOf64);

}  // namespace
