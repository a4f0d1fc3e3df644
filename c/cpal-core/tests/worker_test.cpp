/*
 * Runs OutputWorker against fakes for the audio host, device, stream, realtime facility and render
 * preparer, so no sound hardware is needed. A Rig puts the fakes and the synthetic clock into the
 * options for OutputWorker::spawn. The worker then builds its stream through FakeDevice, which
 * leaves the worker's callbacks in the shared DeviceLog, and the test plays the stream thread by
 * calling run or report on that log. Gates hold the worker at a chosen point to provoke timeouts.
 * Objects lent by pointer must outlive the worker's use of them, so the timeout tests wait for the
 * preparer's destruction before they return.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "orrin/cpal/output/worker.hpp"
#include "output_test_support.hpp"

namespace orrin::cpal {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::fake_clock_ns;
using testing::fake_now;
using testing::RecordingRender;

// A gate that a test opens; waits on it are bounded so a test never hangs.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    // Stays true once set, so a wait that begins after release returns at once and no wakeup can
    // be missed.
    bool open = false;
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate guards against spurious wakeups. After 10 s the wait ends even with the
        // gate still closed and does not tell its caller, so time limits under test must be far
        // shorter.
        cv.wait_for(lock, 10s, [&] { return open; });
    }
};

// What the fake device's streams saw; shared by the test and the worker thread.
struct DeviceLog {
    std::mutex mutex;
    // Both callbacks are empty while no stream is open; build_output_stream fills them and the
    // stream's destructor clears them, always under the mutex.
    DataCallback data;
    ErrorCallback error;
    std::vector<StreamSettings> builds;
    int open_streams = 0;
    int closed_streams = 0;

    // Runs the live stream's data callback, as the stream thread would.
    bool run(void* buffer, std::size_t samples, const CallbackTiming& timing) {
        // The lock is held for the whole callback, and the FakeStream destructor takes the same
        // mutex, so a stream cannot close in the middle of a callback. For the same reason a
        // callback must not close the stream on its own thread: the mutex is not recursive.
        std::lock_guard lock(mutex);
        if (!data) return false;
        data(buffer, samples, timing);
        return true;
    }
    // Runs the error callback on the calling thread, so its effects are visible once this returns.
    // After the stream has closed it does nothing.
    void report(HostError::Kind kind) {
        std::lock_guard lock(mutex);
        if (error) error(HostError(kind, "backend text"));
    }
    int open() {
        std::lock_guard lock(mutex);
        return open_streams;
    }
};

class FakeStream final : public OutputStream {
public:
    explicit FakeStream(std::shared_ptr<DeviceLog> log) : log_(std::move(log)) {}
    // Clearing the callbacks under the lock means that once destruction is over, run and report
    // can no longer reach into the worker. It also drops whatever the callbacks had captured.
    ~FakeStream() override {
        std::lock_guard lock(log_->mutex);
        log_->data = nullptr;
        log_->error = nullptr;
        --log_->open_streams;
        ++log_->closed_streams;
    }
    Status<HostError> play() override { return {}; }

private:
    std::shared_ptr<DeviceLog> log_;
};

// The defaults describe a stereo 48 kHz float device without a buffer range that accepts every
// build; a test changes just the fields it is about.
struct DeviceSpec {
    std::string name = "fake";
    OutputConfig config{2, 48000, SampleFormat::F32, std::nullopt};
    std::vector<SupportedOutputConfig> supported;
    // The two refusals are independent: refuse_fixed alone forces the fallback to the default
    // buffer, and both together make the start fail.
    bool refuse_fixed = false;
    bool refuse_default = false;
    Gate* block_config = nullptr;  // default_output_config waits for it
};

class FakeDevice final : public OutputDevice {
public:
    // The device works on its own copy of the spec, so a later change in FakeHost::devices shows
    // only in devices handed out afterwards. The gate is copied as a pointer and stays shared.
    FakeDevice(DeviceSpec spec, std::shared_ptr<DeviceLog> log) : spec_(std::move(spec)), log_(std::move(log)) {}
    std::string name() const override { return spec_.name; }
    Result<OutputConfig, HostError> default_output_config() override {
        if (spec_.block_config) spec_.block_config->wait();
        return spec_.config;
    }
    Result<std::vector<SupportedOutputConfig>, HostError> supported_output_configs() override {
        return spec_.supported;
    }
    Result<std::unique_ptr<OutputStream>, HostError> build_output_stream(SampleFormat, const StreamSettings& s,
                                                                         DataCallback data,
                                                                         ErrorCallback error) override {
        std::lock_guard lock(log_->mutex);
        // Recorded before the refusals below, so builds lists failed attempts too and shows the
        // order in which they were tried.
        log_->builds.push_back(s);
        if (s.fixed_buffer_frames && spec_.refuse_fixed) return fail(HostError::backend("no fixed"));
        if (!s.fixed_buffer_frames && spec_.refuse_default) return fail(HostError::backend("no default"));
        // Reached only by a successful build, so a refused one leaves no callbacks behind and does
        // not count as an open stream.
        log_->data = std::move(data);
        log_->error = std::move(error);
        ++log_->open_streams;
        return std::unique_ptr<OutputStream>(std::make_unique<FakeStream>(log_));
    }

private:
    DeviceSpec spec_;
    std::shared_ptr<DeviceLog> log_;
};

// Devices are made afresh from the specs on each call, which lets a test edit the list between two
// spawns. They all write to the one log, so counts add up over every worker started from the same
// host.
class FakeHost final : public AudioHost {
public:
    std::vector<DeviceSpec> devices{DeviceSpec{}};
    std::optional<std::string> enumeration_error;
    std::uint8_t direct_hardware = 0;
    std::shared_ptr<DeviceLog> log = std::make_shared<DeviceLog>();

    std::unique_ptr<OutputDevice> default_output_device() override {
        // An empty list gives a null device, the host's way of saying that there is no default
        // output.
        if (devices.empty()) return nullptr;
        return std::make_unique<FakeDevice>(devices.front(), log);
    }
    Result<std::vector<std::unique_ptr<OutputDevice>>, HostError> output_devices() override {
        // A set error wins over the device list, whatever that holds.
        if (enumeration_error) return fail(HostError::backend(*enumeration_error));
        std::vector<std::unique_ptr<OutputDevice>> out;
        for (const auto& d : devices) out.push_back(std::make_unique<FakeDevice>(d, log));
        return out;
    }
    std::uint8_t pcm_class(std::string_view) override { return direct_hardware; }
};

// Counts calls and keeps the arguments of the last promotion; a set error text makes the matching
// call fail.
class FakeRealtime final : public RealtimeFacility {
public:
    std::optional<std::string> promote_error, demote_error;
    std::atomic<int> promotions{0}, demotions{0};
    ThreadIdentity promoted;
    std::uint32_t frames = 0, rate = 0;

    Status<RealtimeError> promote(ThreadIdentity t, std::uint32_t f, std::uint32_t r) override {
        promoted = t;
        frames = f;
        rate = r;
        // Incremented after the plain fields are written, so a test that has seen the new count
        // also sees those fields. Refused promotions are counted as well.
        ++promotions;
        if (promote_error) return fail(RealtimeError(RealtimeError::Kind::Service, *promote_error));
        return {};
    }
    Status<RealtimeError> demote(ThreadIdentity) override {
        ++demotions;
        if (demote_error) return fail(RealtimeError(RealtimeError::Kind::System, *demote_error));
        return {};
    }
};

// The worker takes ownership of the preparer, so a test cannot ask it anything after spawn. It
// reports through pointers to variables of the test instead; a null pointer turns that report off.
class FakePreparer final : public OutputRenderPreparer {
public:
    std::optional<RenderStateError> error;
    Gate* block = nullptr;
    std::atomic<bool>* destroyed = nullptr;
    std::atomic<std::uint32_t>* prepared_rate = nullptr;
    std::atomic<std::uint64_t>* rendered = nullptr;

    ~FakePreparer() override {
        // Tells the test that the worker is done with the preparer, which is the only sign of life
        // left after a timed-out start.
        if (destroyed) destroyed->store(true);
    }
    Result<std::unique_ptr<OutputRenderState>, RenderStateError> prepare(std::uint32_t rate) override {
        // Waiting comes first, so a held preparation has neither stored its rate nor returned its
        // error yet.
        if (block) block->wait();
        if (prepared_rate) prepared_rate->store(rate);
        if (error) return fail(*error);
        // Opposite signs for left and right make swapped or wrongly interleaved channels visible
        // in the output buffer.
        return std::unique_ptr<OutputRenderState>(std::make_unique<RecordingRender>(0.5f, -0.5f, rendered));
    }
};

struct Rig {
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeRealtime> realtime = std::make_shared<FakeRealtime>();
    // The options share ownership of both fakes, so a worker that outlasts a failed start still
    // has a valid host. The clock behind fake_now is global and is not reset between tests, so
    // only differences in time mean anything.
    OutputWorkerOptions options() const {
        OutputWorkerOptions o;
        o.host = host;
        o.realtime = realtime;
        o.clock = &fake_now;
        return o;
    }
};

// Gives a successful start a text of its own, so comparing against an expected error also fails
// readably when the worker started.
std::string error_text(const Result<std::unique_ptr<OutputWorker>, OutputStartError>& r) {
    return r ? std::string("started") : r.error().message();
}

TEST(OutputWorker, BufferFramesFollowTheRequestAndTheDeviceRange) {
    struct Case {
        std::uint32_t requested;
        std::optional<BufferSizeRange> range;
        std::uint32_t expected;
    };
    // Without a range, 0 becomes 512, 8 is raised to 16 and 20000 is cut to 16384. A device range
    // then limits the result: 512 becomes 1024 in 1024..4096, and 8192 becomes 2048 in 64..2048.
    // The range 0..0 is ignored, as it would otherwise force a buffer of 0 frames.
    for (const Case& c : {Case{0, std::nullopt, 512}, Case{8, std::nullopt, 16}, Case{20000, std::nullopt, 16384},
                          Case{512, BufferSizeRange{1024, 4096}, 1024}, Case{512, BufferSizeRange{0, 0}, 512},
                          Case{512, BufferSizeRange{0, 256}, 256}, Case{100, BufferSizeRange{0, 256}, 100},
                          Case{8192, BufferSizeRange{64, 2048}, 2048}}) {
        EXPECT_EQ(choose_buffer_frames(c.requested, c.range), c.expected) << c.requested;
    }
}

TEST(OutputWorkerConcurrent, OpensRendersAndStops) {
    Rig s;
    // The default request of 512 frames lies below this range, so the stream must be built with
    // 1024.
    s.host->devices.front().config.buffer_size = BufferSizeRange{1024, 4096};
    std::atomic<std::uint64_t> rendered{0};
    auto preparer = std::make_unique<FakePreparer>();
    preparer->rendered = &rendered;
    auto worker = OutputWorker::spawn({}, std::move(preparer), s.options());
    ASSERT_TRUE(worker) << error_text(worker);
    const StreamConfiguration& config = (*worker)->configuration();
    EXPECT_EQ(config.device_name, "fake");
    EXPECT_EQ(config.buffer_frames, 1024u);
    EXPECT_EQ(config.sample_rate, 48000u);
    EXPECT_EQ(config.channels, 2u);
    ASSERT_EQ(s.host->log->builds.size(), 1u);
    EXPECT_EQ(s.host->log->builds[0].fixed_buffer_frames, 1024u);

    // 3000 frames are more than the 1024 configured, so the callback has to cope with a larger
    // buffer than agreed. The rendered counter adds the left channel only and so counts 3000
    // frames, not 6000 samples.
    std::vector<float> buffer(3000 * 2);
    ASSERT_TRUE(s.host->log->run(buffer.data(), buffer.size(), CallbackTiming{fake_now(), fake_now()}));
    EXPECT_EQ(rendered.load(), 3000u);
    EXPECT_EQ(buffer[0], 0.5f);
    // The last of the 6000 samples belongs to the right channel, which shows that the buffer was
    // filled to its end.
    EXPECT_EQ(buffer[5999], -0.5f);

    // Without a watch nothing is promoted and the status stays 0.
    EXPECT_EQ((*worker)->status().status(), kStatusRunning);
    (*worker)->stop();
    // Checked without polling: stop must not return before the stream is closed.
    EXPECT_EQ(s.host->log->closed_streams, 1);
    EXPECT_EQ(s.realtime->promotions.load(), 0);
}

TEST(OutputWorkerConcurrent, RequestedRateNeedsAMatchingSupportedConfiguration) {
    struct Case {
        std::uint32_t requested;
        std::uint32_t expected;
    };
    for (const Case& c : {Case{96000, 96000}, Case{192000, 48000}, Case{44100, 48000}}) {
        Rig s;
        // Only the first entry has the stereo float format of the device. 96000 is in its range
        // and is used. 192000 is covered just by the mono and the I16 entry, and 44100 lies below
        // 48000, so both fall back to the device's own 48000.
        s.host->devices.front().supported = {{2, SampleFormat::F32, 48000, 96000},
                                             {1, SampleFormat::F32, 8000, 192000},
                                             {2, SampleFormat::I16, 8000, 192000}};
        std::atomic<std::uint32_t> prepared{0};
        auto preparer = std::make_unique<FakePreparer>();
        preparer->prepared_rate = &prepared;
        OutputDeviceRequest request;
        request.sample_rate = c.requested;
        auto worker = OutputWorker::spawn(request, std::move(preparer), s.options());
        ASSERT_TRUE(worker) << error_text(worker);
        EXPECT_EQ((*worker)->configuration().sample_rate, c.expected) << c.requested;
        // The preparer must get the rate the stream really runs at, not the one requested, or
        // everything rendered would have the wrong pitch.
        EXPECT_EQ(prepared.load(), c.expected);
    }
}

TEST(OutputWorkerConcurrent, DeviceNamesAreMatchedAgainstTheEnumeratedList) {
    Rig s;
    s.host->devices.clear();
    // Ten devices are two more than the error message lists, so finding dev9 shows that the search
    // covers the whole list while the message stops at dev7.
    for (int i = 0; i < 10; ++i) {
        DeviceSpec spec;
        spec.name = "dev" + std::to_string(i);
        s.host->devices.push_back(spec);
    }

    OutputDeviceRequest request;
    request.device_name = "dev9";
    auto found = OutputWorker::spawn(request, std::make_unique<FakePreparer>(), s.options());
    ASSERT_TRUE(found) << error_text(found);
    EXPECT_EQ((*found)->configuration().device_name, "dev9");
    // Reaches through the result to the unique_ptr and destroys the worker before the next start.
    found->reset();

    // A name that looks like a device definition is still only compared with the enumerated names;
    // it comes back unchanged in the error text.
    request.device_name = "file:'|touch /tmp/x'";
    auto missing = OutputWorker::spawn(request, std::make_unique<FakePreparer>(), s.options());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().audio()->kind(), AudioError::Kind::Device);
    EXPECT_EQ(missing.error().message(),
              "audio device error: output device not found: file:'|touch /tmp/x'; available output devices: "
              "dev0, dev1, dev2, dev3, dev4, dev5, dev6, dev7");

    // With nothing to offer, the message drops its list of available devices.
    s.host->devices.clear();
    EXPECT_EQ(error_text(OutputWorker::spawn(request, std::make_unique<FakePreparer>(), s.options())),
              "audio device error: output device not found: file:'|touch /tmp/x'");
    // A request without a name takes the path of the default device and so has a message of its
    // own.
    EXPECT_EQ(error_text(OutputWorker::spawn({}, std::make_unique<FakePreparer>(), s.options())),
              "audio device error: no default output device available");
    s.host->enumeration_error = "boom";
    EXPECT_EQ(error_text(OutputWorker::spawn(request, std::make_unique<FakePreparer>(), s.options())),
              "audio device error: could not enumerate output devices: boom");
}

TEST(OutputWorkerConcurrent, FallsBackToTheDefaultBuffer) {
    Rig s;
    s.host->devices.front().refuse_fixed = true;
    auto worker = OutputWorker::spawn({}, std::make_unique<FakePreparer>(), s.options());
    ASSERT_TRUE(worker) << error_text(worker);
    // The first attempt asks for 512 fixed frames, and the second leaves the size to the device.
    ASSERT_EQ(s.host->log->builds.size(), 2u);
    EXPECT_EQ(s.host->log->builds[0].fixed_buffer_frames, 512u);
    EXPECT_FALSE(s.host->log->builds[1].fixed_buffer_frames.has_value());
    worker->reset();

    // Takes effect because the next spawn creates a new device from the spec. Both attempts now
    // fail, and the message has to keep both reasons.
    s.host->devices.front().refuse_default = true;
    EXPECT_EQ(error_text(OutputWorker::spawn({}, std::make_unique<FakePreparer>(), s.options())),
              "audio stream error: output stream failed with fixed buffer (audio stream error: no fixed); "
              "default buffer also failed: audio stream error: no default");
}

TEST(OutputWorkerConcurrent, RenderStateErrorsPassThrough) {
    Rig s;
    auto preparer = std::make_unique<FakePreparer>();
    preparer->error = RenderStateError::output_scope(pcm::WaveformCaptureError::InvalidSampleRate);
    auto worker = OutputWorker::spawn({}, std::move(preparer), s.options());
    ASSERT_FALSE(worker);
    EXPECT_EQ(worker.error().kind(), OutputStartError::Kind::RenderState);
    EXPECT_EQ(worker.error().message(), "output scope requires an 8..=384 kHz sample rate");
    // No build was even tried, so the render state is prepared before a stream is opened.
    EXPECT_EQ(s.host->log->builds.size(), 0u);
}

TEST(OutputWorkerConcurrent, SilentWorkerTimesOut) {
    EXPECT_EQ(kOutputStartLimit, 5000ms);
    EXPECT_EQ(AudioError::start_timeout(5000).message(), "audio stream start timed out after 5000 ms");

    Rig s;
    Gate gate;
    // Holds the worker while it asks for the device configuration, before any stream exists.
    s.host->devices.front().block_config = &gate;
    std::atomic<bool> finished{false};
    auto preparer = std::make_unique<FakePreparer>();
    preparer->destroyed = &finished;
    auto options = s.options();
    // Far below the 10 s after which the gate lets go by itself, so the start limit is sure to
    // come first.
    options.start_limit = 60ms;
    auto worker = OutputWorker::spawn({}, std::move(preparer), options);
    EXPECT_EQ(error_text(worker), "audio stream start timed out after 60 ms");
    // Released late, the worker finds nobody waiting and ends without opening a stream.
    gate.release();
    // The worker thread may still use the gate and the flag, which live on this stack, so the test
    // must not return earlier. It also gives the stream check below its meaning, since the worker
    // could still be on its way before this point.
    EXPECT_TRUE(eventually([&] { return finished.load(); }));
    EXPECT_EQ(s.host->log->open(), 0);
}

TEST(OutputWorkerConcurrent, PreparationIsWaitedForWithoutLimitByDefault) {
    // A preparation four times the start limit: the default options set no
    // preparation limit, so the start waits for it and succeeds.
    Rig s;
    auto options = s.options();
    options.start_limit = 250ms;
    ASSERT_FALSE(options.preparation_limit);
    Gate slow;
    auto preparer = std::make_unique<FakePreparer>();
    preparer->block = &slow;
    // spawn blocks this thread until the start succeeds or fails, so the gate has to be opened
    // from another one.
    std::thread releaser([&] {
        std::this_thread::sleep_for(1000ms);
        slow.release();
    });
    auto worker = OutputWorker::spawn({}, std::move(preparer), options);
    // Joined before the result is checked; destroying a joinable thread would end the whole test
    // program.
    releaser.join();
    EXPECT_TRUE(worker) << error_text(worker);
}

TEST(OutputWorkerConcurrent, PreparationIsNotCountedButStillBounded) {
    // The start limit stays far above the start's own work (well under a
    // millisecond unloaded) so that a loaded machine cannot reach it; the
    // preparation outlasts it by half again.
    Rig s;
    auto options = s.options();
    options.start_limit = 1000ms;
    // The 1500 ms preparation is over the start limit of 1000 ms but under this one, so the start
    // succeeds only if each limit is applied to its own part.
    options.preparation_limit = 30000ms;
    Gate slow;
    auto preparer = std::make_unique<FakePreparer>();
    preparer->block = &slow;
    std::thread releaser([&] {
        std::this_thread::sleep_for(1500ms);
        slow.release();
    });
    auto worker = OutputWorker::spawn({}, std::move(preparer), options);
    releaser.join();
    EXPECT_TRUE(worker) << error_text(worker);
    // Overwriting the result with an error destroys the running worker and closes its stream.
    // Without this, the count of open streams at the end could not be 0.
    worker = fail(OutputStartError(AudioError::stream("dropped")));

    Gate stuck;
    std::atomic<bool> finished{false};
    preparer = std::make_unique<FakePreparer>();
    preparer->block = &stuck;
    preparer->destroyed = &finished;
    // The start limit is still 1000 ms, so the 60 ms in the message shows that the preparation
    // limit ended this start.
    options.preparation_limit = 60ms;
    EXPECT_EQ(error_text(OutputWorker::spawn({}, std::move(preparer), options)),
              "audio stream start timed out after 60 ms");
    stuck.release();
    EXPECT_TRUE(eventually([&] { return finished.load(); }));
    EXPECT_EQ(s.host->log->open(), 0);
}

// Drives the live stream as a device that takes `block` frames every `period`.
void drive(DeviceLog& log, std::uint64_t block, std::int64_t period_ns, int callbacks) {
    // Two samples per frame: the devices driven here are stereo.
    std::vector<float> buffer(block * 2);
    for (int i = 0; i < callbacks; ++i) {
        // The result is ignored, so callbacks due after the worker has closed the stream simply do
        // nothing.
        log.run(buffer.data(), buffer.size(), CallbackTiming{fake_now(), fake_now()});
        // Time moves on after each callback, so the first one sees the starting time and the ninth
        // sees eight periods more.
        fake_clock_ns += period_ns;
    }
}

TEST(OutputWorkerConcurrent, DeviceWithoutPlaybackClockIsClosed) {
    Rig s;
    OutputDeviceRequest request;
    request.playback_clock_watch = true;
    request.buffer_frames = 12000;
    auto worker = OutputWorker::spawn(request, std::make_unique<FakePreparer>(), s.options());
    ASSERT_TRUE(worker) << error_text(worker);
    EXPECT_EQ((*worker)->status().status(), kStatusVerdictPending);
    // 12000 frames at 48 kHz are 250 ms of audio, taken every 25 ms. Over the nine callbacks 2.25
    // s of audio go out while the clock moves only 200 ms between the first and the last.
    drive(*s.host->log, 12000, 25'000'000, 9);  // ten times real time
    // The stream is closed on another thread, hence the polling. The status must still name the
    // cause afterwards.
    EXPECT_TRUE(eventually([&] { return s.host->log->open() == 0; }));
    EXPECT_EQ((*worker)->status().status(), kStatusNoPlaybackClock);
    EXPECT_EQ(status_message((*worker)->status().status()),
              "audio output device is consuming samples without a playback clock");
}

TEST(OutputWorkerConcurrent, RealtimePromotionOfTheCallbackThread) {
    struct Case {
        const char* what;
        std::uint8_t direct_hardware;
        std::optional<std::string> promote_error, demote_error;
        int promotions, demotions;
        std::string printed;
    };
    // A refused promotion leaves nothing to release, so its demotion count is 0. A refused release
    // still counts one demotion. Without a hardware PCM the facility is not asked at all, although
    // the watch is on.
    const Case cases[] = {
        {"promoted and released", 1, std::nullopt, std::nullopt, 1, 1, ""},
        {"promotion refused", 1, "no service", std::nullopt, 1, 0,
         "raver-uzad: realtime audio scheduling unavailable: no service\n"},
        {"release refused", 1, std::nullopt, "not permitted", 1, 1,
         "raver-uzad: could not release realtime audio scheduling: not permitted\n"},
        {"not a hardware PCM", 0, std::nullopt, std::nullopt, 0, 0, ""},
    };
    for (const Case& c : cases) {
        Rig s;
        s.host->direct_hardware = c.direct_hardware;
        s.realtime->promote_error = c.promote_error;
        s.realtime->demote_error = c.demote_error;
        s.host->devices.front().config.sample_rate = 4000;  // promotion asks for at least 8000 Hz
        OutputDeviceRequest request;
        request.playback_clock_watch = true;
        request.buffer_frames = 100;
        std::atomic<std::uint64_t> rendered{0};
        auto preparer = std::make_unique<FakePreparer>();
        preparer->rendered = &rendered;
        auto worker = OutputWorker::spawn(request, std::move(preparer), s.options());
        ASSERT_TRUE(worker) << error_text(worker);
        ::testing::internal::CaptureStderr();
        // 100 frames at 4000 Hz last exactly the 25 ms period, so this device keeps real time and
        // the verdict turns to running.
        drive(*s.host->log, 100, 25'000'000, 9);
        EXPECT_TRUE(eventually([&] { return (*worker)->status().status() == kStatusRunning; })) << c.what;
        if (c.promotions) {
            // Waited for separately, because the promotion may come later than the change of
            // status.
            EXPECT_TRUE(eventually([&] { return s.realtime->promotions.load() == 1; })) << c.what;
        }
        if (c.promote_error) {
            // The warning is set after the refused call has been counted, so seeing the count is
            // not enough.
            EXPECT_TRUE(eventually([&] { return (*worker)->status().warning().has_value(); })) << c.what;
        }
        // Audio continues whatever the realtime facility said.
        drive(*s.host->log, 100, 25'000'000, 1);
        // Nine callbacks and one more of 100 frames each make 1000, so no callback was dropped
        // around the promotion.
        EXPECT_EQ(rendered.load(), 1000u) << c.what;
        EXPECT_EQ(s.host->log->open(), 1) << c.what;
        (*worker)->stop();
        // Read after stop, because a refused release is printed only when the worker ends.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed) << c.what;
        EXPECT_EQ(s.realtime->promotions.load(), c.promotions) << c.what;
        EXPECT_EQ(s.realtime->demotions.load(), c.demotions) << c.what;
        if (c.promotions) {
            // drive runs the callbacks on the test's own thread, so that is the thread that must
            // have been promoted, not the worker's.
            EXPECT_EQ(s.realtime->promoted.thread, capture_current_thread()->thread) << c.what;
            EXPECT_EQ(s.realtime->frames, 100u);
            EXPECT_EQ(s.realtime->rate, 8000u);
        }
        if (!c.printed.empty()) {
            // The printed line is the warning behind a 12-character program prefix and followed by
            // a newline: substr(12) removes the one, and the added newline matches the other.
            EXPECT_EQ((*worker)->status().warning().value_or("") + "\n", c.printed.substr(12)) << c.what;
        }
    }
}

TEST(OutputWorkerConcurrent, StreamErrorsSetTheStatus) {
    Rig s;
    auto worker = OutputWorker::spawn({}, std::make_unique<FakePreparer>(), s.options());
    ASSERT_TRUE(worker) << error_text(worker);
    s.host->log->report(HostError::Kind::BackendSpecific);
    EXPECT_EQ((*worker)->status().status(), kStatusStreamError);
    // The later report replaces the earlier status: a lost device overrides a general stream
    // error.
    s.host->log->report(HostError::Kind::DeviceNotAvailable);
    EXPECT_EQ((*worker)->status().status(), kStatusDeviceGone);

    struct Case {
        std::uint8_t status;
        std::optional<std::string> text;
    };
    // Codes 0 and 4 are not failures and have no text. Codes without a text of their own, such as
    // 5 and 255, share the unknown error.
    for (const Case& c :
         {Case{0, std::nullopt}, Case{4, std::nullopt}, Case{1, "audio output device is no longer available"},
          Case{2, "audio output backend reported a stream error"},
          Case{5, "audio output stream reported an unknown error"},
          Case{255, "audio output stream reported an unknown error"}}) {
        EXPECT_EQ(status_message(c.status), c.text) << int(c.status);
    }
}

}  // namespace
}  // namespace orrin::cpal
