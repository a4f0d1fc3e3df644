// The output end of live MIDI: places decoded messages on the output frame of
// their event instant plus the delivery delay, and releases the notes of MIDI
// input 0 when the input is lost, following that release through its receipt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/midi/time/correlate.hpp"
#include "orrin/pcm/clock/audio_clock.hpp"
#include "orrin/service/timed_input/policy.hpp"
#include "orrin/synth/output/timed_midi.hpp"
#include "orrin/synth/schedule/channel.hpp"
#include "orrin/synth/schedule/receipt.hpp"

namespace orrin::service {

inline constexpr std::string_view kStoppedBeforeRelease = "Audio stopped before releasing MIDI input";

struct ScheduleLater {};
// Accepted at a host-stream frame, not yet (try again later), or refused.
using MidiScheduleOutcome = std::variant<std::uint64_t, ScheduleLater, std::string>;

class TimedMidiBinding {
public:
    enum class State : std::uint8_t { Idle, ReleaseRequested, ReleaseSubmitting, AwaitingReceipt, Failed };

    MidiScheduleOutcome schedule(const synth::MidiEvent& event, midi::HostInstant event_instant,
                                 pcm::HostInstant now) noexcept;
    // Withdraws what this binding scheduled and the render has not applied,
    // then resets MIDI input 0; a refusal leaves the binding failed.
    Status<std::string> begin_release();
    // True once idle; a failure stays and is returned again on every call.
    Result<bool, std::string> advance();

    State state() const noexcept { return state_; }
    bool idle() const noexcept { return state_ == State::Idle; }
    const TimedInputBounds& bounds() const noexcept { return bounds_; }

private:
    friend Result<TimedMidiBinding, std::string> open_timed_midi_binding(pcm::AudioClock clock,
                                                                         const synth::ScheduleProducer& producer,
                                                                         const TimedInputBounds& bounds);
    TimedMidiBinding(synth::TimedMidiSender sender, synth::ScheduleProducer producer, TimedInputBounds bounds)
        : sender_(std::move(sender)), producer_(std::move(producer)), bounds_(bounds) {}

    // One step of a release; none when the state moved on and the next step may run.
    std::optional<Result<bool, std::string>> step();

    State state_ = State::Idle;
    std::optional<synth::CommandReceipt> receipt_;
    std::string failure_;
    synth::TimedMidiSender sender_;
    synth::ScheduleProducer producer_;
    TimedInputBounds bounds_;
};

// A binding over the output's frame clock and schedule. Its events travel on
// lane 0 of the schedule, so a release withdraws them and nothing else.
Result<TimedMidiBinding, std::string> open_timed_midi_binding(pcm::AudioClock clock,
                                                              const synth::ScheduleProducer& producer,
                                                              const TimedInputBounds& bounds);

}  // namespace orrin::service
