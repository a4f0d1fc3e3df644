// The host automation panel's stand-in while the panel is not in the tree.
#include "orrin/plugin/panels/frame/automation_seam.hpp"

#if defined(ORRIN_PLUGIN_AUTOMATION_STAND_IN)

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::plugin::panels::host_automation {

namespace gui = ulvar::gui;

// One language value picks both tables, and only pointers to them are kept.
PanelTexts PanelTexts::for_context(gui::Context& ctx) {
    const std::uint8_t language = vale::ui::interface_language(ctx);
    return {&vale::ui::APP_KEYS.for_language(language), &vale::ui::APP_TEXTS.for_language(language)};
}

// Clearing initialised makes the next draw reload the targets and the policy from its frame; the
// other lines keep old choices from being read before then.
void reset_host_automation_panel(HostAutomationPanelState& state) {
    state.initialised = false;
    state.pending.clear();
    state.baseline.clear();
    state.pending_policy = NewTargetPolicy::Automatic;
    state.baseline_policy = NewTargetPolicy::Automatic;
    state.host_changed = false;
}

void draw_inspector_tabs(gui::Ui& ui, const PanelTexts& texts, InspectorTab& tab,
                         vale::workbench::NamedElementList* elements) {
    ui.horizontal([&](gui::Ui& row) {
        const auto one = [&](InspectorTab which, std::string_view key, std::string_view element) {
            const gui::Response r = gui::selectable(row, tab == which, texts.key(key));
            if (elements) elements->record(element, r);
            // The click is handled after the entry is drawn, so its own highlight follows at the
            // next draw.
            if (r.clicked()) tab = which;
        };
        one(InspectorTab::Parameters, "host.parameters", "workbench-inspector-tab:parameters");
        one(InspectorTab::HostAutomation, "host.automation", "workbench-inspector-tab:host-automation");
    });
}

void draw_host_automation_panel(gui::Ui& ui, const HostAutomationFrame& frame, HostAutomationPanelState& state,
                                const HostAutomationOutput& output) {
    // Runs on the first draw after a reset. Targets that have an exposed slot become the pending
    // set, and the baseline starts as its copy, so the two begin equal. Later draws leave both
    // alone.
    if (!state.initialised) {
        state.pending.clear();
        for (const ExposureRow& row : frame.view->rows) {
            if (row.exposed_slot) state.pending.insert(row.target);
        }
        state.baseline = state.pending;
        state.pending_policy = state.baseline_policy = frame.view->policy;
        state.host_changed = false;
    }
    state.initialised = true;
    // Taken over at each draw, unlike the sets above.
    state.synced_revision = frame.view->revision;
    // A NaN would pass through std::max unchanged, so finiteness is tested first: NaN and infinity
    // give 0, -5 gives 0, and 120 stays 120.
    const float height = std::isfinite(frame.height) ? std::max(frame.height, 0.0f) : 0.0f;
    const gui::Response area = ui.allocate_exact_size({ui.available_width(), height}, gui::Sense::hover());
    if (output.elements) output.elements->record("host-automation-panel", area);
}

}  // namespace orrin::plugin::panels::host_automation

#endif
