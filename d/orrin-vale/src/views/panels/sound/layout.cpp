/*
 * Works out the sizes of the sound view's parts from the room available, and draws the button that
 * opens the factory sounds popup. The size functions keep no state; the pane height depends on the
 * docking test, so both need to be asked with the same total height. The popup gets its rows from
 * a callback that the caller supplies.
 */
#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/panels/sound/sound_view.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;

float sound_editor_pane_height(float height) {
    const float h = sound_view_docks_piano(height) ? height - kDockedPianoRoom : height;
    // std::max would let a NaN or an infinite height through, so both become 0 here.
    return std::isfinite(h) ? std::max(h, 0.0f) : 0.0f;
}

bool sound_view_docks_piano(float height) { return height >= kDockedPianoFrom; }

SoundBodyBands sound_body_bands(float body, bool serial_chain) {
    const float base = serial_chain ? 94.0f : 132.0f;
    SoundBodyBands b;
    // For a serial chain, a body of 400 gives the effects 94 and the graph 305, with 1 left for
    // the line between. A body of 200 gives 76 and 123. Below 197 the graph keeps its minimum of
    // 120, and the bands together are taller than the body.
    b.effects = std::max(std::min(base, std::max(body - 160.0f, 76.0f)), 72.0f);
    b.graph = std::max(body - b.effects - 1.0f, 120.0f);
    return b;
}

std::optional<float> sound_browser_width(float width, std::optional<float> stored) {
    // The test is negated so that a NaN width also means no browser.
    if (!(width >= kBrowserFromWidth)) return std::nullopt;
    // 0.16 of 1250 gives a default of 200. The default already lies inside the last clamp, which
    // matters for stored widths: 300 becomes 250.
    const float w = stored && std::isfinite(*stored) ? *stored : std::round(std::clamp(0.16f * width, 192.0f, 224.0f));
    return std::clamp(w, 176.0f, 250.0f);
}

std::optional<std::uint32_t> revalidated_selected_module(const synth::Patch& design,
                                                         std::optional<std::uint32_t> selected) {
    // With nodes 4 and 9, a selected 9 stays, while a selected 7 that has left the patch becomes
    // 4.
    if (selected && std::any_of(design.nodes.begin(), design.nodes.end(),
                                [&](const synth::NodeSpec& n) { return n.id.value == *selected; })) {
        return selected;
    }
    if (design.nodes.empty()) return std::nullopt;
    return design.nodes.front().id.value;
}

gui::Response choose_sound_button(gui::Ui& ui, workbench::NamedElementList& elements, bool compact,
                                  FunctionRef<void(gui::Ui&)> factory_menu) {
    gui::Context& ctx = ui.ctx();
    const std::string_view label = ui::app_key_text(ctx, compact ? "sound.choose_compact" : "sound.choose");
    gui::Response response = gui::button(ui, label);
    const gui::Id menu_id = gui::child_id(ui.id(), "choose-sound-arrow");
    // Held down on the opener, the list stays above any other popup (a click raises it too).
    if (response.pointer_down_on && gui::popup::is_open(ctx, menu_id)) gui::menu::move_to_top(ctx, menu_id);
    gui::menu::popup_on(ui, response, menu_id, [&](gui::Ui& menu) { factory_sounds_section(menu, factory_menu); });
    const workbench::ArrowTriangle t =
        workbench::add_module_triangle(response.rect, ui.style().spacing.button_padding.x);
    const gui::Color32 colour = gui::widget_visuals(ui.style(), response).fg_stroke.color;
    ui.painter().add(gui::Shape{gui::PathShape{{t.a, t.b, t.c}, true, colour, gui::Stroke{}}});
    gui::on_hover_text(ui, response, ui::app_key_text(ctx, "sound.choose"));
    elements.record("sound-choose", response);
    return response;
}

void factory_sounds_section(gui::Ui& ui, FunctionRef<void(gui::Ui&)> factory_menu) {
    gui::label(ui, ui::app_key_text(ui.ctx(), "sound.factory_sounds"));
    gui::ScrollArea::vertical().max_height(350.0f).min_scrolled_width(64.0f).min_scrolled_height(64.0f).show(
        ui, [&](gui::Ui& inner) { factory_menu(inner); });
}

}  // namespace orrin::vale::app
