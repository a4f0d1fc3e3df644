// The SamplePlayer and Granular node steps: parameters and offset inputs
// become the player's or the cloud's settings, the node's pitch becomes a
// playback increment against the sample's reference frequency, and the
// engines' samples and reports fill the outputs.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/synth/modular/nodes/pitch.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/synth/sample/grain/voices/cloud.hpp"
#include "orrin/synth/sample/playback/player.hpp"

namespace orrin::synth {

struct SamplePlayerState {
    SamplePlayer player;
    double rate_ratio = 1.0;  // the sample's own rate over the node's
    float reference_frequency = 440.0f;
    PitchCache pitch_cache;

    // `sample_rate`: the sample's own rate; the node's rate non-finite means
    // 48000, else it is held to 8000..=1536000.
    static SamplePlayerState create(PreparedSampleHandle sample, std::uint32_t sample_rate, float reference_frequency,
                                    float rate);
};

struct GranularState {
    GrainCloud cloud;
    float reference_frequency = 440.0f;
    PitchCache pitch_cache;
};

// The cloud settings of the parameters alone (no offset inputs), as the
// storage plan reads them: choice rows saturate, the window shape stops at 3
// and the edge mode at 2, the seed saturates to a u32.
GrainWindowSettings granular_settings_from(Parameters p) noexcept;

// The player's mode byte: 0 one shot, 1 forward, 2 and above ping-pong.
std::uint8_t sample_loop_mode_from(float stored) noexcept;

}  // namespace orrin::synth
