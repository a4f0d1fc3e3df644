// The bodies of the graph's add-module popup and of the output effects' add
// menu: what they list, the ids they record and what a click does. The owner
// opens and closes the popups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/fx/graph/kind.hpp"
#include "orrin/sound_design/edit/palette.hpp"
#include "orrin/sound_design/library/current/effect_kinds.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"

namespace orrin::vale::workbench {

inline constexpr std::string_view kAddGraphModuleLabel = "Add graph module";
inline constexpr float kAddMenuItemSpacing = 2.0f;

// The reason key of an entry the design cannot take now, by its English
// label: "graph.need_sample" for "Granular" and "Sample player", and so on;
// "graph.unavailable" for any other.
std::string_view add_module_reason_key(std::string_view english_label) noexcept;
// "unavailable:{label}" for an entry without a kind, else "{prefix}:{kind key}".
std::string add_module_element(std::string_view prefix, const sound_design::PaletteEntry& entry);

// Where a module added from a menu goes: one layer pitch (370 graph units)
// right of `beside` at its height when that module has a position, else in
// view (`place_module_in_view`) near `anchor`.
struct AddPlacement {
    std::optional<std::uint32_t> beside;
    std::optional<ulvar::gui::Pos2> anchor;  // graph units
};
ulvar::gui::Pos2 added_module_position(const synth::Patch& design, const GraphCanvasState& canvas,
                                       const AddPlacement& placement, const synth::NodeKind& kind);

// The add-module menu's rows over the design's palette. A click on an
// enabled row adds the module (one "Add graph module" edit, its position
// pending in `canvas`) unless node identities are exhausted. True when the
// menu closes.
bool add_module_menu(ulvar::gui::Ui& ui, const sound_design::EditSession& session, GraphCanvasState& canvas,
                     std::string_view id_prefix, const AddPlacement& placement, NamedElementList& elements,
                     std::vector<PanelAction>& actions);
inline bool add_module_menu(ulvar::gui::Ui& ui, const sound_design::EditSession& session, GraphCanvasState& canvas,
                            std::string_view id_prefix, PanelOutput& output) {
    return add_module_menu(ui, session, canvas, id_prefix, {}, output.elements, output.actions);
}

inline constexpr float kAddModuleMenuScroll = 360.0f;
// The pop-up frame of the menu: 264 wide, its rows scrolling beyond 360 high;
// an added module closes every popup.
void add_module_menu_frame(ulvar::gui::Ui& ui, const sound_design::EditSession& session, GraphCanvasState& canvas,
                           std::string_view id_prefix, const AddPlacement& placement, NamedElementList& elements,
                           std::vector<PanelAction>& actions);

}  // namespace orrin::vale::workbench
