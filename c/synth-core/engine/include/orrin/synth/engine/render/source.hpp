// One track's instrument onto the bus: rendered (or read from its staged
// storage), scaled by the track's gain ramp, passed through its alignment
// delay and added to the bus. Four members differ only in whether they read
// staged output first and which render they call. Real-time: no allocation.
#pragma once

#include <cstddef>
#include <span>

#include "orrin/filter/ramp/parameter_ramp.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/latency/delay.hpp"

namespace orrin::synth {

struct Track;

// A left and right buffer pair.
struct StereoBuffers {
    std::span<float> left;
    std::span<float> right;

    // The frames both sides hold.
    std::size_t frames() const noexcept { return left.size() < right.size() ? left.size() : right.size(); }
    // The first `n` frames of both sides.
    StereoBuffers first(std::size_t n) const noexcept { return {left.first(n), right.first(n)}; }
};

// How a source reaches its samples.
enum class SourceRender : std::uint8_t { Plain = 0, Staged = 1, PlainOffline = 2, StagedOffline = 3 };

// Each renders the bus's frame count; the scratch pair holds at least as many.
void render_staged_offline_source(Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                                  StereoBuffers scratch, StereoBuffers bus) noexcept;
void render_staged_source(Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                          StereoBuffers scratch, StereoBuffers bus) noexcept;
void render_plain_source(Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                         StereoBuffers scratch, StereoBuffers bus) noexcept;
void render_plain_offline_source(Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                                 StereoBuffers scratch, StereoBuffers bus) noexcept;

// The member `how` names.
void render_source(SourceRender how, Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                   StereoBuffers scratch, StereoBuffers bus) noexcept;

// Mixes a rendered block (`left`/`right`, the bus's length) into the bus. An
// idle block only advances the ramp and drains what the delay still holds.
void render_track_source(std::span<const float> left, std::span<const float> right, bool idle, LatencyDelay& delay,
                         filter::ParameterRamp& gain, StereoBuffers bus) noexcept;

// Every old tail of `track` through the member `how` names, each with its own
// line and the gain it had at the swap; then lets go of the tails that fell
// silent.
void render_old_tails(Track& track, SourceRender how, StereoBuffers scratch, StereoBuffers bus) noexcept;

}  // namespace orrin::synth
