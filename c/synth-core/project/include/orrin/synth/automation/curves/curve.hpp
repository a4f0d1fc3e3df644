// Where a lane's value moves between its points and where the bake samples
// it: every quantum frames along a ramp, once per Step segment, and once at
// the last point. The value of a lane at a frame is exactly the value of the
// last command it bakes at or before that frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/automation/document/lane.hpp"

namespace orrin::synth {

// None unless both values are finite and of one precision, a.frame < b.frame,
// the frame lies between them and, for Exponential, both values are above 0.
std::optional<MappingValue> segment_value_at(const AutomationPoint& a, const AutomationPoint& b,
                                             std::uint64_t frame) noexcept;

// None before the first point or after the last. A quantum of 0 with a ramp
// segment stops the process.
std::optional<MappingValue> lane_value_at(std::span<const AutomationPoint> points, std::uint32_t quantum,
                                          std::uint64_t frame) noexcept;

// 1, plus per segment 1 for Step and (b.frame - a.frame - 1) / quantum + 1
// otherwise, saturating.
std::uint64_t lane_command_count(std::span<const AutomationPoint> points, std::uint32_t quantum) noexcept;

// Hands the lane's (frame, value) pairs to the sink in order, stopping when it
// returns false; returns false then. The lane must have passed the structure
// check (anything else stops the process).
bool emit_lane(std::span<const AutomationPoint> points, std::uint32_t quantum,
               FunctionRef<bool(std::uint64_t, MappingValue)> sink);

}  // namespace orrin::synth
