// The latest source failure that stopped sound rendering, as the worker shows
// it: only while the render still reports it as current.
#pragma once

#include <optional>
#include <string>

#include "orrin/synth/output/source_diagnostics.hpp"

namespace orrin::service {

// Pops up to 8 diagnostics into `held` (the newest numbered wins), then
// returns it when the render's status word names it as current.
std::optional<synth::SourceDiagnostic> take_current_diagnostic(std::optional<synth::SourceDiagnostic>& held,
                                                               synth::SourceDiagnosticShared& ring) noexcept;

// "Sound rendering stopped at source frame F after R/Q frames: " and the
// failure. A diagnostic without a failure stops the process.
std::string diagnostic_text(const synth::SourceDiagnostic& diagnostic);

}  // namespace orrin::service
