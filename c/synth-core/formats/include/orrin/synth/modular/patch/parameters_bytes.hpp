// The byte form of a parameter identifier in byte records.
#pragma once

#include <optional>

#include "orrin/synth/modular/patch/parameters.hpp"
#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {

// Length byte, name (a family's bare prefix), member flag, index byte for
// family members. Stops at the first refused append and returns it.
WriteStatus write_parameter_id(DocumentWriter& writer, ParameterId id) noexcept;
// Reads the byte form; a family member's index is taken as read, 0..=255.
std::optional<ParameterId> read_parameter_id(DocumentCursor& cursor) noexcept;

}  // namespace orrin::synth
