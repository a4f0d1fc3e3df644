// What a compiled patch tells the engine about one voice of its instrument:
// the modelled work of the voice. Only the modular instrument has one; the
// engine copies it into the track that plays the instrument.
#pragma once

#include "orrin/synth/engine/work.hpp"

namespace orrin::synth {

struct ReplacementProfile {
    WorkCounts work;
    friend bool operator==(const ReplacementProfile&, const ReplacementProfile&) = default;
};

}  // namespace orrin::synth
