// A track's note sequence: scheduled notes on the engine's musical clock,
// sorted by start frame. Scenes store them; the track sequencer plays them.
#pragma once

#include <cstdint>

namespace orrin::synth {

struct SequenceNote {
    std::uint64_t start_frame = 0;
    std::uint64_t length = 0;  // frames until the key is released
    float detune_cents = 0.0f;
    float velocity = 0.0f;
    std::uint8_t key = 0;
    friend constexpr bool operator==(const SequenceNote&, const SequenceNote&) = default;
};

}  // namespace orrin::synth
