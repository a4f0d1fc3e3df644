// The inspector pane's content: the module pages, or the host automation
// panel while the host's document is held and its tab is chosen.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "orrin/plugin/panels/frame/workbench.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/vale/views/inspector/hosted_editors.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::plugin::panels::frame {

namespace gui = ulvar::gui;
namespace views = vale::views;

namespace {

// Yields the node and parameter only for the two direct value edits; other kinds of sound edit
// give nullopt, and module_pages then sends them without a gesture.
std::optional<synth::ParameterKey> edited_parameter(const sound_design::SoundEdit& edit) {
    return std::visit(
        [](const auto& e) -> std::optional<synth::ParameterKey> {
            using E = std::decay_t<decltype(e)>;
            // The test is made at compile time because the other alternatives need not have node
            // and parameter members; a plain if would have to compile for them too.
            if constexpr (std::is_same_v<E, sound_design::edits::SetParameter> ||
                          std::is_same_v<E, sound_design::edits::SetParameter64>) {
                return synth::ParameterKey{e.node, e.parameter};
            }
            return std::nullopt;
        },
        edit);
}

// Turns a panel request into a workbench request. Undo and redo carry just the revision; other
// kinds carry the targets and policy too. r is taken by value so that its targets can be moved
// out.
WorkbenchRequest exposure_request(host_automation::ExposureRequest r) {
    switch (r.kind) {
        case host_automation::ExposureRequestKind::Undo: return requests::UndoExposure{r.revision};
        case host_automation::ExposureRequestKind::Redo: return requests::RedoExposure{r.revision};
        default: return requests::ApplyExposure{std::move(r.targets), r.policy, r.revision};
    }
}

// The page scrolls its own parameter list within `height`; another scroll
// area around it would squeeze that list to its least height.
void module_pages(gui::Ui& ui, const WorkbenchView& view, WorkbenchState& state, WorkbenchOutput& output,
                  float height) {
    ui.scope(gui::UiBuilder{.id = gui::child_id(ui.id(), "hosted-module-inspector")}, [&](gui::Ui& pages) {
        // The workbench's selection is copied into the page's state before each draw, so a
        // selection changed elsewhere reaches the page the next time it is drawn.
        state.inspector.selected = state.selection_present;
        state.inspector.module = state.selected_module;
        views::InspectorOutput& out = state.scratch.inspector;
        // The envelope and sequencer editors; an editor drawn this frame keeps its draft.
        const auto segments = [&](gui::Ui& editor, const synth::NodeSpec& module) {
            state.mseg_drawn = true;
            return views::hosted_mseg_editor(editor, module, view.session, view.edits_locked, state.mseg, out.elements);
        };
        const auto steps = [&](gui::Ui& editor, const synth::NodeSpec& module) {
            state.sequencer_drawn = true;
            // The height passed last is the smaller of the room offered and the pane's own height:
            // with 900 points available and a height of 400 the editor gets 400.
            return views::hosted_sequencer_editor(editor, module, view.patch(), view.session, !view.edits_locked,
                                                  state.sequencer, out.elements,
                                                  std::min(editor.available_rect().height(), height));
        };
        const views::InspectorContext context{.design = view.patch(),
                                              .running = nullptr,
                                              .locked = view.edits_locked,
                                              .segment_editor = views::HostedEditor(segments),
                                              .sequencer_editor = views::HostedEditor(steps),
                                              .live_text = std::nullopt};
        // out lives in the scratch state and holds last frame's results until here, so a list left
        // uncleared would be handed on again by the loops below.
        out.parameter_edits.clear();
        out.actions.clear();
        out.topology.clear();
        out.actions_menu.reset();
        out.elements.clear();
        views::module_inspector_page(pages, context, state.inspector, out, height);
        const bool dragging =
            ui.ctx().input([](const gui::InputState& s) { return s.pointer.button_down(gui::PointerButton::Primary); });
        for (views::KeyedParameterEdit& edit : out.parameter_edits) {
            std::optional<synth_host::HostTarget> gesture;
            if (const auto key = edited_parameter(edit.edit)) {
                const synth_host::HostTarget target = synth_host::HostTarget::parameter(*key);
                // The first parameter edited while the button is down claims the gesture, and
                // later edits do not take it over. If one frame brings edits for parameters A and
                // B, A becomes the active gesture and its request is tagged with it, while B goes
                // out with no gesture.
                if (dragging && !state.active_gesture) {
                    state.active_gesture = target;
                    state.gesture_follows_pointer = true;
                }
                // Also the value of the frame that released the drag.
                if (state.gesture_follows_pointer && state.active_gesture == target) gesture = target;
            }
            output.requests.emplace_back(requests::ParameterEdit{std::move(edit), gesture});
        }
        for (wb::PanelAction& action : out.actions) output.requests.emplace_back(requests::Panel{std::move(action)});
        for (wb::DesignEditRequest& edit : out.topology) {
            output.requests.emplace_back(requests::ModuleDesignEdit{std::move(edit)});
        }
        for (const wb::ElementRecord& entry : out.elements.entries()) output.elements.append(entry);
        if (out.actions_menu) {
            // Only the key and the place are stored here; parameter_context_menu draws the menu
            // later in the frame. The pointer position is kept now so that the menu does not
            // follow the pointer afterwards; without one it opens at the origin.
            state.parameter_menu = *out.actions_menu;
            state.parameter_menu_at = ui.ctx().input([](const gui::InputState& s) {
                return s.pointer.interact_pos.value_or(gui::Pos2{0.0f, 0.0f});
            });
            gui::popup::open(ui.ctx(), parameter_menu_id());
            state.parameter_menu_fresh = true;
        }
    });
}

}  // namespace

gui::Id parameter_menu_id() { return gui::id_of("workbench-parameter-menu"); }

// Draws the menu that module_pages opened. The stored key and the popup's open state are kept in
// step: with no key nothing is drawn, and when something else has closed the popup the key is
// dropped too.
void parameter_context_menu(gui::Context& ctx, WorkbenchState& state, const ulvar::kit::Catalog& catalog,
                            WorkbenchOutput& output) {
    if (!state.parameter_menu) return;
    const gui::Id id = parameter_menu_id();
    if (!gui::popup::is_open(ctx, id)) {
        state.parameter_menu.reset();
        return;
    }
    // The click that opened the menu is not one outside it.
    const bool fresh = std::exchange(state.parameter_menu_fresh, false);
    const synth::ParameterKey key = *state.parameter_menu;
    const auto shown =
        gui::Area(id)
            .order(gui::Order::Foreground)
            .kind(gui::UiKind::Popup)
            .fixed_pos(state.parameter_menu_at)
            .show(ctx, [&](gui::Ui& inner) {
                gui::Frame::popup(inner.style()).show(inner, [&](gui::Ui& body) {
                    watch_menu_entry(body, state.live_signals, key.node.value, key.parameter, catalog, output.elements);
                });
            });
    // fresh was read and cleared in one step, so the exemption lasts for a single draw and the
    // next click outside closes the menu.
    if (!fresh) gui::popup::close_on_escape_or_click_outside(ctx, id, shown.response.rect, shown.response.rect);
    // A click on the watch entry closes all popups, so the key is dropped in the same frame
    // instead of waiting for the next one.
    if (!gui::popup::is_open(ctx, id)) state.parameter_menu.reset();
}

// Without a host exposure the module pages fill the pane; with one, the tabs come first and the
// chosen tab decides which content is drawn. Either way the area used is recorded at the end under
// one element name.
void inspector_pane_content(gui::Ui& ui, const WorkbenchView& view, WorkbenchState& state, WorkbenchOutput& output,
                            float height) {
    // The clip and the start are taken before anything is drawn, because drawing moves the
    // available area; left and used both measure from start.
    const gui::Rect clip = ui.clip_rect();
    const gui::Pos2 start = ui.available_rect().min;
    // The panel's state is not carried across a lock or the loss of the host's exposure.
    if (!view.host_exposure || view.edits_locked) host_automation::reset_host_automation_panel(state.host_automation);
    // What is left below what was drawn before the pages.
    const auto left = [&] { return std::max(height - (ui.available_rect().min.y - start.y), 0.0f); };
    if (!view.host_exposure) {
        module_pages(ui, view, state, output, left());
    } else {
        const host_automation::PanelTexts texts = host_automation::PanelTexts::for_context(ui.ctx());
        host_automation::draw_inspector_tabs(ui, texts, state.host_automation.tab, &output.elements);
        if (state.host_automation.tab == InspectorTab::HostAutomation) {
            const host_automation::HostAutomationFrame frame{
                .view = &*view.host_exposure,
                .texts = texts,
                .edits_locked = view.edits_locked,
                .selected_module =
                    state.selection_present ? std::optional<std::uint32_t>(state.selected_module) : std::nullopt,
                .height = height - 40.0f};
            std::vector<host_automation::ExposureRequest>& exposure = state.scratch.exposure;
            exposure.clear();
            host_automation::draw_host_automation_panel(ui, frame, state.host_automation,
                                                        {&exposure, &output.elements});
            for (host_automation::ExposureRequest& r : exposure)
                output.requests.push_back(exposure_request(std::move(r)));
        } else {
            // With a height of 500 and tabs that took 32 points, the pages get 468.
            module_pages(ui, view, state, output, left());
        }
    }
    const gui::Rect used{start, ui.min_rect().max};
    // Only NaN is replaced, edge by edge, with the matching edge of the clip; an infinite edge
    // passes through and is cut by the intersection that gives hit.
    const auto bound = [](float content, float fallback) { return std::isnan(content) ? fallback : content; };
    const gui::Rect bounded{{bound(used.min.x, clip.min.x), bound(used.min.y, clip.min.y)},
                            {bound(used.max.x, clip.max.x), bound(used.max.y, clip.max.y)}};
    const gui::Rect hit = gui::rect_intersect(bounded, clip);
    // Into the list's kept storage: no record of its own to allocate.
    output.elements.record_rects("workbench-inspector", gui::child_id(ui.id(), "workbench-inspector"), bounded, hit);
}

}  // namespace orrin::plugin::panels::frame
