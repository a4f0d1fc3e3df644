// Whole-state copies between two voices of one program, for the cold twin
// and frame checkpoints. Both voices are built from the same storage plan,
// so a copy reuses the target's storage and allocates nothing.
#pragma once

#include "orrin/synth/modular/runtime/modular_voice.hpp"

namespace orrin::synth::modular_voice {

// The same program, node resources, node count and signal count.
bool same_voice_layout(const ModularVoice& a, const ModularVoice& b) noexcept;
// Copies every part of `from`'s state into `to`; false (with `to` unchanged)
// when the two differ in layout or in the shape of any part.
bool copy_voice(ModularVoice& to, const ModularVoice& from) noexcept;
// Only the transport (frames, position, tempo, rate, playing flag).
void copy_voice_transport(ModularVoice& to, const ModularVoice& from) noexcept;

}  // namespace orrin::synth::modular_voice
