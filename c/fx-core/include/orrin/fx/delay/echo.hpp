// The echo: a stereo feedback delay whose delay glides at most half a sample
// per frame, a damped feedback path with optional ping-pong, a left/right
// offset, and a wet filter with stereo width.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/fx/graph/control.hpp"
#include "orrin/fx/history/history.hpp"

namespace orrin::fx {

// The six values applied together.
struct EchoSettings {
    double delay_ms = 350.0;
    double feedback = 0.35;
    double mix = 0.25;
    double damping_hz = 4500.0;
    double slew_ms = 80.0;
    bool ping_pong = false;
};

struct EchoState {
    double sample_rate = 0.0;
    double delay_samples = 1.0;
    double delay_target = 1.0;
    double slew_coefficient = 1.0;
    ParameterRamp feedback;  // value, target, coefficient
    ParameterRamp mix;
    double damping_coefficient = 1.0;
    double damped_left = 0.0;
    double damped_right = 0.0;
    HistoryBuffer left_history;  // both advance together
    HistoryBuffer right_history;
    double samples_per_ms = 48.0;
    double offset_coefficient = 1.0;
    double offset = 0.0;
    double offset_target = 0.0;
    RampedFilter wet_filter{48000.0f};
    bool offset_started = false;
    bool ping_pong = false;
    bool started = false;
};

// Allocates both histories of `capacity` frames; never on the render thread.
EchoState echo_new(std::uint64_t capacity, float sample_rate, const EchoSettings& settings);
void echo_apply_settings(EchoState& echo, const EchoSettings& settings) noexcept;
void echo_set_offset(EchoState& echo, double stereo_offset_ms) noexcept;
WideFrame echo_process(EchoState& echo, double left, double right) noexcept;
// The frames of `in` one after another: the bits and state of `echo_process`
// frame by frame. While the delays hold, a stretch's reads come from the line
// at once, ahead of its pushes.
void echo_process_run(EchoState& echo, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept;
void echo_reset(EchoState& echo) noexcept;
bool echo_at_rest(const EchoState& echo) noexcept;

}  // namespace orrin::fx
