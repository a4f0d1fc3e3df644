// What the block render's stages share: where instruments render, the
// largest sub-block and the transport instruments are handed before each.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/synth/engine/render/source.hpp"
#include "orrin/synth/tempo/state.hpp"

namespace orrin::synth {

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

}  // namespace render_loop
}  // namespace orrin::synth
