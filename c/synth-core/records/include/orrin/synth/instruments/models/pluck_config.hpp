// Settings of the plucked-string instrument. Their byte form is in
// pluck_config_bytes.hpp.
#pragma once

#include <cstddef>

namespace orrin::synth {

struct PluckConfig {
    float decay_s = 2.5f;
    float damping = 0.35f;
    float brightness = 0.8f;
    float pick_position = 0.2f;
    float gain = 1.0f;

    static constexpr std::size_t kEncodedBytes = 20;
    friend bool operator==(const PluckConfig&, const PluckConfig&) = default;
};

}  // namespace orrin::synth
