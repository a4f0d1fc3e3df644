/*
 * Drives the graph canvas with clicks, drags and typed values, and compares the open document with
 * an expected patch as the edits go on. graph_fixture_patch builds a three-module patch without
 * cables for a fixture name, and graph_acceptance_check picks its middle group of edits by the
 * same three names. The steps share the one document in the UI state, so their order matters:
 * cable numbers in widget ids are positions that earlier drags created. The final patch is saved,
 * read back and compared before the evidence is written.
 */
#include <string>

#include "orrin/service/performance/sound_files.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/acceptance/acceptance_generators.hpp"
#include "orrin/vale/state/documents.hpp"
#include "steps.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using synth::NodeKind;
using namespace generators;

namespace {

synth::NodeSpec graph_module(std::uint32_t id, NodeKind kind) {
    synth::NodeSpec node;
    node.id = synth::NodeId{id};
    node.kind = kind;
    return node;
}

// Reported both when the refusal message is absent and when the refused drag altered the patch or
// its revision.
constexpr std::string_view kFeedbackChanged = "canvas invalid feedback changed authority";

// Submits into the selected cable's scale or offset field; once validated, the
// cable must hold the text read as binary32, exactly.
AcceptanceStatus submit_mapping(AcceptanceUi& ui, std::size_t cable, std::string_view id, std::string_view text,
                                float value) {
    ORRIN_TRY(acceptance_step(ui.submit_text(id, text)));
    ORRIN_TRY(acceptance_step(wait_validated_design(ui)));
    const auto& cables = current_design(ui.state()).cables;
    // A cable that was never created ends as a reported failure here instead of an out-of-range
    // read below.
    if (cable >= cables.size()) return check_failed("cable mapping differs");
    // Any id other than graph-scale is read as the offset.
    const synth::MappingValue held = id == "graph-scale" ? cables[cable].scale : cables[cable].offset;
    // No tolerance is needed, because the values used in this check, such as 7.125 and -0.375, are
    // sums of powers of two and exact in binary32.
    if (!(held == synth::MappingValue::binary32(value))) return check_failed("cable mapping differs");
    return {};
}

AcceptanceStatus drag_validated(AcceptanceUi& ui, std::string_view from, std::string_view to) {
    ORRIN_TRY(acceptance_step(ui.drag_between(from, to)));
    return acceptance_step(wait_validated_design(ui));
}

AcceptanceStatus click_validated(AcceptanceUi& ui, std::initializer_list<std::string_view> ids) {
    ORRIN_TRY(click_each(ui, ids));
    return acceptance_step(wait_validated_design(ui));
}

AcceptanceStatus expect_design(const AppState& state, const synth::Patch& expected, std::string_view failure) {
    if (current_design(state) != expected) return check_failed(failure);
    return {};
}

// Relies on the caller having left cable 0 selected, running from 1:0 to 3:0. It moves the source
// to give 2:0 to 3:0, then the input to give 2:0 to 3:1, and lastly adds a second cable from 1:0
// to 3:0.
AcceptanceStatus audio_edits(AcceptanceUi& ui, const synth::Patch& before_edits) {
    AppState& state = ui.state();
    ORRIN_TRY(click_validated(ui, {"graph-move-source", "graph-out:2:0"}));
    const synth::Patch rewired = current_design(state);
    check(!before_edits.cables.empty(), "graph cable 0 is missing");
    // Starting from the earlier patch and changing one field means the comparison also catches a
    // rewire that drops the cable's scale -0.375 or offset 0.015625.
    synth::Patch expected = before_edits;
    expected.cables[0].from = {synth::NodeId{2}, 0};
    ORRIN_TRY(expect_design(state, expected, "source rewire lost another field"));
    ORRIN_TRY(click_each(ui, {"menu-edit", "undo"}));
    ORRIN_TRY(expect_design(state, before_edits, "rewire Undo differs"));
    ORRIN_TRY(click_each(ui, {"menu-edit", "redo"}));
    ORRIN_TRY(expect_design(state, rewired, "rewire Redo differs"));
    ORRIN_TRY(click_validated(ui, {"graph-cable:0", "graph-move-input", "graph-in:3:1"}));
    // The input is clicked before the output, so this covers connecting in the reverse direction.
    return click_validated(ui, {"graph-in:3:0", "graph-out:1:0"});
}

AcceptanceStatus cv_edits(AcceptanceUi& ui) {
    ORRIN_TRY(drag_validated(ui, "graph-out:2:0", "graph-in:1:1"));
    // Cable 0 exists already, so the cable just dragged is number 1. It has to be selected before
    // the scale and offset fields can address it.
    ORRIN_TRY(acceptance_step(ui.click_element("graph-cable:1")));
    ORRIN_TRY(submit_mapping(ui, 1, "graph-scale", "7.125", 7.125f));
    return submit_mapping(ui, 1, "graph-offset", "-2.375", -2.375f);
}

// Adds cable 1 from module 1 to module 2 and cable 2 back again, closing a loop. It ends at input
// 1:2, the same input that refused a direct cable from 1:0 earlier in the check.
AcceptanceStatus feedback_edits(AcceptanceUi& ui) {
    ORRIN_TRY(drag_validated(ui, "graph-out:1:0", "graph-in:2:0"));
    // Through the unit delay the loop is accepted.
    ORRIN_TRY(drag_validated(ui, "graph-out:2:0", "graph-in:1:2"));
    ORRIN_TRY(acceptance_step(ui.click_element("graph-cable:2")));
    return submit_mapping(ui, 2, "graph-scale", "23.875", 23.875f);
}

}  // namespace

// Returns nullopt for an unknown name. The unit delay is the preset choice for the second module,
// so graph-feedback needs no branch that assigns it.
std::optional<synth::Patch> graph_fixture_patch(std::string_view name) {
    NodeKind second{synth::NodeKindCode::UnitDelay};
    if (name == "graph-cv") {
        second = NodeKind::lfo(synth::LfoShape::Sine);
    } else if (name == "graph-audio") {
        second = NodeKind::oscillator(synth::OscillatorWaveform::Triangle);
    } else if (name != "graph-feedback") {
        return std::nullopt;
    }
    synth::Patch patch = synth::presets::warm_poly();
    // The ids 1, 2 and 3 are the module numbers used in the jack names, for example graph-out:2:0
    // for the second module.
    patch.nodes = {graph_module(1, NodeKind::oscillator(synth::OscillatorWaveform::Sine)), graph_module(2, second),
                   graph_module(3, NodeKind(synth::NodeKindCode::Output))};
    // An empty cable list makes the first accepted drag cable 0, which the later steps count on.
    patch.cables.clear();
    patch.macros.clear();
    patch.output = synth::NodeId{3};
    return patch;
}

// Success is judged by the start of the status line once the worker is done. Any other status
// becomes the error text, so this does not suit a step that expects a refusal.
UiStatus wait_validated_design(AcceptanceUi& ui) {
    ORRIN_TRY(ui.wait_authoring_worker());
    if (!ui.state().status.starts_with("Design validated")) return fail(std::string(ui.state().status));
    return {};
}

AcceptanceStatus graph_acceptance_check(AcceptanceUi& ui, const fs::path& dir, std::string_view fixture) {
    AppState& state = ui.state();
    ORRIN_TRY(click_each(ui, {"menu-view", "graph-open"}));
    const synth::Patch baseline = current_design(state);
    const std::uint64_t revision = current_revision(state);

    // Module 1 feeding itself has no delay in the loop and must be refused. The plain worker wait
    // is used because wait_validated_design would report that expected refusal as a failure.
    ORRIN_TRY(acceptance_step(ui.drag_between("graph-out:1:0", "graph-in:1:2")));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    if (state.status.find("zero-delay feedback") == std::string::npos) return check_failed(kFeedbackChanged);
    // The revision is compared as well, since an edit that was applied and then reverted would
    // leave an equal patch behind.
    if (current_design(state) != baseline || current_revision(state) != revision) {
        return check_failed(kFeedbackChanged);
    }

    ORRIN_TRY(drag_validated(ui, "graph-out:1:0", "graph-in:3:0"));
    ORRIN_TRY(acceptance_step(ui.click_element("graph-cable:0")));
    ORRIN_TRY(submit_mapping(ui, 0, "graph-scale", "-0.375", -0.375f));
    ORRIN_TRY(submit_mapping(ui, 0, "graph-offset", "0.015625", 0.015625f));
    const synth::Patch before_edits = current_design(state);

    const bool audio = fixture == "graph-audio";
    if (audio) {
        ORRIN_TRY(audio_edits(ui, before_edits));
    } else if (fixture == "graph-cv") {
        ORRIN_TRY(cv_edits(ui));
    } else if (fixture == "graph-feedback") {
        ORRIN_TRY(feedback_edits(ui));
    } else {
        return check_failed("unknown graph acceptance fixture");
    }
    const synth::Patch edited = current_design(state);

    // Undo must bring back the whole edited patch, so the removed cable has to return with its
    // mapping and at its old position in the list.
    ORRIN_TRY(click_validated(ui, {"graph-cable:0", "graph-disconnect"}));
    ORRIN_TRY(click_each(ui, {"menu-edit", "undo"}));
    ORRIN_TRY(expect_design(state, edited, "disconnect Undo differs"));
    // Arranging and fitting may change the view but not the document.
    ORRIN_TRY(click_each(ui, {"graph-arrange", "graph-fit"}));
    ORRIN_TRY(expect_design(state, edited, "navigation changed patch"));

    const fs::path saved = dir / out::kGraphAuthored;
    if (!save_current_sound(state, saved)) return check_failed(state.status);
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::Patch reread, service::read_patch_file(saved),
                                service::box_sound_file_error);
    if (reread != edited) return check_failed("graph patch reload differs");

    // Failed steps return early, so the fixed true entries are written after the checks they stand
    // for have passed. The entries that depend on the fixture record which group of edits ran.
    ORRIN_TRY(write_evidence(dir / out::kGraphEvidence, {
                                                            {"fixture", std::string(fixture)},
                                                            {"actual_drag", true},
                                                            {"reverse_click_connection", audio},
                                                            {"endpoint_rewire", audio},
                                                            {"exact_mapping", true},
                                                            {"actual_disconnect_undo", true},
                                                            {"invalid_feedback_atomic", true},
                                                            {"valid_delayed_feedback", fixture == "graph-feedback"},
                                                            {"navigation_view_only", true},
                                                            {"saved_cables", edited.cables},
                                                        }));
    return acceptance_step(ui.click_graph_node(1));
}

}  // namespace orrin::vale::app
