// MIDI packets stamped with host instants, turned on a control thread into
// `Midi` commands scheduled at the host-stream frame where they should sound.
// The audio clock that the output publishes every block maps instants to
// frames; the schedule channel carries the commands to the render thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/pcm/clock/audio_clock.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/schedule/channel.hpp"
#include "orrin/synth/schedule/error.hpp"
#include "orrin/synth/schedule/render.hpp"

namespace orrin::synth {

// A span of time as whole seconds plus nanoseconds.
struct MidiDuration {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;

    unsigned __int128 total_nanos() const noexcept {
        return static_cast<unsigned __int128>(seconds) * 1'000'000'000u + nanos;
    }
};

struct MidiSchedulingBounds {
    MidiDuration delivery_delay;
    MidiDuration maximum_packet_age;
    // Handed to the frame clock: non-zero maps from the device's playback
    // anchor; 0 floor, 1 nearest, anything else ceiling.
    std::uint8_t playback_anchor = 0;
    std::uint8_t rounding = 0;
};

class MidiScheduleError {
public:
    enum class Kind : std::uint8_t {
        FrameClock = 0,
        Schedule = 1,
        InvalidBounds = 2,
        ArrivalAfterObservation = 3,
        Expired = 4,
        DeliveryOutOfRange = 5,
    };

    static MidiScheduleError of(Kind kind) noexcept { return MidiScheduleError(kind); }
    static MidiScheduleError frame_clock(pcm::AudioClockError error) noexcept;
    static MidiScheduleError schedule(ScheduleError error) noexcept;

    Kind kind() const noexcept { return kind_; }
    std::uint8_t code() const noexcept { return static_cast<std::uint8_t>(kind_); }
    pcm::AudioClockError clock_error() const noexcept { return clock_; }
    ScheduleError schedule_error() const noexcept { return schedule_; }

    std::string message() const;

    friend bool operator==(const MidiScheduleError&, const MidiScheduleError&) = default;

private:
    explicit MidiScheduleError(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    pcm::AudioClockError clock_ = pcm::AudioClockError::ZeroSampleRate;
    ScheduleError schedule_ = ScheduleError::QueueFull;
};

struct MidiPacket {
    pcm::HostInstant arrival;    // when the packet reached the host
    pcm::HostInstant timestamp;  // when the event happened at its source
    MidiEvent event;
};

class TimedMidiSender {
public:
    // The delivery delay must be at most 60 s (0 allowed), the maximum
    // packet age above 0 and at most 60 s.
    static Result<TimedMidiSender, MidiScheduleError> create(pcm::AudioClock clock, ScheduleProducer producer,
                                                             std::uint8_t input, MidiSchedulingBounds bounds);

    // The frame at which the packet's command was scheduled. A packet refused
    // for its times never reaches the schedule.
    Result<std::uint64_t, MidiScheduleError> submit(const MidiPacket& packet, pcm::HostInstant now) noexcept;

    const MidiSchedulingBounds& bounds() const noexcept { return bounds_; }
    std::uint8_t input() const noexcept { return input_; }
    ScheduleProducer& producer() noexcept { return producer_; }

private:
    TimedMidiSender(MidiSchedulingBounds bounds, pcm::AudioClock clock, ScheduleProducer producer,
                    std::uint8_t input) noexcept
        : bounds_(bounds), clock_(std::move(clock)), producer_(std::move(producer)), input_(input) {}

    MidiSchedulingBounds bounds_;
    pcm::AudioClock clock_;
    ScheduleProducer producer_;
    std::uint8_t input_;
};

// The render side of a timed MIDI input and the pieces senders are built
// from. Its owner renders with `consumer` and publishes through `writer`;
// dropping it stops the channel and disconnects the clock.
struct TimedMidiInput {
    BudgetRenderer consumer;
    pcm::AudioClock clock;
    ScheduleProducer producer;
    pcm::AudioClockWriter writer;

    // Capacity 0 means 1024 slots, at most 16384. The frame clock's refusal
    // (rate 0, bounds outside (0, 60 s]) comes back as is.
    static Result<TimedMidiInput, pcm::AudioClockError> create(std::uint64_t capacity, std::uint32_t sample_rate,
                                                               const MidiSchedulingBounds& bounds);
};

}  // namespace orrin::synth
