/*
 * Builds one patch in which a single oscillator replaces the detuned pair and sends four outputs
 * to four mixer inputs.
 */
#include "builder.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::presets {

using namespace build;

Patch shared_phase_wave_blend() {
    Patch p = warm_poly();
    p.name = "Shared-phase wave blend";
    remove(p, 2);
    put(p, node(1, NodeKind(NodeKindCode::MultiWaveOscillator), {{"level", 0.6f}, {"pulse_width", 0.3f}}));
    // Replacing the whole list leaves no cable to removed node 2. The mixer gains add up to 1:
    // 0.35 + 0.25 + 0.15 + 0.25.
    p.cables = {cable(1, 0, 3, 0, 0.35f), cable(3, 0, 4, 0, 1.0f),  cable(5, 0, 4, 1, 30.0f), cable(4, 0, 6, 0, 1.0f),
                cable(1, 1, 3, 1, 0.25f), cable(1, 2, 3, 2, 0.15f), cable(1, 3, 3, 3, 0.25f)};
    p.macros = {brightness(), macro(1, "Pulse color", 0.0f, {{1, "pulse_width", 0.4f}})};
    return p;
}

}  // namespace orrin::synth::presets
