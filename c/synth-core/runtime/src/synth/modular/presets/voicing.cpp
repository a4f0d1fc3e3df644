/*
 * Builds warm_poly(), the patch that the other presets start from, and four voices derived from
 * it. Each derived preset calls its parent, gets its own Patch by value and then overwrites nodes,
 * cables and macros, so a change to warm_poly() reaches every preset that does not replace the
 * changed field.
 */
#include "builder.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::presets {

using namespace build;

Patch warm_poly() {
    Patch p;
    p.schema_version = kBasePatchSchema;
    p.control_precision = ControlPrecision::Precise;
    p.name = "Modular warm poly";
    // Ids 1 to 6 are relied on elsewhere: presets replace nodes by these numbers, some remove 2 or
    // 5, and added nodes start at 7. Renumbering here would break their cables and macros.
    p.nodes = {
        node(1, NodeKind::oscillator(OscillatorWaveform::Saw), {{"fine", -7.0f}, {"level", 0.5f}}),
        node(2, NodeKind::oscillator(OscillatorWaveform::Saw), {{"fine", 7.0f}, {"level", 0.5f}}),
        node(3, NodeKind(NodeKindCode::Mixer)),
        node(4, NodeKind::filter(FilterMode::Lowpass), {{"key_tracking", 0.5f}}),
        node(5, NodeKind(NodeKindCode::Envelope), {{"decay", 350.0f}, {"sustain", 0.3f}}),
        node(6, NodeKind(NodeKindCode::Output)),
    };
    p.cables = base_cables();
    p.output = NodeId{6};
    p.voice = voice(5.0f, 150.0f, 0.7f, 250.0f, 1.0f, 0.5f);
    p.macros = {brightness()};
    p.quality = RenderQuality::X1;
    return p;
}

Patch phase_bell() {
    Patch p = warm_poly();
    p.name = "Modular phase bell";
    put(p, node(1, NodeKind(NodeKindCode::FmOperator), {{"phase_mod_depth", 2.3f}}));
    put(p, node(2, NodeKind(NodeKindCode::FmOperator), {{"ratio", 2.0f}, {"level", 0.9f}}));
    put(p, node(3, NodeKind(NodeKindCode::Vca)));
    put(p, node(4, NodeKind(NodeKindCode::Envelope), {{"attack", 2.0f}, {"decay", 600.0f}, {"sustain", 0.05f}}));
    put(p, node(5, NodeKind(NodeKindCode::FmOperator), {{"ratio", 3.5f}, {"level", 0.5f}}));
    put(p, node(7, NodeKind(NodeKindCode::UnitDelay)));
    // Operator 5 modulates 2, which passes through VCA 3 under envelope 4 and modulates 1, the one
    // operator that is heard. Operator 1 also feeds itself at 0.1 by way of node 7, whose unit
    // delay keeps the loop from depending on its own current output.
    p.cables = {cable(2, 0, 3, 0, 1.0f), cable(4, 0, 3, 1, 1.0f), cable(3, 0, 1, 3, 1.0f), cable(5, 0, 2, 3, 1.0f),
                cable(1, 0, 7, 0, 1.0f), cable(7, 0, 1, 3, 0.1f), cable(1, 0, 6, 0, 1.0f)};
    p.voice = voice(2.0f, 1200.0f, 0.04f, 900.0f, 1.0f, 0.5f);
    p.macros = {macro(0, "Metal", 0.0f, {{1, "phase_mod_depth", 3.0f}})};
    p.quality = RenderQuality::X4;
    return p;
}

Patch driven_ladder() {
    Patch p = warm_poly();
    p.name = "Modular driven ladder";
    put(p, node(4, NodeKind::ladder_filter(LadderMode::Lowpass),
                {{"cutoff", 180.0f},
                 {"resonance", 0.7f},
                 {"key_tracking", 0.5f},
                 {"drive", 6.0f},
                 {"passband_compensation", 0.5f},
                 {"output_gain", -9.0f}}));
    put(p, node(5, NodeKind(NodeKindCode::Envelope),
                {{"attack", 1.0f}, {"decay", 180.0f}, {"sustain", 0.08f}, {"release", 120.0f}}));
    p.cables = base_cables();
    // Index 3 must be the envelope's cable into the filter, as ordered by base_cables(); this
    // raises its depth to 42 to suit the low 180 cutoff.
    p.cables[3] = cable(5, 0, 4, 1, 42.0f);
    p.macros = {macro(0, "Open", 0.0f, {{4, "cutoff", 2400.0f}}), macro(1, "Drive", 0.0f, {{4, "drive", 12.0f}})};
    p.quality = RenderQuality::X4;
    return p;
}

Patch independent_unison() {
    Patch p = warm_poly();
    p.name = "Modular independent unison";
    NodeSpec unison =
        node(1, NodeKind::unison(OscillatorWaveform::Saw, 8),
             {{"retrigger", 1.0f}, {"unison_detune", 12.0f}, {"unison_spread", 0.5f}, {"unison_phase_spread", 0.8f}});
    // Tuning repeats every three voices and level every four, so no two of the eight share the
    // same pair.
    const float fine[8] = {-1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f};
    const float level[8] = {0.7f, 0.8f, 0.9f, 1.0f, 0.7f, 0.8f, 0.9f, 1.0f};
    for (int k = 0; k < 8; ++k) {
        const std::string nn = two_digits(k + 1);
        set(unison, "unison_fine_" + nn, fine[k]);
        set(unison, "unison_level_" + nn, level[k]);
    }
    p.nodes = {unison, node(2, NodeKind(NodeKindCode::Output))};
    // Both unison outputs are wired, one to each output input, so the spread is heard in stereo.
    p.cables = {cable(1, 0, 2, 0, 1.0f), cable(1, 1, 2, 1, 1.0f)};
    p.output = NodeId{2};
    p.macros = {macro(0, "Width", 0.0f, {{1, "unison_detune", 30.0f}, {1, "unison_spread", 0.4f}})};
    p.quality = RenderQuality::X2;
    return p;
}

Patch monophonic_stacked_lead() {
    Patch p = independent_unison();
    p.name = "Monophonic stacked lead";
    MonoConfig mono;
    mono.priority = NotePriority::Last;
    mono.legato = true;
    mono.velocity = LegatoVelocity::KeepInitial;
    mono.glide_application = GlideApplication::OverlapOnly;
    // The first rate is for rising and the second for falling: an octave up takes 12 / 24 = 0.5 s,
    // an octave down 0.25 s. With OverlapOnly, detached notes jump straight to pitch.
    mono.glide.law = LinearGlideControls{24.0f, 48.0f};
    p.play_mode.mono = mono;
    return p;
}

}  // namespace orrin::synth::presets
