// The generator checks of the artifacts create: scripted editing sessions on
// the real editor, each comparing the whole design after every edit with one
// built in memory, and leaving its evidence in the artifact folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"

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

// Shows the advanced section of module 7's sequencer panel unless its count
// field "topology:7:count" is already drawn.
AcceptanceStatus reveal_sequence_topology(AcceptanceUi& ui);
// Control sequence ("sequence32"): module 7 expanded to 32 steps, five step
// fields, drags to input 38 and from output 41, a refused shrink to 8;
// "sequence-authoring.json".
AcceptanceStatus control_sequence_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir);
// Switch ("switch16"): module 11 expanded to 16 channels, its two count
// fields, a drag to input 19, a refused shrink to 3; "switch-authoring.json".
AcceptanceStatus switch_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir);
// Sync ("sync-*"): two drags at module 1's last jacks; "sync-authoring.json".
AcceptanceStatus sync_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir);
// Parameter modulation ("parameter-modulation"): a route added, rescaled and
// removed through the parameter modulation window with Undo and Redo, the
// rendered PCM of both scales, a refused mixed cycle and catalog shrink;
// "modulation-authoring.json" and the two PCM files.
AcceptanceStatus modulation_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir, std::uint32_t rate);

}  // namespace orrin::vale::app
