/*
 * Draws the heading row of the effects overview: the title, the number of effects and whatever the
 * caller adds beside them. The count is taken from the document on each call and worded through
 * the interface language's catalog.
 */
#include "orrin/vale/workbench/effects/overview_header.hpp"

#include "orrin/sound_design/effects/chain.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

// One node is left out of the count, so 4 nodes read as 3, and the guard keeps an empty document
// at 0 instead of wrapping the unsigned value. A document that is not a serial chain is marked
// custom, which selects the other wording.
EffectsCount effects_count(const fx::EffectDocument& document) {
    const std::uint64_t nodes = document.nodes.size();
    return {nodes > 0 ? nodes - 1 : 0, !sound_design::is_effect_chain(document)};
}

void effects_count_text_into(std::string& out, const ulvar::kit::Catalog& keys, EffectsCount count) {
    const ulvar::kit::PluralKey key =
        count.custom
            ? ulvar::kit::PluralKey{.other = "effects.custom_count", .one = "effects.custom_one", .few = {}, .many = {}}
            : ulvar::kit::PluralKey{
                  .other = "effects.serial_count", .one = "effects.serial_one", .few = {}, .many = {}};
    keys.lookup_count(out, key, count.count, {});
}

void effects_overview_header(gui::Ui& ui, const fx::EffectDocument& document, NamedElementList& elements,
                             const FunctionRef<void(gui::Ui&)>* beside) {
    gui::Context& ctx = ui.ctx();
    ui.horizontal([&](gui::Ui& row) {
        row.set_min_height(kEffectsHeaderHeight);
        // Only the horizontal gap changes; the vertical one is read back and kept.
        row.set_item_spacing({8.0f, row.spacing().item_spacing.y});
        const gui::Response title =
            gui::label(row, ui::app_key_text(ctx, "effects.title"), gui::LabelOptions{.size = 10.0f});
        elements.record("effects-overview", title);
        const ulvar::kit::Catalog& keys = ui::APP_KEYS.for_language(ui::interface_language(ctx));
        // Into buffers kept for the next frame's header.
        thread_local std::string counted;
        thread_local std::string text;
        effects_count_text_into(counted, keys, effects_count(document));
        text.assign("\u00B7 ");
        text.append(counted);
        gui::Response count = gui::label(row, text);
        gui::on_hover_text(row, count, ui::app_key_text(ctx, "effects.connections_help"));
        // beside may be null. Otherwise it draws last, inside the same row.
        if (beside) (*beside)(row);
    });
}

}  // namespace orrin::vale::workbench
