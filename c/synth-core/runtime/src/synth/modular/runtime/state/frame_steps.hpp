// Steps shared by the binary32 sub-sample and the wide epoch.
#pragma once

namespace orrin::synth {

struct ModularVoice;

// One step of the pitch offset smoother (binary64): the target when the
// coefficient is 1, else the one-pole step (the product form when the
// difference is not finite). Stores and gives the new value.
double advance_pitch_offset(ModularVoice& voice) noexcept;
// One more transport frame when a musical clock reads it and it runs; at the
// counter's maximum it rolls to 1 with the frames folded into the origin.
void advance_transport(ModularVoice& voice) noexcept;

}  // namespace orrin::synth
