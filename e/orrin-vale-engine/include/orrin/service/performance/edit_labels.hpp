// Names of what an edit brought into a sound, for the editor's status line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "orrin/fx/graph/document.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"

namespace orrin::service {

// The offered label of an output-effect kind; kinds the catalogue lacks get
// their own names, or "Output Effect".
std::string effect_kind_label(std::uint8_t kind);

// The first edit that brings in a new named thing: a labelled effect kind, a
// custom audio or wavetable asset, or a labelled module; none otherwise.
std::optional<std::string> edit_list_label(std::span<const sound_design::SoundEdit> edits,
                                           const fx::EffectDocument& current);

}  // namespace orrin::service
