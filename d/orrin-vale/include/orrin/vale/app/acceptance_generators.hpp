// The generator checks of the artifacts create: scripted editing sessions on
// the real editor, each comparing the whole design after every edit with one
// built in memory, and leaving its evidence in the artifact folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/vale/app/acceptance_protocol.hpp"
#include "orrin/vale/app/acceptance_ui.hpp"

namespace orrin::vale::app {

// The graph fixtures "graph-cv", "graph-audio" and "graph-feedback": three
// modules, no cables or macros, module 3 the output. None for any other name.
std::optional<synth::Patch> graph_fixture_patch(std::string_view name);

// Waits for the authoring worker; the status must then begin "Design
// validated", else the status is the error.
UiStatus wait_validated_design(AcceptanceUi& ui);

// Cable editing on the graph canvas for one graph fixture; writes
// "graph-authored.bnpatch" and "graph-authoring.json" into `dir`.
AcceptanceStatus graph_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir, std::string_view fixture);

// Sample and hold, and trigger delay: module 7 expanded to 32 channels with
// Undo and Redo, cables dragged to its last jacks, a refused shrink to 2 and
// its last level field; "hold-authoring.json" / "trigger-authoring.json".
AcceptanceStatus sample_hold_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir);
AcceptanceStatus trigger_delay_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir);

}  // namespace orrin::vale::app
