// The timed-input oracle's integer reference: where every simulated MIDI
// message and keyboard event must land, computed from the sample rate alone.
#pragma once

#include <cstdint>

namespace orrin::service {

struct TimedInputReference {
    std::uint32_t rate = 0;
    // Three 512-frame blocks in nanoseconds, rounded up, plus 2 ms.
    std::uint64_t delay_ns = 0;
    // The reset frame (the cutoff): frames(3 ms).
    std::uint64_t f1 = 0;
    // frames(20 ms).
    std::uint64_t f2 = 0;
    // f1 + f2 + rate / 100.
    std::uint64_t keyboard_end = 0;
    // f1 + f2 + rate / 10.
    std::uint64_t end = 0;

    // The frame of an event `offset_ns` after the base instant: (delay + offset) × rate
    // in seconds, rounded half up.
    std::uint64_t frames(std::uint64_t offset_ns) const noexcept;
};

// `rate` must not be zero (the policy refuses it first).
TimedInputReference timed_input_reference(std::uint32_t rate) noexcept;

}  // namespace orrin::service
