/*
 * Assembles outputs from fake two-track engines and looks at which parts come out. One test
 * follows the schedule capacity into the ring sizes, one switches many options on and renders a
 * slice to see a pushed command arrive, and one makes a single piece fail at a time to pin its
 * error text. Creation takes over the engine it is given, so each attempt builds a new one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_instrument.hpp"
#include "orrin/synth/output/prepared_output.hpp"

namespace orrin::synth {
namespace {

// Both tracks get a FakeInstrument whatever budget or rate their factory receives. With
// replaceable set, the finished engine is moved through enable_track_replacement, whose result is
// dereferenced directly, so that step has to succeed for these arguments.
Engine engine(bool replaceable) {
    EngineSpec spec;
    for (int t = 0; t < 2; ++t) {
        TrackSpec track;
        track.instrument = [](const dsp::SynthesisBudget*,
                              float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<testing::FakeInstrument>();
        };
        spec.tracks.push_back(std::move(track));
    }
    Engine built = Engine::build_unlimited(std::move(spec), 48000);
    if (!replaceable) return built;
    return std::move(*Engine::enable_track_replacement(std::move(built), 2, 64.0f));
}

TEST(PreparedOutput, SizesTheRingsAndLiveInputPassesFromTheScheduleCapacity) {
    // A capacity of 0 picks the default of 1024, and other values round up to a power of two: 100
    // becomes 128, while 16384 stays as it is. A capacity of 1 still gets two slots. The passes
    // level off, since 1024 and 16384 slots both give 4.
    const struct {
        std::uint64_t capacity;
        std::uint64_t slots;
        std::uint64_t passes;
    } cases[] = {{0, 1024, 4}, {100, 128, 2}, {1, 2, 1}, {16384, 16384, 4}};
    for (const auto& c : cases) {
        OutputRequest request;
        request.schedule_capacity = c.capacity;
        auto out = PreparedOutput::create(engine(false), request, 48000, 48000);
        ASSERT_TRUE(out) << c.capacity;
        EXPECT_EQ(out->commands->capacity(), c.slots) << c.capacity;
        EXPECT_EQ(out->schedule.shared().slots(), c.slots) << c.capacity;
        // The return ring has a fixed size and does not follow the schedule capacity.
        EXPECT_EQ(out->returns->capacity(), 8u);
        EXPECT_EQ(out->renderer.live_input_passes(), c.passes) << c.capacity;
    }
    OutputRequest request;
    // The table accepts 16384, so this is the first value past the limit. It is refused rather
    // than clamped.
    request.schedule_capacity = 16385;
    EXPECT_EQ(PreparedOutput::create(engine(false), request, 48000, 48000).error().message(),
              "schedule capacity must be at most 16384 commands");
}

TEST(PreparedOutput, AssemblesWhatTheRequestAsksFor) {
    OutputRequest request;
    request.config.track_replacements = true;
    request.config.source_programs = SourceProgramLimits{256, 4096, 4};
    request.config.command_recording = 64;
    request.config.structural_recording = StructuralRecordingConfig{10, 4096, 16};
    request.config.observation = ObservationConfig{4, 1000};
    request.config.frame_clock = pcm::AudioClockBounds{std::chrono::milliseconds(50), std::chrono::seconds(1)};
    request.output_effects = true;
    request.waveform_capture = true;
    // The engine runs at 48000 and the device at 44100. The difference lets the structural
    // writer's rate below show that it follows the engine and not the device.
    auto out = PreparedOutput::create(engine(true), request, 48000, 44100);
    ASSERT_TRUE(out) << out.error().message();
    ASSERT_NE(out->renderer.sources(), nullptr);
    EXPECT_EQ(out->renderer.sources()->status(), out->source_programs);
    // No source program has been published yet, so the reservations must still equal a
    // default-constructed value.
    EXPECT_EQ(out->renderer.sources()->owned.reservations, SourceProgramReservations{});
    ASSERT_TRUE(out->source_publisher);
    // Publisher and renderer slot must name the same engine, which ties what is published to the
    // engine being rendered.
    EXPECT_EQ(out->source_publisher->identity(), out->renderer.sources()->slot.engine_identity);
    EXPECT_TRUE(out->effects);
    EXPECT_TRUE(out->timed_input);
    EXPECT_TRUE(out->command_recording);
    ASSERT_TRUE(out->structural_recording);
    EXPECT_EQ(out->structural_recording->writer->sample_rate(), 48000u);
    EXPECT_TRUE(out->observation);
    EXPECT_TRUE(out->capture);

    // Live input reaches the engine through the prepared ring and is recorded.
    ASSERT_TRUE(out->commands->push_one(command::TrackGain{1, 0.5f}));
    // One 64-frame render takes the command from the ring, sets the gain on track 1 and records
    // it. It has to run before the checks below, which look at those effects.
    std::vector<float> left(64), right(64);
    EXPECT_TRUE(out->renderer.render_slices(left, right).complete);
    EXPECT_EQ(out->renderer.engine().tracks()[1].gain, 0.5f);
    std::vector<RecordedCommand> recorded;
    EXPECT_EQ(out->command_recording->drain(recorded), 1u);

    // A default request leaves these optional parts empty, so code using a prepared output must
    // test each one before dereferencing it.
    OutputRequest plain;
    auto bare = PreparedOutput::create(engine(false), plain, 48000, 48000);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->renderer.sources(), nullptr);
    EXPECT_FALSE(bare->source_publisher);
    EXPECT_FALSE(bare->effects || bare->timed_input || bare->command_recording || bare->observation || bare->capture);
}

TEST(PreparedOutput, RefusesWithTheTextOfTheFirstFailingPiece) {
    // Several values lie one past the limit named in their text: 16385 commands, 65 packets and
    // 4097 block frames. Each change is applied to a default request, so the error can come only
    // from the piece that the case names.
    const struct {
        std::string name;
        std::function<void(OutputRequest&)> change;
        // Only the capture case varies this. The engine rate stays at a valid 48000, so refusing
        // 7999 shows that waveform capture is checked against the device rate.
        std::uint32_t device_rate;
        std::string text;
    } cases[] = {
        {"frame clock",
         [](OutputRequest& r) {
             r.config.frame_clock = pcm::AudioClockBounds{{}, {}};
         },
         48000, pcm::message(pcm::AudioClockError::InvalidBounds)},
        {"command recording", [](OutputRequest& r) { r.config.command_recording = 16385; }, 48000,
         "recording capacity exceeds16384 commands"},
        {"observation",
         [](OutputRequest& r) {
             r.config.observation = ObservationConfig{65, 1000};
         },
         48000, "observation policy requires 1..=64 packets and 1..=1000000 interval microseconds"},
        {"render-ahead",
         [](OutputRequest& r) {
             r.config.render_ahead = RenderAheadConfig{std::nullopt, 4097, 2};
         },
         48000, "render-ahead requires 1..=4096 block frames and 2..=16 ahead blocks"},
        {"capture", [](OutputRequest& r) { r.waveform_capture = true; }, 7999,
         pcm::message(pcm::WaveformCaptureError::InvalidSampleRate)},
    };
    for (const auto& c : cases) {
        OutputRequest request;
        c.change(request);
        auto out = PreparedOutput::create(engine(false), request, 48000, c.device_rate);
        ASSERT_FALSE(out) << c.name;
        EXPECT_EQ(out.error().message(), c.text) << c.name;
    }
}

}  // namespace
}  // namespace orrin::synth
