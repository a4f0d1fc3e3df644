// The source nodes each synthesis family places in a generated patch, and the
// voice gain of a generated patch.
#pragma once

#include <cstdint>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/generation/interpretation/brief.hpp"
#include "orrin/sound_design/session/editing/error.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::sound_design {

// The family as messages write it: "Subtractive", "Fm", ...
std::string_view display_name(SynthesisFamily family) noexcept;

// The node kind, with its settings, of source slot `slot` (0 for the first)
// of the brief's family, with the waveform the brief assigns to that slot.
// Refuses a slot the family lacks and a waveform on a node that takes none.
Result<synth::NodeKind, CreationError> source_node_kind(const Brief& brief, std::uint8_t slot);

// Gain of the generated voice: 0.45 times the family's factor (by quality,
// and by role for resonant sounds); requests before version 4 use factor 1.
float family_voice_gain(std::uint32_t version, SynthesisFamily family, Role role,
                        synth::RenderQuality quality) noexcept;

}  // namespace orrin::sound_design
