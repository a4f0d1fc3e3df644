// The base patch of a created sound: the warm poly patch with the numeric
// choices of the creation's profile.
#pragma once

#include "orrin/sound_design/edit/palette.hpp"

namespace orrin::sound_design {

synth::Patch creation_base_patch(const NumericProfile& profile);

}  // namespace orrin::sound_design
