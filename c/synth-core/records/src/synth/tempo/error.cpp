#include "orrin/synth/tempo/error.hpp"

#include "orrin/synth/modular/patch/plain_number.hpp"

namespace orrin::synth {

std::string MusicalTimeError::debug() const { return "MusicalTimeError(" + debug_quoted(text()) + ")"; }

}  // namespace orrin::synth
