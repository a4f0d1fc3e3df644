/*
 * Takes the warm polyphonic preset and applies the given numeric profile to it, giving the patch
 * that creation starts from.
 */
#include "orrin/sound_design/generation/creation_base.hpp"

#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::sound_design {

synth::Patch creation_base_patch(const NumericProfile& profile) {
    return apply_creation_profile(synth::presets::warm_poly(), profile);
}

}  // namespace orrin::sound_design
