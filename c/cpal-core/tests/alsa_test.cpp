// Runs the real ALSA layer against a private configuration: the built-in null
// PCM, a file PCM that captures what would reach a device, and hw/plug
// definitions for the direct-hardware rule. No sound card is needed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "orrin/cpal/host/alsa.hpp"
#include "orrin/cpal/output/worker.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "output_test_support.hpp"

namespace orrin::cpal {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// The process id keeps test processes that run at the same time out of each other's folder. The
// function-local static is built on first use, so the initialiser of kConfigured can already call
// this.
std::filesystem::path scratch_dir() {
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orrin-alsa-" + std::to_string(::getpid()));
    return dir;
}

// Named both in the generated configuration and in the capture test, which must agree on the path.
std::filesystem::path capture_file() { return scratch_dir() / "capture.raw"; }

// Written and selected before the first ALSA call of the process.
const bool kConfigured = [] {
    // The folder has to exist before the stream opens a file in it.
    std::filesystem::create_directories(scratch_dir());
    const auto conf = scratch_dir() / "asound.conf";
    std::ofstream out(conf);
    // The show hints put a PCM on ALSA's device list, which EnumeratesConfiguredOutputs searches
    // for null and orrin_capture. The last four definitions carry no hint and serve
    // DirectHardwareClass by name.
    out << "pcm.null { type null hint { show on description \"Discards all samples\" } }\n"
        << "pcm.!default { type null }\n"
        << "pcm.orrin_capture { type file slave.pcm \"null\" file \"" << capture_file().string()
        << "\" format \"raw\" hint { show on description \"Captures samples\" } }\n"
        << "pcm.orrin_hw { type hw card 0 }\n"
        << "pcm.orrin_plug_hw { type plug slave.pcm { type hw card 0 } }\n"
        << "pcm.orrin_plug_null { type plug slave.pcm \"null\" }\n"
        << "pcm.orrin_plug_named { type plug slave.pcm \"orrin_hw\" }\n";
    // Flushes the text to disk before the path is published through the environment.
    out.close();
    ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    return true;
}();

// Removes the scratch folder when the test process ends.
struct ScratchCleanup {
    // The path object inside scratch_dir() was completed while kConfigured was initialised, before
    // this object, so it is destroyed later and is still usable here. The error_code overload
    // reports failure without throwing from the destructor.
    ~ScratchCleanup() {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_dir(), ignored);
    }
} scratch_cleanup;

// Left sweeps −1.25..1.25 by frame number and right mirrors it, so the
// clamping at both ends is visible in the captured bytes.
float left_at(std::uint64_t frame) { return static_cast<float>(frame % 41) / 16.0f - 1.25f; }
float right_at(std::uint64_t frame) { return -left_at(frame); }

// The heap counters of the thread that renders, taken inside its first render.
struct RenderThread {
    // Written once by the rendering thread before known is set; other threads may read it only
    // after seeing known as true.
    std::optional<orrin::testing::ThreadHeap> heap;
    std::atomic<bool> known{false};
};

// Renders the sweep from a running frame count, so the signal does not depend on how the stream is
// cut into chunks. Both pointers are borrowed: the tests declare their targets before the worker
// so that they outlive it.
class SweepRender final : public OutputRenderState {
public:
    SweepRender(std::atomic<std::uint64_t>* rendered, RenderThread* thread) : rendered_(rendered), thread_(thread) {}
    void render_chunk(std::span<float> left, std::span<float> right,
                      std::optional<pcm::HostInstant>) noexcept override {
        // Relaxed is enough, because the rendering thread is the one that sets the flag and it
        // sees its own writes.
        if (thread_ != nullptr && !thread_->known.load(std::memory_order_relaxed)) {
            thread_->heap = orrin::testing::ThreadHeap::current();
            // Publishes heap together with the flag; the release pairs with the acquire load in
            // StreamLoopDoesNotAllocateInSteadyState.
            thread_->known.store(true, std::memory_order_release);
        }
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = left_at(next_ + i);
            right[i] = right_at(next_ + i);
        }
        next_ += left.size();
        // Counts frames produced, which can be more than the PCM has taken. The tests poll this
        // total from their own thread, hence the atomic.
        rendered_->store(next_);
    }

private:
    std::uint64_t next_ = 0;
    std::atomic<std::uint64_t>* rendered_;
    RenderThread* thread_;
};

// Each prepared state starts its sweep at frame 0 but reports into the same counter.
class SweepPreparer final : public OutputRenderPreparer {
public:
    explicit SweepPreparer(std::atomic<std::uint64_t>* rendered, RenderThread* thread = nullptr)
        : rendered_(rendered), thread_(thread) {}
    Result<std::unique_ptr<OutputRenderState>, RenderStateError> prepare(std::uint32_t) override {
        return std::unique_ptr<OutputRenderState>(std::make_unique<SweepRender>(rendered_, thread_));
    }

private:
    std::atomic<std::uint64_t>* rendered_;
    RenderThread* thread_;
};

// Refuses promotion, so the tests need neither a bus nor realtime rights.
// NullPcmOpensRunsAndCloses still expects the running status with this facility in place.
class NoRealtime final : public RealtimeFacility {
public:
    Status<RealtimeError> promote(ThreadIdentity, std::uint32_t, std::uint32_t) override {
        return fail(RealtimeError(RealtimeError::Kind::Service, "not in tests"));
    }
    Status<RealtimeError> demote(ThreadIdentity) override { return {}; }
};

OutputWorkerOptions alsa_options() {
    OutputWorkerOptions options;
    options.host = std::make_shared<AlsaHost>();
    options.realtime = std::make_shared<NoRealtime>();
    return options;
}

TEST(AlsaHost, DirectHardwareClass) {
    ASSERT_TRUE(kConfigured);
    struct Case {
        std::string_view name;
        std::uint8_t expected;
    };
    using namespace std::string_view_literals;
    // A plug counts as direct hardware when its hw slave is written inline, but not when it refers
    // to orrin_hw by name. The name with an embedded NUL needs the sv suffix to keep its full
    // length of 10; cut at the NUL, it would read as orrin_hw and wrongly match.
    for (const Case& c :
         {Case{"orrin_hw", 1}, Case{"orrin_plug_hw", 1}, Case{"orrin_plug_null", 0}, Case{"orrin_plug_named", 0},
          Case{"null", 0}, Case{"orrin_capture", 0}, Case{"no_such_pcm", 0}, Case{"orrin_hw\0x"sv, 0}, Case{"", 0}}) {
        EXPECT_EQ(alsa_pcm_class(c.name), c.expected) << c.name;
    }
}

TEST(AlsaHost, EnumeratesConfiguredOutputs) {
    AlsaHost host;
    auto devices = host.output_devices();
    ASSERT_TRUE(devices) << devices.error().message();
    std::vector<std::string> names;
    for (auto& d : *devices) names.push_back(d->name());
    EXPECT_NE(std::find(names.begin(), names.end(), "null"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "orrin_capture"), names.end());
    auto device = host.default_output_device();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name(), "default");
    auto config = device->default_output_config();
    ASSERT_TRUE(config) << config.error().message();
    // The default PCM is a null PCM with no hardware to impose a format, so these values are the
    // host's own preference.
    EXPECT_EQ(config->channels, 2u);
    EXPECT_EQ(config->sample_rate, 48000u);
    EXPECT_EQ(config->format, SampleFormat::F32);
}

TEST(AlsaHostConcurrent, NullPcmOpensRunsAndCloses) {
    std::atomic<std::uint64_t> rendered{0};
    OutputDeviceRequest request;
    request.device_name = "null";
    request.buffer_frames = 256;
    auto worker = OutputWorker::spawn(request, std::make_unique<SweepPreparer>(&rendered), alsa_options());
    ASSERT_TRUE(worker) << worker.error().message();
    EXPECT_EQ((*worker)->configuration().buffer_frames, 256u);
    EXPECT_TRUE(eventually([&] { return rendered.load() >= 256 * 20; }));
    EXPECT_EQ((*worker)->status().status(), kStatusRunning);
    (*worker)->stop();
    // Once stop has returned, no further render may happen. The 20 ms pause would fit more than
    // three periods of 256 frames at 48000 Hz, about 5.3 ms each.
    const std::uint64_t after_stop = rendered.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(rendered.load(), after_stop);
}

// Once running, the stream thread's loop (poll, status, callback, write) neither
// allocates nor frees, in C++ or in the C library.
TEST(AlsaHostConcurrent, StreamLoopDoesNotAllocateInSteadyState) {
    std::atomic<std::uint64_t> rendered{0};
    RenderThread stream;
    OutputDeviceRequest request;
    request.device_name = "null";
    request.buffer_frames = 256;
    auto worker = OutputWorker::spawn(request, std::make_unique<SweepPreparer>(&rendered, &stream), alsa_options());
    ASSERT_TRUE(worker) << worker.error().message();
    // Lets 20 periods pass first, so that allocations made while opening and starting the stream
    // stay out of the measurement.
    ASSERT_TRUE(eventually([&] { return rendered.load() >= 256 * 20; }));
    ASSERT_TRUE(stream.known.load(std::memory_order_acquire));
    {
        // Watches the stream thread's counters instead of this thread's, which is busy polling.
        // The scope ends before stop(), so shutting down is not measured either.
        orrin::testing::AllocationGuard guard(*stream.heap);
        // Read with the guard already in place, so the 50 periods that follow all fall under it.
        const std::uint64_t from = rendered.load();
        EXPECT_TRUE(eventually([&] { return rendered.load() >= from + 256 * 50; }));
    }
    (*worker)->stop();
}

TEST(AlsaHostConcurrent, NullPcmHasNoPlaybackClock) {
    // The null PCM swallows samples as fast as they come: the watch must close it.
    std::atomic<std::uint64_t> rendered{0};
    OutputDeviceRequest request;
    request.device_name = "null";
    request.buffer_frames = 256;
    // The request is otherwise the one from NullPcmOpensRunsAndCloses, which reaches the running
    // status.
    request.playback_clock_watch = true;
    auto worker = OutputWorker::spawn(request, std::make_unique<SweepPreparer>(&rendered), alsa_options());
    ASSERT_TRUE(worker) << worker.error().message();
    EXPECT_TRUE(eventually([&] { return (*worker)->status().status() == kStatusNoPlaybackClock; }));
}

TEST(AlsaHostConcurrent, FilePcmCapturesTheClampedSamples) {
    // The comparison below takes the first bytes of the file as frame 0 of this run, so no older
    // capture may be left.
    std::filesystem::remove(capture_file());
    std::atomic<std::uint64_t> rendered{0};
    OutputDeviceRequest request;
    request.device_name = "orrin_capture";
    request.buffer_frames = 64;
    auto worker = OutputWorker::spawn(request, std::make_unique<SweepPreparer>(&rendered), alsa_options());
    ASSERT_TRUE(worker) << worker.error().message();
    // The file holds raw bytes without a header. Reading them as interleaved float pairs is valid
    // only for this format and channel count, so a mismatch ends the test here.
    ASSERT_EQ((*worker)->configuration().format, SampleFormat::F32);
    ASSERT_EQ((*worker)->configuration().channels, 2u);
    EXPECT_TRUE(eventually([&] { return rendered.load() >= 64 * 50; }));
    worker->reset();  // closing flushes the file

    std::ifstream in(capture_file(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One frame is 8 bytes; the division drops an incomplete frame at the end.
    const std::size_t frames = bytes.size() / (2 * sizeof(float));
    // Asks for 640 of the 3200 or more rendered frames, as not everything rendered has to reach
    // the file.
    ASSERT_GE(frames, 64u * 10);
    ASSERT_LE(frames, rendered.load());
    std::vector<float> samples(frames * 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    std::size_t mismatches = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        // Adds 0 or 1 per sample, so a broken capture gives one failure with a total instead of
        // thousands of messages.
        mismatches += samples[2 * f] != std::clamp(left_at(f), -1.0f, 1.0f);
        mismatches += samples[2 * f + 1] != std::clamp(right_at(f), -1.0f, 1.0f);
    }
    EXPECT_EQ(mismatches, 0u);
    // At least 640 frames cover the 41-frame sweep more than 15 times, so both clamped extremes
    // must turn up.
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 1.0f);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), -1.0f);
}

}  // namespace
}  // namespace orrin::cpal
