// The host automation panel: which targets of the current sound hold a host
// parameter ID, whether controls added later get one by themselves, and the
// exposure history's steps. The panel edits only a local pending choice;
// Apply queues one request that the view coordinator sends to the processor.
// The same target list, with its search and chips, serves the sound import
// dialog (the import variant, `draw_import_exposure`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/service/editor/wire/filter.hpp"
#include "orrin/synth_host/runtime/live/target.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"
#include "orrin/synth_host/state/state.hpp"
#include "orrin/synth_host/state/validation.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::plugin::panels::host_automation {

using service::editor::ControlScope;
using synth_host::HostTarget;
using synth_host::NewTargetPolicy;
using synth_host::SessionRevision;

// A host automation entry holds at most this many targets.
inline constexpr std::size_t kMaxExposedTargets = 1024;
inline constexpr float kRowHeight = 48.0f;
// The least height of the panel's list area, and what the rest of the panel
// is taken to need above it.
inline constexpr float kListMinimum = 96.0f;
inline constexpr float kListFloor = 48.0f;
inline constexpr float kPanelChrome = 270.0f;
// The import variant's list, search and chips included.
inline constexpr float kImportListBudget = 260.0f;

// The application's two catalogs in one language: the dotted keys and the
// English-worded texts.
struct PanelTexts {
    const ulvar::kit::Catalog* keys = nullptr;
    const ulvar::kit::Catalog* texts = nullptr;

    // The zh-CN catalogs for that byte, English for every other.
    static PanelTexts for_language(std::uint8_t language) noexcept;
    // The context's interface language.
    static PanelTexts for_context(ulvar::gui::Context& ctx);

    std::string_view key(std::string_view key) const { return keys->lookup(key); }
    std::string_view text(std::string_view english) const { return texts->lookup(english); }
};

// One automatable target of the sound; rows compare and hash by the target.
struct ExposureRow {
    std::string label;
    std::optional<std::uint16_t> exposed_slot;
    std::optional<std::uint16_t> reserved_slot;  // kept while the target is hidden
    HostTarget target;

    friend bool operator==(const ExposureRow& a, const ExposureRow& b) noexcept { return a.target == b.target; }
};

// Consistent with target equality: a parameter's index byte counts only for
// the indexed families.
std::size_t hash_target(const HostTarget& target) noexcept;
struct ExposureRowHash {
    std::size_t operator()(const ExposureRow& row) const noexcept { return hash_target(row.target); }
    std::size_t operator()(const HostTarget& target) const noexcept { return hash_target(target); }
};

// The text form of a target inside row ids: "p:{node}:{parameter}",
// "m:{macro}", "e:{effect node}:{effect key}", "g:{global id}".
std::string target_text(const HostTarget& target);

// What the panel shows of the host's admitted document; absent while the
// editor does not hold it.
struct HostExposureView {
    std::uint64_t exposed = 0;
    std::uint64_t retired = 0;
    std::uint64_t hidden = 0;
    std::uint64_t unused_ids = 0;
    SessionRevision revision;       // every request of the panel carries it
    std::vector<ExposureRow> rows;  // in list order
    NewTargetPolicy policy = NewTargetPolicy::Automatic;
    bool can_undo = false;
    bool can_redo = false;
};

// The view of an admitted document with its slot counts: one row per
// bindable target of its sound, in target order, labelled with the target's
// title.
Result<HostExposureView, synth_host::HostStateError> host_exposure_view(const synth_host::State& state,
                                                                        const synth_host::SlotCounts& slots,
                                                                        SessionRevision revision, bool can_undo,
                                                                        bool can_redo);

enum class InspectorTab : std::uint8_t { Parameters = 0, HostAutomation = 1 };

using TargetSet = std::set<HostTarget>;

struct HostAutomationPanelState {
    bool initialised = false;
    SessionRevision synced_revision;  // what `pending` was last reset to
    TargetSet pending;
    TargetSet baseline;
    NewTargetPolicy pending_policy = NewTargetPolicy::Automatic;
    NewTargetPolicy baseline_policy = NewTargetPolicy::Automatic;
    bool host_changed = false;  // the document moved on under unapplied choices
    std::string search;
    ControlScope chip = ControlScope::All;
    // Kept here so that the choice survives frames without the tab selector.
    InspectorTab tab = InspectorTab::Parameters;
};

// Clears `initialised`, both sets, both policies and `host_changed`; the
// search, chip and tab stay.
void reset_host_automation_panel(HostAutomationPanelState& state);

// The start of every panel frame: (re)initialises `pending` from the
// document, dropping unapplied choices when the document moved on.
void synchronise_host_automation(HostAutomationPanelState& state, const HostExposureView& view);

struct ExposureCounts {
    std::uint64_t required = 0;  // pending rows holding neither an exposed nor a reserved slot
    std::uint64_t selected = 0;
    bool over_limit = false;
    bool dirty = false;
};
ExposureCounts exposure_counts(const HostAutomationPanelState& state, const HostExposureView& view);

// The chip first (module: parameters of the selected module), then the
// search text, already lower-cased (service::editor::control_query), against
// the row's label and its target's description.
bool exposure_row_matches(const ExposureRow& row, ControlScope chip, std::optional<std::uint32_t> selected_module,
                          std::string_view query);

enum class ExposureRequestKind : std::uint8_t { Apply = 0, Undo = 1, Redo = 2 };

// What the panel queues; the workbench hands it on to the coordinator.
struct ExposureRequest {
    ExposureRequestKind kind = ExposureRequestKind::Apply;
    SessionRevision revision;
    std::vector<HostTarget> targets;  // Apply: `pending` in row order
    NewTargetPolicy policy = NewTargetPolicy::Automatic;
};

// Where the panel's frame goes: its requests, and the named element rects
// (may be null).
struct HostAutomationOutput {
    std::vector<ExposureRequest>* requests = nullptr;
    vale::workbench::NamedElementList* elements = nullptr;
};

// What the summary block at the top of the panel is given. The view
// coordinator owns that block; `draw_host_automation_summary` is the form the
// panel uses unless it is handed another.
struct SummaryCaptures {
    const HostExposureView* view = nullptr;
    PanelTexts texts;
    ExposureCounts counts;
    bool host_changed = false;
    bool edits_locked = false;
};
// Draws the block, then `body` (disabled while edits are locked).
using SummaryBlock = void (*)(ulvar::gui::Ui& ui, const SummaryCaptures& captures,
                              FunctionRef<void(ulvar::gui::Ui&)> body);
void draw_host_automation_summary(ulvar::gui::Ui& ui, const SummaryCaptures& captures,
                                  FunctionRef<void(ulvar::gui::Ui&)> body);

inline constexpr std::string_view kHostChangedNotice =
    "The host changed. The old choices were cancelled; review the current targets and policy.";

struct HostAutomationFrame {
    const HostExposureView* view = nullptr;
    PanelTexts texts;
    bool edits_locked = false;
    std::optional<std::uint32_t> selected_module;
    float height = 0.0f;  // the inspector pane's available height minus 40
    SummaryBlock summary = &draw_host_automation_summary;
};

// Called by the inspector pane while the Host automation tab is selected.
void draw_host_automation_panel(ulvar::gui::Ui& ui, const HostAutomationFrame& frame, HostAutomationPanelState& state,
                                const HostAutomationOutput& output);

// The module pages ("host.parameters") and this panel ("host.automation");
// a click selects the tab.
void draw_inspector_tabs(ulvar::gui::Ui& ui, const PanelTexts& texts, InspectorTab& tab,
                         vale::workbench::NamedElementList* elements);

// The import variant: the list of a sound about to replace the current one.
struct ImportExposureFrame {
    const std::vector<ExposureRow>* rows = nullptr;
    PanelTexts texts;
    std::uint64_t available = 0;  // free host parameter IDs
    std::optional<std::uint32_t> selected_module;
};
// What the import variant keeps across frames (in the sound import dialog).
struct ImportExposureState {
    TargetSet selection;
    bool expose_later = true;
    std::string search;
    ControlScope chip = ControlScope::All;
};
void draw_import_exposure(ulvar::gui::Ui& ui, const ImportExposureFrame& frame, ImportExposureState& state,
                          vale::workbench::NamedElementList* elements);

}  // namespace orrin::plugin::panels::host_automation
