// The last touches of a resonant source: its damping joins the brightness
// macro and its ringing gets a macro of its own while there is room above it.
#pragma once

#include "orrin/sound_design/generation/emission/graph.hpp"

namespace orrin::sound_design {

void finish_resonant_source(EmissionBuilder& builder);

}  // namespace orrin::sound_design
