/*
 * Builds one patch where a sine operator runs through a wavefolder before the mixer and filter,
 * with the fold shaped by envelope and LFO.
 */
#include "builder.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::presets {

using namespace build;

Patch folded_sine_contours() {
    Patch p = warm_poly();
    p.name = "Folded sine contours";
    remove(p, 2);
    put(p, node(1, NodeKind(NodeKindCode::FmOperator), {{"level", 0.6f}}));
    put(p, node(7, NodeKind(NodeKindCode::Wavefolder), {{"drive", 4.0f}, {"output_gain", 0.8f}, {"threshold", 0.7f}}));
    put(p, node(8, NodeKind::lfo(LfoShape::Sine), {{"level", 0.15f}, {"rate", 0.23f}}));
    p.cables = {cable(7, 0, 3, 0, 1.0f), cable(3, 0, 4, 0, 1.0f), cable(5, 0, 4, 1, 30.0f), cable(4, 0, 6, 0, 1.0f),
                cable(1, 0, 7, 0, 1.0f)};
    // Envelope 5 now has two uses, filter cutoff by cable and fold drive by modulation. At full
    // envelope the drive goes from 4 to 10, before the macro adds to it.
    p.modulations = {modulation(5, 0, 7, "drive", 6.0f), modulation(8, 0, 7, "bias", 1.0f)};
    p.macros = {brightness(), macro(1, "Fold intensity", 0.0f, {{7, "drive", 10.0f}})};
    return p;
}

}  // namespace orrin::synth::presets
