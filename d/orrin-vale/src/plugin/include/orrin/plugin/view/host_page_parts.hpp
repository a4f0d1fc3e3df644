// The host page's drawing parts over the real panels: the host status strip,
// the page placeholder, the plug-in workbench and the sound import dialog.
// Their requests leave the frame as `PageAction`s in drawing order.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/plugin/panels/frame/workbench.hpp"
#include "orrin/plugin/panels/sound_import/dialog.hpp"
#include "orrin/plugin/view/host_page.hpp"
#include "orrin/plugin/view/panels/host_panels.hpp"
#include "orrin/service/editor/wire/diagnostics/collector.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::plugin::view {

inline constexpr std::string_view kPagePlaceholderId = "host-page-placeholder";
inline constexpr std::string_view kPagePlaceholderText = "Waiting for the host document.";

// The host actions menu's "Reload": the host's actual state, local history reset.
struct ReloadFromHost {};
using PageAction =
    std::variant<plugin::panels::frame::WorkbenchRequest, plugin::panels::sound_import::ImportAction, ReloadFromHost>;

// What the view keeps of the page between frames.
struct HostPageMemory {
    plugin::panels::frame::WorkbenchState workbench;
    plugin::panels::frame::WorkbenchOutput output;  // its storage is reused
    plugin::panels::sound_import::SoundImportDialog import_dialog;
    vale::workbench::NamedElementList elements;  // the last frame's, in drawing order
};

// What the page draws from, lent for one frame.
struct HostPageSources {
    const sound_design::EditSession* edits = nullptr;  // the editor session's; none without one
    std::string_view status;
    bool can_undo = false;
    bool can_redo = false;
    std::optional<plugin::panels::frame::HostExposureView> exposure;
    // The open import: the stamp its actions carry back, the candidate.
    std::uint64_t import_stamp = 0;
    const plugin::panels::sound_import::ImportCandidate* import_candidate = nullptr;
    bool import_preparing = false;
    // Why the last preparation gave no candidate; empty when none failed.
    std::string_view import_message;
    // The candidate's exposure counts for the automation summary; the
    // required IDs come from the dialog's selection.
    panels::ImportSummary import_summary;
    // The session's sound and output effects with the host's values laid
    // over them; the session's own without them.
    const synth::Patch* shown_patch = nullptr;
    const fx::EffectDocument* shown_effects = nullptr;
    // What this view's Watch pane (the live-signal window) shows.
    const vale::views::SignalsObservation* watch = nullptr;
    // What the registry's panes watch, for the window to take over.
    const vale::views::HostSelection* watch_selection = nullptr;
    // The last render diagnostics the host answered, for the host actions
    // menu's head, and the session's revision its events are read against.
    const service::editor::CollectedRenderDiagnostics* diagnostics = nullptr;
    std::optional<synth_host::SessionRevision> session_revision = std::nullopt;
    // The last render diagnostics poll failed.
    bool diagnostics_unavailable = false;
    // The processor's output scope of the last render diagnostics answer.
    const service::editor::OutputScope* output_scope = nullptr;
};

// Draws into `ui`, the page's region; one instance per frame.
class WorkbenchPageParts final : public HostPageParts<PageAction> {
public:
    WorkbenchPageParts(ulvar::gui::Ui& ui, HostPageMemory& memory, const HostPageSources& sources)
        : ui_(ui), memory_(memory), sources_(sources) {}

    // True when input reached the frame (the view then filters clipboard
    // events); the workbench's own upkeep runs inside its frame.
    bool input_step() override;
    void layout_with_status(std::optional<double> host_rate, std::vector<PageAction>& actions) override;
    void draw_placeholder() override;
    void draw_workbench(const HostWorkbenchContext& context, std::vector<PageAction>& actions) override;
    void draw_import_panel(std::vector<PageAction>& actions) override;

private:
    ulvar::gui::Ui& ui_;
    HostPageMemory& memory_;
    const HostPageSources& sources_;
};

}  // namespace orrin::plugin::view
