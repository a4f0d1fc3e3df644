// The sound view: toolbar, tool windows, editor pane with the docked piano,
// the document window and the unsaved-changes dialogs.
#include <algorithm>
#include <cmath>

#include "orrin/sound_design/effects/chain.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/library/sound_header.hpp"
#include "orrin/vale/views/panels/sound/dialogs.hpp"
#include "orrin/vale/views/panels/sound/sound_view.hpp"
#include "orrin/vale/workbench/panels/macro_strip.hpp"
#include "orrin/vale/workbench/ui_context.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

// The sound editor's regions go through the shared region wrapper.
gui::Response aligned_region(gui::Ui& ui, gui::Rect rect, std::string_view id, FunctionRef<void(gui::Ui&)> content) {
    return workbench::bounded_viewport(ui, id, rect, content);
}

// Turns a waiting request into focus and clears it, so one request acts once. Without a request,
// effects_focus is left as it was.
void consume_effects_focus(SoundViewState& sound) {
    if (!sound.effects_focus_request) return;
    sound.effects_focus_request = false;
    sound.effects_focus = true;
}

}  // namespace

void sound_editor_body(gui::Ui& ui, AppState& state, SoundViewState& sound, const SoundViewHosts& hosts,
                       workbench::NamedElementList& elements, float height) {
    const kit::Theme theme = kit::theme_for_ui(ui);
    const gui::Rect avail = ui.available_rect();
    const float top = avail.min.y;
    // The width ends at the clip edge, so a pane that reaches past the visible area does not lay
    // out content where it cannot be seen.
    const float width = std::max(std::min(avail.width(), ui.clip_rect().max.x - avail.min.x), 0.0f);
    const gui::Rect band{{avail.min.x, top}, {avail.min.x + width, top + 48.0f}};
    const gui::Response header = ui.allocate_rect(band, gui::Sense::hover());
    elements.record("sound-header", header);
    const float mid = band.center().y;
    // The strip is 46 high and centred in the band of 48, which leaves 1 free above and below.
    aligned_region(ui, {{band.min.x, mid - 23.0f}, {band.max.x, mid + 23.0f}}, "sound-performance-header",
                   hosts.macro_strip);
    const gui::Rect line{{band.min.x, band.max.y}, {band.max.x, band.max.y + 1.0f}};
    ui.allocate_rect(line, gui::Sense::hover());
    ui.painter().rect_filled(line, gui::CornerRadius{}, theme.border);

    const float visible = ui.clip_rect().max.y - line.max.y;
    // The body takes the smaller of what is visible and what the given height leaves after the 49
    // used above. With a height of 700 and 600 visible under the line, that is min(600, 651) =
    // 600.
    const float left = std::min(visible, height - (line.max.y - top));
    const gui::Rect body_rect{{band.min.x, line.max.y},
                              {band.max.x, line.max.y + (std::isfinite(left) ? std::max(left, 0.0f) : 0.0f)}};
    const gui::Response body = ui.allocate_rect(body_rect, gui::Sense::hover());
    const gui::Rect b = body.rect;
    const bool chain = sound_design::is_effect_chain(*state.edit.current().effects());
    const SoundBodyBands bands = sound_body_bands(b.height(), chain);
    const gui::Rect graph{b.min, {b.max.x, b.min.y + bands.graph}};
    // The area runs to the bottom of the body instead of using bands.effects. In a body of 400
    // with a graph of 305 it is still 94 high, and in a short body it gets what the graph leaves.
    const gui::Rect fx_area{{b.min.x, graph.max.y + 1.0f}, b.max};
    // Doing this before the hosts draw lets a request from earlier count as focus in this frame
    // already.
    consume_effects_focus(sound);
    aligned_region(ui, graph, "sound-graph-body", hosts.graph_panel);
    ui.painter().line_segment({b.min.x, graph.max.y + 0.5f}, {b.max.x, graph.max.y + 0.5f},
                              gui::Stroke{1.0f, theme.border});
    ui.painter().rect_filled(fx_area, gui::CornerRadius{}, theme.surface);
    elements.record("sound-output-effects-panel",
                    aligned_region(ui, fx_area, "sound-effects-body", hosts.output_effects));
    // The second call picks up a request raised while the graph or the effects were being drawn,
    // which would otherwise wait for the next frame.
    consume_effects_focus(sound);
}

// Puts the sound browser beside the signals view, or gives the signals view the whole area when
// that is too narrow for a browser. The area is allocated first because its real width decides
// between the two.
void sound_browser_split(gui::Ui& ui, const SoundViewHosts& hosts, SoundViewOutput& out, float height) {
    const gui::Vec2 avail = ui.available_size();
    const float h = std::min(height, avail.y);
    const gui::Response area = ui.allocate_exact_size(
        {std::max(avail.x, 0.0f), std::isfinite(h) ? std::max(h, 0.0f) : 0.0f}, gui::Sense::hover());
    gui::Context& ctx = ui.ctx();
    // The stored width is found by an id built from this Ui's own id, so drawing from a Ui with
    // another id would not find it again.
    const gui::Id memory = gui::child_id(ui.id(), workbench::kLeftBrowserWidthKey);
    const std::optional<float> browser = sound_browser_width(area.rect.width(), workbench::memory_f32_get(ctx, memory));
    if (!browser) {
        kit::split_pane::pane_region(ui, area.rect, gui::child_id(ui.id(), "signals"), hosts.signals_view);
        return;
    }
    kit::split_pane::pane_region(ui, area.rect, gui::child_id(ui.id(), "ov-browser-split"), [&](gui::Ui& row) {
        // The split's body gets a working copy of the width, together with the memory id that the
        // width was read from.
        float width = *browser;
        workbench::browser_split_body(row, width, hosts.sound_browser, hosts.signals_view, memory);
    });
    // The narrow layout returns earlier, so this element is missing from the list when no browser
    // is shown.
    out.elements.record("ov-browser-split", area);
}

// Draws one frame of the whole view and collects what the user asked for. The caller must handle
// the actions in out before calling again, because each call starts by emptying both lists. The
// toolbar and tool windows come first, then the editor pane and the piano, and the dialogs come
// last.
void sound_view_frame(gui::Ui& ui, const FrameView& view, AppState& state, SoundViewState& sound,
                      const SoundViewHosts& hosts, SoundViewOutput& out) {
    out.actions.clear();
    out.elements.clear();
    gui::Context& ctx = ui.ctx();
    // Both flags are lowered before any host runs and read at the very end, so a flag that is up
    // by then was raised during this frame.
    sound.envelope_drawn = false;
    sound.sequencer_drawn = false;
    // This comes before the toolbar and the panels, so that they do not start from a module that
    // has left the patch.
    sound.selected_module = revalidated_selected_module(state.edit.current().patch()->document, sound.selected_module);

    hosts.transport_toolbar(ui);
    hosts.tool_windows(ctx);
    if (state.windows.connections_open) {
        // Closing the window clears this local flag, which is stored after the drawing, so the
        // window is gone from the next frame on.
        bool open = true;
        const auto shown = gui::Window(gui::id_of("connections-window"), ui::app_key_text(ctx, "design.connections"))
                               .default_size({580.0f, 460.0f})
                               .open(&open)
                               .show(ctx, [&](gui::Ui& w) {
                                   gui::label(w, ui::app_key_text(ctx, "design.connections"));
                                   hosts.connection_rows(w, state.background_job.has_value());
                               });
        if (shown) out.elements.record("connections-window", shown->response);
        state.windows.connections_open = open;
    }

    const gui::Rect visible = gui::rect_intersect(ui.available_rect(), ui.clip_rect());
    const float total = std::max(visible.height(), 0.0f);
    // The pane height and the docking test below must use the same total; otherwise the pane could
    // cover the piano's room or leave an empty gap.
    const float editor = sound_editor_pane_height(total);
    const gui::Rect pane{visible.min, {visible.max.x, visible.min.y + editor}};
    out.elements.record("sound-editor-pane", aligned_region(ui, pane, "sound-editor-pane", [&](gui::Ui& inner) {
                            sound_browser_split(inner, hosts, out, editor);
                        }));
    if (sound_view_docks_piano(total)) {
        // The gap of 2 is taken from the piano's room and not from the editor's.
        const gui::Rect piano{{visible.min.x, pane.max.y + 2.0f}, visible.max};
        kit::split_pane::pane_region(ui, piano, gui::child_id(ui.id(), "docked-piano"), hosts.docked_piano);
    }
    hosts.live_signals(ctx, ui.clip_rect());

    if (state.windows.document_open) {
        const auto shown =
            gui::Window(gui::id_of("patch-json-inspector"), ui::app_key_text(ctx, "view.document"))
                .default_size({760.0f, 560.0f})
                .open(&state.windows.document_open)
                .show(ctx, [&](gui::Ui& w) {
                    gui::label(w, ui::app_key_text(ctx, "view.json_hint"));
                    w.horizontal([&](gui::Ui& row) {
                        // The core's click covers a keyboard activation of the focused button.
                        const auto pressed = [](const gui::Response& r) { return r.clicked(); };
                        const gui::Response refresh = kit::flat_button(
                            row, kit::FlatButtonOptions{.label = ui::app_key_text(ctx, "view.json_refresh"),
                                                        .leading_icon = kit::KitIcon::RotateClockwise,
                                                        .variant = kit::ControlVariant::Quiet});
                        out.elements.record("view-json-refresh", refresh);
                        // Both buttons just queue an action, so the text area further down still
                        // shows the present text in this frame.
                        if (pressed(refresh)) out.actions.emplace_back(actions::RefreshDocumentText{});
                        const gui::Response apply = kit::flat_button(
                            row, kit::FlatButtonOptions{
                                     .label = ui::app_key_text(ctx, "view.json_apply"),
                                     // Locked while a background job holds the design.
                                     .leading_icon = state.background_job ? kit::KitIcon::Lock : kit::KitIcon::Check,
                                     .variant = kit::ControlVariant::Secondary});
                        out.elements.record("view-json-apply", apply);
                        if (pressed(apply)) out.actions.emplace_back(actions::ApplyDocumentText{});
                    });
                    // The editor fills the rest of the window: an area that
                    // shrank to its content would give it no width to take.
                    gui::ScrollArea::both()
                        .auto_shrink(false)
                        .min_scrolled_width(64.0f)
                        .min_scrolled_height(64.0f)
                        .show(w, [&](gui::Ui& text) { document_editor_body(text, state.document_text, out.elements); });
                });
        if (shown) out.elements.record("patch-json-inspector", shown->response);
    }
    // The two dialogs are tested separately, so both are drawn if both conditions hold in the same
    // frame.
    if (view.close_guard) {
        show_app_dialog(
            ctx, AppDialog::UnsavedDesign, out.actions, out.elements, [](gui::Ui& body) { unsaved_sound_body(body); },
            [&](gui::Ui& footer) { close_guard_buttons(footer, out.actions); });
    }
    if (view.pending_open) {
        show_app_dialog(
            ctx, AppDialog::UnsavedSound, out.actions, out.elements, [](gui::Ui& body) { save_changes_body(body); },
            [&](gui::Ui& footer) {
                unsaved_sound_buttons(footer, {out.actions, out.elements});
            });
    }
    // An editor that was not drawn in this frame loses its draft, so a half-made edit does not
    // come back when the editor is next shown. These checks must stay after the hosts, which run
    // while the flags can still be raised.
    if (!sound.envelope_drawn) state.panels.mseg.clear_draft();
    if (!sound.sequencer_drawn) state.panels.sequencer.clear_draft();
}

}  // namespace orrin::vale::app
