// The checkpoint of one staged frame: the sounding voices' full states (and,
// when the transport is handed to the voices, every other voice's transport)
// kept in the cold twin's voices, so a failed frame can be taken back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "orrin/synth/voice/allocation/bank.hpp"

namespace orrin::synth::voice_checkpoint {

inline constexpr std::size_t kFrameVoiceSlots = 64;

// Marks each slot's sounding flag (1 or 0) in `flags` and copies the sounding
// voices of `live` into `twin`; gives the number of full states copied.
std::size_t store_frame(ModularVoices& twin, const ModularVoices& live, std::span<std::uint8_t> flags,
                        bool clock_handover) noexcept;
// Copies back the voices `flags` marks as sounding; gives how many.
std::size_t restore_frame(ModularVoices& live, const ModularVoices& twin, std::span<const std::uint8_t> flags,
                          bool clock_handover) noexcept;

}  // namespace orrin::synth::voice_checkpoint
