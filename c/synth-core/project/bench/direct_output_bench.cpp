// The device callback's render step of a direct output (512 frames, 8 tracks
// of a sounding constant-level instrument, frame clock and output scope on)
// next to a bare engine render of the same design, timed alternately in one
// run. The `overhead_ratio` counter is render step time / bare render time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/output/direct/render_state.hpp"

namespace {

using namespace orrin::synth;
using Clock = std::chrono::steady_clock;

// Does almost no work of its own, so the cost of the surrounding render step stands out. Note
// events are ignored, yet it reports one active voice and never goes idle, so it counts as
// sounding without a note-on.
class Level final : public Instrument {
public:
    void note_on(std::uint8_t, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float> left, std::span<float> right) override {
        // Adds to the buffer instead of overwriting it, so what is already there is kept.
        for (float& s : left) s += 0.01f;
        for (float& s : right) s += 0.01f;
    }
    bool is_idle() const override { return false; }
    std::size_t active_voice_count() const override { return 1; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}
};

// Called once for each side, so both engines get their own instruments but the same design.
EngineSpec level_spec(std::size_t tracks) {
    EngineSpec spec;
    for (std::size_t t = 0; t < tracks; ++t) {
        TrackSpec track;
        track.instrument = [](const orrin::dsp::SynthesisBudget*,
                              float) -> orrin::Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<Level>();
        };
        spec.tracks.push_back(std::move(track));
    }
    return spec;
}

void BM_RenderChunkNextToBareRender(benchmark::State& state) {
    constexpr std::size_t kFrames = 512;
    constexpr std::size_t kTracks = 8;
    OutputRequest request;
    request.waveform_capture = true;
    request.config.frame_clock = orrin::pcm::AudioClockBounds{std::chrono::milliseconds(50), std::chrono::seconds(1)};
    DirectRenderConfiguration configuration{OutputDesign::fresh(level_spec(kTracks)), request, std::nullopt};
    auto prepared = prepare_render_state(configuration, 48000);
    if (!prepared) {
        state.SkipWithError(prepared.error().message().c_str());
        return;
    }
    // A reference into what `prepared` owns, so `prepared` must stay alive for the whole loop.
    orrin::cpal::OutputRenderState& chunk = **prepared;
    Engine bare = Engine::build_unlimited(level_spec(kTracks), 48000);

    std::vector<float> left(kFrames), right(kFrames);
    Clock::duration in_chunk{}, in_bare{};
    for (auto _ : state) {
        // Both renders run in every iteration on the same buffers, so a slow change in the
        // machine's speed touches both sums alike. The middle reading ends the first span and
        // starts the second. Reading the host clock for the argument counts towards the render
        // step.
        const auto t0 = Clock::now();
        chunk.render_chunk(left, right, orrin::pcm::HostInstant::now());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(left.data());
        const auto rendered = render_block(bare, {.left = left, .right = right});
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(rendered);
        in_chunk += t1 - t0;
        in_bare += t2 - t1;
    }
    // The averages are worked out here because the library's own time per iteration covers both
    // renders and the clock readings together.
    const auto n = static_cast<double>(state.iterations());
    const double chunk_ns = std::chrono::duration<double, std::nano>(in_chunk).count() / n;
    const double bare_ns = std::chrono::duration<double, std::nano>(in_bare).count() / n;
    state.counters["render_chunk_ns"] = chunk_ns;
    state.counters["bare_render_ns"] = bare_ns;
    // A render step of 1200 ns beside a bare render of 1000 ns gives 1.2. If the bare time came
    // out as zero, the ratio is reported as 0 instead of dividing by it.
    state.counters["overhead_ratio"] = bare_ns > 0 ? chunk_ns / bare_ns : 0.0;
}
BENCHMARK(BM_RenderChunkNextToBareRender);

}  // namespace
