// Four-point Catmull-Rom read of a binary32 table at a fractional position;
// neighbours beyond the table ends repeat the end values.
#pragma once

#include <span>

namespace orrin::dsp {

// 0 for an empty table or a non-finite position (silence).
float catmull_rom_sample(std::span<const float> table, double position) noexcept;

}  // namespace orrin::dsp
