// The host panel's render diagnostics section: drawn only when the held
// snapshot has something to report (or the last poll failed), a one-line
// verdict about the current sound and the retained render events newest
// first, each with a way to copy its details. Its texts are fixed English
// except the preparing notice, which the catalog translates. Nothing is kept
// between frames but the GUI's own open state of the event list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orrin/service/editor/wire/diagnostics/collector.hpp"
#include "orrin/synth/render/source_error.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::plugin::diagnostics {

using service::editor::CollectedRenderDiagnostics;
using synth_host::RenderFaultEvent;
using synth_host::SessionRevision;

// The section's group; the health line and each event's copy button are
// recorded under "host-render-diagnostics:health" and
// "host-render-event:{ordinal}:copy".
inline constexpr std::string_view kRenderDiagnosticsElement = "host-render-diagnostics";
inline constexpr std::string_view kPreparingNoticeKey = "Preparing the sound. Your current sound keeps playing.";

// The host panel's entry, every frame: the held snapshot (null when none was
// ever held), the editor session's revision (none without a session) and
// whether the last poll failed. `elements` may be null.
void render_diagnostics_section(ulvar::gui::Ui& ui, const CollectedRenderDiagnostics* snapshot,
                                std::optional<SessionRevision> current, bool unavailable,
                                vale::workbench::NamedElementList* elements = nullptr);
void render_diagnostics_body(ulvar::gui::Ui& ui, const CollectedRenderDiagnostics& snapshot,
                             std::optional<SessionRevision> current, bool unavailable,
                             vale::workbench::NamedElementList* elements);
void render_event_list(ulvar::gui::Ui& ui, const CollectedRenderDiagnostics& snapshot,
                       std::optional<SessionRevision> current, vale::workbench::NamedElementList* elements);

// The event's scope is the current revision, the installed and the latest
// admitted one.
bool belongs_to_current_sound(const RenderFaultEvent& event, const CollectedRenderDiagnostics& snapshot,
                              std::optional<SessionRevision> current) noexcept;

// "{Node n | Source} · {completed}/{requested} frames". The event must carry
// its fault (every checked snapshot's do; stops the process otherwise).
std::string fault_summary(const RenderFaultEvent& event);
// A few words for the cause, for the health line.
std::string_view cause_words(const RenderFaultEvent& event);
// "track 0 generation 2 at host offset 16: instrument render failed[ at voice
// v][ at node n][ at lane l]: " and the cause's own text.
std::string fault_text(const synth_host::RenderFault& fault);
// The cause as the instrument source reported it, for its text.
synth::InstrumentSourceError source_error_of(const synth_host::FaultCause& cause);
// The five lines "Copy event details" puts on the clipboard, joined by line
// feeds without a final one.
std::string event_details(const RenderFaultEvent& event);
// "SessionRevision { owner: 7, number: 3 }".
std::string session_revision_debug(SessionRevision revision);
// "RenderWork { source_frames: 0, candidate_panels: 0, ... }" with its 34
// fields, `overflowed` after `derivative_anchor_fallbacks`.
std::string render_work_debug(const synth_host::RenderWork& work);

// The host sound-source panel's label while a sound is being prepared.
ulvar::gui::Response preparing_notice(ulvar::gui::Ui& ui, const ulvar::kit::Catalog& catalog);

}  // namespace orrin::plugin::diagnostics
