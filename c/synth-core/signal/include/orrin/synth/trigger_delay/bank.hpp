// The trigger-delay bank: up to 32 channels, each turning a rising edge of its
// trigger into an event after a delay, followed by a pulse of a width and a
// level. One frame per call; fixed arrays, no allocation.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/trigger_delay/clock/fraction.hpp"

namespace orrin::synth {

inline constexpr std::size_t kTriggerChannels = 32;

struct TriggerChannelSettings {
    float delay = 0.0f;       // ms, 0..=60000
    float width = 10.0f;      // ms, 0..=60000
    float threshold = 0.5f;   // +-16
    float hysteresis = 0.0f;  // 0..=32
    float level = 1.0f;       // +-16
    std::uint8_t policy = 1;  // busy retrigger: 0 ignore, 1 restart, other extend

    // Non-finite fields take the defaults above, then each is clamped; the
    // policy is kept.
    TriggerChannelSettings sanitize() const noexcept;

    friend bool operator==(const TriggerChannelSettings&, const TriggerChannelSettings&) = default;
};

inline TriggerChannelSettings sanitize_trigger_channel(const TriggerChannelSettings& s) noexcept {
    return s.sanitize();
}

// One channel's scheduled event and running pulse. Busy while waiting or
// pulsing; a zeroed record is idle.
struct TriggerJob {
    std::uint64_t delay_left = 0;  // samples until the event
    std::uint64_t width = 0;       // pulse length latched for the coming event
    std::uint64_t pulse_left = 0;  // samples left of the running pulse
    bool waiting = false;
    bool chained = false;  // armed in series: its event triggers the next channel

    bool busy() const noexcept { return waiting || pulse_left > 0; }
    // An idle job, or policy restart, is armed afresh; ignore leaves a busy
    // job alone; extend raises a waiting job's width or a running pulse to the
    // larger value.
    void arm(std::uint64_t delay, std::uint64_t width_samples, bool chain, std::uint8_t policy) noexcept;

    friend bool operator==(const TriggerJob&, const TriggerJob&) = default;
};

enum class TriggerCoupling : std::uint8_t { Independent = 0, Parallel = 1, Series = 2 };

struct TriggerDelayRequest {
    std::array<bool, kTriggerChannels> trigger_present{};
    std::array<float, kTriggerChannels> trigger{};
    std::array<float, kTriggerChannels> delay_offset{};  // ms
    std::array<float, kTriggerChannels> width_offset{};  // ms
    bool reset_present = false;
    float reset = 0.0f;
    bool enabled = true;
};

struct TriggerDelayFrame {
    std::array<float, kTriggerChannels> gate{};
    std::array<bool, kTriggerChannels> gate_high{};
    std::array<bool, kTriggerChannels> event{};
    std::array<bool, kTriggerChannels> busy{};
    bool any_busy = false;
    bool any_event = false;
};

class TriggerDelayBank {
public:
    // channel_count is clamped to 1..=32.
    TriggerDelayBank(std::uint8_t channel_count, float rate) noexcept;

    // Channels at or beyond the channel count use the default settings.
    TriggerDelayFrame render_frame(const std::array<TriggerChannelSettings, kTriggerChannels>& settings,
                                   TriggerCoupling coupling, const TriggerDelayRequest& request) noexcept;

    std::uint8_t channel_count() const noexcept { return channel_count_; }
    const std::array<TriggerJob, kTriggerChannels>& jobs() const noexcept { return jobs_; }

private:
    std::array<bool, kTriggerChannels> trigger_high_{};
    std::array<TriggerJob, kTriggerChannels> jobs_{};
    std::uint8_t channel_count_ = 1;
    TriggerClock clock_;
    bool reset_high_ = false;
};

}  // namespace orrin::synth
