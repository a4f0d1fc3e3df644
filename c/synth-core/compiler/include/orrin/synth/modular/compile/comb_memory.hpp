// The delay memory that the comb resonators of a patch need at the highest
// internal rate (1,536,000 Hz), checked against the comb storage limit before
// anything is built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/synth/modular/comb_memory/layout.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/modular/patch/graph.hpp"

namespace orrin::synth::compile {

inline constexpr std::uint64_t kCombMaximumRate = 1'536'000;
inline constexpr std::uint64_t kCombHistoryLimitBytes = 134'217'728;

// Every comb_resonator in node order: its lowest frequency must lie in
// 20..=1000 Hz ("comb node {id}: ..."), and the histories of all combs,
// ceil(1,536,000 / lowest) frames of 8 bytes plus 32 bytes each, must stay
// within the limit.
Status<PatchError> comb_memory_layout(std::span<const NodeSpec> nodes);

// The delay memory of one node at a sample rate: a plan for comb_resonator,
// nothing for every other kind. Admission has already checked the minimum and
// the rate, so a refusal here is a broken invariant.
std::optional<CombMemoryLayout> comb_history_frames(NodeKindCode kind, std::int32_t lowest_hz, double rate);

}  // namespace orrin::synth::compile
