// One 256-frame engine block with 1, 8 and 32 tracks of a constant-level
// instrument: plain, with every track also ringing an old tail, and with a
// staged instrument on every track. Reported per block and per track-frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <vector>

#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/block.hpp"

namespace {

using namespace orrin::synth;

// Times render_block on an engine whose instruments only write or add a constant, so little of the
// figure is synthesis. The tracks are built first, then each instrument is marked as sounding and,
// depending on the variant, given a staged renderer or replaced through a published group; only
// the block loop is timed. The staged renderer writes frames into its own arrays and exposes the
// kept ones as spans, while the plain one adds into the buffers it is handed.
class StagedLevel final : public StagedBlockRender {
public:
    void begin(const TransportState&, std::size_t) override { kept_ = 0; }
    StagedFrameReport render_frame() override {
        left_[kept_] = right_[kept_] = 0.01f;
        ++kept_;
        return {};
    }
    void finish() override {}
    // Drops the newest frame by shortening the count; its samples stay in the arrays until the
    // next render_frame overwrites them. At least one frame must be kept, because the count is
    // unsigned.
    void roll_back() override { --kept_; }
    StagedOutput staged_output() const override {
        return {std::span(left_).first(kept_), std::span(right_).first(kept_), kept_, false};
    }

private:
    // Sized for the 256-frame block used below. kept_ indexes both arrays, so no more than 256
    // frames may be kept between two begin calls.
    std::array<float, 256> left_{};
    std::array<float, 256> right_{};
    std::size_t kept_ = 0;
};

class Level final : public Instrument {
public:
    bool idle = true;
    // Not owned; stays null except in the staged variant, where the benchmark function holds the
    // object while blocks are rendered.
    StagedLevel* staged = nullptr;
    StagedBlockRender* staged_render() override { return staged; }
    void note_on(std::uint8_t, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float> left, std::span<float> right) override {
        for (float& s : left) s += 0.01f;
        for (float& s : right) s += 0.01f;
    }
    bool is_idle() const override { return idle; }
    std::size_t active_voice_count() const override { return idle ? 0 : 1; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}
};

enum Variant : int { kPlain = 0, kOldTails = 1, kStaged = 2 };

void BM_EngineBlock(benchmark::State& state) {
    const auto tracks = static_cast<std::size_t>(state.range(0));
    const auto variant = static_cast<Variant>(state.range(1));
    EngineSpec spec;
    for (std::size_t t = 0; t < tracks; ++t) {
        TrackSpec track;
        track.instrument = [](const orrin::dsp::SynthesisBudget*,
                              float) -> orrin::Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<Level>();
        };
        spec.tracks.push_back(std::move(track));
    }
    Engine engine =
        std::move(*Engine::enable_track_replacement(Engine::build_unlimited(std::move(spec), 48000), 2, 64));
    std::vector<std::unique_ptr<StagedLevel>> staged;
    for (const Track& t : engine.tracks()) {
        // The cast holds because the factory above makes nothing but Level.
        auto& level = static_cast<Level&>(*t.instrument);
        level.idle = false;
        // The vector may move its unique_ptrs as it grows, but the objects they own stay put, so
        // the raw pointer remains valid.
        if (variant == kStaged) level.staged = staged.emplace_back(std::make_unique<StagedLevel>()).get();
    }
    std::optional<ReplacementPublisher> publisher = engine.replacement_publisher();
    if (variant == kOldTails) {
        const ReplacementStream& stream = publisher->stream.get();
        auto group = std::make_unique<ReplacementGroup>();
        for (std::size_t t = 0; t < tracks; ++t) {
            auto next = std::make_unique<Level>();
            // The replaced instrument was set to non-idle above and nothing changes that, so it
            // rings on beside its replacement: 8 tracks keep 16 instruments sounding.
            next->idle = false;
            group->members.push_back(ReplacementMember::replace(
                stream, t, std::move(next), std::move(*LatencyDelay::create(nullptr, 0, stream.compensated_latency))));
        }
        // Published once, before the loop, so the swap belongs to the first rendered block and the
        // following ones carry the tails.
        publisher->producer.publish(std::move(group));
    }
    std::vector<float> left(256), right(256);
    for (auto _ : state) {
        benchmark::DoNotOptimize(render_block(engine, {.left = left, .right = right}));
        benchmark::ClobberMemory();
    }
    // kIsRate divides the count by the elapsed time and kInvert turns that into time per
    // track-frame. With 8 tracks, one block counts as 8 * 256 = 2048 track-frames.
    state.counters["ns_per_track_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(tracks) * 256.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineBlock)->ArgNames({"tracks", "variant"})->ArgsProduct({{1, 8, 32}, {kPlain, kOldTails, kStaged}});

}  // namespace
