// The musical transport handed to instruments once per block.
#pragma once

#include <cstdint>

namespace orrin::synth {

struct TransportState {
    // Frames since `position`.
    unsigned __int128 frame_counter = 0;
    // Quarter-note position at frame counter 0.
    double position = 0.0;
    // Beats per minute; the engine keeps it finite and in (0, 1000000].
    double tempo = 120.0;
    double frame_rate = 48000.0;
    std::uint8_t state = 0;  // the playing flag

    // position + frame counter × tempo ÷ (frame rate × 60).
    double beat() const noexcept { return position + static_cast<double>(frame_counter) * tempo / (frame_rate * 60.0); }

    friend bool operator==(const TransportState&, const TransportState&) = default;
};

}  // namespace orrin::synth
