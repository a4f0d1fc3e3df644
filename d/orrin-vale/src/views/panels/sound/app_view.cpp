// The sound view as the application's frame draws it: every host is the
// real view of its panel, drawing from and into the application's state.
#include <optional>

#include "module_sources.hpp"

#include "orrin/sound_design/assets/asset_edit.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/inspector/hosted_editors.hpp"
#include "orrin/vale/views/library/sound_header.hpp"
#include "orrin/vale/views/library/sound_rail.hpp"
#include "orrin/vale/views/panels/sound/sound_bodies.hpp"
#include "orrin/vale/views/panels/sound/sound_view.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"
#include "orrin/vale/views/workbench/panel_actions.hpp"
#include "orrin/vale/views/workbench/parameter_menu.hpp"
#include "orrin/vale/views/workbench/signals/live_signals.hpp"
#include "orrin/vale/workbench/effects/pages.hpp"
#include "orrin/vale/workbench/effects/palette.hpp"
#include "orrin/vale/workbench/panels/macro_editor.hpp"
#include "orrin/vale/workbench/panels/macro_strip.hpp"
#include "orrin/vale/workbench/panels/macros.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;

namespace {

// Compares digests, not a count of edits: a sound whose digest comes back to the saved one, for
// instance after an undo, reads as saved again.
bool sound_unsaved(const AppState& state) { return state.edit.current().digest() != state.edit.saved().digest(); }

}  // namespace

// Builds one lambda per host, bundles them in SoundViewHosts and lets sound_view_frame call them
// while it lays out the view. Panels append actions and element records to the two lists; changes
// such as a replaced node travel as actions instead of being written to the document here. The
// lambdas capture locals by reference, so none of them may be kept beyond this call.
void app_sound_view(gui::Ui& ui, const FrameView& view, AppState& state, std::vector<AppAction>& actions) {
    workbench::NamedElementList& elements = state.elements;
    SoundViewPanels& panels = state.panels.sound_view;
    const PanelFrameLists frame{actions, elements};
    const TransportOutput transport{actions, elements};
    // A background job locks editing for the whole frame. The flag reaches the hosts in both
    // senses, as locked and as !locked, so check which one a call takes before changing it.
    const bool locked = state.background_job.has_value();
    // Bound once, so the hosts that take it draw from one document even though actions pile up
    // meanwhile.
    const synth::Patch& design = state.edit.current().patch()->document;
    const SoundEditorContext editor{state.edit, design, false, locked};
    // Empty while audio is stopped, so that the snapshot's rate is not taken for a live one.
    // Running at 48000 it holds 48000; stopped, the helpers get an empty optional with
    // state.preview_rate beside it.
    const std::optional<std::uint32_t> engine_rate =
        view.snapshot.audio_running ? std::optional<std::uint32_t>(view.snapshot.sample_rate) : std::nullopt;

    const auto factory_menu = [&](gui::Ui& menu) { factory_sound_menu(menu, actions, elements); };
    ToolbarContent content;
    // Two references: the function holds them in place, with no heap block.
    content.sound_header = [&state, &frame](gui::Ui& bar) {
        // Read when the bar is drawn, not when the lambda is made, so the header takes the name
        // and the unsaved mark from the edit state of that moment.
        const SoundHeaderInput header{state.edit.current().patch()->document.name, sound_unsaved(state),
                                      state.library.folder().has_value()};
        sound_header(bar, header, state.panels.sound_metadata, state.rename_counter, {frame.actions, frame.elements});
    };
    content.unsaved = sound_unsaved(state);
    content.choose_sound = [&](gui::Ui& bar, bool compact) {
        choose_sound_button(bar, elements, compact, factory_menu);
    };

    // Captures content by reference: its fields must be filled before the frame runs, and it has
    // to stay alive until sound_view_frame returns.
    const auto toolbar = [&](gui::Ui& u) { transport_toolbar(u, view, state, content, transport); };
    // These windows take the context instead of a Ui, since they float over the layout. Both are
    // called on each run, and their own open flags in the state decide whether they show.
    const auto tool_windows = [&](gui::Context& ctx) {
        voice_performance_window(ctx, editor, state, frame);
        parameter_modulation_window(ctx, editor, state, frame);
    };
    // Builds its own editor context because the caller can add a lock: with locked false and job
    // true, the connection rows are still locked.
    const auto connection_rows = [&](gui::Ui& u, bool job) {
        connections_body(u, {state.edit, design, false, locked || job}, state, frame);
    };
    const auto browser = [&](gui::Ui& u) {
        // The design's name goes along with the listing so that the rail can tell which row is the
        // current sound.
        sound_browser_rail(u, {state.library.listing().get(), locked, design.name}, state.panels.rail,
                           state.panels.sound_metadata, {actions, elements});
    };
    const auto piano = [&](gui::Ui& u) { piano_dock(u, state.panels.piano, transport); };
    const auto live_signals = [&](gui::Context& ctx, gui::Rect clip) {
        run_live_signals_panel(ctx, view, state, actions, clip);
    };
    // The strip and the editor window share panels.macros but fill their output in separate
    // callbacks, which the helper converts into app actions. The rate offered to each callback is
    // not needed here and stays unnamed.
    const auto macros = [&](gui::Ui& u) {
        const workbench::PanelView panel{state.edit, nullptr, locked};
        show_macro_panels_and_convert(
            frame, engine_rate, state.preview_rate, state.gesture_counter,
            [&](workbench::PanelOutput& out, std::uint32_t) { workbench::macro_strip(u, panel, panels.macros, out); },
            [&](workbench::PanelOutput& out, std::uint32_t) {
                workbench::macro_editor_window(u, panels.macros, out, [&](gui::Ui& w) {
                    workbench::macro_editor_body(w, panel, panels.macros, panels.view.selected_module, out);
                });
            });
    };
    const auto graph = [&](gui::Ui& u) {
        // Every commit, undo and redo moves the revision: the canvas resyncs its selection.
        const workbench::GraphPanelInput input{state.edit.revision(), locked, u.available_rect().height(),
                                               panel_sample_rate(engine_rate, state.preview_rate)};
        sound_graph_body(u, editor, panels.graph, panels.graph_fields, input, frame);
    };
    const auto effects = [&](gui::Ui& u) {
        const workbench::EffectDesign fx{state.edit, nullptr, locked};
        // The pane writes into a PanelOutput, and the helper turns that into app actions with the
        // gesture counter. The add button must write to the same out, or its edit would miss the
        // conversion.
        show_output_effects_pane_and_convert(
            frame, engine_rate, state.preview_rate, state.gesture_counter,
            [&](workbench::PanelOutput& out, std::uint32_t) {
                // Beside the heading, so the strip keeps the band's height.
                const auto add = [&](gui::Ui& row) {
                    workbench::add_effect_menu_button(row, !locked, fx, panels.output_effects,
                                                      panels.output_effects.palette, out);
                };
                // The pane takes this extra content by pointer, so it needs a named FunctionRef.
                // Both it and the lambda behind it have to live until the pane has been drawn.
                const FunctionRef<void(gui::Ui&)> beside = add;
                workbench::output_effects_pane(u, fx, panels.output_effects, out, &beside);
            });
    };
    // The signals view: the workspace, its circuit pane the editor body and
    // its side column the output scope above the module inspector.
    const SoundViewHosts* hosts_ref = nullptr;
    const auto monitor = [&](gui::Ui& u, gui::Rect pane, workbench::NamedElementList& list) {
        const workbench::ScopeInput scope{view.snapshot.capture.block, view.snapshot.audio_running};
        workbench::workspace_monitor_pane(u, pane, scope, list);
    };
    // Picks one of three contents. An open effect page wins when no module is selected or the
    // effects have focus; otherwise a selected module shows its details; otherwise the pane is
    // empty. With page slot 2 and module 7 selected, effects_focus decides between the two. With
    // module 7, effects_focus set and no page slot, the pane is empty.
    const auto inspector = [&](gui::Ui& u, gui::Rect pane, workbench::NamedElementList& list) {
        const std::optional<std::uint32_t> selected = panels.graph.canvas.selected_module;
        const std::string_view language =
            ulvar::kit::language_code(ulvar::kit::language_or_english(ui::interface_language(u.ctx())));
        // The details live under an id of the selection and the language, so
        // what they keep (scroll offsets, open sections) starts anew with either.
        const auto inspector_pane = [&](workbench::SelectedDetailsKey key, FunctionRef<void(gui::Ui&)> body) {
            // Callers leave the language blank in their keys; it is filled in here so that both
            // kinds of page follow it.
            key.language = language;
            const auto area = [&](gui::Ui& pane_ui) { workbench::selected_details_area(pane_ui, key, body); };
            const FunctionRef<void(gui::Ui&)> details = area;
            workbench::workspace_inspector_pane(u, pane, &details, list);
        };
        if (panels.output_effects.page_slot && (!selected || panels.graph.effects_focus)) {
            // The selected output effect's page.
            const auto effect_body = [&](gui::Ui& body) {
                const workbench::EffectDesign fx{state.edit, nullptr, locked};
                show_effect_details_and_convert(frame, engine_rate, state.preview_rate, state.gesture_counter,
                                                [&](workbench::PanelOutput& out, std::uint32_t rate) {
                                                    workbench::effect_details_panel(body, fx, panels.output_effects,
                                                                                    out, static_cast<float>(rate), {});
                                                });
            };
            // The third field tells effects from modules. Slot 3 gives {1, 3, 1} and module 3
            // gives {1, 3, 0}, so equal numbers do not share scroll offsets or open sections.
            inspector_pane({1, *panels.output_effects.page_slot, 1, {}}, effect_body);
            return;
        }
        // No effect gesture outlives its page.
        finish_effect_gesture_and_convert(frame, panels.output_effects.gesture, state.gesture_counter);
        if (!selected || panels.graph.effects_focus) {
            workbench::workspace_inspector_pane(u, pane, nullptr, list);
            return;
        }
        const auto details_body = [&](gui::Ui& body) {
            // The page state lives on between frames, so the selection is written into it anew
            // each time before the page is drawn.
            views::InspectorState& page = panels.inspector;
            page.selected = true;
            page.module = *selected;
            // The graph panel keeps the one filter text the inspector shows.
            page.filter = panels.graph.parameter_filter;
            // The module's sources and topology above its parameters: a changed
            // kind replaces the node.
            for (const synth::NodeSpec& node : design.nodes) {
                // Looks the module up by id. If the design no longer holds it, the loop ends
                // without a sources section and the page below is still called.
                if (node.id.value != *selected) continue;
                if (const auto kind = module_sources_section(body, design, node, state.edit.revision(),
                                                             panels.topology_fields, list)) {
                    // Works on a copy, since the design is const here. The replacement is only
                    // queued as an action, so the page below still draws the old kind in this
                    // frame.
                    synth::NodeSpec replaced = node;
                    replaced.kind = *kind;
                    // A bank of fewer partials takes their stored values with it.
                    sound_design::drop_unsupported_parameters(replaced);
                    push_design_edit_action(actions, "Module source", sound_design::edits::ReplaceNode{replaced});
                }
                break;
            }
            views::InspectorOutput out;
            // Each row's "…" opens the parameter's context menu in place.
            const auto actions_button = [&](gui::Ui& row, workbench::NamedElementList& rows, std::uint32_t module,
                                            const synth::ParameterDescriptor& descriptor, std::string_view label) {
                const auto menu = [&](gui::Ui& inner) {
                    const ulvar::kit::Catalog catalog = workbench::app_catalog(inner.ctx());
                    const views::ParameterMenuInput in{module,
                                                       descriptor.parameter,
                                                       descriptor,
                                                       state.panels.live_signals,
                                                       view.snapshot.performance_replay,
                                                       panels.modulation_picker,
                                                       catalog,
                                                       rows,
                                                       actions};
                    // A true result from the menu closes the whole popup stack, not just the
                    // innermost menu.
                    if (views::module_context_menu(inner, in)) gui::popup::close_all(inner.ctx());
                };
                return views::parameter_actions_button(row, rows, module, descriptor.parameter, label, menu);
            };
            // The envelope and sequencer editors the inspector hosts, recording into its list;
            // an editor drawn this frame keeps its draft.
            const auto segment_editor = [&](gui::Ui& editor_ui, const synth::NodeSpec& module) {
                panels.view.envelope_drawn = true;
                // The editor records into out.elements, not list; the loop after the page carries
                // those records over.
                return views::hosted_mseg_editor(editor_ui, module, state.edit, locked, state.panels.mseg,
                                                 out.elements);
            };
            const auto sequencer_editor = [&](gui::Ui& editor_ui, const synth::NodeSpec& module) {
                panels.view.sequencer_drawn = true;
                return views::hosted_sequencer_editor(editor_ui, module, design, state.edit, !locked,
                                                      state.panels.sequencer, out.elements,
                                                      editor_ui.available_rect().height());
            };
            // The hosted editors and the row button are lambdas of this scope, so the context is
            // good only for the page call below.
            const views::InspectorContext context{design,
                                                  nullptr,
                                                  false,
                                                  views::HostedEditor(segment_editor),
                                                  views::HostedEditor(sequencer_editor),
                                                  std::nullopt,
                                                  actions_button};
            // Fills out with actions, element records, topology requests and parameter edits. The
            // lines after it must drain all four, or what the user did in this frame is lost.
            views::module_inspector_page(body, context, page, out, body.available_rect().height());
            // The hosted editors' commits: each one checked edit against its baseline.
            workbench::PanelOutput hosted;
            // Only the actions move into the PanelOutput, which lets them go through the same
            // conversion as the effect panels. The element records stay in out and are appended
            // separately.
            hosted.actions = std::move(out.actions);
            convert_effect_panel_output({actions, list}, hosted, state.gesture_counter);
            // Hands the filter text back after drawing. Without this, the copy made before the
            // page would overwrite what was typed on the next frame.
            panels.graph.parameter_filter = page.filter;
            for (const workbench::ElementRecord& entry : out.elements.entries()) list.append(entry);
            // A topology request keeps its edits together in one commit, while each parameter edit
            // below is pushed as an action of its own.
            for (workbench::DesignEditRequest& request : out.topology) {
                actions.emplace_back(actions::CommitDesignEdit{std::move(request.label), std::move(request.edits)});
            }
            for (views::KeyedParameterEdit& edit : out.parameter_edits) {
                push_design_edit_action(actions, edit.label, std::move(edit.edit));
            }
        };
        inspector_pane({1, *selected, 0, {}}, details_body);
    };
    const auto side = [&](gui::Ui& u) { workbench::workspace_sidebar_column(u, {monitor, inspector}, elements); };
    // Closes a loop: hosts contains signals, signals draws circuit, and circuit needs hosts. It
    // therefore goes through hosts_ref, which is still null at this point and is read only when
    // the frame runs.
    const auto circuit = [&](gui::Ui& u) {
        sound_editor_body(u, state, panels.view, *hosts_ref, elements, u.available_rect().height());
    };
    const auto signals = [&](gui::Ui& u) {
        workbench::workspace_split_root(u, u.available_rect(), {circuit, side}, elements);
    };
    // The order has to match the members of SoundViewHosts. Several of these lambdas take just a
    // Ui&, so swapping two, such as macros and graph, could compile and draw the wrong panel.
    const SoundViewHosts hosts{toolbar, tool_windows, connection_rows, browser, signals,
                               piano,   live_signals, macros,          graph,   effects};
    // Must come before sound_view_frame, because circuit dereferences the pointer while the frame
    // is drawn.
    hosts_ref = &hosts;
    // Kept per thread between calls, so its lists can reuse the memory they have already grown.
    thread_local SoundViewOutput out;
    sound_view_frame(ui, view, state, panels.view, hosts, out);
    // The frame's own records and actions join the lists after those the hosts added directly
    // while drawing.
    for (const workbench::ElementRecord& entry : out.elements.entries()) elements.append(entry);
    for (AppAction& action : out.actions) actions.push_back(std::move(action));
    // Moving the actions out leaves empty shells in the vector. Without the clear, the next frame
    // could push them again.
    out.actions.clear();
}

}  // namespace orrin::vale::app
