// The selector of an ordinary oscillator's numerical construction: timing
// (original or accurate) and precision (original, precise pitch or native
// 64-bit) as one choice index 0..3.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::vale::workbench {

// 0 all three flags clear, 1 accurate timing, 2 and precise pitch, 3 and
// native 64-bit. Any other combination stops the process.
std::uint8_t oscillator_construction_index(const synth::NodeSpec& node);

enum class ConstructionButton : std::uint8_t {
    TimingOriginal = 0,
    TimingAccurate,
    PrecisionOriginal,
    PrecisionPrecise,
    PrecisionNative64,
};
// The index a click on a button chooses from the current one: timing keeps
// the precision where it can (accurate from 0 is 1), precision keeps the
// timing unless it needs accurate timing.
std::uint8_t construction_choice(std::uint8_t current, ConstructionButton button) noexcept;
// None when the index is unchanged; 3 switches to native 64-bit, 0..2 rewrite
// the node's laws.
std::optional<sound_design::SoundEdit> construction_edit(const synth::NodeSpec& node, std::uint8_t chosen);

// Draws the two groups side by side when the width holds them, else one
// above the other; the edit for a changed choice.
std::optional<sound_design::SoundEdit> oscillator_construction_selector(ulvar::gui::Ui& ui, const synth::NodeSpec& node,
                                                                        float width);

}  // namespace orrin::vale::workbench
