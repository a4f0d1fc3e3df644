/*
 * Builds two patches that put another filter in place of warm_poly's node 4. Keeping the id lets
 * the base cables carry the mixer in and the filter out, so each patch changes or adds just one
 * cable.
 */
#include "builder.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::presets {

using namespace build;

Patch spectral_voice() {
    Patch p = warm_poly();
    p.name = "Modular spectral voice";
    // clang-format off
    put(p, node(4, NodeKind(NodeKindCode::FilterBank),
                {{"output_gain", -3.0f}, {"quality", 4.0f}, {"band01", 0.1f},  {"band02", 0.05f}, {"band03", 0.05f},
                 {"band04", 0.05f},      {"band05", 0.4f},  {"band06", 0.7f},  {"band07", 0.5f},  {"band08", 0.05f},
                 {"band09", 0.4f},       {"band10", 0.7f},  {"band11", 0.2f},  {"band12", 0.05f}, {"band13", 0.05f},
                 {"band14", 0.05f}}));
    // clang-format on
    put(p, node(5, NodeKind::lfo(LfoShape::Sine), {{"level", 0.2f}, {"rate", 0.3f}}));
    p.cables = base_cables();
    // Overwrites by position: index 3 must be the modulation cable into the filter. Node 5 is now
    // an LFO and drives input 10 instead. Reordering base_cables() would break another connection
    // here.
    p.cables[3] = cable(5, 0, 4, 10, 1.0f);
    // Moves the peaks rather than the level: at full amount band05 goes from 0.4 to 1.0 while
    // band06 falls from 0.7 to 0.3.
    p.macros = {macro(0, "Shape", 0.0f,
                      {{4, "band05", 0.6f}, {4, "band06", -0.4f}, {4, "band10", 0.6f}, {4, "band11", -0.15f}}),
                macro(1, "Width", 0.0f, {{4, "quality", -3.0f}})};
    p.quality = RenderQuality::X4;
    return p;
}

Patch state_variable_voice() {
    Patch p = warm_poly();
    p.name = "Modular state-variable voice";
    put(p, node(4, NodeKind(NodeKindCode::StateVariableFilter),
                {{"cutoff", 850.0f},
                 {"key_tracking", 0.5f},
                 {"output_gain", -3.0f},
                 {"input_gain", -6.0f},
                 {"lowpass_gain", 0.75f},
                 {"bandpass_gain", -0.25f},
                 {"highpass_gain", 0.125f},
                 {"quality", 2.0f}}));
    p.cables = base_cables();
    // Adds filter output 6 as a second feed, into the output's input 1.
    p.cables.push_back(cable(4, 6, 6, 1, 1.0f));
    p.macros = {macro(0, "Q", 0.0f, {{4, "quality", 8.0f}}),
                macro(1, "Response", 0.0f, {{4, "lowpass_gain", -0.75f}, {4, "highpass_gain", 0.875f}})};
    p.quality = RenderQuality::X4;
    return p;
}

}  // namespace orrin::synth::presets
