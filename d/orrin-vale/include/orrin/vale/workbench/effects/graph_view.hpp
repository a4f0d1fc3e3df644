// The routing graph of output effects that form no chain, shown by the
// effects overview in place of the strip.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/effects/rows.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"

namespace orrin::vale::workbench {

inline constexpr float kOutputEffectsGraphHeight = 120.0f;

// The graph's height: 120 when `height` is not finite, never below 0.
float output_effects_graph_height(float height) noexcept;

// The document laid out for that height in the scroll area
// "fixed-custom-effects", the selected slot drawn selected; when clickable,
// the boxes take clicks (selecting their effect) and offer the slot's menu.
// The node clicked in this frame.
std::optional<std::uint32_t> output_effects_graph_view(ulvar::gui::Ui& ui, const EffectDesign& design,
                                                       EffectPageState& state, bool clickable, PanelOutput& output,
                                                       float height);

}  // namespace orrin::vale::workbench
