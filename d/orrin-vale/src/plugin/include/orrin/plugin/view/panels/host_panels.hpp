// The editor's host-only pieces: the status strip with the host's rate and
// actions, the registry of Watch panes that share one observation of the
// hosted sound, and the import panel's preview and automation sections.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/plugin/panels/host_automation/panel.hpp"
#include "orrin/plugin/view/panels/watch_registry.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::plugin::view::panels {

using plugin::panels::host_automation::PanelTexts;

// --- Status strip -------------------------------------------------------------

// The rate as the shortest decimal that reads back as the same value, without
// exponent, and without a fraction when whole: "host.rate" filled in, or
// "host.rate_unavailable".
std::string host_rate_text(const PanelTexts& texts, std::optional<double> rate);

struct HostStatusStrip {
    std::string_view status;  // the coordinator's status message
    std::optional<double> rate;
    bool stop_unconfirmed = false;
};

// One clickable row "host-editor-status"; true when a secondary click asked
// for the host actions menu. `shown`, when given, receives the row.
bool host_status_strip(ulvar::gui::Ui& ui, const PanelTexts& texts, const HostStatusStrip& strip,
                       vale::workbench::NamedElementList* elements, ulvar::gui::Response* shown = nullptr);

// The host actions menu's body: "Reload" ("host-reload"); true when it was chosen.
bool host_actions_menu(ulvar::gui::Ui& ui, const PanelTexts& texts, vale::workbench::NamedElementList* elements);

// --- Import sections ----------------------------------------------------------

struct ImportSections {
    bool automation_needs_attention = false;
    std::uint64_t bindable_targets = 0;
    FunctionRef<void(ulvar::gui::Ui&)> preview;
    FunctionRef<void(ulvar::gui::Ui&)> automation;  // starts with the automation summary
};
void import_sections(ulvar::gui::Ui& ui, const PanelTexts& texts, const ImportSections& sections,
                     vale::workbench::NamedElementList* elements);

// The import panel's automation summary for a prepared candidate: its
// exposure counts through the host automation panel's summary block.
struct ImportSummary {
    std::uint64_t exposed = 0;
    std::uint64_t hidden = 0;
    std::uint64_t retired = 0;
    std::uint64_t unused_ids = 0;
    std::uint64_t required = 0;  // new parameter IDs the choices need
    bool host_changed = false;
    bool edits_locked = false;
};
void host_automation_summary(ulvar::gui::Ui& ui, const PanelTexts& texts, const ImportSummary& summary,
                             FunctionRef<void(ulvar::gui::Ui&)> choices);

}  // namespace orrin::plugin::view::panels
