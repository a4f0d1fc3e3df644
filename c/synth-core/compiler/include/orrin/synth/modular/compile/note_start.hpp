// Parameters a note reads once, when it starts (its start phases): moving them
// continuously means nothing, so neither modulation routes nor macros may
// target them.
#pragma once

#include "orrin/synth/modular/patch/parameters.hpp"

namespace orrin::synth::compile {

inline bool sets_note_start(ParameterId id) noexcept {
    switch (id.code_byte()) {
        case 7:
        case 117:
        case 139:
        case 145:
        case 163:
        case 167:
        case 189: return true;
        default: return false;
    }
}

}  // namespace orrin::synth::compile
