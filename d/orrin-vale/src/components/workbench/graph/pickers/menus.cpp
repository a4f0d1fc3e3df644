/*
 * Draws the menu that adds a module to the graph and works out where the new module will stand.
 * The palette entries become rows; those without a kind stay visible but disabled, with a reason
 * beside the label. A click does not change the patch itself: it queues an AddNode action for the
 * caller and leaves a PendingPlacement on the canvas state, both carrying the same node id. The
 * frame function puts the rows in a scroll area and closes the open popups after a click.
 */
#include <algorithm>

#include "orrin/base/format.hpp"

#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/effects/palette.hpp"
#include "orrin/vale/workbench/graph/add_menus.hpp"
#include "orrin/vale/workbench/graph/paint/free_position.hpp"
#include "orrin/vale/workbench/graph/paint/menu.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
namespace sd = sound_design;

// Compares the untranslated palette label, so pass it the label before any catalog lookup. The
// result is a text key, not display text, and a label without a case of its own gets the general
// one.
std::string_view add_module_reason_key(std::string_view english_label) noexcept {
    if (english_label == "Granular" || english_label == "Sample player") return "graph.need_sample";
    if (english_label == "Wavetable") return "graph.need_wavetable";
    if (english_label == "Spectral morph") return "graph.need_spectrum";
    if (english_label == "Stereo output") return "graph.output_exists";
    return "graph.unavailable";
}

// An unavailable entry has no kind to name it, so its label is used and the prefix is dropped.
// With the prefix "add", the kind named "lfo" gives "add:lfo".
std::string add_module_element(std::string_view prefix, const sd::PaletteEntry& entry) {
    if (!entry.kind) return fmt::format("unavailable:{}", entry.label);
    return fmt::format("{}:{}", prefix, module_kind_key(entry.kind->code()));
}

// Tries the spot one layer to the right of the `beside` module: from (100, 40) that is (470, 40).
// Without such a module, or when the canvas has no position for it, the search for a free spot
// starts from the anchor instead.
gui::Pos2 added_module_position(const synth::Patch& design, const GraphCanvasState& canvas,
                                const AddPlacement& placement, const synth::NodeKind& kind) {
    constexpr float kLayerPitch = 370.0f;
    if (placement.beside) {
        if (const auto at = canvas.positions.find(*placement.beside); at != canvas.positions.end()) {
            const gui::Pos2 next_layer{at->second.x + kLayerPitch, at->second.y};
            // The next layer's spot when it is free; taken (the module fed by
            // the selected one stands there), the free spot in view nearest it.
            const gui::Vec2 size{canvas_geometry::kModuleWidth, module_height(kind).box};
            const bool taken = std::ranges::any_of(design.nodes, [&](const synth::NodeSpec& module) {
                const auto placed = canvas.positions.find(module.id.value);
                // A node the canvas has not placed yet occupies no known area, so it cannot block
                // the spot.
                if (placed == canvas.positions.end()) return false;
                const gui::Rect box{placed->second, placed->second + gui::Vec2{canvas_geometry::kModuleWidth,
                                                                               module_height(module.kind).box}};
                return overlaps_with_margin(next_layer, size, box);
            });
            if (!taken) return next_layer;
            return place_module_in_view(design, canvas, kind, next_layer);
        }
    }
    return place_module_in_view(design, canvas, kind, placement.anchor);
}

// Returns true once a row was clicked, even if no node id was left to give out, so the caller
// closes the menu in that case too.
bool add_module_menu(gui::Ui& ui, const sd::EditSession& session, GraphCanvasState& canvas, std::string_view id_prefix,
                     const AddPlacement& placement, NamedElementList& elements, std::vector<PanelAction>& actions) {
    ui.set_min_width(kAddModuleMenuWidth);
    ui.set_max_width(kAddModuleMenuWidth);
    ui.set_item_spacing({ui.spacing().item_spacing.x, kAddMenuItemSpacing});
    const Catalog catalog = app_catalog(ui.ctx());
    const synth::Patch& design = session.current().patch()->document;
    bool closed = false;
    std::string label;
    for (const sd::PaletteEntry& entry : sd::module_palette(design)) {
        label.assign(catalog.lookup(entry.label));
        std::string_view reason;
        if (!entry.kind) {
            reason = ui::app_key_text(ui.ctx(), add_module_reason_key(entry.label));
            label.append(" \u00B7 ").append(reason);
        }
        const std::uint8_t kind_byte = entry.kind ? static_cast<std::uint8_t>(entry.kind->code()) : kCompositeEntryKind;
        const MenuColour colour = module_kind_menu_colour(kind_byte, entry.label);
        const gui::Response row = kit::menu_row(ui, static_cast<kit::KitIcon>(colour.icon), colour.colour, label,
                                                entry.kind.has_value(), reason);
        elements.record(add_module_element(id_prefix, entry), row);
        // Continues instead of breaking, so the remaining rows are still drawn and recorded after
        // a click. The `closed` test keeps one call from queuing more than one module.
        if (!entry.kind || !row.clicked() || closed) continue;
        closed = true;
        const std::uint64_t next = session.reservations().node;
        // Checked on the 64-bit counter before it is narrowed below; afterwards an id that is too
        // large could no longer be recognised.
        if (next >= sd::kIdentityLimit) continue;
        const auto id = static_cast<std::uint32_t>(next);
        // The position is stored under the id the new node will get, so this id and the one in
        // AddNode must stay the same for the module to be matched with its place.
        canvas.pending_placement = PendingPlacement{id, added_module_position(design, canvas, placement, *entry.kind)};
        push_panel_edit_action(actions, kAddGraphModuleLabel,
                               sd::edits::AddNode{sd::default_node(*entry.kind, synth::NodeId{id}, design)});
    }
    return closed;
}

void add_module_menu_frame(gui::Ui& ui, const sd::EditSession& session, GraphCanvasState& canvas,
                           std::string_view id_prefix, const AddPlacement& placement, NamedElementList& elements,
                           std::vector<PanelAction>& actions) {
    ui.set_min_width(kAddModuleMenuWidth);
    ui.set_max_width(kAddModuleMenuWidth);
    bool closed = false;
    // The scroll area's id is built from the prefix, so menus with different prefixes do not share
    // one id.
    gui::ScrollArea::vertical()
        .id(gui::id_of(id_prefix, std::string_view("rows")))
        .max_height(kAddModuleMenuScroll)
        .show(ui, [&](gui::Ui& rows) {
            closed = add_module_menu(rows, session, canvas, id_prefix, placement, elements, actions);
        });
    // Done after the scroll area has finished, so the popups are not closed while their rows are
    // still being drawn.
    if (closed) gui::popup::close_all(ui.ctx());
}

}  // namespace orrin::vale::workbench
