#include "orrin/synth/modular/nodes/filter/ladder.hpp"

namespace orrin::synth {

void ladder_node_step(LadderNodeState& s, Inputs in, Parameters p, const NoteContext& note, Outputs out,
                      float) noexcept {
    const float audio = ladder_node_tune(s, in, p, note);
    ladder_node_write(s, s.ladder.process(audio), p, out);
}

}  // namespace orrin::synth
