/*
 * Builds six patches by taking warm_poly() and adding control nodes from id 7 up: sequencers,
 * switches, clocks, delays, sample-and-hold banks and LFOs. Node ids link everything, since
 * cables, macro routes and modulations all name their ends by id, and cable ports are plain
 * indexes. Five of the patches refresh p.cables from the base wiring and append their own cables;
 * the partial contour patch keeps the wiring it inherits and modulates parameters by name. Where a
 * patch puts a VCA between filter and output, it starts from the base list without its last cable.
 */
#include <string>

#include "builder.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::presets {

using namespace build;

namespace {

// The base cables without the filter's cable into the output.
std::vector<Cable> base_cables_into_filter() {
    std::vector<Cable> cables = base_cables();
    // Relies on base_cables() returning a non-empty list whose last entry joins the filter to the
    // output. Adding or reordering cables there would drop the wrong one here, and the filter
    // would then sound both directly and through the caller's VCA.
    cables.pop_back();
    return cables;
}

// The array reference fixes the row at eight pitches: a longer braced list does not compile, and a
// shorter one is filled with zeros. The suffix counts from one, so pitches[0] lands in step01 and
// pitches[7] in step08.
NodeSpec steps(std::uint32_t id, std::initializer_list<Value> values, const float (&pitches)[8]) {
    NodeSpec sequencer = node(id, NodeKind(NodeKindCode::StepSequencer), values);
    for (int k = 0; k < 8; ++k) set(sequencer, "step" + two_digits(k + 1), pitches[k]);
    return sequencer;
}

}  // namespace

Patch sequential_pitch_routing() {
    Patch p = warm_poly();
    p.name = "Sequential pitch routing";
    // Node 7 sets the pace for the whole patch. Its output 1 drives input 0 of switch 8 and of
    // both other sequencers, which is why rows 9 and 10 are given no rate of their own.
    put(p, steps(7, {{"rate", 8.0f}}, {0.0f, 7.0f, 12.0f, 3.0f, 10.0f, 7.0f, 14.0f, 12.0f}));
    put(p, node(8, NodeKind::sequential_switch(8)));
    put(p, steps(9, {}, {-12.0f, -5.0f, 0.0f, 7.0f, 3.0f, 10.0f, 7.0f, 0.0f}));
    // This row is node 7's row raised by 12 throughout, so 0, 7, 12 become 12, 19, 24. Change both
    // together to keep them an octave apart.
    put(p, steps(10, {}, {12.0f, 19.0f, 24.0f, 15.0f, 22.0f, 19.0f, 26.0f, 24.0f}));
    put(p, node(11, NodeKind::sequential_switch(3)));
    put(p, node(12, NodeKind(NodeKindCode::Performance)));
    p.cables = base_cables();
    // Switch 8's output 3 steps switch 11, which picks one of the three rows on its inputs 4, 5
    // and 6. The chosen pitch goes to input 1 of both oscillators, so they move together, while
    // performance output 2 reaches input 1 of both switches.
    for (const Cable& c :
         {cable(7, 1, 8, 0, 1.0f), cable(12, 2, 8, 1, 1.0f), cable(7, 1, 9, 0, 1.0f), cable(7, 1, 10, 0, 1.0f),
          cable(8, 3, 11, 0, 1.0f), cable(12, 2, 11, 1, 1.0f), cable(7, 0, 11, 4, 1.0f), cable(9, 0, 11, 5, 1.0f),
          cable(10, 0, 11, 6, 1.0f), cable(11, 0, 1, 1, 1.0f), cable(11, 0, 2, 1, 1.0f)}) {
        p.cables.push_back(c);
    }
    p.macros = {brightness(), macro(1, "Route depth", 0.0f, {{11, "gain", 1.0f}})};
    return p;
}

Patch three_row_control_sequence() {
    Patch p = warm_poly();
    p.name = "Three-row control sequence";
    // One sequencer carries three values per stage, so pitch, filter and level cannot drift apart.
    // Stage 1, for example, holds 0 for pitch, -12 for the filter and 0.8 for level, with time
    // scale 1 and duty 0.5.
    NodeSpec sequencer = node(7, NodeKind::control_sequencer(8), {{"rate", 8.0f}});
    const float row1[8] = {0.0f, 7.0f, 12.0f, 3.0f, 10.0f, 7.0f, 14.0f, 12.0f};
    const float row2[8] = {-12.0f, 0.0f, 12.0f, -6.0f, 7.0f, 0.0f, 14.0f, -5.0f};
    const float row3[8] = {0.8f, 0.5f, 1.0f, 0.4f, 0.7f, 0.6f, 1.0f, 0.5f};
    const float scale[8] = {1.0f, 0.5f, 1.0f, 1.5f, 1.0f, 0.5f, 1.0f, 1.5f};
    const float duty[8] = {0.5f, 0.25f, 0.75f, 0.5f, 0.5f, 0.25f, 0.75f, 0.5f};
    for (int k = 0; k < 8; ++k) {
        const std::string nn = two_digits(k + 1);
        set(sequencer, "stage_value1_" + nn, row1[k]);
        set(sequencer, "stage_value2_" + nn, row2[k]);
        set(sequencer, "stage_value3_" + nn, row3[k]);
        set(sequencer, "stage_time_scale_" + nn, scale[k]);
        set(sequencer, "stage_duty_" + nn, duty[k]);
    }
    set(sequencer, "stage_mode_04", 1.0f);
    // The stage settings are made on the local first, because the patch holds its own node and
    // later changes to the local would not reach it.
    put(p, sequencer);
    put(p, node(8, NodeKind(NodeKindCode::Vca)));
    put(p, node(9, NodeKind::math(MathOperation::Multiply)));
    put(p, node(10, NodeKind(NodeKindCode::Performance)));
    p.cables = base_cables_into_filter();
    // Level takes two steps: row 3 (output 2) is multiplied by envelope 5 in node 9, and the
    // product drives VCA 8, which the filter passes through on its way to the output. Output 4
    // feeds the envelope's input 0, so the sequencer starts the contour that its own third row
    // scales.
    for (const Cable& c : {cable(7, 0, 1, 1, 1.0f), cable(7, 0, 2, 1, 1.0f), cable(7, 1, 4, 1, 1.0f),
                           cable(7, 4, 5, 0, 1.0f), cable(7, 2, 9, 0, 1.0f), cable(5, 0, 9, 1, 1.0f),
                           cable(9, 0, 8, 1, 1.0f), cable(4, 0, 8, 0, 1.0f), cable(8, 0, 6, 0, 1.0f)}) {
        p.cables.push_back(c);
    }
    p.macros = {brightness(), macro(1, "Sequence rate", 0.0f, {{7, "rate", 8.0f}})};
    return p;
}

Patch delayed_pulse_contours() {
    Patch p = warm_poly();
    p.name = "Delayed pulse contours";
    put(p, node(7, NodeKind::trigger_delay(2),
                {{"coupling", 1.0f},
                 {"trigger_delay_01", 0.0f},
                 {"trigger_delay_02", 40.0f},
                 {"trigger_width_01", 240.0f},
                 {"trigger_width_02", 250.0f},
                 {"trigger_level_02", 0.5f}}));
    put(p, node(8, NodeKind(NodeKindCode::Vca)));
    put(p, node(9, NodeKind::math(MathOperation::Multiply)));
    put(p, node(10, NodeKind(NodeKindCode::Performance)));
    p.cables = base_cables_into_filter();
    // The two pulses do different jobs. The first, from output 2, drives the envelope; the second,
    // from output 5, is multiplied by that envelope before it reaches the VCA. Moving the second
    // pulse with the macro therefore changes where it falls under the contour.
    for (const Cable& c : {cable(7, 2, 5, 0, 1.0f), cable(7, 5, 9, 0, 1.0f), cable(5, 0, 9, 1, 1.0f),
                           cable(9, 0, 8, 1, 1.0f), cable(4, 0, 8, 0, 1.0f), cable(8, 0, 6, 0, 1.0f)}) {
        p.cables.push_back(c);
    }
    p.macros = {brightness(), macro(1, "Second pulse delay", 0.0f, {{7, "trigger_delay_02", 120.0f}})};
    return p;
}

Patch clocked_control_bank() {
    Patch p = warm_poly();
    p.name = "Clocked control bank";
    put(p, node(7, NodeKind::sample_hold_bank(2),
                {{"capture_mode_02", 4.0f},
                 {"capture_threshold_01", 0.0f},
                 {"capture_threshold_02", 0.0f},
                 {"capture_gain_01", 2.0f},
                 {"capture_gain_02", 0.5f}}));
    put(p, node(8, NodeKind::lfo(LfoShape::Sine), {{"rate", 7.0f}}));
    put(p, node(9, NodeKind(NodeKindCode::Noise)));
    put(p, node(10, NodeKind(NodeKindCode::Performance)));
    p.cables = base_cables();
    // One LFO clocks the bank at input 0 and one noise node feeds both sampled inputs. Output 3
    // goes to oscillator 1 alone, so the held value shifts it against oscillator 2, and output 7
    // reaches the filter through a cable gain of 24.
    for (const Cable& c : {cable(8, 0, 7, 0, 1.0f), cable(9, 0, 7, 3, 1.0f), cable(9, 0, 7, 6, 1.0f),
                           cable(7, 3, 1, 1, 1.0f), cable(7, 7, 4, 1, 24.0f)}) {
        p.cables.push_back(c);
    }
    p.macros = {brightness(), macro(1, "Held pitch depth", 0.0f, {{7, "capture_gain_01", 4.0f}})};
    return p;
}

Patch modulated_partial_contours() {
    Patch p = warm_poly();
    p.name = "Modulated partial contours";
    // Takes over id 1 from the saw oscillator, so the inherited cables still carry it to the
    // mixer. Ratio 1.5 puts partial 64 between the first two harmonics, where its slow contour can
    // be heard apart from them.
    put(p, node(1, NodeKind::additive(64),
                {{"level", 0.4f},
                 {"retrigger", 1.0f},
                 {"partial_ratio_64", 1.5f},
                 {"partial_level_01", 0.5f},
                 {"partial_level_64", 0.35f},
                 {"partial_envelope_amount_64", 1.0f},
                 {"partial_attack_64", 40.0f},
                 {"partial_decay_64", 450.0f},
                 {"partial_sustain_64", 0.4f},
                 {"partial_release_64", 600.0f},
                 {"partial_release_curve_64", -2.0f}}));
    put(p, node(7, NodeKind::lfo(LfoShape::Sine), {{"retrigger", 1.0f}, {"rate", 0.8f}}));
    put(p, node(8, NodeKind::lfo(LfoShape::Triangle), {{"retrigger", 1.0f}, {"rate", 1.3f}}));
    p.modulations = {modulation(7, 0, 1, "partial_phase_64", 0.08f), modulation(8, 0, 1, "partial_ratio_64", 0.25f),
                     modulation(7, 0, 4, "cutoff", 600.0f)};
    // The fourth value is 1200 in place of warm_poly's 250, which leaves room for the 600 release
    // of partial 64.
    p.voice = voice(5.0f, 150.0f, 0.7f, 1200.0f, 1.0f, 0.5f);
    p.macros = {brightness(), macro(1, "Partial color", 0.0f, {{1, "partial_level_64", 0.3f}})};
    p.quality = RenderQuality::X2;
    return p;
}

Patch project_synced_sequence() {
    Patch p = warm_poly();
    p.name = "Project-synced eight-step sequence";
    put(p, node(7, NodeKind(NodeKindCode::MusicalClock), {{"ratio", 0.25f}}));
    put(p, node(8, NodeKind::sequential_switch(8)));
    put(p, node(9, NodeKind(NodeKindCode::MusicalClock), {{"ratio", 2.0f}}));
    put(p, node(10, NodeKind(NodeKindCode::Vca)));
    const float values[8] = {0.0f, 7.0f, 12.0f, 3.0f, 10.0f, 7.0f, 14.0f, 12.0f};
    // Constants take ids 11 to 18 here and switch inputs 4 to 11 in the last loop. Both loops must
    // keep the same k, or steps play the wrong pitch.
    for (std::uint32_t k = 0; k < 8; ++k) {
        put(p, node(11 + k, NodeKind(NodeKindCode::Constant), {{"value", values[k]}}));
    }
    p.cables = base_cables_into_filter();
    // The first cable scales by 8 and shifts by -0.5, so a source going from 0 to 1 arrives as
    // -0.5 to 7.5: eight equal slices centred on 0 to 7. A source of 0.3 arrives as 1.9, nearest
    // to step 2. Clock 9 drives the envelope separately, so note rate and step rate are set by
    // different ratios.
    for (const Cable& c :
         {cable(7, 0, 8, 3, 8.0f, -0.5f), cable(8, 0, 1, 1, 1.0f), cable(8, 0, 2, 1, 1.0f), cable(9, 1, 5, 0, 1.0f),
          cable(5, 0, 10, 1, 1.0f), cable(4, 0, 10, 0, 1.0f), cable(10, 0, 6, 0, 1.0f)}) {
        p.cables.push_back(c);
    }
    for (std::uint8_t k = 0; k < 8; ++k)
        p.cables.push_back(cable(11u + k, 0, 8, static_cast<std::uint8_t>(4 + k), 1.0f));
    return p;
}

}  // namespace orrin::synth::presets
