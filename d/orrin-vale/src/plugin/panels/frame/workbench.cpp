// The workbench frame: upkeep, design bar, workspace, floating windows.
#include "orrin/plugin/panels/frame/workbench.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/split_pane/widget.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/effects/palette.hpp"
#include "orrin/vale/workbench/graph/paint/glyphs.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/macro_editor.hpp"
#include "orrin/vale/workbench/panels/macro_strip.hpp"
#include "orrin/vale/workbench/panels/macros.hpp"
#include "orrin/vale/workbench/ui_context.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::plugin::panels::frame {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
namespace views = vale::views;

namespace {

// Used when the view has no observation. The object is a function-local static, so a reference to
// it stays valid beyond the call and beyond the frame.
const vale::views::SignalsObservation& nothing_observed() {
    static const vale::views::SignalsObservation none{};
    return none;
}

// Measures with the button text style, so the result fits the labels of the undo, redo and choose
// buttons that sound_name_width reserves room for.
float text_width(gui::Ui& ui, std::string_view text) {
    return ui.ctx().fonts().layout_text(text, gui::font_for(ui.style(), gui::TextStyle::Button))->width();
}

// A pane's child area: its split rectangle within the parent's clip, on
// whole physical pixels, at least that size.
gui::Rect workbench_pane(gui::Ui& ui, gui::Rect rect, std::string_view id, FunctionRef<void(gui::Ui&)> content) {
    // The rectangle is clipped before it is snapped. The snapped one is returned so that callers
    // record what was drawn instead of the rectangle they asked for.
    const float ppp = ui.ctx().input([](const gui::InputState& s) { return s.pixels_per_point; });
    const gui::Rect snapped = snap_to_pixels(gui::rect_intersect(rect, ui.clip_rect()), ppp);
    kit::split_pane::pane_region(ui, snapped, gui::child_id(ui.id(), id), content);
    return snapped;
}

void record_pane(wb::NamedElementList& elements, std::string_view name, gui::Ui& ui, gui::Rect rect) {
    elements.record_rect(name, gui::child_id(ui.id(), name), rect);
}

// What the drawing functions of one frame share. All members are references, and the catalog is a
// local of draw_workbench, so a FrameContext must not be kept past that call.
struct FrameContext {
    const WorkbenchView& view;
    WorkbenchState& state;
    WorkbenchOutput& out;
    const kit::Catalog& catalog;
};

// Called only when a host exposure is present. The response is declared outside the scope because
// the scope's body fills it, while the recording and the click check come after.
void choose_sound_button(gui::Ui& row, const FrameContext& f) {
    gui::Response r;
    row.scope(gui::UiBuilder{.id = gui::child_id(row.id(), "choose-sound-arrow"), .enabled = !f.view.edits_locked},
              [&](gui::Ui& area) {
                  const gui::Style& style = area.style();
                  const std::string_view label = vale::ui::app_key_text(area.ctx(), "sound.choose");
                  const float pad = style.spacing.button_padding.x;
                  // Leaves room beside the label for the icon painted over the button afterwards.
                  // The terms match those sound_name_width subtracts for this button, so a change
                  // here has to be made there as well.
                  const gui::Vec2 least{
                      text_width(area, label) + 2.0f * pad + 2.0f * style.spacing.item_spacing.x + kChooseSoundIconBox,
                      0.0f};
                  r = gui::button(area, gui::ButtonOptions{.text = label, .min_size = least});
                  const float cx = r.rect.max.x - pad - 4.0f;
                  const float cy = r.rect.center().y;
                  const float half = kChooseSoundIconBox / 2.0f;
                  kit::paint_icon(static_cast<kit::KitIcon>(kChooseSoundIcon), area.painter(),
                                  {{cx - half, cy - half}, {cx + half, cy + half}},
                                  gui::widget_visuals(style, r).fg_stroke.color);
              });
    f.out.elements.record("workbench-import-sound", r);
    if (r.clicked()) f.out.requests.emplace_back(requests::OpenSoundImport{});
}

void design_bar(gui::Ui& ui, const FrameContext& f) {
    bool open_live_signals = false;
    ui.horizontal([&](gui::Ui& row) {
        wb::paint_product_mark(row);
        const std::string_view design = vale::ui::app_key_text(row.ctx(), "menu.design");
        const auto content = [&](gui::Ui& menu) {
            design_menu_entries(menu, f.view, f.out.requests, f.out.elements, f.catalog, open_live_signals);
        };
        const gui::Response menu_button = design_menu(row, design, content);
        f.out.elements.record("workbench-menu-design", menu_button);

        const std::string_view undo = vale::ui::app_key_text(row.ctx(), "edit.undo");
        const std::string_view redo = vale::ui::app_key_text(row.ctx(), "edit.redo");
        const std::string_view choose = vale::ui::app_key_text(row.ctx(), "sound.choose");
        const gui::Style& style = row.style();
        // available_width is read after the mark and the menu button, so it counts what is left
        // beside them. choose_shown uses the same condition that draws the choose button below; if
        // the two differed, the name would be too wide or leave a gap.
        const DesignBarWidths widths{.available = row.available_width(),
                                     .item_spacing = style.spacing.item_spacing.x,
                                     .button_padding = style.spacing.button_padding.x,
                                     .undo_text = text_width(row, undo),
                                     .redo_text = text_width(row, redo),
                                     .choose_text = text_width(row, choose),
                                     .choose_shown = f.view.host_exposure.has_value()};
        const gui::Response name =
            row.allocate_exact_size({sound_name_width(widths), style.spacing.interact_size.y}, gui::Sense::hover());
        const auto galley = row.ctx().fonts().layout_text(
            f.view.patch().name, gui::font_for(style, gui::TextStyle::Body), name.rect.width(), 1);
        row.painter().with_clip(name.rect).text({name.rect.min.x, name.rect.center().y - galley->rect.height() / 2.0f},
                                                galley, style.visuals.text_color());
        f.out.elements.record("workbench-sound-name", name);

        row.add_enabled_ui(f.view.can_undo && !f.view.edits_locked, [&](gui::Ui& in) {
            const gui::Response r = gui::button(in, undo);
            f.out.elements.record("workbench-undo", r);
            if (r.clicked()) f.out.requests.emplace_back(requests::UndoDesignEdit{});
        });
        row.add_enabled_ui(f.view.can_redo && !f.view.edits_locked, [&](gui::Ui& in) {
            const gui::Response r = gui::button(in, redo);
            f.out.elements.record("workbench-redo", r);
            if (r.clicked()) f.out.requests.emplace_back(requests::RedoDesignEdit{});
        });
        if (f.view.host_exposure) choose_sound_button(row, f);
    });
    if (open_live_signals) {
        f.state.live_signals.open = true;
        gui::popup::close_all(ui.ctx());
    }
}

// Stacks the macro strip, a one-point rule and a split with the circuit above and the output
// effects below. The strip, the effects and the graph write in turn to the same scratch output, so
// each has to be drained with take_panel_output before the next one draws.
void circuit_column(gui::Ui& ui, const FrameContext& f) {
    const wb::PanelView panel{f.view.session, nullptr, f.view.edits_locked};
    wb::macro_strip(ui, panel, f.state.macros, f.state.scratch.panel);
    take_panel_output(f.state.scratch.panel, f.state, f.out);
    const gui::Rect after = ui.available_rect();
    const gui::Rect rule{{after.min.x, after.min.y}, {after.max.x, after.min.y + 1.0f}};
    ui.allocate_rect(rule, gui::Sense::hover());
    ui.painter().rect_filled(rule, gui::CornerRadius{}, kit::theme_for_ui(ui).border);
    const gui::Rect area = ui.available_rect();
    gui::Ui split(ui, gui::UiBuilder{.max_rect = area, .id = gui::child_id(ui.id(), "workbench-circuit-split")});
    const gui::Id memory = effects_height_memory();
    const std::optional<float> stored = wb::memory_f32_get(ui.ctx(), memory);
    // A stored height that is missing, not finite or negative is replaced by the default. The
    // least sizes of both panes are not checked here but passed to the split in config.
    float height = stored && std::isfinite(*stored) && *stored >= 0.0f ? *stored : kEffectsDefault;
    const kit::SplitPane config{.salt = gui::salt(kEffectsHeightKey),
                                .default_size = kEffectsDefault,
                                .min_primary = kEffectsMin,
                                .min_secondary = kGraphMin,
                                .side = kit::SplitSide::Bottom};
    const kit::split_pane::Shown shown = kit::split_pane::show_panes(
        split, config, height,
        [&](gui::Ui& pane, gui::Rect r) {
            const gui::Rect drawn = workbench_pane(pane, r, "workbench-effects-body", [&](gui::Ui& inner) {
                inner.painter().rect_filled(inner.max_rect(), gui::CornerRadius{}, kit::theme_for_ui(inner).surface);
                const wb::EffectDesign fx{f.view.session, nullptr, f.view.edits_locked};
                wb::output_effects_pane(inner, fx, f.state.output_effects, f.state.scratch.panel);
                take_panel_output(f.state.scratch.panel, f.state, f.out);
            });
            record_pane(f.out.elements, "workbench-output-effects-panel", pane, drawn);
        },
        [&](gui::Ui& pane, gui::Rect r) {
            const gui::Rect drawn = workbench_pane(pane, r, "workbench-circuit-body", [&](gui::Ui& inner) {
                // The canvas gets the workbench's selection before it draws and is read back
                // afterwards. If it ends with none, the workbench keeps the selection it had,
                // since only a set value is copied back.
                f.state.graph.canvas.selected_module =
                    f.state.selection_present ? std::optional<std::uint32_t>(f.state.selected_module) : std::nullopt;
                wb::PanelOutput& graph = f.state.scratch.panel;
                const wb::LinkViewFrame link{
                    f.view.patch(), f.catalog,     f.state.graph_fields, f.view.session.revision(),
                    graph.elements, graph.actions, f.view.edits_locked,  &f.view.session};
                const wb::GraphPanelInput input{f.view.session.revision(), f.view.edits_locked,
                                                inner.available_rect().height(), f.view.sample_rate};
                wb::graph_canvas_panel(inner, link, f.state.graph, input);
                // A click on the canvas moves the workbench's selection at once.
                if (const auto picked = f.state.graph.canvas.selected_module) {
                    f.state.selection_present = true;
                    f.state.selected_module = *picked;
                }
                take_panel_output(graph, f.state, f.out);
            });
            record_pane(f.out.elements, "workbench-circuit-body", pane, drawn);
        });
    // The size the split drew, so a stored value out of bounds is not kept.
    wb::memory_f32_set(ui.ctx(), memory, shown.primary.height());
    if (shown.handle_rect) f.out.elements.record("workbench-output-effects-resize", shown.handle);
}

void inspector_pane(gui::Ui& ui, gui::Rect pane, const FrameContext& f) {
    ui.painter().rect_filled(pane, gui::CornerRadius{}, kit::theme_for_ui(ui).background);
    const gui::Rect drawn = workbench_pane(ui, pane, "workspace-inspector-pane", [&](gui::Ui& inner) {
        gui::Frame frame = gui::Frame::none();
        frame.inner_margin = gui::Margin::same(kInspectorMargin);
        frame.show(inner, [&](gui::Ui& body) {
            inspector_pane_content(body, f.view, f.state, f.out, body.available_rect().height());
        });
    });
    f.out.elements.record(
        "workbench-inspector-panel",
        ui.interact(drawn, gui::child_id(ui.id(), "workbench-inspector-bounds"), gui::Sense::hover()));
}

void observation_column(gui::Ui& ui, const FrameContext& f) {
    const auto monitor = [&](gui::Ui& u, gui::Rect pane, wb::NamedElementList& list) {
        const float ppp = u.ctx().input([](const gui::InputState& s) { return s.pixels_per_point; });
        const gui::Rect drawn = snap_to_pixels(gui::rect_intersect(pane, u.clip_rect()), ppp);
        wb::workspace_monitor_pane(u, drawn, f.view.scope, list);
        record_pane(list, "workspace-monitor-pane", u, drawn);
    };
    // The list argument goes unused because inspector_pane records through f.out, whose elements
    // are the same list given to the column.
    const auto inspector = [&](gui::Ui& u, gui::Rect pane, wb::NamedElementList&) { inspector_pane(u, pane, f); };
    wb::workspace_sidebar_column(ui, {monitor, inspector}, f.out.elements);
}

// The live-signal panel follows a new selection; marked when its probe moved.
void retarget_live_signal_probe(WorkbenchState& state, const synth::Patch& patch) {
    // The slots are compared before and after the update, so a selection change that leaves the
    // probe where it was marks nothing. user_changed travels in the next LiveSignals request, and
    // the mark makes sure that one is sent.
    const auto before = wb::selection_slots(state.live_signals.live, true);
    wb::update_watched_parameter(state.live_signals.live, patch, state.selection_present, state.selected_module);
    if (wb::selection_slots(state.live_signals.live, true) != before) {
        state.live_signals.user_changed = true;
        state.live_signals_marked = true;
    }
}

}  // namespace

// Maps a panel's gesture target to the host's. The two index kinds both name a macro, so kIndex
// and kIndexedValue with index 2 give the same target; take_panel_output compares these results to
// match an end to its begin. Kinds without a host counterpart give nullopt.
std::optional<synth_host::HostTarget> host_target_of(const wb::GestureTarget& target) {
    switch (target.kind) {
        case wb::GestureTarget::kIndexedValue:
        case wb::GestureTarget::kIndex: return synth_host::HostTarget::macro(target.index);
        case wb::GestureTarget::kEffectParameter:
            return synth_host::HostTarget::output_effect(
                {target.index, static_cast<synth::EffectParameter>(target.byte)});
        case wb::GestureTarget::kByte: return synth_host::HostTarget::global(target.byte);
        default: return std::nullopt;
    }
}

gui::Id effects_height_memory() { return gui::id_of(kEffectsHeightKey); }

// Returns the width left for the sound name once the gaps and the buttons after it are subtracted.
// With 600 available, spacing 8, padding 4, undo and redo texts of 30 each and no choose button,
// that is 600 - 40 - 38 - 38 = 484. A row that is too narrow, or a measure that is not finite,
// gives 0.
float sound_name_width(const DesignBarWidths& w) noexcept {
    float left = w.available - 5.0f * w.item_spacing - (w.undo_text + 2.0f * w.button_padding) -
                 (w.redo_text + 2.0f * w.button_padding);
    if (w.choose_shown) {
        left -= w.choose_text + 2.0f * w.button_padding + 2.0f * w.item_spacing + kChooseSoundIconBox;
    }
    return std::isfinite(left) ? std::max(left, 0.0f) : 0.0f;
}

// At 1.5 pixels per point a coordinate of 10.2 becomes 15.3 pixels, rounds to 15 and returns as
// 10.0. A scale that is zero, negative or not finite counts as 1, which avoids a division by zero,
// and coordinates that are not finite pass through unchanged.
gui::Rect snap_to_pixels(gui::Rect rect, float pixels_per_point) noexcept {
    const float ppp = std::isfinite(pixels_per_point) && pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
    const auto snap = [&](float v) { return std::isfinite(v) ? std::round(v * ppp) / ppp : v; };
    return {{snap(rect.min.x), snap(rect.min.y)}, {snap(rect.max.x), snap(rect.max.y)}};
}

// Keeps the selection while its module exists, moves it to the first node otherwise, and clears it
// for an empty patch. If module 7 was selected and the nodes are now 3 and 5, module 3 is
// selected. When the selection is cleared, selected_module keeps its old value, so readers must
// test selection_present first.
void selection_upkeep(const synth::Patch& patch, WorkbenchState& state) {
    if (state.selection_present) {
        const bool kept = std::any_of(patch.nodes.begin(), patch.nodes.end(),
                                      [&](const synth::NodeSpec& n) { return n.id.value == state.selected_module; });
        if (kept) return;
    }
    if (patch.nodes.empty()) {
        state.selection_present = false;
        return;
    }
    state.selection_present = true;
    state.selected_module = patch.nodes.front().id.value;
}

// Tells whether a gesture's target is still there to be edited. A parameter must also belong to
// the selected module, so selecting another module ends its gesture at the next upkeep; macros and
// effects need only exist, and globals always fit.
bool gesture_target_fits(const synth_host::HostTarget& target, const synth::Patch& patch,
                         const fx::EffectDocument& effects, const WorkbenchState& state) noexcept {
    switch (target.kind()) {
        case synth_host::HostTargetKind::Parameter: {
            const std::uint32_t module = target.parameter_key().node.value;
            const bool present = std::any_of(patch.nodes.begin(), patch.nodes.end(),
                                             [&](const synth::NodeSpec& n) { return n.id.value == module; });
            return present && state.selection_present && state.selected_module == module;
        }
        case synth_host::HostTargetKind::Macro: {
            const auto& macros = patch.macros;
            return std::any_of(macros.begin(), macros.end(),
                               [&](const synth::MacroSpec& m) { return m.id == target.macro_id(); });
        }
        case synth_host::HostTargetKind::OutputEffect: {
            const auto& nodes = effects.nodes;
            const std::uint32_t node = target.effect_key().node;
            return std::any_of(nodes.begin(), nodes.end(), [&](const fx::EffectNodeSpec& n) { return n.id == node; });
        }
        case synth_host::HostTargetKind::Global: return true;
    }
    return true;
}

bool gesture_upkeep(const WorkbenchView& view, bool window_focused, WorkbenchState& state, WorkbenchOutput& output) {
    return gesture_upkeep(view.patch(), view.effects(), view.edits_locked, window_focused, state, output);
}

// Ends the active gesture when edits are locked, the window is out of focus or the target no
// longer fits. Returns true only when it ended one.
bool gesture_upkeep(const synth::Patch& patch, const fx::EffectDocument& effects, bool edits_locked,
                    bool window_focused, WorkbenchState& state, WorkbenchOutput& output) {
    if (!state.active_gesture) return false;
    if (!edits_locked && window_focused && gesture_target_fits(*state.active_gesture, patch, effects, state))
        return false;
    output.requests.emplace_back(requests::EndGesture{*state.active_gesture});
    state.active_gesture.reset();
    state.gesture_follows_pointer = false;
    return true;
}

// Ends only gestures started by a parameter drag in module_pages. Those a panel began have
// gesture_follows_pointer false and wait for the panel's own end action or for gesture_upkeep.
void end_pointer_gesture(bool primary_down, WorkbenchState& state, WorkbenchOutput& output) {
    if (!state.active_gesture || !state.gesture_follows_pointer || primary_down) return;
    output.requests.emplace_back(requests::EndGesture{*state.active_gesture});
    state.active_gesture.reset();
    state.gesture_follows_pointer = false;
}

// Moves a panel's actions and element records into the frame's output, tracks gestures on the way,
// and leaves the panel output empty for its next user.
void take_panel_output(wb::PanelOutput& panel, WorkbenchState& state, WorkbenchOutput& output) {
    for (wb::PanelAction& action : panel.actions) {
        // The action is inspected before the move at the end of the loop body, because begin and
        // end point into it. A begin replaces whatever gesture was active, and a target without a
        // host counterpart leaves none active.
        if (const auto* begin = std::get_if<wb::panel_actions::BeginGesture>(&action)) {
            state.active_gesture = host_target_of(begin->target);
            state.gesture_follows_pointer = false;
        } else if (const auto* end = std::get_if<wb::panel_actions::EndGesture>(&action)) {
            // An end for another target leaves the active gesture alone; the action is passed on
            // in either case.
            if (state.active_gesture && state.active_gesture == host_target_of(end->target)) {
                state.active_gesture.reset();
            }
        }
        output.requests.emplace_back(requests::Panel{std::move(action)});
    }
    for (const wb::ElementRecord& entry : panel.elements.entries()) output.elements.append(entry);
    panel.actions.clear();
    panel.elements.clear();
}

// Draws one frame and fills out afresh, so the caller has to take the last frame's requests before
// calling again. Upkeep runs first, on the state the previous frame left; drawing then adds
// requests, and pointer gestures, floating windows and drafts are settled after the workspace,
// when the state it changed is known.
void draw_workbench(gui::Ui& ui, const WorkbenchView& view, WorkbenchState& state, float height, WorkbenchOutput& out) {
    out.requests.clear();
    out.elements.clear();
    gui::Context& ctx = ui.ctx();
    // 1. Drawn flags and the frame counter.
    state.mseg_drawn = false;
    state.sequencer_drawn = false;
    if (ctx.will_discard()) ++state.frame_counter;
    // Taken before the design bar and the panel can change it, so the frame that closes the window
    // still sends its final request below.
    const bool live_open_at_start = state.live_signals.open;
    // 2, 3. Selection and gesture upkeep.
    selection_upkeep(view.patch(), state);
    const bool had_selection = state.selection_present;
    const std::uint32_t had_module = state.selected_module;
    const bool focused = ctx.input([](const gui::InputState& s) { return s.focused; });
    // Runs after selection_upkeep because a parameter target is checked against the selection. If
    // the dragged module 7 was deleted, the selection has already moved on and the gesture ends
    // here.
    gesture_upkeep(view, focused, state, out);
    const bool primary_down =
        ctx.input([](const gui::InputState& s) { return s.pointer.button_down(gui::PointerButton::Primary); });

    const kit::Catalog catalog = wb::app_catalog(ctx);
    const FrameContext f{view, state, out, catalog};
    // Measured before the bar is drawn, since drawing shrinks the available rectangle. A height
    // that is negative or not finite counts as 0.
    const gui::Rect whole =
        gui::Rect{ui.available_rect().min,
                  {ui.available_rect().max.x,
                   ui.available_rect().min.y + (std::isfinite(height) ? std::max(height, 0.0f) : 0.0f)}};
    const float top = ui.available_rect().min.y;
    // 4. The design bar.
    design_bar(ui, f);
    const float bar_bottom = ui.min_rect().max.y;
    // 5. A separator, then the workspace below it.
    gui::separator(ui);
    // What the bar and the separator took: with a height of 600 and 40 used, the workspace gets
    // 560, and never less than 0.
    const float used = ui.available_rect().min.y - top;
    const float left = std::isfinite(height) ? std::max(height - used, 0.0f) : 0.0f;
    const gui::Rect avail = ui.available_rect();
    const gui::Rect area{avail.min, {avail.max.x, avail.min.y + left}};
    const auto circuit = [&](gui::Ui& pane) {
        const gui::Rect drawn = workbench_pane(pane, pane.max_rect(), "workspace-circuit-pane",
                                               [&](gui::Ui& inner) { circuit_column(inner, f); });
        record_pane(out.elements, "workspace-circuit-pane", pane, drawn);
    };
    const auto side = [&](gui::Ui& pane) { observation_column(pane, f); };
    wb::workspace_split_root(ui, area, {circuit, side}, out.elements);
    ui.allocate_rect(area, gui::Sense::hover());
    // After the workspace: the value a release brings still belongs to the
    // drag's gesture, which ends after it.
    end_pointer_gesture(primary_down, state, out);

    // 9. The macro editor window with the selection.
    {
        const wb::PanelView panel{view.session, nullptr, view.edits_locked};
        const std::optional<std::uint32_t> selected =
            state.selection_present ? std::optional<std::uint32_t>(state.selected_module) : std::nullopt;
        wb::PanelOutput macros;
        wb::macro_editor_window(ui, state.macros, macros,
                                [&](gui::Ui& w) { wb::macro_editor_body(w, panel, state.macros, selected, macros); });
        take_panel_output(macros, state, out);
    }
    parameter_context_menu(ctx, state, catalog, out);
    // 10. The live-signal probe follows a changed selection.
    const bool selection_changed =
        had_selection != state.selection_present || (state.selection_present && had_module != state.selected_module);
    if (selection_changed && state.live_signals.open) retarget_live_signal_probe(state, view.patch());
    // 11. The live-signal window, from 6 points below the design bar.
    const float from = std::clamp(bar_bottom + kLiveSignalsGap, whole.min.y, std::max(whole.min.y, whole.max.y));
    // from is held within whole, so a low window gives an empty area instead of an inverted one:
    // with whole from 0 to 30 and the bar ending at 28, the gap of 6 gives 34, which is cut to 30.
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    const gui::Rect confined{{whole.min.x, from}, whole.max};
    WorkbenchState::Scratch& scratch = state.scratch;
    // The catalog is rebuilt only when the patch's address, the session's revision or the number
    // of modules differs from the cached one. The stored pointer is just compared here, never read
    // through.
    if (scratch.signals_patch != &view.patch() || scratch.signals_revision != view.session.revision() ||
        scratch.signals.modules.size() != view.patch().nodes.size()) {
        scratch.signals = views::design_catalog(view.patch(), view.session.revision());
        scratch.signals_patch = &view.patch();
        scratch.signals_revision = view.session.revision();
    }
    const views::SignalCatalog& signal_catalog = scratch.signals;
    const views::LiveSignalsContext live{
        .observation = view.observation ? *view.observation : nothing_observed(),
        .design = view.patch(),
        .catalog = signal_catalog,
        .selected_module = state.selection_present ? std::optional<std::uint32_t>(state.selected_module) : std::nullopt,
        .area = confined,
        .design_identity = view.session.revision(),
        .in_host = true,
        .host_selection = view.host_selection};
    const std::optional<wb::ProbeSlots> probe = views::live_signals_panel(ctx, live, state.live_signals, out.elements);
    // Sent while the window is open, once more in the frame that closes it, and when a new
    // selection moved the probe. The mark is cleared only here, after its request is queued.
    if (state.live_signals.open || live_open_at_start || state.live_signals_marked) {
        out.requests.emplace_back(
            requests::LiveSignals{probe, state.live_signals.open, state.live_signals.user_changed});
        state.live_signals_marked = false;
    }
    // 12. Drafts of editors not drawn this frame.
    if (!state.mseg_drawn) state.mseg.clear_draft();
    // Both flags were cleared at the top and are set by the inspector's editor callbacks, so a
    // draft is dropped as soon as its editor goes undrawn for a frame, for example when the host
    // automation tab is chosen.
    if (!state.sequencer_drawn) state.sequencer.clear_draft();
}

}  // namespace orrin::plugin::panels::frame
