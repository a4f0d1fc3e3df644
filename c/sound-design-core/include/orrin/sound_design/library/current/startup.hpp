// The sound a front end starts with: the factory sound raised to the
// envelope laws every new document takes, so the standalone application and
// the plug-in open the same sound.
#pragma once

#include <cstdint>

#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::sound_design {

inline constexpr std::uint32_t kStartupSchemaVersion = 36;

// Every envelope node and the voice envelope on the accurate law, and the
// schema at least the version that names those laws.
synth::Patch prepare_startup_document(synth::Patch patch);

}  // namespace orrin::sound_design
