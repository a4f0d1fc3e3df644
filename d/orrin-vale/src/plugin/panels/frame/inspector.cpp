// The inspector pane's content: the module pages, or the host automation
// panel while the host's document is held and its tab is chosen.
#include <cmath>

#include "orrin/plugin/panels/frame/workbench.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::plugin::panels::frame {

namespace gui = ulvar::gui;
namespace views = vale::views;

namespace {

void module_pages(gui::Ui& ui, const WorkbenchView& view, WorkbenchState& state, WorkbenchOutput& output,
                  float height) {
    gui::ScrollArea::vertical().id_salt(gui::salt("hosted-module-inspector")).show(ui, [&](gui::Ui& pages) {
        state.inspector.selected = state.selection_present;
        state.inspector.module = state.selected_module;
        const views::InspectorContext context{.design = view.patch(),
                                              .running = nullptr,
                                              .locked = view.edits_locked,
                                              .segment_editor = std::nullopt,
                                              .sequencer_editor = std::nullopt,
                                              .live_text = std::nullopt};
        views::InspectorOutput& out = state.scratch.inspector;
        out.parameter_edits.clear();
        out.actions.clear();
        out.topology.clear();
        out.actions_menu.reset();
        out.elements.clear();
        views::module_inspector_page(pages, context, state.inspector, out, height);
        for (views::KeyedParameterEdit& edit : out.parameter_edits) {
            output.requests.emplace_back(requests::ParameterEdit{std::move(edit)});
        }
        for (wb::PanelAction& action : out.actions) output.requests.emplace_back(requests::Panel{std::move(action)});
        for (wb::DesignEditRequest& edit : out.topology) {
            output.requests.emplace_back(requests::ModuleDesignEdit{std::move(edit)});
        }
        for (const wb::ElementRecord& entry : out.elements.entries()) output.elements.append(entry);
    });
}

WorkbenchRequest exposure_request(host_automation::ExposureRequest r) {
    switch (r.kind) {
        case host_automation::ExposureRequestKind::Undo: return requests::UndoExposure{r.revision};
        case host_automation::ExposureRequestKind::Redo: return requests::RedoExposure{r.revision};
        default: return requests::ApplyExposure{std::move(r.targets), r.policy, r.revision};
    }
}

}  // namespace

void inspector_pane_content(gui::Ui& ui, const WorkbenchView& view, WorkbenchState& state, WorkbenchOutput& output,
                            float height) {
    const gui::Rect clip = ui.clip_rect();
    const gui::Pos2 start = ui.available_rect().min;
    if (!view.host_exposure || view.edits_locked) host_automation::reset_host_automation_panel(state.host_automation);
    if (!view.host_exposure) {
        module_pages(ui, view, state, output, height);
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
            module_pages(ui, view, state, output, height);
        }
    }
    const gui::Rect used{start, ui.min_rect().max};
    const auto bound = [](float content, float fallback) { return std::isnan(content) ? fallback : content; };
    const gui::Rect bounded{{bound(used.min.x, clip.min.x), bound(used.min.y, clip.min.y)},
                            {bound(used.max.x, clip.max.x), bound(used.max.y, clip.max.y)}};
    const gui::Rect hit = gui::rect_intersect(bounded, clip);
    output.elements.append(wb::ElementRecord{.name = "workbench-inspector",
                                             .id = gui::child_id(ui.id(), "workbench-inspector"),
                                             .rect = bounded,
                                             .interact_rect = hit});
}

}  // namespace orrin::plugin::panels::frame
