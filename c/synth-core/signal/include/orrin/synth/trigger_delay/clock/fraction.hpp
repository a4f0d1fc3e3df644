// Exact millisecond-to-sample conversion of the trigger delays: the binary32
// time, offset and rate are multiplied without rounding in 256-bit fixed point
// (160 fractional bits), so a pulse lands on the same sample on every machine
// and at every block size.
#pragma once

#include <array>
#include <cstdint>

namespace orrin::synth {

class TriggerClock {
public:
    // Rate: 48000 when not finite, else clamped to 8000..=1536000 Hz.
    explicit TriggerClock(float rate = 48000.0f) noexcept;

    // ceil((time + offset) x rate / 1000) samples: 0 when the sum is negative,
    // at most 60000 ms worth. time_ms is a sanitised 0..=60000; the offset is
    // clamped to +-60000 (0 when not finite).
    std::uint64_t samples(float time_ms, float offset_ms) const noexcept;

    float rate() const noexcept { return rate_; }

    using Wide = std::array<std::uint64_t, 4>;  // least significant limb first

private:
    float rate_;
    Wide cap_;
};

// The node's own name for it.
using TriggerDelayClock = TriggerClock;

}  // namespace orrin::synth
