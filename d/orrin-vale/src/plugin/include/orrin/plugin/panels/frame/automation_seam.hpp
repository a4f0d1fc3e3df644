// The host automation panel as the workbench frame calls it: the exposure
// view the editor frame builds, the panel's state kept in the workbench
// state, and the three calls the inspector pane makes. A stand-in with the
// panel's names until the panel itself lands beside this frame; the stand-in
// draws the two tabs and an empty panel area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orrin/synth_host/runtime/live/target.hpp"
#include "orrin/synth_host/state/state.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"

namespace orrin::plugin::panels::frame {

struct WorkbenchView;
struct WorkbenchOutput;

struct ExposureRow {
    std::string label;
    std::optional<std::uint16_t> exposed_slot;
    std::optional<std::uint16_t> reserved_slot;
    synth_host::HostTarget target;
};

struct HostExposureView {
    std::uint64_t exposed = 0;
    std::uint64_t retired = 0;
    std::uint64_t hidden = 0;
    std::uint64_t unused_ids = 0;
    std::uint64_t revision[2] = {0, 0};
    std::vector<ExposureRow> rows;
    synth_host::NewTargetPolicy policy = synth_host::NewTargetPolicy::Automatic;
    bool can_undo = false;
    bool can_redo = false;
};

enum class InspectorTab : std::uint8_t { ModulePages = 0, HostAutomation = 1 };

struct HostAutomationPanelState {
    bool initialised = false;
    std::uint64_t synced_revision[2] = {0, 0};
    std::vector<synth_host::HostTarget> pending;
    std::vector<synth_host::HostTarget> baseline;
    synth_host::NewTargetPolicy pending_policy = synth_host::NewTargetPolicy::Automatic;
    synth_host::NewTargetPolicy baseline_policy = synth_host::NewTargetPolicy::Automatic;
    bool host_changed = false;
    std::string search;
    // Survives the frames in which the tabs are not shown.
    InspectorTab selected_tab = InspectorTab::ModulePages;
    // Raised by every reset; lets the frame's tests see a reset happen.
    std::uint64_t resets = 0;
};

void reset_host_automation_panel(HostAutomationPanelState& state);
// "workbench-inspector-tab:parameters" and
// "workbench-inspector-tab:host-automation"; a click selects the tab.
void draw_inspector_tabs(ulvar::gui::Ui& ui, const ulvar::kit::Catalog& catalog, InspectorTab& selected,
                         WorkbenchOutput& output);
void draw_host_automation_panel(ulvar::gui::Ui& ui, const WorkbenchView& view, const HostExposureView& exposure,
                                HostAutomationPanelState& state, bool selection_present, std::uint32_t selected_module,
                                float height, WorkbenchOutput& output);

}  // namespace orrin::plugin::panels::frame
