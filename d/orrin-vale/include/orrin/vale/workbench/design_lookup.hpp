// Finding a design's parts by the ids the views keep.
#pragma once

#include <cstdint>

#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::vale::workbench {

// The first node of that id; null when the design has none.
const synth::NodeSpec* find_module(const synth::Patch& design, std::uint32_t module) noexcept;

}  // namespace orrin::vale::workbench
