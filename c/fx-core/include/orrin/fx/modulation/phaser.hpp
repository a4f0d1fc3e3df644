// The phaser's all-pass stages: per channel a chain of second-order all-pass
// sections (Q 1) whose centre sweeps 200..2000 Hz with a sine LFO, the wet
// chain mixed with the dry input. Both channels are built and updated alike,
// so they sweep together.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orrin::fx {

struct PhaserChannel {
    // One entry per stage: inputs and outputs one and two samples back.
    std::vector<float> x1;
    std::vector<float> x2;
    std::vector<float> y1;
    std::vector<float> y2;
    std::uint32_t stages = 0;
    float phase = 0.0f;
    float rate_hz = 0.3f;
    float depth = 0.8f;
    float feedback = 0.5f;
    float mix = 0.6f;
    float sample_rate = 48000.0f;
};

struct PhaserState {
    PhaserChannel left;
    PhaserChannel right;
    std::array<float, 4> applied{};  // rate, depth, feedback, mix
    std::uint32_t stages = 0;
};

// Allocates its four lists; never on the render thread.
PhaserChannel phaser_channel_new(std::uint32_t stages, float sample_rate);
// Values: `lfo_rate_hz`, `depth`, `feedback`, `mix`.
PhaserState phaser_new(std::uint32_t stages, float sample_rate, const std::array<double, 4>& values);
// Takes the values again only when their binary32 copies changed.
void phaser_update(PhaserState& state, const std::array<double, 4>& values) noexcept;
float phaser_channel_process(PhaserChannel& channel, float x) noexcept;
// Both channels' frame: the bits of phaser_channel_process on each.
std::array<float, 2> phaser_process(PhaserState& state, float left, float right) noexcept;
void phaser_channel_reset(PhaserChannel& channel) noexcept;
bool phaser_channel_at_rest(const PhaserChannel& channel) noexcept;

}  // namespace orrin::fx
