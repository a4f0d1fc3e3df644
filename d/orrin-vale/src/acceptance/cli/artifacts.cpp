/*
 * Produces the acceptance evidence for one named fixture and later replays it. Creation loads the
 * fixture into the editor, saves a baseline, changes one parameter through its numeric field,
 * exercises undo, redo and a batch that must be refused, then renders audio and writes the files
 * with a record of their SHA-256 digests. Replay reads those files back and requires the stored
 * project and a fresh render of the patch to give the same PCM bytes. The fixture id selects the
 * sound, the dedicated check, the node, the parameter and the target value, so those choices have
 * to agree. The creation steps share one AppState and depend on their order.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "orrin/codec/audio/wav.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/preview/audition.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"
#include "orrin/vale/acceptance/acceptance_generators.hpp"
#include "orrin/vale/state/design_commit.hpp"
#include "orrin/vale/state/documents.hpp"
#include "orrin/vale/state/sources.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;
using synth::NodeKindCode;
using synth::ParameterCode;
using synth::ParameterId;

namespace {

constexpr std::string_view kNoEditableNode = "no editable node";
constexpr std::string_view kNoEditableParameter = "no editable physical parameter";

struct SourceRow {
    std::string_view id;
    std::string_view factory;
};
// Two ids share the factory "init", so a factory name does not lead back to a single id.
constexpr SourceRow kSourceRows[] = {
    {"source-scala", "init"},        {"source-absolute", "init"},      {"source-wave", "wavetable-pad"},
    {"source-spectrum", "spectral"}, {"source-sample", "sample-loop"}, {"source-grain", "grain-cloud"},
};

// The view borrows the vector's memory, so the vector must outlive it; encoded_project copies into
// a string before its vector goes away.
std::string_view view_of(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

BoxedError project_error(const synth::PerformanceProjectError& e) { return service::kind_error("Project", e.debug()); }

Result<std::string, BoxedError> encoded_project(const synth::PerformanceProject& project) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<std::uint8_t> bytes, project.encode(), project_error);
    return std::string(view_of(bytes));
}

// A graph fixture is returned at once, without the service lookup. Otherwise the id is translated
// if it has another service name, so "source-wave" looks up "wavetable-pad" and "hold32" looks up
// "sample-hold-bank", while "wavefolder" is looked up as it stands.
Result<synth::Patch, BoxedError> fixture_sound(std::string_view id) {
    std::string_view lookup = id;
    if (const auto factory = source_fixture_kind(id)) lookup = *factory;
    if (std::optional<synth::Patch> graph = graph_fixture_patch(id)) return std::move(*graph);
    if (id == "sequence32") lookup = "control-sequence";
    if (id == "trigger32") lookup = "trigger-delay";
    if (id == "hold32") lookup = "sample-hold-bank";
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::Patch patch, service::fixture_patch(lookup),
                                [](const service::UnknownFixture& e) { return BoxedError::text(e.message()); });
    return patch;
}

// A compile failure is boxed as a sound file error, the same family that read_patch_file failures
// get, so callers report both alike.
Result<synth::compile::CompiledPatchHandle, BoxedError> compile_unlimited(const synth::Patch& patch) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto program, synth::compile::compile_patch(patch, nullptr, nullptr),
                                [](synth::PatchError e) {
                                    return service::box_sound_file_error(service::SoundFileError::patch(std::move(e)));
                                });
    return program;
}

// The dedicated check an id hands over to before the generic steps.
AcceptanceStatus run_dedicated_check(AcceptanceUi& ui, const fs::path& dir, std::string_view id, std::uint32_t rate) {
    // The first match wins, so the "source-" prefix takes precedence over the tests below it.
    if (id.starts_with("source-")) return sources_acceptance_check(ui, dir, id);
    if (graph_fixture_patch(id)) return graph_acceptance_check(ui, dir, id);
    if (id == "hold32") return sample_hold_acceptance_check(ui, dir);
    if (id == "trigger32") return trigger_delay_acceptance_check(ui, dir);
    if (id == "sequence32") return control_sequence_acceptance_check(ui, dir);
    if (id == "switch16") return switch_acceptance_check(ui, dir);
    if (is_sync_fixture(id)) return sync_acceptance_check(ui, dir);
    if (id == "parameter-modulation") return modulation_acceptance_check(ui, dir, rate);
    // An id without a dedicated check counts as success, and the caller goes on with the generic
    // steps.
    return {};
}

AcceptanceStatus save_to(AppState& state, const fs::path& path) {
    // The reason for a failed save is left in state.status, so it has to be read before another
    // action can replace it.
    if (!save_current_sound(state, path)) return fail(BoxedError::text(state.status));
    return {};
}

// Refers to the design that is current at the time of the call. Ask again after an edit instead of
// keeping the reference.
const synth::Patch& design_of(const AppState& state) { return state.edit.current().patch()->document; }

// The pointer leads into design.nodes and is valid as long as that vector lives unchanged; nullptr
// means no node has the id.
const synth::NodeSpec* node_with_id(const synth::Patch& design, std::uint32_t id) {
    for (const synth::NodeSpec& n : design.nodes) {
        if (n.id.value == id) return &n;
    }
    return nullptr;
}

std::string parameter_name(ParameterId id) { return std::string(id.text().view()); }

// JSON has no number for NaN or infinity, so such a value enters the record as the empty
// alternative.
RecordValue finite_or_null(double v) {
    if (!std::isfinite(v)) return std::monostate{};
    return v;
}

// One peak covers the samples of both channels. An empty span gives 0, and a NaN sample is passed
// over because it does not compare greater than the running peak.
double pcm_peak(std::span<const float> samples) {
    float peak = 0.0f;
    for (const float s : samples) {
        const float a = std::fabs(s);
        if (a > peak) peak = a;
    }
    return peak;
}

Result<std::string, BoxedError> read_file(const fs::path& path, std::size_t cap) {
    return read_acceptance_file(path, cap);
}

}  // namespace

AcceptanceStatus apply_design_transaction(AppState& state, std::string_view label,
                                          std::vector<sound_design::SoundEdit> edits) {
    // The editor's own commit: admitted, and handed to a running engine.
    ORRIN_TRY_WITH(commit_design_edit_action(state, label, edits, false, 0), service::box_authoring_error);
    // Reached after a successful commit; a refused one has already returned, without a refresh.
    refresh_after_design_change(state);
    return {};
}

std::optional<std::string_view> source_fixture_kind(std::string_view id) {
    for (const SourceRow& row : kSourceRows) {
        if (row.id == id) return row.factory;
    }
    return std::nullopt;
}

bool is_sync_fixture(std::string_view id) { return id.size() >= 5 && id.starts_with("sync-"); }

// Decides whether acceptance_create_driver renders a baseline, demands changed PCM and writes a
// last-control record. An id added here also needs a record name there, otherwise the artifact
// path would be the folder itself.
bool is_generator_fixture(std::string_view id) {
    return id == "sequence32" || id == "trigger32" || id == "hold32" || id == "parameter-modulation" ||
           id == "wavefolder" || id == "state-variable" || is_sync_fixture(id);
}

// A parameter with equal bounds leaves nothing to change, such as 0 to 0, while a NaN bound still
// counts as a range. Discrete parameters are excluded whatever their bounds.
bool is_editable(const synth::ParameterDescriptor& d) {
    const bool range = d.minimum != d.maximum || std::isnan(d.minimum) || std::isnan(d.maximum);
    return range && d.scale != synth::ParameterScale::Discrete;
}

namespace {

std::span<const synth::ParameterDescriptor> descriptors_of(const synth::NodeSpec& node) {
    return synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(node.kind));
}

bool has_editable(const synth::NodeSpec& node) {
    for (const auto& d : descriptors_of(node)) {
        if (is_editable(d)) return true;
    }
    return false;
}

// Node order decides, not the order of the kinds: a node of the last listed kind wins if it stands
// before a node of the first.
const synth::NodeSpec* first_of_kinds(const synth::Patch& design, std::initializer_list<NodeKindCode> kinds) {
    for (const synth::NodeSpec& n : design.nodes) {
        for (const NodeKindCode k : kinds) {
            if (n.kind.code() == k) return &n;
        }
    }
    return nullptr;
}

}  // namespace

// Ids with a fixed target come first, then the "64" suffix, then the general rule. The fixed node
// numbers depend on how the fixtures number their nodes. The node is returned as a copy, so it
// stays usable after the design is edited.
Result<synth::NodeSpec, BoxedError> choose_edit_node(const synth::Patch& design, std::string_view id, bool sync,
                                                     bool parameter_modulation) {
    const synth::NodeSpec* found = nullptr;
    if (id == "state-variable") {
        found = first_of_kinds(design, {NodeKindCode::StateVariableFilter});
    } else if (id == "wavefolder") {
        found = first_of_kinds(design, {NodeKindCode::Wavefolder});
    } else if (sync || parameter_modulation) {
        found = node_with_id(design, 1);
    } else if (id == "sequence32" || id == "trigger32" || id == "hold32") {
        found = node_with_id(design, 7);
    } else if (id == "switch16") {
        found = node_with_id(design, 11);
    } else if (id.ends_with("64")) {
        // Each of these fixtures is edited at its first node of one of these three kinds, wherever
        // it stands in the design.
        found = first_of_kinds(design,
                               {NodeKindCode::Additive, NodeKindCode::FunctionGenerator, NodeKindCode::SpectralMorph});
    } else {
        // For the remaining ids, the first node with at least one editable parameter is taken.
        for (const synth::NodeSpec& n : design.nodes) {
            if (has_editable(n)) {
                found = &n;
                break;
            }
        }
    }
    if (found == nullptr) return fail(acceptance_error(kNoEditableNode));
    return *found;
}

// Must be given the same id and flags as choose_edit_node, because the named parameters below are
// looked up in the catalog of the node it picked.
Result<synth::ParameterDescriptor, BoxedError> choose_edit_parameter(const synth::NodeSpec& node, std::string_view id,
                                                                     bool sync, bool parameter_modulation) {
    const auto key = synth::parameter_catalog::key_of(node.kind);
    // A parameter missing from the node kind's catalog gives an error here instead of a null
    // dereference. The named choices are not passed through is_editable.
    const auto by_id = [&](ParameterId p) -> Result<synth::ParameterDescriptor, BoxedError> {
        const synth::ParameterDescriptor* d = synth::parameter_catalog::descriptor(key, p);
        if (d == nullptr) return fail(acceptance_error(kNoEditableParameter));
        return *d;
    };
    if (id == "wavefolder") return by_id(ParameterCode::Drive);
    if (id == "state-variable") return by_id(ParameterCode::Quality);
    if (parameter_modulation) return by_id(ParameterId(ParameterCode::PartialReleaseCurve, 63));
    if (sync) return by_id(ParameterCode::PhaseModDepth);
    if (id == "hold32") return by_id(ParameterId(ParameterCode::CaptureGain, 31));
    if (id == "trigger32") return by_id(ParameterId(ParameterCode::TriggerLevel, 31));
    if (id == "switch16") return by_id(ParameterId(ParameterCode::ChannelGain, 15));
    if (id == "sequence32") return by_id(ParameterId(ParameterCode::StageValue3, 31));
    const auto rows = synth::parameter_catalog::descriptors(key);
    if (id.ends_with("64")) {
        // Walks backwards to take the last editable row, whereas the general case below takes the
        // first.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (is_editable(*it)) return *it;
        }
        return fail(acceptance_error(kNoEditableParameter));
    }
    // Fine is preferred to whatever editable row comes first, and edit_target_value has a fixed
    // target to match it.
    if (const synth::ParameterDescriptor* fine = synth::parameter_catalog::descriptor(key, ParameterCode::Fine)) {
        return *fine;
    }
    for (const auto& d : rows) {
        if (is_editable(d)) return d;
    }
    return fail(acceptance_error(kNoEditableParameter));
}

// The fixed targets 7.125, 0.625 and 37.25 are exact in binary32. Tests on the id come before the
// test on the parameter, so the named fixtures keep their value whatever the descriptor says.
float edit_target_value(std::string_view id, bool sync, const synth::ParameterDescriptor& descriptor) {
    if (id == "wavefolder") return 7.125f;
    if (sync || id == "hold32" || id == "trigger32" || id == "sequence32") return 0.625f;
    if (descriptor.parameter == ParameterId(ParameterCode::Fine)) return 37.25f;
    // The general target lies five eighths of the way up the range: with bounds 20 and 100 the
    // span is 80, the share 50 and the target 70.
    const float span = descriptor.maximum - descriptor.minimum;
    const float share = span * 0.625f;
    return descriptor.minimum + share;
}

// Without a precision, to_chars gives the shortest digits that read back as the same float, so the
// typed text loses nothing; 37.25 becomes "37.25". The fixed format avoids an exponent, and 64
// characters are enough even for the largest float with its 39 digits.
std::string shortest_fixed_text(float value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    return {buffer, end};
}

// Binds the driver to a fresh default state; a caller with its own AcceptanceUi can call the
// driver directly.
AcceptanceStatus acceptance_create(const fs::path& dir, std::string_view id, std::uint32_t rate,
                                   std::string_view quality) {
    AcceptanceUi ui = AcceptanceUi::attach_context(app_state_default());
    return acceptance_create_driver(ui, dir, id, rate, quality);
}

AcceptanceStatus acceptance_create_driver(AcceptanceUi& ui, const fs::path& dir, std::string_view id,
                                          std::uint32_t rate, std::string_view quality) {
    // Tested before any compiling or writing, so a wrong quality leaves neither a folder nor a
    // changed state behind.
    if (quality != "X1" && quality != "X2" && quality != "X4") {
        return fail(acceptance_error("expected X1, X2 or X4"));
    }
    const bool generator = is_generator_fixture(id);
    const bool sync = is_sync_fixture(id);
    const bool modulation = id == "parameter-modulation";
    ORRIN_ASSIGN_OR_RETURN(const synth::Patch fixture, fixture_sound(id));
    // The compiled program is discarded; this call is here so that a fixture that does not compile
    // fails before the folder is made.
    ORRIN_TRY(compile_unlimited(fixture));
    ORRIN_TRY(make_acceptance_folder(dir));

    AppState& state = ui.state();
    ORRIN_TRY_WITH(commit_design_change(state.edit, "Acceptance fixture", fixture), service::box_authoring_error);
    refresh_after_design_change(state);
    ui.settle();
    // Runs with the fixture committed but before the baseline is saved, so any design change the
    // check leaves behind becomes part of the baseline.
    ORRIN_TRY(run_dedicated_check(ui, dir, id, rate));

    ORRIN_TRY(save_to(state, dir / out::kBaselinePatch));
    // Keeps the document as it was before the edit; the undo check and the "before" value both
    // compare against it.
    const sound_design::SoundDocument baseline = state.edit.current();
    std::string baseline_pcm;
    // The baseline is rendered before the edit, at the same rate as the later render, so that a
    // difference in PCM can come from the edit alone.
    if (generator) {
        ORRIN_ASSIGN_OR_RETURN(const auto program, compile_unlimited(baseline.patch()->document));
        ORRIN_ASSIGN_OR_RETURN(const service::Audition render, service::render_audition_checked(program, rate));
        baseline_pcm = pcm_le_bytes(render.samples);
        ORRIN_TRY(write_acceptance_artifact(dir / out::kBaselinePreview, baseline_pcm));
    }

    ORRIN_ASSIGN_OR_RETURN(const synth::NodeSpec node, choose_edit_node(design_of(state), id, sync, modulation));
    ORRIN_ASSIGN_OR_RETURN(const synth::ParameterDescriptor descriptor,
                           choose_edit_parameter(node, id, sync, modulation));
    const float target = edit_target_value(id, sync, descriptor);
    const std::uint64_t descriptor_count = descriptors_of(node).size();
    const std::string name = parameter_name(descriptor.parameter);

    ORRIN_TRY(acceptance_step(ui.open_graph_node(node.id.value)));
    // Narrows the panel to the one parameter and settles, so the filtered view is in place before
    // the widget is looked up.
    state.panels.sound_view.graph.parameter_filter = name;
    ui.settle();
    // The sequencer's step fields are drawn only with its advanced section shown.
    if (id == "sequence32") ORRIN_TRY(reveal_sequence_topology(ui));
    // Element key built from node and parameter: for node 7 it starts with "parameter:7:" and ends
    // with the parameter's name.
    const std::string widget = "parameter:" + std::to_string(node.id.value) + ":" + name;
    const UiElement element = ui.find_element(widget);
    ORRIN_TRY_WITH(element, BoxedError::text);
    // Kept now because the create record names the widget that was used.
    const std::uint64_t widget_id = element->widget_id;
    ORRIN_TRY(acceptance_step(ui.submit_text(widget, shortest_fixed_text(target))));
    // The row's edit is prepared by the background job.
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));

    // The design is fetched again, after the worker has finished, to see the committed edit. The
    // stored value must equal the binary32 target exactly, and a parameter with no stored value
    // fails too.
    const synth::NodeSpec* edited_node = node_with_id(design_of(state), node.id.value);
    const std::optional<synth::MappingValue> stored =
        edited_node != nullptr ? edited_node->parameters.get(descriptor.parameter) : std::nullopt;
    if (!stored || *stored != synth::MappingValue::binary32(target)) {
        return fail(acceptance_error("actual numeric widget did not commit the physical value"));
    }

    const sound_design::SoundDocument edited = state.edit.current();
    // Saving moves the savepoint to the edited document. The undo and redo checks below depend on
    // that.
    ORRIN_TRY(save_to(state, dir / out::kEditedPatch));
    ORRIN_TRY(acceptance_step(ui.click_element("menu-edit")));
    ORRIN_TRY(acceptance_step(ui.click_element("undo")));
    // Undo must bring back the baseline content and also leave the savepoint, which now lies on
    // the edited document.
    if (state.edit.current().digest() != baseline.digest() || state.edit.is_at_savepoint()) {
        return fail(acceptance_error("actual Undo did not restore the baseline"));
    }
    ORRIN_TRY(acceptance_step(ui.click_element("menu-edit")));
    ORRIN_TRY(acceptance_step(ui.click_element("redo")));
    // Redo is the mirror image: the edited content is back and the editor stands on its savepoint
    // again.
    if (state.edit.current().digest() != edited.digest() || !state.edit.is_at_savepoint()) {
        return fail(acceptance_error("actual Redo did not restore the savepoint"));
    }
    // The rename comes after the undo and redo checks, so it adds no history step between them.
    // The file is then saved again, so the patch on disk carries the new name.
    ORRIN_TRY(acceptance_step(ui.submit_text("patch-name", "Orrin Vale · " + std::string(id) + " · 验收")));
    ORRIN_TRY(save_to(state, dir / out::kEditedPatch));

    const sound_design::SoundDocument renamed = state.edit.current();
    const std::uint64_t revision = state.edit.revision();
    // The cable starts at node 4294967295, the largest 32-bit id, which the design is not expected
    // to contain, so adding it has to fail.
    synth::Cable orphan;
    orphan.from = {synth::NodeId{4294967295u}, 0};
    orphan.to = {design_of(state).output, 0};
    // The rename stands first and the bad cable second, so a batch applied halfway would show up
    // as a changed digest.
    const auto refused = apply_design_transaction(
        state, "Invalid batch",
        {sound_design::edits::Rename{"Must not commit"}, sound_design::edits::AddCable{orphan}});
    // Content, revision and savepoint are all compared, since a commit that was made and then
    // rolled back could restore the content and still move the revision.
    if (refused || state.edit.current().digest() != renamed.digest() || state.edit.revision() != revision ||
        !state.edit.is_at_savepoint()) {
        return fail(acceptance_error("invalid batch changed authoritative state"));
    }

    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::Patch reread, service::read_patch_file(dir / out::kEditedPatch),
                                service::box_sound_file_error);
    // Compares the whole document, not just the edited parameter, so anything lost in writing or
    // reading is caught.
    if (reread != renamed.patch()->document) return fail(acceptance_error("saved patch differs after compiler reload"));

    // Renders the patch held by the editor; acceptance_replay later renders the one from the file
    // and expects the same bytes.
    ORRIN_ASSIGN_OR_RETURN(const service::Audition render,
                           service::render_audition_checked(state.edit.current().patch(), rate));
    const std::string pcm = pcm_le_bytes(render.samples);
    if (generator) {
        // Equal PCM would mean that the edit was stored but did not reach the sound.
        if (pcm == baseline_pcm) return fail(acceptance_error("edited physical control changed no PCM"));
        // The last-control record.
        std::string record_name;
        if (sync) record_name = out::kSyncLastControl;
        if (modulation) record_name = out::kModulationLastControl;
        if (id == "wavefolder") record_name = out::kWavefolderLastControl;
        if (id == "state-variable") record_name = out::kStateVariableLastControl;
        if (id == "hold32") record_name = out::kHoldLastControl;
        if (id == "trigger32") record_name = out::kTriggerLastControl;
        if (id == "sequence32") record_name = out::kSequenceLastControl;
        const synth::NodeSpec* before_node = node_with_id(baseline.patch()->document, node.id.value);
        const auto before_value =
            before_node != nullptr ? before_node->parameters.get(descriptor.parameter) : std::nullopt;
        // A node without a stored value for this parameter was playing the descriptor's default,
        // so that is recorded as the value before the edit.
        const double before = before_value ? before_value->widened() : static_cast<double>(descriptor.default_value);
        const AcceptanceRecord last{
            {"actual_pcm_changed", true},
            {"after", static_cast<double>(target)},
            {"baseline_pcm_sha256", service::sha256_hex(baseline_pcm)},
            {"before", finite_or_null(before)},
            {"edited_pcm_sha256", service::sha256_hex(pcm)},
            {"parameter", name},
            {"subjective_listening", false},
        };
        ORRIN_TRY(write_acceptance_artifact(dir / record_name, record_pretty(last)));
    }

    ORRIN_TRY(write_acceptance_artifact(dir / out::kPreviewPcm, pcm));
    ORRIN_TRY(write_acceptance_wav(dir / out::kPreviewWav, rate, render.samples));
    ORRIN_ASSIGN_OR_RETURN(const std::string project, encoded_project(render.project));
    ORRIN_TRY(write_acceptance_artifact(dir / out::kPreviewProject, project));

    // The digest is taken from the bytes on disk, because those are what acceptance_replay reads
    // and hashes.
    ORRIN_ASSIGN_OR_RETURN(const std::string patch_bytes, read_file(dir / out::kEditedPatch, kPatchArtifactCap));
    // The flags can be plain true because each failed check above has already returned. Samples
    // hold two channels, so 96000 samples are recorded as 48000 frames.
    const RecordTree create{
        {"actual_numeric_widget", RecordValue{true}},
        {"actual_undo_redo", RecordValue{true}},
        {"applied_commands", RecordValue{static_cast<std::uint64_t>(render.project.take().commands().size())}},
        {"atomic_rejection", RecordValue{true}},
        {"compiler_reload", RecordValue{true}},
        {"edited_parameter", AcceptanceRecord{{"id", name},
                                              {"node", static_cast<std::uint64_t>(node.id.value)},
                                              {"physical_value", static_cast<double>(target)},
                                              {"widget_id", widget_id}}},
        {"factory", RecordValue{std::string(id)}},
        {"frames", RecordValue{static_cast<std::uint64_t>(render.samples.size() / 2)}},
        {"parameters_in_selected_node", RecordValue{descriptor_count}},
        {"patch_sha256", RecordValue{service::sha256_hex(patch_bytes)}},
        {"pcm_sha256", RecordValue{service::sha256_hex(pcm)}},
        {"peak", finite_or_null(pcm_peak(render.samples))},
        {"project_sha256", RecordValue{service::sha256_hex(project)}},
        {"quality", RecordValue{std::string(quality)}},
        {"rate", RecordValue{static_cast<std::uint64_t>(rate)}},
    };
    // Published last, so by then the files it describes have been written.
    return publish_record_tree(dir / out::kCreateRecord, create);
}

// Needs a folder filled by acceptance_create, and works from its files without any UI or editor
// state.
AcceptanceStatus acceptance_replay(const fs::path& dir) {
    ORRIN_ASSIGN_OR_RETURN(const CreateRecord record, CreateRecord::read(dir));
    ORRIN_ASSIGN_OR_RETURN(const std::string patch_bytes, read_file(dir / out::kEditedPatch, kPatchArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes, read_file(dir / out::kPreviewProject, kProjectArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm, read_file(dir / out::kPreviewPcm, kProjectArtifactCap));
    // Digests are compared before anything is decoded, so a changed file is reported by name and
    // not as a decoding or PCM error.
    ORRIN_TRY(record.check_digest("patch_sha256", patch_bytes, "patch hash differs"));
    ORRIN_TRY(record.check_digest("project_sha256", project_bytes, "project hash differs"));
    ORRIN_TRY(record.check_digest("pcm_sha256", pcm, "PCM hash differs"));

    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::Patch patch, service::read_patch_file(dir / out::kEditedPatch),
                                service::box_sound_file_error);
    ORRIN_ASSIGN_OR_RETURN_WITH(const auto project, synth::PerformanceProject::decode(bytes_of(project_bytes)),
                                project_error);
    ORRIN_ASSIGN_OR_RETURN(const service::PreviewPcm replayed, service::replay_preview(project));
    // First route to the sound: the stored project is replayed and must give the stored PCM byte
    // for byte.
    if (pcm_le_bytes(replayed.samples) != pcm) return fail(acceptance_error("portable project PCM differs"));

    ORRIN_ASSIGN_OR_RETURN(const auto program, compile_unlimited(patch));
    // Second route: the patch file is compiled and rendered anew, at the sample rate stored in the
    // project.
    ORRIN_ASSIGN_OR_RETURN(const service::Audition fresh,
                           service::render_audition_checked(program, project.take().metadata().sample_rate));
    if (pcm_le_bytes(fresh.samples) != pcm) return fail(acceptance_error("fresh patch capture PCM differs"));
    ORRIN_ASSIGN_OR_RETURN(const std::string fresh_project, encoded_project(fresh.project));
    ORRIN_ASSIGN_OR_RETURN(const std::string decoded_project, encoded_project(project));
    // Two separate demands: a fresh render must encode to the stored project bytes, and decoding
    // followed by encoding must reproduce them as well.
    if (fresh_project != project_bytes || decoded_project != project_bytes) {
        return fail(acceptance_error("portable project re-encoding differs"));
    }

    // Factory, quality and rate are carried over from the create record, while the frame count and
    // the PCM digest are worked out again here.
    const AcceptanceRecord replay{
        {"exact_fresh_patch_pcm", true},
        {"exact_project_bytes", true},
        {"exact_project_pcm", true},
        {"factory", record.value("factory")},
        {"frames", static_cast<std::uint64_t>(replayed.samples.size() / 2)},
        {"pcm_sha256", service::sha256_hex(pcm)},
        {"quality", record.value("quality")},
        {"rate", record.value("rate")},
    };
    return publish_record(dir / out::kReplayRecord, replay);
}

}  // namespace orrin::vale::app
