// The lane section of an automation document: a u32 lane count, then per lane
// the track, the generation, a target tag (versions 3 and 4), the target, a
// u32 point count and the points (version 1 without a value tag). The reader
// checks every count against the bytes left before reserving anything.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/automation/document/lane.hpp"
#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {

// Writes the lanes in the form of `version` (1..=4), which must hold them
// (automation_document_version gives the lowest that does).
[[nodiscard]] WriteStatus encode_automation_lanes(DocumentWriter& writer, std::span<const AutomationLane> lanes,
                                                  std::uint32_t version) noexcept;

// Reads a lane section that fills the cursor exactly: counts beyond the limits
// or the bytes left are TooLarge, anything malformed, left over, or written in
// a higher version than its lanes need is InvalidFile.
Result<std::vector<AutomationLane>, AutomationError> decode_automation_lanes(DocumentCursor& cursor,
                                                                             std::uint32_t version);

}  // namespace orrin::synth
