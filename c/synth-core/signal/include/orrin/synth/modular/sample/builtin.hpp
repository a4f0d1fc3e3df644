// The sample asset of the built-in sampled presets. Its audio is synthesized
// rather than loaded, bit for bit the same on every build: half a second of a
// stereo 220 Hz tone with a 2 Hz tremolo, slightly inharmonic upper partials
// and a small phase offset between the channels.
#pragma once

#include <cstdint>

#include "orrin/synth/modular/patch/assets.hpp"

namespace orrin::synth {

inline constexpr std::uint32_t kBuiltinSampleId = 1;
inline constexpr std::uint32_t kBuiltinSampleRate = 48000;
inline constexpr std::uint32_t kBuiltinSampleFrames = 24000;

// Identity 1, 48 kHz, root 220 Hz, stereo, 24000 interleaved frames.
SampleSpec builtin_preset_sample();

}  // namespace orrin::synth
