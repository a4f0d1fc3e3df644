// The first two stages of compilation: the schema and precision gates that
// admit a patch, and the patch-wide limits of the compiler.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/tuning/model.hpp"

namespace orrin::synth::compile {

// The legacy entry: the patch's gates as the patch reader checks them; a copy
// carrying the version it has once read (1..=26 become 27).
Result<Patch, PatchError> validate_schema_gates(const Patch& patch);

// Patch validation of a patch at schema 27 or later: precision gates, the
// newer feature gates, the control memory, limits, voice, play mode, tuning
// controls, then the tuning itself and unique node identities. The first
// failing check wins; the result is the prepared tuning.
Result<tuning::PreparedTuning, PatchError> validate_precision(const Patch& patch);

}  // namespace orrin::synth::compile
