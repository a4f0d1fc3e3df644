// Copies of a modular instrument's voices into its cold twin. Both sides are
// built from one storage recipe; any mismatch is a broken invariant.
#pragma once

#include "orrin/synth/voice/allocation/bank.hpp"

namespace orrin::synth::voice_checkpoint {

// Every voice's state and the allocation bookkeeping (pool) or the held
// notes and settings (mono) of `owner` into `twin`.
void copy_render_history(ModularVoices& twin, const ModularVoices& owner) noexcept;
// The same structure, voice count, bookkeeping lengths and, per voice, the
// same program, bindings and layout sizes.
bool compatible_layout(const ModularVoices& a, const ModularVoices& b) noexcept;

}  // namespace orrin::synth::voice_checkpoint
