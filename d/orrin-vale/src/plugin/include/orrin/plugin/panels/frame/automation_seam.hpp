// The host automation panel as the workbench frame calls it. The panel lives
// in panels/host_automation; until it is in the tree, this header declares
// the part of its interface the frame uses, and automation_seam.cpp stands in
// for it (two tabs and an empty panel area). Once the panel's header exists
// it is used instead and the stand-in compiles to nothing.
#pragma once

#if __has_include("orrin/plugin/panels/host_automation/panel.hpp")
#include "orrin/plugin/panels/host_automation/panel.hpp"
#else
// Defined only when the panel's own header is not found. Both branches declare the same names in
// the same namespace, so one translation unit must never see both, or the types would be
// redefined.
#define ORRIN_PLUGIN_AUTOMATION_STAND_IN 1

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/synth_host/runtime/live/target.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"
#include "orrin/synth_host/state/state.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::plugin::panels::host_automation {

using synth_host::HostTarget;
using synth_host::NewTargetPolicy;
using synth_host::SessionRevision;

struct PanelTexts {
    const ulvar::kit::Catalog* keys = nullptr;
    const ulvar::kit::Catalog* texts = nullptr;
    static PanelTexts for_context(ulvar::gui::Context& ctx);
    // Dereferences `keys` without a check, so a default-constructed PanelTexts must be filled, for
    // example by `for_context`, before this is called.
    std::string_view key(std::string_view key) const { return keys->lookup(key); }
};

struct ExposureRow {
    std::string label;
    // An empty optional means no slot, which keeps slot 0 distinct from "not exposed".
    std::optional<std::uint16_t> exposed_slot;
    std::optional<std::uint16_t> reserved_slot;
    HostTarget target;
};

struct HostExposureView {
    std::uint64_t exposed = 0;
    std::uint64_t retired = 0;
    std::uint64_t hidden = 0;
    std::uint64_t unused_ids = 0;
    // Copied into each request, tying it to the document state the user was looking at.
    SessionRevision revision;
    std::vector<ExposureRow> rows;
    NewTargetPolicy policy = NewTargetPolicy::Automatic;
    bool can_undo = false;
    bool can_redo = false;
};

enum class InspectorTab : std::uint8_t { Parameters = 0, HostAutomation = 1 };
using TargetSet = std::set<HostTarget>;

struct HostAutomationPanelState {
    bool initialised = false;
    SessionRevision synced_revision;
    // The user's unapplied choice. As an ordered set it drops duplicates and iterates in target
    // order, not in row order.
    TargetSet pending;
    TargetSet baseline;
    NewTargetPolicy pending_policy = NewTargetPolicy::Automatic;
    NewTargetPolicy baseline_policy = NewTargetPolicy::Automatic;
    bool host_changed = false;
    std::string search;
    // Lives in the state so that the chosen tab outlasts frames that draw no tab selector.
    InspectorTab tab = InspectorTab::Parameters;
};

void reset_host_automation_panel(HostAutomationPanelState& state);

enum class ExposureRequestKind : std::uint8_t { Apply = 0, Undo = 1, Redo = 2 };
struct ExposureRequest {
    ExposureRequestKind kind = ExposureRequestKind::Apply;
    SessionRevision revision;
    // Matters for Apply only: the frame's undo and redo requests have room for the revision alone.
    std::vector<HostTarget> targets;
    NewTargetPolicy policy = NewTargetPolicy::Automatic;
};
struct HostAutomationOutput {
    std::vector<ExposureRequest>* requests = nullptr;
    vale::workbench::NamedElementList* elements = nullptr;
};
struct HostAutomationFrame {
    // Null while the editor holds no admitted host document.
    const HostExposureView* view = nullptr;
    PanelTexts texts;
    bool edits_locked = false;
    // Empty means no selection; a plain 0 would read as a module number.
    std::optional<std::uint32_t> selected_module;
    // The inspector pane's available height minus 40, so a pane of 600 gives 560.
    float height = 0.0f;
};

void draw_host_automation_panel(ulvar::gui::Ui& ui, const HostAutomationFrame& frame, HostAutomationPanelState& state,
                                const HostAutomationOutput& output);
// `tab` is taken by reference because a click writes the new choice straight into the caller's
// state.
void draw_inspector_tabs(ulvar::gui::Ui& ui, const PanelTexts& texts, InspectorTab& tab,
                         vale::workbench::NamedElementList* elements);

}  // namespace orrin::plugin::panels::host_automation

#endif
