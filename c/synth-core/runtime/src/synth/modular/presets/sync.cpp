/*
 * Builds one lead patch by swapping oscillator 1 for a synced one under the same id, so the base
 * wiring still fits.
 */
#include "builder.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::presets {

using namespace build;

Patch fractional_sync_lead() {
    Patch p = warm_poly();
    p.name = "Fractional sync lead";
    put(p, node(1, NodeKind::sync_oscillator(OscillatorWaveform::Saw),
                {{"level", 0.5f}, {"phase_mod_depth", 0.5f}, {"follower_ratio", 2.5f}}));
    put(p, node(7, NodeKind(NodeKindCode::Performance)));
    p.cables = base_cables();
    // The envelope also drives input 10 of the sync oscillator, alongside its filter duty.
    p.cables.push_back(cable(5, 0, 1, 10, 0.3f));
    p.macros = {brightness(), macro(1, "Sync formant", 0.0f, {{1, "follower_ratio", 5.0f}})};
    p.quality = RenderQuality::X4;
    return p;
}

}  // namespace orrin::synth::presets
