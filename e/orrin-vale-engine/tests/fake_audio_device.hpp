// An audio host whose one output device runs its callback only when the test
// says so, and a realtime facility that grants everything: drives cpal's
// output worker without a sound card.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "orrin/cpal/output/worker.hpp"

namespace orrin::service::testing {

// State shared by the host, its devices and their streams. It has room for one pair of callbacks,
// those of the stream built last.
struct DeviceLog {
    std::mutex mutex;
    cpal::DataCallback data;
    cpal::ErrorCallback error;
    int open_streams = 0;

    // Plays the part of the sound card's thread for one buffer and returns false when no stream is
    // open. The lock is held during the callback, so a stream cannot be destroyed halfway through
    // it. For the same reason the callback must not open or destroy a stream on this log, as the
    // mutex is not recursive.
    bool run(float* buffer, std::size_t samples, const cpal::CallbackTiming& timing) {
        std::lock_guard lock(mutex);
        if (!data) return false;
        data(buffer, samples, timing);
        return true;
    }
};

class FakeStream final : public cpal::OutputStream {
public:
    explicit FakeStream(std::shared_ptr<DeviceLog> log) : log_(std::move(log)) {}
    ~FakeStream() override {
        // Waits for a running callback to end. After this destructor run() finds no callback, so
        // nothing the callback captured is used again.
        std::lock_guard lock(log_->mutex);
        log_->data = nullptr;
        log_->error = nullptr;
        --log_->open_streams;
    }
    Status<cpal::HostError> play() override { return {}; }

private:
    std::shared_ptr<DeviceLog> log_;
};

class FakeDevice final : public cpal::OutputDevice {
public:
    FakeDevice(cpal::OutputConfig config, std::shared_ptr<DeviceLog> log) : config_(config), log_(std::move(log)) {}
    std::string name() const override { return "fake"; }
    Result<cpal::OutputConfig, cpal::HostError> default_output_config() override { return config_; }
    Result<std::vector<cpal::SupportedOutputConfig>, cpal::HostError> supported_output_configs() override {
        // Empty, which leaves the default configuration as the only one on offer.
        return std::vector<cpal::SupportedOutputConfig>{};
    }
    Result<std::unique_ptr<cpal::OutputStream>, cpal::HostError> build_output_stream(
        cpal::SampleFormat, const cpal::StreamSettings&, cpal::DataCallback data, cpal::ErrorCallback error) override {
        std::lock_guard lock(log_->mutex);
        // The callback can be run from here on, even before play(), which does nothing in this
        // fake.
        log_->data = std::move(data);
        log_->error = std::move(error);
        ++log_->open_streams;
        return std::unique_ptr<cpal::OutputStream>(std::make_unique<FakeStream>(log_));
    }

private:
    cpal::OutputConfig config_;
    std::shared_ptr<DeviceLog> log_;
};

class FakeHost final : public cpal::AudioHost {
public:
    explicit FakeHost(std::uint32_t rate) : config_{2, rate, cpal::SampleFormat::F32, std::nullopt} {}
    std::unique_ptr<cpal::OutputDevice> default_output_device() override {
        // Each call makes a new device, but all of them share the host's log, so a test can drive
        // whichever one the worker opened.
        return std::make_unique<FakeDevice>(config_, log);
    }
    Result<std::vector<std::unique_ptr<cpal::OutputDevice>>, cpal::HostError> output_devices() override {
        std::vector<std::unique_ptr<cpal::OutputDevice>> out;
        out.push_back(default_output_device());
        return out;
    }
    std::uint8_t pcm_class(std::string_view) override { return direct_hardware; }
    std::shared_ptr<DeviceLog> log = std::make_shared<DeviceLog>();
    std::uint8_t direct_hardware = 0;  // what every device reports as its PCM class

private:
    cpal::OutputConfig config_;
};

class NoRealtime final : public cpal::RealtimeFacility {
public:
    // Reports success without touching the thread's scheduling, so tests need no realtime
    // privileges.
    Status<cpal::RealtimeError> promote(cpal::ThreadIdentity, std::uint32_t, std::uint32_t) override { return {}; }
    Status<cpal::RealtimeError> demote(cpal::ThreadIdentity) override { return {}; }
};

// While it lives, the default PCM of this process is ALSA's null PCM (the
// system configuration stays included for the other ALSA users): it swallows
// samples without a playback clock.
class NullDefaultPcm {
public:
    // The process id keeps test processes running side by side out of each other's directory.
    // Within one process, objects alive together need different names.
    explicit NullDefaultPcm(const std::string& name)
        : dir_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        const auto conf = dir_ / "asound.conf";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the environment variable points to it.
        std::ofstream(conf) << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
        ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    }
    ~NullDefaultPcm() {
        ::unsetenv("ALSA_CONFIG_PATH");
        std::filesystem::remove_all(dir_);
    }
    // A copy would delete the directory and unset the variable while the other object still relied
    // on them.
    NullDefaultPcm(const NullDefaultPcm&) = delete;
    NullDefaultPcm& operator=(const NullDefaultPcm&) = delete;

private:
    std::filesystem::path dir_;
};

}  // namespace orrin::service::testing
