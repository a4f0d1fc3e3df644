// The host state document's own checks: the version its features require, the
// control count, the patch's precision rules and the normalized values; and
// the output latency the document's effects give.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::synth_host {

// 1..=10, from the newest feature the document uses; 9 and 10 are kept once a
// document carries them.
std::uint32_t required_state_version(const State& state);

// In order: version and control count ("unsupported host state or control
// count"), the target precision gate, the filter, function and FM numerics
// passes, the oscillator and mapping gates, then the channel, pedal and control
// values ("invalid normalized channel state", "... sustain state", "... control
// state").
Status<HostStateError> check_host_state(const State& state);

// The patch's precision rules in the host's order: target precision, the
// filter, function and FM numerics passes, oscillator, mapping.
std::optional<std::string_view> host_patch_precision_refusal(const synth::Patch& patch);

// A value passes when its magnitude bits are at most the largest finite
// binary64's and it lies in 0..=1 (-0.0 passes).
bool normalized_value_admitted(double value) noexcept;

// 0 without output effects, else the effect graph's latency, saturating at the
// largest u32.
Result<std::uint32_t, fx::EffectGraphError> host_state_output_latency(const State& state);
// The graph's u64 latency as the host is told it: saturated, never wrapped.
std::uint32_t host_latency_frames(std::uint64_t graph_latency) noexcept;

}  // namespace orrin::synth_host
