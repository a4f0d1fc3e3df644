/*
 * Starts the direct output against a fake host, device and clock, then checks what reaches the
 * device, the scope, the telemetry and the health message. A Rig supplies the fakes,
 * start_direct_output() builds a FakeStream through them, and the stream's callbacks land in a
 * shared DeviceLog. No thread drives the stream: audio moves when a test calls DeviceLog::run(),
 * which makes the block sizes and instants exact. The last tests skip the device for an allocation
 * check, then compare direct and render-ahead playback with an engine rendered by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "factory_tracks.hpp"
#include "orrin/synth/engine/from_scene.hpp"
#include "orrin/synth/output/direct/start.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "render_policy_cases.hpp"

namespace orrin::synth {
namespace {

using namespace std::chrono_literals;

// Synthetic monotonic clock for the device callback: base 100 s plus an offset.
std::atomic<std::int64_t> fake_offset_ns{0};
// The offset is atomic because the worker is handed this function as its clock while a test may
// move the time. It is not reset between tests, so expectations compare with fake_now() instead of
// a fixed instant.
pcm::HostInstant fake_now() noexcept { return *pcm::add_nanos(pcm::HostInstant{100, 0}, fake_offset_ns.load()); }

// Opposite ramps on the two channels, rising by 1/128 per frame: a mono
// device hears silence while the scope sees both.
class Ramp final : public Instrument {
public:
    // The flag shapes only what the instrument reports about itself; render() writes the ramp
    // either way.
    explicit Ramp(bool sounding) : sounding_(sounding) {}
    void note_on(std::uint8_t, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float> left, std::span<float> right) override {
        for (std::size_t i = 0; i < left.size(); ++i) {
            // The ramp wraps every 512 frames to stay bounded: frame 0 gives 0.0, frame 256 gives
            // 2.0 and frame 511 about 3.99. next_ runs on across calls, so the ramp is unbroken
            // however the frames are split into blocks.
            const float v = static_cast<float>(next_++ % 512) / 128.0f;
            left[i] += v;
            right[i] -= v;
        }
    }
    bool is_idle() const override { return !sounding_; }
    std::size_t active_voice_count() const override { return sounding_ ? 1 : 0; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}

private:
    bool sounding_;
    std::uint64_t next_ = 0;
};

// Track replacement needs a silent engine to start from.
EngineSpec ramp_spec(bool sounding) {
    EngineSpec spec;
    TrackSpec track;
    // The budget and the rate are ignored, and each call makes a fresh Ramp that starts at frame
    // 0. Two engines from one spec therefore produce the same samples.
    track.instrument = [sounding](const dsp::SynthesisBudget*,
                                  float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
        return std::make_unique<Ramp>(sounding);
    };
    spec.tracks.push_back(std::move(track));
    return spec;
}

// A design that counts its preparations.
OutputDesign ramp_design(std::shared_ptr<std::atomic<int>> prepared, bool replaceable = false) {
    // The counter is captured by shared pointer, so copies of the design add to the same count and
    // a test can still read it after the design has been moved away.
    return OutputDesign([prepared, replaceable](const OutputConfig&, float rate) -> Result<Engine, OutputConfigError> {
        ++*prepared;
        // A replaceable design gets a Ramp that reports itself idle, because enabling replacement
        // below needs a silent engine; the plain design gets a sounding one.
        Engine engine = Engine::build_unlimited(ramp_spec(!replaceable), rate);
        if (!replaceable) return engine;
        return std::move(*Engine::enable_track_replacement(std::move(engine), 2, 64.0f));
    });
}

// The device layer's fake: one stereo float device whose stream the test
// drives by calling its data callback.
struct DeviceLog {
    // Guards the callbacks against a stream closing in the middle of a call. run() and report()
    // hold it for the whole callback, so ~FakeStream waits for them to return; a callback that
    // closed its own stream would deadlock, since the mutex is not recursive.
    std::mutex mutex;
    cpal::DataCallback data;
    cpal::ErrorCallback error;
    // Streams built and streams destroyed, counted across all devices of one host. Equal counts
    // mean nothing is left open.
    int builds = 0;
    int closed = 0;

    // Plays one device callback on the caller's thread and returns false when no stream is open.
    // The buffer size counts samples, not frames: 512 samples are 512 mono frames but 256 stereo
    // frames.
    bool run(std::vector<float>& buffer, pcm::Nanos128 playback_ahead) {
        std::lock_guard lock(mutex);
        if (!data) return false;
        // Read once, so that the playback instant is exactly playback_ahead after the callback
        // instant even if the clock moves meanwhile.
        const pcm::HostInstant now = fake_now();
        data(buffer.data(), buffer.size(), cpal::CallbackTiming{now, *pcm::add_nanos(now, playback_ahead)});
        return true;
    }
    // Delivers the error before returning, so a test can check the health on its next line.
    // Without an open stream it does nothing.
    void report(cpal::HostError::Kind kind) {
        std::lock_guard lock(mutex);
        if (error) error(cpal::HostError(kind, "gone"));
    }
};

class FakeStream final : public cpal::OutputStream {
public:
    explicit FakeStream(std::shared_ptr<DeviceLog> log) : log_(std::move(log)) {}
    // Clearing the callbacks also destroys whatever they captured, which is how the render side
    // lets go of its state when a stream closes. It clears the log without asking whose callbacks
    // are there, so one log serves one open stream at a time.
    ~FakeStream() override {
        std::lock_guard lock(log_->mutex);
        log_->data = nullptr;
        log_->error = nullptr;
        ++log_->closed;
    }
    // Succeeds without starting anything; the stream stays silent until DeviceLog::run() is
    // called.
    Status<cpal::HostError> play() override { return {}; }

private:
    std::shared_ptr<DeviceLog> log_;
};

class FakeDevice final : public cpal::OutputDevice {
public:
    FakeDevice(std::uint32_t rate, std::uint16_t channels, std::shared_ptr<DeviceLog> log)
        : rate_(rate), channels_(channels), log_(std::move(log)) {}
    std::string name() const override { return "fake"; }
    Result<cpal::OutputConfig, cpal::HostError> default_output_config() override {
        // F32 matches the float buffers that DeviceLog::run() passes to the callback.
        return cpal::OutputConfig{channels_, rate_, cpal::SampleFormat::F32, std::nullopt};
    }
    Result<std::vector<cpal::SupportedOutputConfig>, cpal::HostError> supported_output_configs() override {
        return std::vector<cpal::SupportedOutputConfig>{};
    }
    Result<std::unique_ptr<cpal::OutputStream>, cpal::HostError> build_output_stream(
        cpal::SampleFormat, const cpal::StreamSettings&, cpal::DataCallback data, cpal::ErrorCallback error) override {
        // The requested format and settings are ignored. The callbacks are stored under the lock,
        // and creating the FakeStream here is fine because its constructor does not take the
        // mutex; its destructor does.
        std::lock_guard lock(log_->mutex);
        ++log_->builds;
        log_->data = std::move(data);
        log_->error = std::move(error);
        return std::unique_ptr<cpal::OutputStream>(std::make_unique<FakeStream>(log_));
    }

private:
    std::uint32_t rate_;
    std::uint16_t channels_;
    std::shared_ptr<DeviceLog> log_;
};

class FakeHost final : public cpal::AudioHost {
public:
    FakeHost(std::uint32_t rate, std::uint16_t channels) : rate_(rate), channels_(channels) {}
    // Shared with each device and stream, so the counts stay readable after those are gone.
    std::shared_ptr<DeviceLog> log = std::make_shared<DeviceLog>();
    std::unique_ptr<cpal::OutputDevice> default_output_device() override {
        // A new device per call, but always with the same log, so a test sees the stream whichever
        // device object built it.
        return std::make_unique<FakeDevice>(rate_, channels_, log);
    }
    Result<std::vector<std::unique_ptr<cpal::OutputDevice>>, cpal::HostError> output_devices() override {
        std::vector<std::unique_ptr<cpal::OutputDevice>> out;
        out.push_back(default_output_device());
        return out;
    }
    std::uint8_t pcm_class(std::string_view) override { return 0; }

private:
    std::uint32_t rate_;
    std::uint16_t channels_;
};

// Reports success without touching the thread, so the tests need no realtime privileges and do not
// depend on the machine's scheduling limits.
class NoRealtime final : public cpal::RealtimeFacility {
public:
    Status<cpal::RealtimeError> promote(cpal::ThreadIdentity, std::uint32_t, std::uint32_t) override { return {}; }
    Status<cpal::RealtimeError> demote(cpal::ThreadIdentity) override { return {}; }
};

// Everything one start needs, with the host, the realtime facility and the clock replaced by
// fakes. Tests build a new one per case so that the prepared, builds and closed counts start at
// zero.
struct Rig {
    explicit Rig(std::uint32_t rate = 48000, std::uint16_t channels = 2)
        : host(std::make_shared<FakeHost>(rate, channels)) {
        options.worker.host = host;
        options.worker.realtime = std::make_shared<NoRealtime>();
        // The same clock that DeviceLog::run() stamps its callbacks with, so instants from both
        // sides can be compared.
        options.worker.clock = &fake_now;
        device.buffer_frames = 512;
    }
    std::shared_ptr<FakeHost> host;
    DirectOutputOptions options;
    cpal::OutputDeviceRequest device;
    std::shared_ptr<std::atomic<int>> prepared = std::make_shared<std::atomic<int>>(0);
};

// Asks for both the waveform capture and the frame clock; the tests that read scope() and
// telemetry().clock start from this request.
OutputRequest scoped_request() {
    OutputRequest request;
    request.waveform_capture = true;
    request.config.frame_clock = pcm::AudioClockBounds{50ms, 1s};
    return request;
}

TEST(DirectOutputConcurrent, StartsRendersReportsAndShutsDownInOrder) {
    Rig rig(48000, 1);
    auto running = start_direct_output(ramp_design(rig.prepared), scoped_request(), rig.device, rig.options);
    ASSERT_TRUE(running) << running.error().message();
    EXPECT_EQ(*rig.prepared, 1);
    EXPECT_EQ(running->worker().configuration().sample_rate, 48000u);
    ASSERT_TRUE(running->scope().has_value());
    ASSERT_TRUE(running->telemetry().clock.has_value());

    // One callback of 512 mono frames, heard 10 ms after it runs.
    fake_offset_ns += 1'000'000;
    // Filled with 9.0 so that the zeros expected below prove the callback wrote the buffer.
    std::vector<float> device(512, 9.0f);
    ASSERT_TRUE(rig.host->log->run(device, 10'000'000));
    const auto clock = running->telemetry().clock->snapshot();
    ASSERT_TRUE(clock) << pcm::message(clock.error());
    // The stamp names the first frame of the block, not the total after it: the first callback
    // reports frame 0 and a length of 512.
    EXPECT_EQ(clock->frames, 0u);
    EXPECT_EQ(clock->block_frames, 512u);
    EXPECT_EQ(clock->callback_instant, fake_now());
    EXPECT_EQ(clock->playback_instant, pcm::add_nanos(fake_now(), 10'000'000));

    // The scope holds the newest complete block as rendered, before the
    // device's mono mix cancelled the two channels.
    const auto read = running->scope()->read_latest();
    ASSERT_TRUE(read.block.has_value());
    const pcm::CaptureBlock& block = *read.block;
    // The 512 frames fill two capture blocks, starting at 0 and 256, and the newest is the second.
    // There the ramp runs from 2.0 upwards, which is why each left sample can be required to
    // exceed 0.5; the first block would start at 0.0.
    EXPECT_EQ(block.first_frame, 256u);
    for (std::size_t i = 0; i < pcm::kCaptureBlockFrames; ++i) {
        EXPECT_GT(block.left[i], 0.5f) << i;
        EXPECT_EQ(block.right[i], -block.left[i]) << i;
        EXPECT_EQ(device[256 + i], 0.0f) << i;
    }
    EXPECT_EQ(output_health(*running), std::nullopt);

    // Stopping closes the stream and drops the device render state while the
    // engine side still holds its halves.
    running->stop();
    // Read right after stop(), so the stream must be closed by the time stop() returns, not some
    // time later.
    EXPECT_EQ(rig.host->log->closed, 1);
    // One owner left means that the render side's reference went away with the stream's callbacks.
    EXPECT_EQ(running->telemetry().commands.use_count(), 1);
    EXPECT_FALSE(rig.host->log->run(device, 0));
}

TEST(DirectOutputConcurrent, HealthShowsTheWorkerStatusBeforeTheEngineMessage) {
    Rig rig;
    OutputRequest request;
    request.config.track_replacements = true;
    request.config.source_programs = SourceProgramLimits{256, 4096, 4};
    auto running = start_direct_output(ramp_design(rig.prepared, true), request, rig.device, rig.options);
    ASSERT_TRUE(running) << running.error().message();
    EXPECT_EQ(output_health(*running), std::nullopt);

    // Stores the fault straight into the shared status, as there is no convenient way to provoke
    // it from a design that just plays a ramp.
    running->telemetry().source_programs->fault.store(SourceProgramStatus::Fault::ReservedTrackTouched);
    EXPECT_EQ(output_health(*running), message(SourceCallbackError::ExternalCommand));
    // Nothing here clears the stored fault, so both problems now exist at once and the changed
    // message shows which one takes precedence.
    rig.host->log->report(cpal::HostError::Kind::DeviceNotAvailable);
    EXPECT_EQ(output_health(*running), "audio output device is no longer available");
}

TEST(DirectOutputConcurrent, TheOutputScopeRefusesDeviceRatesOutside8To384kHz) {
    const std::string refusal = "output scope requires an 8..=384 kHz sample rate";
    // Pairs on either side of each limit: 8000 and 384000 start, while 7999 and 384001 are one
    // step outside and are refused.
    const struct {
        std::uint32_t rate;
        bool starts;
    } cases[] = {{7999, false}, {8000, true}, {384000, true}, {384001, false}};
    for (const auto& c : cases) {
        Rig rig(c.rate);
        auto running = start_direct_output(ramp_design(rig.prepared), scoped_request(), rig.device, rig.options);
        EXPECT_EQ(running.has_value(), c.starts) << c.rate;
        if (!running) {
            ASSERT_NE(running.error().start(), nullptr);
            EXPECT_EQ(running.error().message(), refusal) << c.rate;
            // The refusal depends on the rate the device reports, yet it must come before a stream
            // is built.
            EXPECT_EQ(rig.host->log->builds, 0) << c.rate;
        }
    }
}

// Prepares a silent render state and keeps the telemetry sender without
// sending, as a preparation stuck before its hand-off would.
class Withholding final : public cpal::OutputRenderPreparer {
public:
    // Holding the whole configuration as a member keeps the sender alive as long as the preparer,
    // so the waiting side has to run into its time limit.
    explicit Withholding(DirectRenderConfiguration configuration) : configuration_(std::move(configuration)) {}
    Result<std::unique_ptr<cpal::OutputRenderState>, cpal::RenderStateError> prepare(std::uint32_t rate) override {
        auto engine = configuration_.design.prepare(configuration_.request.config, static_cast<float>(rate));
        auto out = PreparedOutput::create(std::move(*engine), configuration_.request, rate, rate);
        // The nullopt leaves the render state without anything to hand over, while the engine and
        // renderer in it are real and could play.
        return std::unique_ptr<cpal::OutputRenderState>(
            std::make_unique<DirectRenderState>(OutputSource(std::move(out->renderer)), std::nullopt, rate));
    }

private:
    DirectRenderConfiguration configuration_;
};

TEST(DirectOutputConcurrent, ATelemetryHandoffThatNeverArrivesStopsTheWorker) {
    Rig rig;
    // Kept short because the test waits this limit out in full.
    rig.options.telemetry_limit = 50ms;
    rig.options.preparer = [](DirectRenderConfiguration configuration) {
        return std::make_unique<Withholding>(std::move(configuration));
    };
    auto running = start_direct_output(ramp_design(rig.prepared), OutputRequest{}, rig.device, rig.options);
    ASSERT_FALSE(running);
    const cpal::OutputStartError* start = running.error().start();
    ASSERT_NE(start, nullptr);
    ASSERT_NE(start->audio(), nullptr);
    EXPECT_EQ(start->audio()->kind(), cpal::AudioError::Kind::Stream);
    EXPECT_EQ(start->audio()->text(), "output stream started but the engine telemetry handoff never arrived");
    // The stream was built before the handoff was missed, so the failed start must also close it:
    // one build, one close.
    EXPECT_EQ(rig.host->log->builds, 1);
    EXPECT_EQ(rig.host->log->closed, 1);
}

TEST(DirectOutputConcurrent, RunsThePolicyTableBeforeAnyWorkerStarts) {
    for (const auto& c : testing::kRenderPolicyCases) {
        Rig rig;
        OutputRequest request;
        request.config.render_ahead = RenderAheadConfig{c.offline_workers, c.block_frames, c.ahead_blocks};
        auto running = start_direct_output(ramp_design(rig.prepared), request, rig.device, rig.options);
        const std::string at = std::to_string(c.block_frames) + "/" + std::to_string(c.ahead_blocks);
        // A null refusal marks a policy that must start; otherwise the text must match exactly.
        if (c.refusal != nullptr) {
            ASSERT_FALSE(running) << at;
            EXPECT_EQ(running.error().message(), *c.refusal) << at;
            // Zero preparations and zero builds show that a bad policy is turned down before the
            // design or the device is used.
            EXPECT_EQ(*rig.prepared, 0) << at;
            EXPECT_EQ(rig.host->log->builds, 0) << at;
            continue;
        }
        ASSERT_TRUE(running) << at << ": " << running.error().message();
        EXPECT_EQ(*rig.prepared, 1) << at;
        EXPECT_NE(running->telemetry().render_ahead, nullptr) << at;
    }
}

TEST(DirectOutputConcurrent, RenderAheadModeStampsTheClockAndFeedsTheScope) {
    Rig rig;
    OutputRequest request = scoped_request();
    request.config.render_ahead = RenderAheadConfig{std::nullopt, 256, 4};
    auto running = start_direct_output(ramp_design(rig.prepared), request, rig.device, rig.options);
    ASSERT_TRUE(running) << running.error().message();

    // 512 samples on a stereo device are 256 frames, exactly one render-ahead block, hence the 256
    // expected from the clock below.
    std::vector<float> device(512, 9.0f);
    ASSERT_TRUE(rig.host->log->run(device, 4'000'000));
    const auto clock = running->telemetry().clock->snapshot();
    ASSERT_TRUE(clock) << pcm::message(clock.error());
    EXPECT_EQ(clock->frames, 0u);
    EXPECT_EQ(clock->block_frames, 256u);
    EXPECT_EQ(clock->playback_instant, pcm::add_nanos(fake_now(), 4'000'000));

    const auto read = running->scope()->read_latest();
    ASSERT_TRUE(read.block.has_value());
    for (std::size_t i = 0; i < pcm::kCaptureBlockFrames; ++i) {
        // The device buffer is interleaved, so frame i sits at 2i and 2i + 1. With two channels
        // there is no mono mix, and the scope must equal what the device received.
        EXPECT_EQ(read.block->left[i], device[2 * i]) << i;
        EXPECT_EQ(read.block->right[i], device[2 * i + 1]) << i;
    }
    // Keeps the comparison above from passing on silence: at frame 200 the ramp stands at 200 /
    // 128 = 1.5625.
    EXPECT_GT(read.block->left[200], 0.5f);
    EXPECT_EQ(output_health(*running), std::nullopt);
}

// Calls the render state directly, without a worker or device, so that no other thread's work
// mixes with the measured calls.
TEST(DirectOutput, RenderChunkAllocatesNothing) {
    auto prepared = std::make_shared<std::atomic<int>>(0);
    OutputRequest request = scoped_request();
    request.config.observation = ObservationConfig{4, 1000};
    DirectRenderConfiguration configuration{ramp_design(prepared), request, std::nullopt};
    auto state = prepare_render_state(configuration, 48000);
    ASSERT_TRUE(state) << state.error().message();
    // Allocated before the guard is created, since it watches everything from there to the end of
    // the test.
    std::vector<float> left(512), right(512);
    orrin::testing::AllocationGuard guard;
    // Each pass renders 512 + 100 = 612 frames, which is 100 more than two 256-frame blocks, so
    // block boundaries keep falling at different places in a chunk. The passes also alternate
    // between a known instant and none.
    for (int i = 0; i < 200; ++i) {
        (*state)->render_chunk(left, right, fake_now());
        (*state)->render_chunk(std::span(left).first(100), std::span(right).first(100), std::nullopt);
    }
}

// Both notes fall inside a 512-frame block rather than on its edge: 24000 is 448 frames into block
// 46, and 24600 is 24 frames into block 48. A note rounded to a block start would change the
// samples.
const TimedCommand kSceneNotes[] = {{factory_tracks::note_on(0, 60), 24000}, {factory_tracks::note_on(0, 67), 24600}};

// What the device heard of one output of a factory subtractive scene with
// two notes scheduled at host frames 24000 and 24600: `callbacks` callbacks
// of 512 stereo frames, each run only once a render-ahead worker (when there
// is one) has the frames ready.
std::vector<float> heard_from_scene(const OutputDesign& design, std::optional<RenderAheadConfig> ahead,
                                    std::size_t callbacks) {
    Rig rig;
    OutputRequest request;
    request.config.render_ahead = ahead;
    auto running = start_direct_output(design, request, rig.device, rig.options);
    EXPECT_TRUE(running) << running.error().message();
    // EXPECT is used because ASSERT cannot return from a function with a result. The empty vector
    // then fails the caller's comparison.
    if (!running) return {};
    // Submitted before the first callback. A render-ahead worker may already be running, but four
    // blocks of 512 frames put it at most 2048 frames ahead, far short of 24000.
    for (const TimedCommand& note : kSceneNotes) EXPECT_TRUE(running->telemetry().schedule.submit(std::span(&note, 1)));

    std::vector<float> heard;
    std::vector<float> device(2 * 512);
    for (std::size_t i = 0; i < callbacks; ++i) {
        if (const auto& shared = running->telemetry().render_ahead) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            // produced counts frames since the start, so callback i needs 512 * (i + 1) of them:
            // 512 for the first, 26624 for the 52nd. The deadline keeps a stalled worker from
            // hanging the test.
            while (shared->produced.load() < 512 * (i + 1) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
        }
        EXPECT_TRUE(rig.host->log->run(device, 4'000'000));
        heard.insert(heard.end(), device.begin(), device.end());
    }
    if (const auto& shared = running->telemetry().render_ahead) {
        // An underrun would put samples in the result that the engine never rendered, so it is
        // checked separately from the comparison.
        EXPECT_EQ(shared->underrun_frames.load(), 0u);
    }
    EXPECT_EQ(output_health(*running), std::nullopt);
    return heard;
}

TEST(DirectOutputConcurrent, RenderAheadPlaysTheSameSamplesAsTheDirectCallbackAndTheEngine) {
    SceneDescription description;
    description.tracks = {SceneTrack{factory_tracks::subtractive(), std::nullopt, 1.0f}};
    const SceneInstrumentFactory factory = [](const InstrumentSpec& spec) { return factory_instrument(spec); };
    const OutputDesign design = OutputDesign::scene(description, SceneEngineConfig{}, std::nullopt, factory);
    constexpr std::size_t kCallbacks = 52;  // past both notes: 26624 frames

    const std::vector<float> direct = heard_from_scene(design, std::nullopt, kCallbacks);
    const std::vector<float> ahead = heard_from_scene(design, RenderAheadConfig{std::nullopt, 512, 4}, kCallbacks);

    // The reference: the same scene, factory and engine config at 48000 Hz, the Rig's default
    // rate, rendered without any output layer.
    auto engine = build_engine_from_scene(SceneEngineConfig{}, description, std::nullopt, 48000.0f, factory);
    ASSERT_TRUE(engine) << engine.error().message();
    std::vector<float> rendered;
    std::vector<float> left(512), right(512);
    for (std::uint64_t at = 0; at < 512 * kCallbacks; at += 512) {
        std::vector<TimedCommand> due;
        for (const TimedCommand& note : kSceneNotes) {
            // The range is half open, so a note belongs to exactly one block, and its frame is
            // made relative to that block: 24000 - 23552 = 448.
            if (note.frame >= at && note.frame < at + 512) due.push_back({note.command, note.frame - at});
        }
        // The buffers are reused, so the previous block is wiped before the next one is rendered
        // into them.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        ASSERT_TRUE(render_block(*engine, {.left = left, .right = right, .commands = due}));
        for (std::size_t i = 0; i < 512; ++i) {
            // Interleaved like the device buffer, so the vectors can be compared element by
            // element.
            rendered.push_back(left[i]);
            rendered.push_back(right[i]);
        }
    }

    ASSERT_EQ(direct.size(), rendered.size());
    // Exact equality with no tolerance: neither path may change a sample or shift it by a frame.
    EXPECT_EQ(direct, rendered);
    EXPECT_EQ(ahead, rendered);
    // Two samples per frame, so this covers the 24000 frames before the first note. Together with
    // the peak check below it shows that the notes start no earlier than scheduled and that the
    // equal vectors are not just silence.
    EXPECT_EQ(factory_tracks::peak(std::span(rendered).first(2 * 24000)), 0.0f);
    EXPECT_GT(factory_tracks::peak(rendered), 0.01f);
}

}  // namespace
}  // namespace orrin::synth
