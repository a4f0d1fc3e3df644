/*
 * Lists ALSA playback PCMs, reports what each can do, and runs a polling thread per playing
 * stream. A device stores just its name and opens the PCM afresh for each query or stream.
 * Building a stream fixes the hardware parameters, then the software ones, prepares the PCM and
 * hands it, with an eventfd, to the stream object. Once play has started the thread, it waits on
 * the PCM and the eventfd together, has the data callback fill one period and writes that period
 * out. Destruction signals the eventfd and joins the thread before it touches the PCM. Separately,
 * a PCM name can be classified from ALSA's configuration without opening the device.
 */
#include "orrin/cpal/host/alsa.hpp"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "orrin/pcm/os/thread_name.hpp"

namespace orrin::cpal {

namespace {

// Bounds the list of supported configurations: a PCM that reports 1 to 10000 channels yields
// entries for 1 to 32 per format.
constexpr std::uint16_t kMaxListedChannels = 32;
// Upper bound of one wait. Stopping does not depend on it, because the eventfd ends the poll at
// once.
constexpr int kPollTimeoutMs = 200;

// ALSA format names without an LE or BE suffix mean the CPU's own byte order, so the data callback
// can write native values. Each format in kFormatPreference has a mapping here, which is why
// callers looping over that array dereference the result unchecked.
std::optional<snd_pcm_format_t> alsa_format(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::I8: return SND_PCM_FORMAT_S8;
        case SampleFormat::U8: return SND_PCM_FORMAT_U8;
        case SampleFormat::I16: return SND_PCM_FORMAT_S16;
        case SampleFormat::U16: return SND_PCM_FORMAT_U16;
        case SampleFormat::I32: return SND_PCM_FORMAT_S32;
        case SampleFormat::U32: return SND_PCM_FORMAT_U32;
        case SampleFormat::F32: return SND_PCM_FORMAT_FLOAT;
        case SampleFormat::F64: return SND_PCM_FORMAT_FLOAT64;
        case SampleFormat::I64:
        case SampleFormat::U64: return std::nullopt;  // ALSA has no 64-bit integer samples
    }
    return std::nullopt;
}

// Preference order when a device does not say which format it prefers.
constexpr std::array kFormatPreference{SampleFormat::F32, SampleFormat::I16, SampleFormat::I32, SampleFormat::U16,
                                       SampleFormat::U32, SampleFormat::I8,  SampleFormat::U8,  SampleFormat::F64};

std::string alsa_text(int err) { return snd_strerror(err); }

// Lets each early error return after a successful open close the device; unique_ptr does not call
// it for null.
struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const noexcept { snd_pcm_close(pcm); }
};
using PcmPtr = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* p) const noexcept { snd_pcm_hw_params_free(p); }
};
using HwParamsPtr = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

// With SND_PCM_NONBLOCK a device in use makes the open fail instead of waiting, and a write to a
// full buffer later returns -EAGAIN, which the stream thread handles. The handle gets its owner
// only after the open succeeded.
Result<PcmPtr, HostError> open_pcm(const std::string& name) {
    snd_pcm_t* pcm = nullptr;
    const int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) return fail(HostError::backend(fmt::format("could not open {}: {}", name, alsa_text(err))));
    return PcmPtr(pcm);
}

// The result describes everything the PCM can do. The test calls probe that space and leave it as
// it is, while each set call narrows it.
Result<HwParamsPtr, HostError> any_hw_params(snd_pcm_t* pcm) {
    snd_pcm_hw_params_t* raw = nullptr;
    if (int err = snd_pcm_hw_params_malloc(&raw); err < 0) return fail(HostError::backend(alsa_text(err)));
    HwParamsPtr hw(raw);
    if (int err = snd_pcm_hw_params_any(pcm, hw.get()); err < 0) return fail(HostError::backend(alsa_text(err)));
    return hw;
}

// Saturates instead of wrapping: 4294967296 becomes 4294967295, not 0.
std::uint32_t to_u32(snd_pcm_uframes_t v) noexcept {
    return static_cast<std::uint32_t>(std::min<snd_pcm_uframes_t>(v, UINT32_MAX));
}

// Owns the PCM, the eventfd and the thread. buffer_ holds one interleaved period and is reused for
// each callback: 512 frames of 2 channels in F32 take 512 * 2 * 4 = 4096 bytes. After play, the
// callbacks run only on the stream thread.
class AlsaStream final : public OutputStream {
public:
    AlsaStream(PcmPtr pcm, int wake_fd, snd_pcm_uframes_t period, std::uint16_t channels, std::uint32_t rate,
               SampleFormat format, DataCallback data, ErrorCallback error)
        : pcm_(std::move(pcm)),
          wake_fd_(wake_fd),
          period_(period),
          channels_(channels),
          rate_(rate),
          buffer_(period * channels * sample_bytes(format)),
          data_(std::move(data)),
          error_(std::move(error)) {}

    // The order matters: the thread uses the PCM and the eventfd until it is joined, so both are
    // released afterwards. Dropping the stream from inside one of its callbacks would make the
    // thread join itself, so that must not happen.
    ~AlsaStream() override {
        // An eventfd takes exactly 8 bytes. The thread never reads the count back, so the
        // descriptor stays readable and the signal is not lost if it arrives while a callback is
        // running.
        const std::uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
        if (thread_.joinable()) thread_.join();
        // Discards the frames still queued instead of playing them out.
        snd_pcm_drop(pcm_.get());
        ::close(wake_fd_);
    }

    // A repeated call succeeds without effect. The thread stays joinable after run has ended on an
    // error too, so play does not revive a lost stream.
    Status<HostError> play() override {
        if (thread_.joinable()) return {};
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error& e) {
            // std::thread reports a failed start by throwing; callers of this layer expect a
            // HostError value.
            return fail(HostError::backend(fmt::format("could not start the stream thread: {}", e.what())));
        }
        return {};
    }

private:
    // Recovers from underruns and suspends; false (after reporting) when the stream is lost.
    bool recover(int err) {
        // snd_pcm_recover prepares the PCM again after an underrun and resumes or prepares it
        // after a suspend; the 1 keeps it from printing. If it fails, the original code is what
        // gets classified and reported below.
        if (err == -EPIPE || err == -ESTRPIPE || err == -EINTR) {
            if (snd_pcm_recover(pcm_.get(), err, 1) >= 0) return true;
        }
        // A full buffer is no loss, so nothing is reported.
        if (err == -EAGAIN) return true;
        // These codes count as the device having gone away. Any other, such as -EPIPE after a
        // failed recovery, is reported as BackendSpecific.
        const bool gone = err == -ENODEV || err == -EBADFD || err == -ENOTTY;
        error_(
            HostError(gone ? HostError::Kind::DeviceNotAvailable : HostError::Kind::BackendSpecific, alsa_text(err)));
        return false;
    }

    // The delay is the number of frames queued ahead of the next one written, so it gives the time
    // until that frame is heard: 1024 frames at 48000 Hz are 21333333 ns. A failed status query or
    // a negative delay counts as 0, making playback equal to the callback instant.
    CallbackTiming timing(snd_pcm_status_t* status) {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_status(pcm_.get(), status) >= 0) delay = snd_pcm_status_get_delay(status);
        const pcm::HostInstant now = pcm::HostInstant::now();
        const pcm::Nanos128 ahead = static_cast<pcm::Nanos128>(std::max<snd_pcm_sframes_t>(delay, 0)) * 1'000'000'000 /
                                    std::max<std::uint32_t>(rate_, 1);
        return CallbackTiming{now, pcm::add_nanos(now, ahead).value_or(now)};
    }

    // Runs until the eventfd is signalled or the stream is lost. A loss is reported through error_
    // before the loop ends; a stop is silent.
    void run() {
        pcm::name_current_thread("alsa output");
        snd_pcm_t* pcm = pcm_.get();
        // A negative count is an error code and is treated as no descriptors. Slot 0 is kept for
        // the eventfd, the PCM's own descriptors follow.
        const int count = std::max(snd_pcm_poll_descriptors_count(pcm), 0);
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        snd_pcm_status_t* status = nullptr;
        // Allocated once, ahead of the loop, so that taking the timing of a callback allocates
        // nothing.
        snd_pcm_status_malloc(&status);
        // Bytes per frame across all channels, 4096 / 512 = 8 in the stereo F32 case. The division
        // relies on build_output_stream refusing a period of 0.
        const std::size_t frame_bytes = buffer_.size() / period_;
        for (;;) {
            // Refilled on each round, which also clears revents. After an interrupted poll the
            // stop check therefore sees 0 and not a leftover value.
            fds[0] = pollfd{wake_fd_, POLLIN, 0};
            snd_pcm_poll_descriptors(pcm, fds.data() + 1, static_cast<unsigned>(count));
            const int ready = ::poll(fds.data(), fds.size(), kPollTimeoutMs);
            if (ready < 0 && errno != EINTR) {
                error_(HostError::backend(std::strerror(errno)));
                break;
            }
            // Checked before any audio work, so a stop wins over a period that is due.
            if (fds[0].revents) break;
            if (ready <= 0) continue;
            unsigned short revents = 0;
            // A plugin PCM may signal readiness through descriptors whose raw events mean
            // something else, so alsa-lib has to translate them.
            snd_pcm_poll_descriptors_revents(pcm, fds.data() + 1, static_cast<unsigned>(count), &revents);
            if (revents & POLLERR) {
                const snd_pcm_state_t state = snd_pcm_state(pcm);
                // POLLERR does not say what happened; the PCM's state does. Each known state is
                // turned into the error code recover understands, and 0 leaves the stream going.
                const int err = state == SND_PCM_STATE_XRUN           ? -EPIPE
                                : state == SND_PCM_STATE_SUSPENDED    ? -ESTRPIPE
                                : state == SND_PCM_STATE_DISCONNECTED ? -ENODEV
                                                                      : 0;
                if (err != 0 && !recover(err)) break;
            }
            if (!(revents & POLLOUT)) continue;
            // Brings the buffer position up to date and returns the writable frames. An underrun
            // can surface here as a negative code as well.
            const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
            if (avail < 0) {
                if (!recover(static_cast<int>(avail))) break;
                continue;
            }
            // Only whole periods are rendered: with 300 frames free and a period of 512 the loop
            // waits again.
            if (static_cast<snd_pcm_uframes_t>(avail) < period_) continue;

            // The callback counts samples, not frames: 512 frames of 2 channels are 1024. The
            // timing is taken before the period is written, so it describes this period's first
            // frame.
            data_(buffer_.data(), period_ * channels_, timing(status));
            snd_pcm_uframes_t done = 0;
            bool lost = false;
            // A write may accept only part of the period. After 200 of 512 frames the next one
            // starts at byte 200 * 8 = 1600 with 312 frames left.
            while (done < period_) {
                const snd_pcm_sframes_t w = snd_pcm_writei(pcm, buffer_.data() + done * frame_bytes, period_ - done);
                if (w >= 0) {
                    done += static_cast<snd_pcm_uframes_t>(w);
                } else if (w == -EAGAIN) {
                    snd_pcm_wait(pcm, kPollTimeoutMs);
                } else {
                    // After a recovered underrun the rest of this period is dropped.
                    lost = !recover(static_cast<int>(w));
                    break;
                }
            }
            if (lost) break;
        }
        snd_pcm_status_free(status);
    }

    PcmPtr pcm_;
    int wake_fd_;
    snd_pcm_uframes_t period_;
    std::uint16_t channels_;
    std::uint32_t rate_;
    std::vector<std::uint8_t> buffer_;
    DataCallback data_;
    ErrorCallback error_;
    std::thread thread_;
};

// Keeps no PCM open between calls, so each query can fail on its own when the device is busy or
// has gone.
class AlsaDevice final : public OutputDevice {
public:
    explicit AlsaDevice(std::string name) : name_(std::move(name)) {}

    std::string name() const override { return name_; }

    // Format, channels and rate are each tested against the full parameter space, not as a
    // combination; only the set calls of build_output_stream settle whether they work together.
    Result<OutputConfig, HostError> default_output_config() override {
        ORRIN_ASSIGN_OR_RETURN(auto pcm, open_pcm(name_));
        ORRIN_ASSIGN_OR_RETURN(auto hw, any_hw_params(pcm.get()));
        OutputConfig config;
        bool have_format = false;
        for (SampleFormat f : kFormatPreference) {
            if (snd_pcm_hw_params_test_format(pcm.get(), hw.get(), *alsa_format(f)) == 0) {
                config.format = f;
                have_format = true;
                break;
            }
        }
        if (!have_format) return fail(HostError::backend("the device supports no usable sample format"));
        unsigned channels = 0;
        // Stereo if possible, else the fewest channels the device takes: a range of 4 to 8 gives
        // 4.
        if (snd_pcm_hw_params_test_channels(pcm.get(), hw.get(), 2) == 0) {
            channels = 2;
        } else if (int err = snd_pcm_hw_params_get_channels_min(hw.get(), &channels); err < 0) {
            return fail(HostError::backend(alsa_text(err)));
        }
        config.channels = static_cast<std::uint16_t>(std::min<unsigned>(channels, UINT16_MAX));
        unsigned rate = 0;
        for (unsigned preferred : {48000u, 44100u}) {
            if (snd_pcm_hw_params_test_rate(pcm.get(), hw.get(), preferred, 0) == 0) {
                rate = preferred;
                break;
            }
        }
        // Neither preferred rate fits, so the highest one is taken: a device limited to 88200 to
        // 192000 Hz gives 192000.
        if (rate == 0) {
            int dir = 0;
            if (int err = snd_pcm_hw_params_get_rate_max(hw.get(), &rate, &dir); err < 0) {
                return fail(HostError::backend(alsa_text(err)));
            }
        }
        config.sample_rate = rate;
        snd_pcm_uframes_t lo = 0, hi = 0;
        int dir = 0;
        // This is the range of the period, not of the whole ring buffer, matching
        // fixed_buffer_frames, which is applied as the period size. If either query fails the
        // range stays absent.
        if (snd_pcm_hw_params_get_period_size_min(hw.get(), &lo, &dir) >= 0 &&
            snd_pcm_hw_params_get_period_size_max(hw.get(), &hi, &dir) >= 0) {
            config.buffer_size = BufferSizeRange{to_u32(lo), to_u32(hi)};
        }
        return config;
    }

    // One entry per accepted format and channel count: 3 formats on a device with 1 to 2 channels
    // give 6. The rate range is that of the whole device and is repeated in each entry.
    Result<std::vector<SupportedOutputConfig>, HostError> supported_output_configs() override {
        ORRIN_ASSIGN_OR_RETURN(auto pcm, open_pcm(name_));
        ORRIN_ASSIGN_OR_RETURN(auto hw, any_hw_params(pcm.get()));
        unsigned cmin = 0, cmax = 0, rmin = 0, rmax = 0;
        int dir = 0;
        if (snd_pcm_hw_params_get_channels_min(hw.get(), &cmin) < 0 ||
            snd_pcm_hw_params_get_channels_max(hw.get(), &cmax) < 0 ||
            snd_pcm_hw_params_get_rate_min(hw.get(), &rmin, &dir) < 0 ||
            snd_pcm_hw_params_get_rate_max(hw.get(), &rmax, &dir) < 0) {
            return fail(HostError::backend("could not read the device's hardware ranges"));
        }
        std::vector<SupportedOutputConfig> out;
        for (SampleFormat f : kFormatPreference) {
            if (snd_pcm_hw_params_test_format(pcm.get(), hw.get(), *alsa_format(f)) != 0) continue;
            for (unsigned c = std::max(cmin, 1u); c <= std::min<unsigned>(cmax, kMaxListedChannels); ++c) {
                out.push_back({static_cast<std::uint16_t>(c), f, rmin, rmax});
            }
        }
        return out;
    }

    // Each set call narrows what the later ones can choose from, and the first refusal ends the
    // attempt. Until the stream object takes over, the local PcmPtr closes the device on each
    // error return.
    Result<std::unique_ptr<OutputStream>, HostError> build_output_stream(SampleFormat format,
                                                                         const StreamSettings& settings,
                                                                         DataCallback data,
                                                                         ErrorCallback error) override {
        const auto alsa = alsa_format(format);
        if (!alsa) {
            return fail(
                HostError::backend(fmt::format("sample format {} is not supported by ALSA", format_name(format))));
        }
        ORRIN_ASSIGN_OR_RETURN(auto pcm, open_pcm(name_));
        snd_pcm_t* p = pcm.get();
        ORRIN_ASSIGN_OR_RETURN(auto hw, any_hw_params(p));
        auto check = [](int err, const char* what) -> Status<HostError> {
            if (err < 0) return fail(HostError::backend(fmt::format("{}: {}", what, alsa_text(err))));
            return {};
        };
        ORRIN_TRY(check(snd_pcm_hw_params_set_access(p, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED),
                        "could not set interleaved access"));
        ORRIN_TRY(check(snd_pcm_hw_params_set_format(p, hw.get(), *alsa), "could not set the sample format"));
        ORRIN_TRY(
            check(snd_pcm_hw_params_set_channels(p, hw.get(), settings.channels), "could not set the channel count"));
        // The trailing 0 asks for exactly this rate; a device that cannot run at it fails here
        // instead of getting a nearby one.
        ORRIN_TRY(
            check(snd_pcm_hw_params_set_rate(p, hw.get(), settings.sample_rate, 0), "could not set the sample rate"));
        if (settings.fixed_buffer_frames) {
            // The requested size becomes the period exactly, while the ring buffer of two periods
            // is only approximated: 512 asks for 1024 frames or the nearest possible size. Without
            // a request the device's defaults decide both.
            const snd_pcm_uframes_t n = *settings.fixed_buffer_frames;
            ORRIN_TRY(check(snd_pcm_hw_params_set_period_size(p, hw.get(), n, 0), "could not set the period size"));
            snd_pcm_uframes_t buffer = n * 2;
            ORRIN_TRY(
                check(snd_pcm_hw_params_set_buffer_size_near(p, hw.get(), &buffer), "could not set the buffer size"));
        }
        ORRIN_TRY(check(snd_pcm_hw_params(p, hw.get()), "could not apply the hardware parameters"));
        snd_pcm_uframes_t period = 0, buffer = 0;
        int dir = 0;
        // Once the parameters are applied, hw holds the values actually chosen, so the period is
        // read back instead of assumed.
        snd_pcm_hw_params_get_period_size(hw.get(), &period, &dir);
        snd_pcm_hw_params_get_buffer_size(hw.get(), &buffer);
        // The stream thread divides by the period and uses it as its unit of work.
        if (period == 0) return fail(HostError::backend("the device reported an empty period"));

        snd_pcm_sw_params_t* sw = nullptr;
        // Allocated on this function's stack, so it needs no free call and must not outlive the
        // function.
        snd_pcm_sw_params_alloca(&sw);
        snd_pcm_sw_params_current(p, sw);
        // Playback starts by itself once one full period is queued. The stream thread never starts
        // the PCM explicitly and relies on this after a recovery too.
        snd_pcm_sw_params_set_start_threshold(p, sw, period);
        // Polling reports the PCM writable only when a whole period fits, in line with the
        // thread's own check, so it is not woken early for nothing.
        snd_pcm_sw_params_set_avail_min(p, sw, period);
        snd_pcm_sw_params_set_tstamp_mode(p, sw, SND_PCM_TSTAMP_ENABLE);
        snd_pcm_sw_params_set_tstamp_type(p, sw, SND_PCM_TSTAMP_TYPE_MONOTONIC);
        ORRIN_TRY(check(snd_pcm_sw_params(p, sw), "could not apply the software parameters"));
        ORRIN_TRY(check(snd_pcm_prepare(p), "could not prepare the device"));

        // Non-blocking, so the write in the stream's destructor cannot hang. The stream owns the
        // descriptor from here and closes it.
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            return fail(
                HostError::backend(fmt::format("could not create the stream's wake-up: {}", std::strerror(errno))));
        }
        return std::unique_ptr<OutputStream>(std::make_unique<AlsaStream>(std::move(pcm), wake, period,
                                                                          settings.channels, settings.sample_rate,
                                                                          format, std::move(data), std::move(error)));
    }

private:
    std::string name_;
};

// Handler that swallows alsa-lib's messages while a name is being classified.
void silent_alsa_errors(const char*, int, const char*, int, const char*, va_list) {}

}  // namespace

// alsa/error.h declares this one outside its extern "C" block; bind to the C symbol.
extern "C" snd_local_error_handler_t orrin_alsa_error_set_local(snd_local_error_handler_t handler) __asm__(
    "snd_lib_error_set_local");

namespace {}  // namespace

// Sizes the stream's period buffer, so it must match the width of the type alsa_format selects.
std::size_t sample_bytes(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::I8:
        case SampleFormat::U8: return 1;
        case SampleFormat::I16:
        case SampleFormat::U16: return 2;
        case SampleFormat::I32:
        case SampleFormat::U32:
        case SampleFormat::F32: return 4;
        case SampleFormat::I64:
        case SampleFormat::U64:
        case SampleFormat::F64: return 8;
    }
    return 4;
}

// The views refer to string literals and stay valid for the whole program.
std::string_view format_name(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::I8: return "i8";
        case SampleFormat::U8: return "u8";
        case SampleFormat::I16: return "i16";
        case SampleFormat::U16: return "u16";
        case SampleFormat::I32: return "i32";
        case SampleFormat::U32: return "u32";
        case SampleFormat::I64: return "i64";
        case SampleFormat::U64: return "u64";
        case SampleFormat::F32: return "f32";
        case SampleFormat::F64: return "f64";
    }
    return "unknown";
}

// Opens nothing and never returns null; a missing default device shows up as an error on the first
// query or stream.
std::unique_ptr<OutputDevice> AlsaHost::default_output_device() { return std::make_unique<AlsaDevice>("default"); }

// The hints form a null-terminated array covering all cards, selected by -1. A hint without IOID
// serves both directions and is kept; one marked for input is skipped. The two strings belong to
// the caller, and the device keeps its own copy of the name, so they are freed on each round.
Result<std::vector<std::unique_ptr<OutputDevice>>, HostError> AlsaHost::output_devices() {
    void** hints = nullptr;
    if (int err = snd_device_name_hint(-1, "pcm", &hints); err < 0) return fail(HostError::backend(alsa_text(err)));
    std::vector<std::unique_ptr<OutputDevice>> devices;
    for (void** h = hints; *h != nullptr; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* io = snd_device_name_get_hint(*h, "IOID");
        if (name != nullptr && (io == nullptr || std::strcmp(io, "Output") == 0)) {
            devices.push_back(std::make_unique<AlsaDevice>(name));
        }
        std::free(name);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    return devices;
}

std::uint8_t AlsaHost::pcm_class(std::string_view device_name) { return alsa_pcm_class(device_name); }

std::uint8_t alsa_pcm_class(std::string_view device_name) noexcept {
    // The name is passed on as a C string, so an embedded NUL would cut it short and classify a
    // different PCM.
    if (device_name.find('\0') != std::string_view::npos) return 0;
    // A stack buffer avoids allocating in a noexcept function. With the terminator it holds names
    // of up to 255 bytes; longer ones count as 0.
    char name[256];
    if (device_name.size() >= sizeof name) return 0;
    std::memcpy(name, device_name.data(), device_name.size());
    name[device_name.size()] = '\0';

    // The handler applies to the calling thread only, so other threads keep their messages. There
    // is no return between here and the line that restores it.
    const snd_local_error_handler_t previous = orrin_alsa_error_set_local(&silent_alsa_errors);
    std::uint8_t result = 0;
    snd_config_t* top = nullptr;
    // Takes a reference on the global tree, so a reload by another thread cannot free it during
    // the lookup.
    if (snd_config_update_ref(&top) >= 0) {
        snd_config_t* definition = nullptr;
        // Resolves arguments in the name, as in "hw:0,0", and yields an expanded copy that has to
        // be deleted here.
        if (snd_config_search_definition(top, "pcm", name, &definition) >= 0) {
            // A missing key or a value that is not a string gives an empty view, which matches
            // neither type. The views point into definition and must not be used after it is
            // deleted.
            auto string_at = [&](const char* key) -> std::string_view {
                snd_config_t* node = nullptr;
                const char* value = nullptr;
                if (snd_config_search(definition, key, &node) < 0 || snd_config_get_string(node, &value) < 0 ||
                    value == nullptr)
                    return {};
                return value;
            };
            const std::string_view type = string_at("type");
            // A "plug" counts only if its slave is written out in place with type "hw". If the
            // slave is just the name of another PCM, slave.pcm.type does not exist and the result
            // stays 0.
            if (type == "hw" || (type == "plug" && string_at("slave.pcm.type") == "hw")) result = 1;
            snd_config_delete(definition);
        }
        snd_config_unref(top);
    }
    orrin_alsa_error_set_local(previous);
    return result;
}

}  // namespace orrin::cpal
