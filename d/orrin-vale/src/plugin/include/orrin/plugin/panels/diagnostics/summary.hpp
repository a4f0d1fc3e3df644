// The head of the host render diagnostics popup: what the editor last learned
// from the processor (the installed session and the admitted revision), then
// only what is missing or lost (render receipts, events outside the retained
// history, exhausted diagnostic identities), then the retained events in a
// scroll area. Fixed English texts; counts in full decimal.
#pragma once

#include <optional>

#include "orrin/service/editor/wire/diagnostics/collector.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::plugin::panels::diagnostics {

using service::editor::CollectedRenderDiagnostics;
using synth_host::SessionRevision;

inline constexpr float kSummaryMaxWidth = 480.0f;
inline constexpr float kEventListMaxHeight = 240.0f;

// `current` is the editor session's revision (none without a session), for
// the event list; `elements` may be null.
void diagnostics_summary(ulvar::gui::Ui& ui, const CollectedRenderDiagnostics& snapshot,
                         std::optional<SessionRevision> current, vale::workbench::NamedElementList* elements = nullptr);

}  // namespace orrin::plugin::panels::diagnostics
