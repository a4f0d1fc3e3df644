// Constants of the closed-form section design, shared by every kernel.
#pragma once

#include <numbers>

namespace orrin::synth::noise::design_constants {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kSqrtScale = 0.16827744039039283;
inline constexpr double kSqrtOffset = 0.07598850481752528;
inline constexpr double kMOffset = 0.26062022079755076;
inline constexpr double kMScale = 0.8317225596096072;
inline constexpr double kQOffset = 1.1846317159800255;

}  // namespace orrin::synth::noise::design_constants
