// One sub-block of every track: each track's instrument and then each of its
// old tails (replaced instruments still ringing out), through their gains and
// alignment lines, added into the output ranges. Render thread only; nothing
// here allocates, locks or waits.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/filter/ramp/parameter_ramp.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/latency/delay.hpp"
#include "orrin/synth/tempo/state.hpp"

namespace orrin::synth {

class Engine;

// Where an instrument renders a sub-block: in the calling thread or through
// its offline voice workers (which fall back to the calling thread).
enum class InstrumentRender : std::uint8_t { InThread = 0, Offline = 1 };

struct TrackRenderMode {
    // A staged block takes a staged instrument's audio from its staged output.
    bool staged = false;
    InstrumentRender how = InstrumentRender::InThread;
};

namespace render_loop {

// The largest sub-block: the size of the engine's scratch channels.
inline constexpr std::size_t kMaxSubBlock = 256;

// What instruments are handed before each sub-block.
TransportState instrument_transport(const TempoState& tempo) noexcept;

// One one-pole step toward the target; returns the new value. A coefficient
// of 1 jumps; an infinite distance takes the weighted-sum form.
double gain_step(filter::ParameterRamp& ramp) noexcept;
// `n` steps in closed form.
void gain_advance(filter::ParameterRamp& ramp, std::uint64_t n) noexcept;

// Adds one instrument's sub-block into the output ranges (all four ranges at
// least as long as `left`). An idle instrument with a silent line only
// advances its gain.
void render_instrument_into(Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                            std::span<float> scratch_left, std::span<float> scratch_right, std::span<float> left,
                            std::span<float> right, TrackRenderMode mode) noexcept;

// Zeroes the ranges (equal lengths, at most 256) and adds every track.
void render_tracks(Engine& engine, std::span<float> left, std::span<float> right, TrackRenderMode mode) noexcept;

}  // namespace render_loop
}  // namespace orrin::synth
