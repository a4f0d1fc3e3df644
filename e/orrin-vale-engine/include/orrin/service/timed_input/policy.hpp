// How far ahead live MIDI is placed on the output: a delay derived from the
// output's block layout, so the spacing of messages survives the jitter of
// the thread that reads them, and the oldest packet still worth scheduling.
#pragma once

#include <cstdint>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/synth/output/timed_midi.hpp"

namespace orrin::service {

struct TimedInputBounds {
    synth::MidiDuration delivery_delay;
    synth::MidiDuration max_packet_age{0, 250'000'000};
    // Handed to the frame clock: map from the callback anchor, nearest frame.
    std::uint8_t playback_anchor = 0;
    std::uint8_t rounding = 1;

    synth::MidiSchedulingBounds scheduling() const noexcept {
        return {.delivery_delay = delivery_delay,
                .maximum_packet_age = max_packet_age,
                .playback_anchor = playback_anchor,
                .rounding = rounding};
    }
    friend bool operator==(const TimedInputBounds& a, const TimedInputBounds& b) noexcept {
        return a.delivery_delay.total_nanos() == b.delivery_delay.total_nanos() &&
               a.max_packet_age.total_nanos() == b.max_packet_age.total_nanos() &&
               a.playback_anchor == b.playback_anchor && a.rounding == b.rounding;
    }
};

// The delay is the render-ahead window (block length × (block count + 1)
// frames, rounded up to whole nanoseconds) plus 2 ms, at most 60 s.
Result<TimedInputBounds, std::string> timed_input_policy(std::uint32_t sample_rate, std::uint64_t block_length,
                                                         std::uint64_t block_count);

}  // namespace orrin::service
