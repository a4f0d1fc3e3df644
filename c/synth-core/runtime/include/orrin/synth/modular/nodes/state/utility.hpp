// The six utility kinds (performance, mixer, VCA, math, constant, output):
// one state family whose step exists in binary32 and binary64, differing only
// in the precision of the values (utility_step, declared with the kernels).
#pragma once

#include <span>

#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"

namespace orrin::synth {

// A utility state for `kind`; the VCA's curve cache is filled from row 2.
// Any other kind is a broken invariant.
UtilityState utility_new(NodeKind kind, std::span<const float> parameters) noexcept;
UtilityState utility_new(NodeKind kind, std::span<const double> parameters) noexcept;

// Refreshes the VCA curve cache: a non-finite curve counts as 0, else it is
// held to 0..8; a curve differing bit for bit from the cached one is stored
// with expm1 of it. Reports whether the cache changed.
bool vca_curve_update(UtilityState& state, float curve) noexcept;
bool vca_curve_update(UtilityState& state, double curve) noexcept;

// The binary32 step over a run whose parameters `p` hold: the kind, the
// operation, the VCA curve and the output's pan gains are settled once, each
// sample's outputs are the step's, stored clamped, and the outputs past
// those the kind writes are zeroed.
void utility_run(UtilityState& state, const node_runtime::NodeRun& run, std::span<const float> p) noexcept;

}  // namespace orrin::synth
