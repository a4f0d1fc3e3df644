// Appending effects: the searchable effects palette, the two entries that
// open it, the context menu of one strip slot, and the pane that hosts the
// output-effects strip.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/fx/graph/kind.hpp"
#include "orrin/sound_design/library/current/effect_kinds.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/vale/workbench/effects/rows.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"

namespace orrin::vale::workbench {

inline constexpr float kEffectsPaletteWidth = 236.0f;

// A kind family's icon and colour in the palette.
struct EffectFamily {
    ulvar::kit::KitIcon icon;
    ulvar::gui::Color32 color;
};
EffectFamily effect_family(fx::EffectKindCode kind) noexcept;

// The catalogue entries whose translated or English label holds the query
// (trimmed, lower case; empty lists all), in catalogue order, as indices.
void filter_effect_kinds(const ulvar::kit::Catalog& catalog, std::span<const sound_design::EffectKindEntry> catalogue,
                         std::string_view query, std::vector<std::size_t>& kept);

// One menu row per kept entry (its family's icon, the translated label),
// recorded as "effect-context-add:{id}"; the kind of the first row clicked.
std::optional<fx::EffectKind> effect_kind_rows(ulvar::gui::Ui& ui, const ulvar::kit::Catalog& catalog,
                                               std::span<const sound_design::EffectKindEntry> catalogue,
                                               std::span<const std::size_t> kept, NamedElementList& elements);

// The palette's list height: min(0.52 × screen height, 324).
float effects_palette_height(float screen_height) noexcept;

// The palette; true when an effect was appended (the caller closes its popup).
bool effects_palette(ulvar::gui::Ui& ui, const EffectDesign& design, EffectPageState& state,
                     EffectsPaletteState& palette, PanelOutput& output);

// "Add effect" with its triangle, opening the palette below it.
ulvar::gui::Response add_effect_menu_button(ulvar::gui::Ui& ui, bool editable, const EffectDesign& design,
                                            EffectPageState& state, EffectsPaletteState& palette, PanelOutput& output);
// The triangle's three corners for a button rectangle and its horizontal padding.
std::array<ulvar::gui::Pos2, 3> add_effect_triangle(ulvar::gui::Rect button, float padding_x) noexcept;
// The context-menu entry whose submenu is the palette; true when an effect was appended.
bool add_effect_context_menu(ulvar::gui::Ui& ui, bool editable, const EffectDesign& design, EffectPageState& state,
                             EffectsPaletteState& palette, PanelOutput& output);

// The context menu of one effect slot, opened by a secondary click on it.
void popup_frame(const ulvar::gui::Response& slot, ulvar::gui::Ui& ui, const EffectDesign& design,
                 EffectPageState& state, EffectsPaletteState& palette, const fx::EffectNodeSpec& node,
                 PanelOutput& output, bool editable);

// The pane hosting the output-effects strip, "output-effects-pane": the
// heading line (with `beside` after the count, when given), 4 points, then
// the strip of a chain, else the routing graph in at most 120 points.
void output_effects_pane(ulvar::gui::Ui& ui, const EffectDesign& design, EffectPageState& state, PanelOutput& output,
                         const FunctionRef<void(ulvar::gui::Ui&)>* beside = nullptr);

}  // namespace orrin::vale::workbench
