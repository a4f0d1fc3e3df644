// One sub-block of every track: each track's instrument and then each of its
// old tails (replaced instruments still ringing out), through their gains and
// alignment lines, added into the output ranges. Render thread only; nothing
// here allocates, locks or waits.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/synth/engine/render/source.hpp"
#include "orrin/synth/tempo/state.hpp"

namespace orrin::synth {

class Engine;

// Where an instrument renders a sub-block: in the calling thread or through
// its offline voice workers (which fall back to the calling thread).
enum class InstrumentRender : std::uint8_t { InThread = 0, Offline = 1 };

// The track render of a block: staged or plain, offline or in-thread.
SourceRender source_render(bool staged, InstrumentRender how) noexcept;

namespace render_loop {

// The largest sub-block: the size of the engine's scratch channels.
inline constexpr std::size_t kMaxSubBlock = 256;

// What instruments are handed before each sub-block.
TransportState instrument_transport(const TempoState& tempo) noexcept;

// Zeroes the ranges (equal lengths, at most 256) and adds every track.
void render_tracks(Engine& engine, std::span<float> left, std::span<float> right, SourceRender mode) noexcept;

}  // namespace render_loop
}  // namespace orrin::synth
