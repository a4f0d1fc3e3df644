// The state streams' framing: a little-endian u32 length, then that many
// payload bytes, moved by exact loops over the host's stream. Kept in a header
// of its own so that both plug-in objects can frame their states alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/plugin/interface/vst3.hpp"

namespace orrin::plugin {

// The longest payload a state stream may announce (66 MiB).
inline constexpr std::uint32_t kStateFrameMaxBytes = 0x4200000;

// One framed payload of at most `max_bytes`; none for a null stream, a
// longer announced length (refused before reading on), a read the stream
// refuses, or one that moves no bytes or more than asked.
std::optional<std::vector<std::uint8_t>> read_state_frame(vst::IBStream* stream,
                                                          std::uint32_t max_bytes = kStateFrameMaxBytes);

enum class FrameWrite : std::uint8_t { Written, NullStream, Refused };
// The length, then the payload; a write refused or shortened is Refused.
FrameWrite write_state_frame(vst::IBStream* stream, std::span<const std::uint8_t> payload);

}  // namespace orrin::plugin
