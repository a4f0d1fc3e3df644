// The track replacements made while a take was recorded, in the order they
// took effect: each source program with the frame and the take command index
// before which it was installed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "orrin/synth/recording/structures/document/snapshot.hpp"

namespace orrin::synth {

struct ReplacementEntry {
    ReplacementSourceHandle program;
    std::uint64_t frame = 0;
    std::uint64_t command_index = 0;
};

struct ReplacementBinding {
    bool bound = false;
    // The replacement recording that produced it; the take's stamp repeats them.
    std::uint64_t recording = 0;
    std::uint64_t count = 0;
    std::vector<ReplacementEntry> entries;
};

}  // namespace orrin::synth
