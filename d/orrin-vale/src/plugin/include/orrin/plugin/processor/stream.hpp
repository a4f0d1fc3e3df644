// The framing of a state the host keeps in its project: a little-endian u32
// length, then that many payload bytes, nothing after. The processor's state
// and the edit controller's both travel in it. The host's stream is outside
// input: every count it reports is checked, and an announced length above the
// bound is refused before anything is allocated.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/plugin/interface/vst3.hpp"

namespace orrin::plugin {

inline constexpr std::uint32_t kMaximumStatePayload = 0x4200000;
// The largest count one stream call is asked for.
inline constexpr std::uint32_t kStreamChunk = 2'147'483'647;

enum class StreamError : std::uint8_t {
    NullStream,
    ReadFailed,      // a refused call, or a count of 0, negative or above the ask
    LengthTooLarge,  // announced or given length above the bound
    WriteFailed,
};

// Fills `out` whole, in calls of at most kStreamChunk bytes.
Status<StreamError> read_exact(vst::IBStream* stream, std::span<std::uint8_t> out) noexcept;
// Writes `bytes` whole, in calls of at most kStreamChunk bytes; each call
// must answer kResultOk.
Status<StreamError> write_exact(vst::IBStream* stream, std::span<const std::uint8_t> bytes) noexcept;

// The framed payload, bounded by `maximum` (at most kMaximumStatePayload).
// The buffer is allocated at the announced length: it may throw bad_alloc.
Result<std::string, StreamError> read_framed(vst::IBStream* stream, std::uint32_t maximum = kMaximumStatePayload);
// The length and the payload; a payload above `maximum` is refused unwritten.
Status<StreamError> write_framed(vst::IBStream* stream, std::span<const std::uint8_t> payload,
                                 std::uint32_t maximum = kMaximumStatePayload) noexcept;

// The interface's answer for a framing failure: a refused write is
// kResultFalse, everything else the host's argument.
vst::tresult stream_result(StreamError error) noexcept;

}  // namespace orrin::plugin
