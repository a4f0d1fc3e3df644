/*
 * Drives the control sequencer in the graph editor through its widgets and checks the patch after
 * each stage. It expands the sequencer to 32 steps, types values into its last step, drags a cable
 * to a high input and from a high output, then tries a shrink that must leave everything as it
 * was. The expected patch is built by hand next to the edited one and compared whole, so an
 * unwanted side effect fails too. The evidence file is written after all of this has passed.
 */
#include "orrin/vale/acceptance/acceptance_generators.hpp"
#include "steps.hpp"

namespace orrin::vale::app {

using namespace generators;
using synth::ParameterCode;
using synth::ParameterId;

namespace {

// The same module id is written out in the widget and jack names below, such as "topology:7:count"
// and "graph-in:7:38", so these have to change together.
constexpr std::uint32_t kSequencer = 7;
constexpr std::string_view kSequenceCount = "topology:7:count";
// This list serves as the sign that the exact parameter rows are on show.
constexpr std::string_view kParameterList = "module-parameters-viewport";

// Passes reveal_sequence_topology along with the value, so that the shared commit helper can bring
// up the rows this editor may be hiding.
AcceptanceStatus set_sequence_control(AcceptanceUi& ui, ParameterId parameter, std::string_view text) {
    return commit_physical_widget(ui, kSequencer, parameter, text, "sequence physical widget did not commit",
                                  reveal_sequence_topology);
}

}  // namespace

AcceptanceStatus reveal_sequence_topology(AcceptanceUi& ui) {
    // The hosted sequencer editor leaves the parameter list (the exact rows)
    // to the inspector only while its advanced presentation is shown; the
    // count field sits above the inspector and shows either way.
    if (ui.find_element(kParameterList)) return {};
    return acceptance_step(ui.click_element("sequencer:advanced:7"));
}

// The stages build on each other: the values for index 31 need the expansion, and the refused
// shrink needs both cables in place. The first failure ends the check, before any evidence is
// written.
AcceptanceStatus control_sequence_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir) {
    AppState& state = ui.state();
    ORRIN_TRY(prepare_graph(ui, kSequencer, {1920.0f, 1440.0f}, kSequencer));
    ORRIN_TRY(reveal_sequence_topology(ui));
    // Expands to 32 steps and checks undo and redo of that change; the three texts name which of
    // the stages differed.
    ORRIN_TRY(expand_with_undo_redo(ui, kSequencer, 32, synth::NodeKind::control_sequencer(32),
                                    {"sequence expansion changed another field", "sequence topology Undo differs",
                                     "sequence topology Redo differs"}));
    // Stage index 31 is the last of 32, counting from 0. In the same way, initial step 7 is the
    // last position within a length of 8.
    const struct {
        ParameterId parameter;
        std::string_view text;
    } first_pass[] = {
        {ParameterId(ParameterCode::Length), "8"},
        {ParameterId(ParameterCode::InitialStep), "7"},
        {ParameterId(ParameterCode::StageValue1, 31), "-7"},
        {ParameterId(ParameterCode::StageValue2, 31), "-12"},
        {ParameterId(ParameterCode::StageValue3, 31), "0.5"},
    };
    for (const auto& row : first_pass) ORRIN_TRY(set_sequence_control(ui, row.parameter, row.text));

    ORRIN_TRY(click_each(ui, {"menu-view", "graph-open", "graph-fit"}));
    // Copied after the typed values are in, so from here on the two cables are the only
    // differences allowed.
    synth::Patch expected = current_design(state);
    const DragEntry input_drag{"graph-out:10:2", "graph-in:7:38", dragged_cable(10, 2, 7, 38)};
    ORRIN_TRY(acceptance_step(ui.drag_between(input_drag.from, input_drag.to)));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    // Added at the end of the list, where the comparison expects the editor to have put the new
    // cable as well.
    expected.cables.push_back(input_drag.cable);
    if (current_design(state) != expected) return check_failed("last sequence input drag differs");

    // Positions from before the drag, kept for the error message; the source's rectangle also
    // tells where to move the pointer first.
    ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement source_before, element_entry(ui, "graph-out:7:41"));
    ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement target_before, element_entry(ui, "graph-in:9:1"));
    // The drop at input 38 leaves that jack's hover text up, over output 41,
    // and a press in the frame the pointer arrives is caught by it. The
    // pointer reaches the jack first, as a hand does.
    ui.run_frame({ulvar::gui::testing::Harness::move(source_before.rect.center())});
    ORRIN_TRY(acceptance_step(ui.drag_between("graph-out:7:41", "graph-in:9:1")));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    expected.cables.push_back(dragged_cable(7, 41, 9, 1));
    if (current_design(state) != expected) {
        // The jacks' entries before and after show a layout that moved under the drag.
        ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement source_after, element_entry(ui, "graph-out:7:41"));
        ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement target_after, element_entry(ui, "graph-in:9:1"));
        return check_failed("last sequence output drag differs: actual " + cables_text(current_design(state).cables) +
                            "; expected " + cables_text(expected.cables) + "; message " + state.status +
                            "; source before " + element_text(source_before) + ", after " + element_text(source_after) +
                            "; target before " + element_text(target_before) + ", after " + element_text(target_after));
    }

    // The graph work may have left another selection, so the sequencer is chosen again before its
    // controls are used.
    ORRIN_TRY(acceptance_step(ui.click_graph_node(kSequencer)));
    ui.settle();
    ORRIN_TRY(reveal_sequence_topology(ui));
    // Cables use input 38 and output 41, so the shrink is refused whole.
    const std::uint64_t revision = current_revision(state);
    // Submitting the text has to succeed even though the edit is to be refused; the refusal shows
    // in the unchanged patch and revision below.
    ORRIN_TRY(acceptance_step(ui.submit_text(kSequenceCount, "8")));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    // The revision is compared as well as the patch, so a change that was made and then taken back
    // would not pass as a refusal.
    if (!unchanged(state, expected, revision)) return check_failed("invalid sequence shrink lost controls or cables");

    // Raised only after the shrink attempt. Until here the length of 8 and initial step 7 would
    // fit eight steps, so these two values are not what stands in its way.
    ORRIN_TRY(set_sequence_control(ui, ParameterId(ParameterCode::Length), "32"));
    ORRIN_TRY(set_sequence_control(ui, ParameterId(ParameterCode::InitialStep), "31"));
    // The port and step numbers are literals that repeat those used above, so a change to the
    // drags or the expansion has to be made here too.
    return write_evidence(dir / out::kSequenceEvidence, {
                                                            {"actual_topology_widget", true},
                                                            {"actual_topology_undo_redo", true},
                                                            {"steps", std::uint64_t{32}},
                                                            {"initial_step", std::uint64_t{31}},
                                                            {"actual_last_input_drag", true},
                                                            {"input_port", std::uint64_t{38}},
                                                            {"actual_last_output_drag", true},
                                                            {"output_port", std::uint64_t{41}},
                                                            {"invalid_cable_shrink_atomic", true},
                                                            {"controls", std::uint64_t{206}},
                                                        });
}

}  // namespace orrin::vale::app
