// A voice's view of the transport, at the voice's (oversampled) rate.
#pragma once

#include <cstdint>

namespace orrin::synth {

struct VoiceTransport {
    unsigned __int128 frames = 0;   // frames since the quarter-note position
    double quarter_position = 0.0;  // quarter notes at frame 0
    double tempo = 120.0;           // BPM
    double frame_rate = 48000.0;
    std::uint8_t playing = 1;
};

}  // namespace orrin::synth
