// The generic artifacts acceptance: one fixture sound edited through the real
// editor headless (a typed physical value, Undo and Redo, a refused batch, a
// checked reload) and rendered to PCM and a portable project; its replay in a
// fresh process; and the sources check some fixture ids run first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"

namespace orrin::vale::app {

// The factory sound a "source-" id edits; none for any other id.
std::optional<std::string_view> source_fixture_kind(std::string_view id);

// "sequence32", "trigger32", "hold32", "parameter-modulation", "wavefolder",
// "state-variable", or "sync-" followed by anything.
bool is_generator_fixture(std::string_view id);
bool is_sync_fixture(std::string_view id);

// Editable: a range of more than one value (or a NaN bound), not discrete.
bool is_editable(const synth::ParameterDescriptor& descriptor);

// The node, parameter and value the create edits, by the fixture id's rows.
Result<synth::NodeSpec, service::BoxedError> choose_edit_node(const synth::Patch& design, std::string_view id,
                                                              bool sync, bool parameter_modulation);
Result<synth::ParameterDescriptor, service::BoxedError> choose_edit_parameter(const synth::NodeSpec& node,
                                                                              std::string_view id, bool sync,
                                                                              bool parameter_modulation);
float edit_target_value(std::string_view id, bool sync, const synth::ParameterDescriptor& descriptor);
// The shortest text that reads back as `value`, never with an exponent.
std::string shortest_fixed_text(float value);

// `edits` applied as one transaction under `label` and committed; a refusal
// changes nothing.
AcceptanceStatus apply_design_transaction(AppState& state, std::string_view label,
                                          std::vector<sound_design::SoundEdit> edits);

AcceptanceStatus acceptance_create(const std::filesystem::path& dir, std::string_view id, std::uint32_t rate,
                                   std::string_view quality);
AcceptanceStatus acceptance_create_driver(AcceptanceUi& ui, const std::filesystem::path& dir, std::string_view id,
                                          std::uint32_t rate, std::string_view quality);
AcceptanceStatus acceptance_replay(const std::filesystem::path& dir);

// A record some of whose members are records or arrays of records; written
// with every object's keys in ascending byte order.
using RecordMember = std::variant<RecordValue, AcceptanceRecord, std::vector<AcceptanceRecord>>;
using RecordTree = std::map<std::string, RecordMember, std::less<>>;
Result<std::string, service::BoxedError> record_tree_text(const RecordTree& tree, bool pretty);
// Pretty to `path` (created or truncated), then compact and a line feed to `out`.
AcceptanceStatus publish_record_tree(const std::filesystem::path& path, const RecordTree& tree,
                                     std::FILE* out = stdout);

// ---- The sources check ----

// Pumps the authoring worker (1 ms apart, 30 s at most) while a job runs;
// then the status must begin "Design validated", else it is the error.
UiStatus wait_source_worker(AcceptanceUi& ui);
// Writes its inputs into "inputs" of the folder and imports them through the
// real source import; any other id only makes "inputs".
AcceptanceStatus sources_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir, std::string_view id);

// The authored inputs, as the check writes them.
std::vector<float> periodic_frames_signal();
std::string spectral_frames_json();

}  // namespace orrin::vale::app
