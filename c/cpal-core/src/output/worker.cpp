/*
 * Runs an output stream on its own thread, from device selection to closing. OutputWorker::spawn
 * starts run_worker and follows its progress through StartupChannel, applying time limits until a
 * Ready or Error report arrives. open_stream selects the device, prepares the renderer and starts
 * playback; hold then keeps the stream alive until StopChannel is signalled or the playback watch
 * reports an implausible device. OutputStatus is shared by the worker, the backend's error
 * callback and the OutputWorker, and carries the state and latest warning.
 */
#include "orrin/cpal/output/worker.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <system_error>

#include "orrin/cpal/host/alsa.hpp"
#include "orrin/pcm/os/thread_name.hpp"

namespace orrin::cpal {

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kListedDevices = 8;
constexpr std::chrono::milliseconds kVerdictPoll{10};

}  // namespace

// Stop message from the engine side; closing it (the handle went away) also ends the hold.
struct StopChannel {
    std::mutex mutex;
    std::condition_variable changed;
    // Stays true once set, so a stop sent before the worker begins to wait is not lost.
    bool stopped = false;

    void send() {
        std::lock_guard lock(mutex);
        stopped = true;
        changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopped; });
    }
    // Returns true if a stop was requested and false if the limit passed first.
    bool wait_for(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return stopped; });
    }
};

// One step of startup as told to spawn. configuration is filled for Ready only, and error must be
// set for Error, because spawn dereferences it.
struct StartupReport {
    enum class Kind : std::uint8_t { Ready, Preparing, Prepared, Error };
    Kind kind = Kind::Error;
    StreamConfiguration configuration;
    std::optional<OutputStartError> error;
};

// Rendezvous: a report is handed over only to a receiver that is still there.
struct StartupChannel {
    enum class Received : std::uint8_t { Report, Closed, TimedOut };

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<StartupReport> slot;
    bool receiver_gone = false;
    bool sender_gone = false;

    // False when nobody took the report.
    bool send(StartupReport report) {
        std::unique_lock lock(mutex);
        if (receiver_gone) return false;
        slot = std::move(report);
        changed.notify_all();
        // Blocks until the receiver empties the slot or leaves. An empty slot means the report was
        // taken, even if the receiver closed right afterwards; a full one is withdrawn, and the
        // caller learns that nobody has it.
        changed.wait(lock, [&] { return !slot || receiver_gone; });
        if (slot) {
            slot.reset();
            return false;
        }
        return true;
    }

    Received receive(std::optional<Clock::time_point> deadline, StartupReport& out) {
        std::unique_lock lock(mutex);
        // A waiting report counts before a closed sender, so a last report is still delivered.
        // Without a deadline the wait is unbounded.
        auto ready = [&] { return slot.has_value() || sender_gone; };
        if (deadline) {
            if (!changed.wait_until(lock, *deadline, ready)) return Received::TimedOut;
        } else {
            changed.wait(lock, ready);
        }
        if (!slot) return Received::Closed;
        out = std::move(*slot);
        slot.reset();
        // Wakes the sender, which is waiting in send for the slot to become empty.
        changed.notify_all();
        return Received::Report;
    }

    void close_receiver() {
        std::lock_guard lock(mutex);
        receiver_gone = true;
        changed.notify_all();
    }
    void close_sender() {
        std::lock_guard lock(mutex);
        sender_gone = true;
        changed.notify_all();
    }
};

namespace {

struct OpenedStream {
    std::unique_ptr<OutputStream> stream;
    StreamConfiguration configuration;
    std::shared_ptr<VerdictSlot> verdicts;
    std::uint8_t pcm_class = 0;
    bool watching = false;
};

// Writes the text to stderr before moving it into the status, which keeps only the latest warning.
void warn(OutputStatus& status, std::string text) {
    std::fprintf(stderr, "raver-uzad: %s\n", text.c_str());
    std::fflush(stderr);
    status.set_warning(std::move(text));
}

Result<std::unique_ptr<OutputDevice>, AudioError> select_device(AudioHost& host,
                                                                const std::optional<std::string>& name) {
    if (!name) {
        auto device = host.default_output_device();
        if (!device) return fail(AudioError::device("no default output device available"));
        return device;
    }
    // The name is only ever compared with what enumeration listed; a caller's
    // string never reaches the backend, where it could define a plugin.
    auto devices = host.output_devices();
    if (!devices) {
        return fail(
            AudioError::device(fmt::format("could not enumerate output devices: {}", devices.error().message())));
    }
    std::vector<std::string> others;
    // The first device with an exactly equal name wins. The search covers the whole list; only the
    // names collected for the error message stop at kListedDevices.
    for (auto& device : *devices) {
        std::string listed = device->name();
        if (listed == *name) return std::move(device);
        if (others.size() < kListedDevices) others.push_back(std::move(listed));
    }
    if (others.empty()) return fail(AudioError::device(fmt::format("output device not found: {}", *name)));
    return fail(AudioError::device(
        fmt::format("output device not found: {}; available output devices: {}", *name, fmt::join(others, ", "))));
}

Result<OpenedStream, OutputStartError> open_stream(const OutputDeviceRequest& request, OutputRenderPreparer& preparer,
                                                   const std::shared_ptr<OutputStatus>& status, StartupChannel& startup,
                                                   AudioHost& host, const OutputWorkerOptions& options) {
    ORRIN_ASSIGN_OR_RETURN(auto device, select_device(host, request.device_name));
    const std::string device_name = request.device_name.value_or(device->name());

    auto config = device->default_output_config();
    if (!config) {
        return fail(OutputStartError(
            AudioError::device(fmt::format("could not read the default output format: {}", config.error().message()))));
    }
    // The requested rate is taken only if a supported configuration has the default's channel
    // count and format and a range that includes it. Otherwise, or if the list cannot be read, the
    // default rate stays, so callers must read the actual rate from the resulting configuration.
    if (request.sample_rate && *request.sample_rate != config->sample_rate) {
        if (auto supported = device->supported_output_configs()) {
            for (const SupportedOutputConfig& s : *supported) {
                if (s.channels == config->channels && s.format == config->format &&
                    s.min_rate <= *request.sample_rate && *request.sample_rate <= s.max_rate) {
                    config->sample_rate = *request.sample_rate;
                    break;
                }
            }
        }
    }
    const std::uint32_t frames = choose_buffer_frames(request.buffer_frames, config->buffer_size);
    const std::uint16_t channels = std::max<std::uint16_t>(config->channels, 1);
    const std::uint32_t rate = config->sample_rate;

    auto no_longer_awaited = [] {
        return OutputStartError(AudioError::stream("output startup is no longer being awaited"));
    };
    // Preparing and Prepared bracket the call to prepare, so that spawn can time it apart from the
    // rest of startup. A false send means spawn has given up, and there is no point in going on to
    // prepare or open the device.
    if (!startup.send({StartupReport::Kind::Preparing, {}, std::nullopt})) return fail(no_longer_awaited());
    ORRIN_ASSIGN_OR_RETURN(auto render, preparer.prepare(rate));
    if (!startup.send({StartupReport::Kind::Prepared, {}, std::nullopt})) return fail(no_longer_awaited());

    OpenedStream opened;
    opened.verdicts = std::make_shared<VerdictSlot>();
    // The lookup is made only when the watch is requested, since hold reads the class only in that
    // case.
    opened.pcm_class = request.playback_clock_watch ? host.pcm_class(device_name) : 0;
    opened.watching = request.playback_clock_watch;

    auto state = std::make_unique<CallbackState>();
    state->watch =
        PlaybackWatch::for_device(request.playback_clock_watch, opened.pcm_class, frames, rate, opened.verdicts);
    state->render = std::move(render);
    // Sized here so that the callback renders into existing memory. Both lengths equal
    // buffer_frames, which makes this the block size in render_body.
    state->left.assign(frames, 0.0f);
    state->right.assign(frames, 0.0f);
    state->channels = channels;
    state->buffer_frames = frames;
    state->sample_rate = rate;
    state->path = options.path;
    state->now = options.clock;
    // Shared so that both build attempts below can be given a callback: whichever one runs first
    // takes the state, and a first stream that fails without running leaves it for the second.
    auto handover = std::make_shared<CallbackHandover>(std::move(state));

    // A factory, because each build attempt consumes its own ErrorCallback. The captured shared
    // status stays valid for as long as the backend keeps the callback.
    auto error_callback = [status] {
        return ErrorCallback([status](const HostError& e) {
            status->set_status(e.kind() == HostError::Kind::DeviceNotAvailable ? kStatusDeviceGone
                                                                               : kStatusStreamError);
        });
    };
    StreamSettings settings{channels, rate, frames};
    auto stream = device->build_output_stream(config->format, settings, make_device_callback(config->format, handover),
                                              error_callback());
    std::uint32_t reported_frames = frames;
    if (!stream) {
        const std::string fixed_error = AudioError::stream(stream.error().message()).message();
        // Second attempt without a fixed size, leaving the buffer length to the backend. The
        // callback copes with other lengths because it splits them into blocks. If this fails too,
        // both error texts are reported.
        settings.fixed_buffer_frames.reset();
        stream = device->build_output_stream(config->format, settings, make_device_callback(config->format, handover),
                                             error_callback());
        if (!stream)
            return fail(OutputStartError(AudioError::stream(
                fmt::format("output stream failed with fixed buffer ({}); default buffer also failed: {}", fixed_error,
                            AudioError::stream(stream.error().message()).message()))));
    }
    // On failure the stream is destroyed on return, so nothing is left open when the error reaches
    // spawn.
    if (auto played = (*stream)->play(); !played) {
        return fail(OutputStartError(AudioError::stream(played.error().message())));
    }

    opened.stream = std::move(*stream);
    opened.configuration = StreamConfiguration{device_name, rate, reported_frames, channels, config->format};
    return opened;
}

// Keeps the worker waiting while the stream plays. Returning from here makes run_worker close the
// device, so each return is a decision to end playback.
void hold(StopChannel& stop, const OpenedStream& opened, OutputStatus& status, RealtimeFacility& realtime) {
    if (!opened.watching) {
        stop.wait();
        return;
    }
    for (;;) {
        // Sleeps up to kVerdictPoll between looks at the slot, yet a stop ends the wait at once.
        if (stop.wait_for(kVerdictPoll)) return;
        const Verdict verdict = opened.verdicts->take();
        if (verdict.kind == VerdictKind::Nothing) continue;
        if (verdict.kind == VerdictKind::Implausible) {
            // The status is set before returning, so its reason is recorded before the stream
            // closes. The OutputWorker still has a finished thread to join.
            status.set_status(kStatusNoPlaybackClock);
            return;
        }
        status.clear_pending();
        // Promotion needs both this class and a captured thread. Any other plausible verdict just
        // waits for the stop, with scheduling unchanged.
        if (opened.pcm_class == 1 && verdict.kind == VerdictKind::PlausibleWithThread) {
            const std::uint32_t rate = std::max<std::uint32_t>(opened.configuration.sample_rate, 8000);
            if (auto promoted = realtime.promote(verdict.thread, opened.configuration.buffer_frames, rate); !promoted) {
                // Failure to promote is only a warning: playback goes on, and control falls
                // through to the plain wait below.
                warn(status, fmt::format("realtime audio scheduling unavailable: {}", promoted.error().message()));
            } else {
                stop.wait();
                // Done before run_worker resets the stream, so the request is made while the
                // stream still exists.
                if (auto demoted = realtime.demote(verdict.thread); !demoted) {
                    warn(status,
                         fmt::format("could not release realtime audio scheduling: {}", demoted.error().message()));
                }
                return;
            }
        }
        stop.wait();
        return;
    }
}

// Thread body. Everything it uses is held by value or shared pointer, because spawn may time out
// and detach the thread, which then outlives the caller.
void run_worker(OutputDeviceRequest request, std::unique_ptr<OutputRenderPreparer> preparer,
                std::shared_ptr<OutputStatus> status, std::shared_ptr<StartupChannel> startup,
                std::shared_ptr<StopChannel> stop, std::shared_ptr<AudioHost> host,
                std::shared_ptr<RealtimeFacility> realtime, OutputWorkerOptions options) {
    pcm::name_current_thread(kOutputWorkerThreadName);
    auto opened = open_stream(request, *preparer, status, *startup, *host, options);
    if (!opened) {
        StartupReport report;  // built field by field: brace-init trips a false maybe-uninitialized warning
        report.kind = StartupReport::Kind::Error;
        report.error = opened.error();
        (void)startup->send(std::move(report));
        startup->close_sender();
        return;
    }
    // If nobody takes the Ready report there is no owner to send a stop later, so the hold is
    // skipped and the stream is closed straight away.
    const bool received = startup->send({StartupReport::Kind::Ready, opened->configuration, std::nullopt});
    startup->close_sender();
    if (received) hold(*stop, *opened, *status, *realtime);
    opened->stream.reset();  // closes the device
}

}  // namespace

std::string AudioError::message() const {
    switch (kind_) {
        case Kind::Device: return fmt::format("audio device error: {}", text_);
        case Kind::Stream: return fmt::format("audio stream error: {}", text_);
        case Kind::StartTimeout: return fmt::format("audio stream start timed out after {} ms", milliseconds_);
    }
    // Reached only if kind_ holds a value outside the cases above.
    return "unknown audio error";
}

// Gives fixed texts to two capture errors and falls back to pcm::message for the others.
RenderStateError RenderStateError::output_scope(pcm::WaveformCaptureError error) {
    switch (error) {
        case pcm::WaveformCaptureError::InvalidSampleRate:
            return RenderStateError(Kind::OutputScope, "output scope requires an 8..=384 kHz sample rate");
        case pcm::WaveformCaptureError::UnequalChannels:
            return RenderStateError(Kind::OutputScope, "output scope requires equal stereo block lengths");
    }
    return RenderStateError(Kind::OutputScope, pcm::message(error));
}

std::string OutputStartError::message() const {
    return std::visit([](const auto& e) { return e.message(); }, error_);
}

// Returns a message only for states that count as failures; running and awaiting a verdict give
// nullopt. Unlisted codes get a generic text.
std::optional<std::string> status_message(std::uint8_t status) {
    switch (status) {
        case kStatusRunning:
        case kStatusVerdictPending: return std::nullopt;
        case kStatusDeviceGone: return "audio output device is no longer available";
        case kStatusStreamError: return "audio output backend reported a stream error";
        case kStatusNoPlaybackClock: return "audio output device is consuming samples without a playback clock";
        default: return "audio output stream reported an unknown error";
    }
}

std::optional<std::string> OutputStatus::warning() const {
    // The lock covers the copy into the return value, so a concurrent set_warning cannot change
    // the string midway.
    std::lock_guard lock(lock_);
    return warning_;
}

void OutputStatus::set_warning(std::string text) {
    std::lock_guard lock(lock_);
    warning_ = std::move(text);
}

std::uint32_t choose_buffer_frames(std::uint32_t requested, std::optional<BufferSizeRange> device_range) noexcept {
    // Zero selects the default; other requests are clamped to this code's own limits before the
    // device is considered.
    std::uint32_t v = requested == 0 ? kDefaultBufferFrames : std::clamp(requested, kMinBufferFrames, kMaxBufferFrames);
    if (device_range && device_range->max != 0) {
        const std::uint32_t lo = std::max<std::uint32_t>(device_range->min, 1);
        // The device range overrides those limits: with a range of 256 to 1024, 2048 becomes 1024
        // and 128 becomes 256. A minimum of 0 is raised to 1, and if the minimum exceeds the
        // maximum the minimum wins. A maximum of 0 is treated as no range.
        v = std::max(lo, std::min(v, device_range->max));
    }
    return v;
}

OutputWorker::OutputWorker(std::shared_ptr<StopChannel> stop, StreamConfiguration configuration, std::thread thread,
                           std::shared_ptr<OutputStatus> status)
    : stop_(std::move(stop)),
      configuration_(std::move(configuration)),
      thread_(std::move(thread)),
      status_(std::move(status)) {}

OutputWorker::~OutputWorker() { stop(); }

// May be called repeatedly: a second signal changes nothing, and a joined thread is no longer
// joinable. It blocks until the worker has closed the stream. The destructor relies on this, as
// destroying a joinable std::thread terminates the program.
void OutputWorker::stop() {
    stop_->send();
    if (thread_.joinable()) thread_.join();
}

Result<std::unique_ptr<OutputWorker>, OutputStartError> OutputWorker::spawn(
    OutputDeviceRequest request, std::unique_ptr<OutputRenderPreparer> preparer, OutputWorkerOptions options) {
    // With the watch enabled, the status starts as pending until hold receives a plausible
    // verdict.
    auto status = std::make_shared<OutputStatus>(request.playback_clock_watch ? kStatusVerdictPending : kStatusRunning);
    auto startup = std::make_shared<StartupChannel>();
    auto stop = std::make_shared<StopChannel>();
    std::shared_ptr<AudioHost> host = options.host ? options.host : std::make_shared<AlsaHost>();
    std::shared_ptr<RealtimeFacility> realtime =
        options.realtime ? options.realtime : std::make_shared<RtkitFacility>();

    std::thread thread;
    try {
        thread = std::thread(run_worker, request, std::move(preparer), status, startup, stop, host, realtime, options);
    } catch (const std::system_error& e) {
        return fail(OutputStartError(AudioError::stream(fmt::format("could not spawn output worker: {}", e.what()))));
    }

    // The start limit covers startup apart from preparation. An empty deadline means waiting
    // without limit, which happens only during preparation when no preparation limit is set.
    std::optional<Clock::time_point> deadline = Clock::now() + options.start_limit;
    Clock::duration remaining{};
    bool preparing = false;
    for (;;) {
        StartupReport report;
        switch (startup->receive(deadline, report)) {
            case StartupChannel::Received::TimedOut: {
                // The thread is left to finish on its own; it finds nobody listening.
                startup->close_receiver();
                stop->send();
                thread.detach();
                // The dereference holds because a timeout while preparing requires a deadline, and
                // that was set only if preparation_limit has a value.
                const auto limit = preparing ? *options.preparation_limit : options.start_limit;
                return fail(OutputStartError(AudioError::start_timeout(static_cast<std::uint64_t>(limit.count()))));
            }
            case StartupChannel::Received::Closed:
                thread.join();
                return fail(
                    OutputStartError(AudioError::stream("output worker exited before the stream became ready")));
            case StartupChannel::Received::Report: break;
        }
        switch (report.kind) {
            case StartupReport::Kind::Preparing:
                // Saves the unused part of the start limit, never below zero. With a limit of 5000
                // ms and this report after 1200 ms, 3800 ms remain; even if preparation takes 9 s,
                // the worker still has 3800 ms after Prepared to become ready. It needs a deadline
                // to be set, which holds because the worker sends Preparing once, first.
                remaining = std::max(*deadline - Clock::now(), Clock::duration::zero());
                deadline = options.preparation_limit
                               ? std::optional<Clock::time_point>(Clock::now() + *options.preparation_limit)
                               : std::nullopt;
                preparing = true;
                break;
            case StartupReport::Kind::Prepared:
                deadline = Clock::now() + remaining;
                preparing = false;
                break;
            case StartupReport::Kind::Ready:
                // Ownership of the running thread passes to the OutputWorker, whose stop or
                // destructor joins it.
                return std::make_unique<OutputWorker>(stop, std::move(report.configuration), std::move(thread), status);
            // The join is short: after its error report is taken, the worker only closes its
            // sending side and returns.
            case StartupReport::Kind::Error: thread.join(); return fail(std::move(*report.error));
        }
    }
}

}  // namespace orrin::cpal
