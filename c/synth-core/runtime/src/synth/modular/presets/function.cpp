/*
 * Builds two kinds of patch on top of warm_poly. One puts a six-segment function generator at node
 * 5, the other adds a step sequencer whose output is smoothed by a slew node. Both rely on fixed
 * node ids shared with the base cables and the macros.
 */
#include <string>

#include "builder.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::presets {

using namespace build;

Patch function_motion(FunctionMode mode) {
    Patch p = warm_poly();
    const bool gated = mode == FunctionMode::Gated;
    // For both modes the factory table repeats this text as the title.
    p.name = std::string("Modular ") + (gated ? "Gated" : "OneShot") + " multi-segment motion";
    NodeSpec function = node(5, NodeKind::function_generator(6, mode),
                             {{"loop_mode", 1.0f},
                              {"loop_start", 1.0f},
                              {"loop_end", 3.0f},
                              {"sustain_point", 5.0f},
                              {"release_start", 5.0f}});
    // Entry k of the three arrays describes one segment. Their length must match the 6 given to
    // function_generator and the loop below.
    const float time[6] = {25.0f, 75.0f, 40.0f, 140.0f, 90.0f, 150.0f};
    const float value[6] = {1.0f, 0.35f, 0.8f, 0.15f, 0.5f, 0.0f};
    const float curve[6] = {-3.0f, 2.0f, -1.0f, 3.0f, -2.0f, -2.0f};
    // Parameter names count from 1, so k = 0 sets segment_time_01 to 25, segment_value_01 to 1 and
    // segment_curve_01 to -3.
    for (int k = 0; k < 6; ++k) {
        const std::string nn = two_digits(k + 1);
        set(function, "segment_time_" + nn, time[k]);
        set(function, "segment_value_" + nn, value[k]);
        set(function, "segment_curve_" + nn, curve[k]);
    }
    // The cables are left alone, so any from warm_poly that name node 5 now meet this generator.
    put(p, function);
    p.macros = {brightness(), macro(1, "Time stretch", 0.0f, {{5, "time_scale", 4.0f}}),
                macro(2, "Curve bend", 0.0f,
                      {{5, "segment_curve_02", 3.0f}, {5, "segment_curve_03", 3.0f}, {5, "segment_curve_04", 3.0f}})};
    return p;
}

Patch slew_sequence(SlewMode law) {
    Patch p = warm_poly();
    const bool linear = law == SlewMode::Linear;
    p.name = std::string("Modular ") + (linear ? "Linear" : "Exponential") + " slew sequence";
    put(p, node(7, NodeKind(NodeKindCode::StepSequencer),
                {{"rate", 3.0f},
                 {"length", 4.0f},
                 {"step01", 0.0f},
                 {"step02", 7.0f},
                 {"step03", 12.0f},
                 {"step04", -5.0f}}));
    // The linear law is set by rates and the exponential one by times, so the "Rise" macro below
    // has to choose its target by the same test.
    if (linear) {
        put(p, node(8, NodeKind::slew(law), {{"retrigger", 1.0f}, {"rise_rate", 24.0f}, {"fall_rate", 36.0f}}));
    } else {
        put(p, node(8, NodeKind::slew(law), {{"retrigger", 1.0f}, {"rise_time", 120.0f}, {"fall_time", 250.0f}}));
    }
    // Starts again from the base set, so the result does not depend on how warm_poly was wired.
    p.cables = base_cables();
    // The sequencer reaches nodes 1 and 2 only through the slew, so both follow the same smoothed
    // steps.
    p.cables.push_back(cable(7, 0, 8, 0, 1.0f));
    p.cables.push_back(cable(8, 0, 1, 1, 1.0f));
    p.cables.push_back(cable(8, 0, 2, 1, 1.0f));
    p.macros = {brightness(), linear ? macro(1, "Rise", 0.0f, {{8, "rise_rate", 24.0f}})
                                     : macro(1, "Rise", 0.0f, {{8, "rise_time", 120.0f}})};
    return p;
}

}  // namespace orrin::synth::presets
