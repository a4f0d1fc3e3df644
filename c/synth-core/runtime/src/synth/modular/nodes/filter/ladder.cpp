/*
 * Runs one sample of a ladder node, from tuned input through the ladder to the outputs, and
 * converts decibels to a linear factor.
 */
#include "orrin/synth/modular/nodes/filter/ladder.hpp"

#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::synth {

float ladder_node::gain_factor(float db) noexcept { return math::powf(10.0f, db / 20.0f); }

void ladder_node_step(LadderNodeState& s, Inputs in, Parameters p, const NoteContext& note, Outputs out,
                      float) noexcept {
    const float audio = ladder_node_tune(s, in, p, note);
    ladder_node_write(s, s.ladder.process(audio), p, out);
}

}  // namespace orrin::synth
