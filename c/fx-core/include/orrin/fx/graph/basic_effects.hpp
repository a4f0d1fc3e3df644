// The soft clipper: a memoryless waveshaper whose drive and level are taken
// again only when their binary32 copies change.
#pragma once

#include <array>

#include "orrin/fx/graph/kind.hpp"

namespace orrin::fx {

struct ClipperChannel {
    float drive = 1.0f;  // 10^(drive dB / 20)
    float level = 1.0f;
    SoftClipperMode mode = SoftClipperMode::Cubic;
};

struct SoftClipperState {
    std::array<float, 2> applied{};  // drive dB, level
    ClipperChannel left;
    ClipperChannel right;
};

// Values: `drive_db`, `level`.
SoftClipperState soft_clipper_new(SoftClipperMode mode, double drive_db, double level) noexcept;
void soft_clipper_update(SoftClipperState& state, double drive_db, double level) noexcept;
float soft_clip(const ClipperChannel& channel, float x) noexcept;
// No signal state: at rest whenever the settings are finite.
bool soft_clipper_at_rest(const SoftClipperState& state) noexcept;

}  // namespace orrin::fx
