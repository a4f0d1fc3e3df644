// What the generator checks share: the step helpers and the evidence file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"

namespace orrin::vale::app::generators {

// A fixed failure text of a check.
AcceptanceStatus check_failed(std::string_view text);
AcceptanceStatus click_each(AcceptanceUi& ui, std::initializer_list<std::string_view> ids);

const synth::Patch& current_design(const AppState& state);
std::uint64_t current_revision(const AppState& state);

// The cable a drag from output `from_port` of `from` to input `to_port` of
// `to` appends: scale 1 and offset 0 in binary32.
synth::Cable dragged_cable(std::uint32_t from, std::uint8_t from_port, std::uint32_t to, std::uint8_t to_port);

// The canonical name of a parameter ("capture_gain_32").
std::string parameter_id_text(synth::ParameterId id);

// S0: the selected module (when given), the virtual screen, the graph opened on `module`.
AcceptanceStatus prepare_graph(AcceptanceUi& ui, std::optional<std::uint32_t> selected, ulvar::gui::Vec2 screen,
                               std::uint32_t module);

// The texts S1 fails with.
struct ExpansionTexts {
    std::string_view expansion;
    std::string_view undo;
    std::string_view redo;
};
// S1: `count` typed into the module's topology field must give `baseline`
// with only that module's kind changed to `expanded_kind`, and Undo and Redo
// must move between the two. The expanded design is the result.
Result<synth::Patch, service::BoxedError> expand_with_undo_redo(AcceptanceUi& ui, std::uint32_t module,
                                                                std::uint32_t count, synth::NodeKind expanded_kind,
                                                                const ExpansionTexts& texts);

struct DragEntry {
    std::string_view from;
    std::string_view to;
    synth::Cable cable;
};
// S2: each drag must append its cable to `expected`, which keeps them.
AcceptanceStatus drag_cables(AcceptanceUi& ui, synth::Patch& expected, std::span<const DragEntry> table,
                             std::string_view prefix);

// S3's test: the design is `expected` and the revision is still `revision`.
bool unchanged(const AppState& state, const synth::Patch& expected, std::uint64_t revision);

// S4: `text` typed into the parameter's field on `module` must be stored as
// that text read as binary32. `reveal` runs between the settle and the typing.
using RevealStep = AcceptanceStatus (*)(AcceptanceUi&);
AcceptanceStatus commit_physical_widget(AcceptanceUi& ui, std::uint32_t module, synth::ParameterId parameter,
                                        std::string_view text, std::string_view failure, RevealStep reveal = nullptr);

// Diagnostic forms inside long failure texts: a cable in the patch
// document's compact form, a cable list as a JSON array, an element's id,
// widget and rectangles.
std::string cable_text(const synth::Cable& cable);
std::string cables_text(std::span<const synth::Cable> cables);
std::string element_text(const AcceptanceElement& element);
// The element's entry in the last frame; a missing one is the driver's error.
Result<AcceptanceElement, service::BoxedError> element_entry(const AcceptanceUi& ui, std::string_view id);

// One evidence member: integers, JSON floats, texts, integer arrays and
// cables in the patch document's form.
using EvidenceValue =
    std::variant<bool, std::uint64_t, double, std::string, std::vector<std::uint64_t>, std::vector<synth::Cable>>;
using Evidence = std::map<std::string, EvidenceValue, std::less<>>;
// Two-space pretty, keys in byte order, no final line feed; the file is
// created or truncated.
std::string evidence_text(const Evidence& evidence);
AcceptanceStatus write_evidence(const std::filesystem::path& path, const Evidence& evidence);

// The expand, drag and refused-shrink family of bank checks on module 7.
struct BankCheck {
    synth::NodeKind expanded_kind;
    ExpansionTexts expansion;
    std::string_view drag_prefix;
    std::span<const DragEntry> drags;
    std::string_view shrink_failure;
    synth::ParameterId widget_parameter;
    std::string_view widget_failure;
    std::string_view evidence_file;
    // The check's own members beside the shared ones.
    Evidence evidence;
};
AcceptanceStatus bank_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir, const BankCheck& bank);

}  // namespace orrin::vale::app::generators
