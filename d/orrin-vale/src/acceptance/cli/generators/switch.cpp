/*
 * Takes the switch module from its topology count to its last input in the UI and records the
 * result as evidence. The design is first expanded to 16 channels with Undo and Redo, then two
 * parameters are typed, one cable is dragged, and a shrink that would cut that cable is tried.
 * Each step builds on the design the step before left in the shared app state, so the order is
 * fixed. A failing step returns at once, before the evidence is written.
 */
#include "orrin/vale/acceptance/acceptance_generators.hpp"
#include "steps.hpp"

namespace orrin::vale::app {

using namespace generators;

namespace {

constexpr std::uint32_t kSwitch = 11;

// Tells a stored value from a default one: the field shows a number either way, but only a stored
// parameter is present in the node's own set. A design without module 11 also gives false.
bool stored_on_switch(const AppState& state, synth::ParameterId parameter) {
    for (const synth::NodeSpec& node : current_design(state).nodes) {
        if (node.id.value == kSwitch) return node.parameters.get(parameter).has_value();
    }
    return false;
}

}  // namespace

AcceptanceStatus switch_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir) {
    AppState& state = ui.state();
    ORRIN_TRY(prepare_graph(ui, kSwitch, {1920.0f, 1440.0f}, kSwitch));
    ORRIN_TRY(expand_with_undo_redo(
        ui, kSwitch, 16, synth::NodeKind::sequential_switch(16),
        {"switch expansion changed another field", "switch topology Undo differs", "switch topology Redo differs"}));
    constexpr std::string_view kCountFailure = "switch physical count widget did not commit";
    const synth::ParameterId length(synth::ParameterCode::Length);
    // Until a length is stored the field shows the count's default, 16, and
    // an entry equal to what a field shows makes no edit: one step away
    // first, so that the typed 16 is stored.
    if (!stored_on_switch(state, length)) {
        ORRIN_TRY(commit_physical_widget(ui, kSwitch, length, "15", kCountFailure));
    }
    ORRIN_TRY(commit_physical_widget(ui, kSwitch, length, "16", kCountFailure));
    ORRIN_TRY(commit_physical_widget(ui, kSwitch, synth::ParameterId(synth::ParameterCode::InitialStep), "15",
                                     kCountFailure));

    ORRIN_TRY(click_each(ui, {"menu-view", "graph-open", "graph-fit"}));
    // Copied after the typed parameters are in and before the drag, so the new cable is the only
    // difference allowed below.
    synth::Patch expected = current_design(state);
    ORRIN_TRY(acceptance_step(ui.drag_between("graph-out:9:0", "graph-in:11:19")));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    expected.cables.push_back(dragged_cable(9, 0, 11, 19));
    // The whole patch is compared, so a drag that also disturbed a node or another cable fails
    // too. The rectangles of both ports go into the failure text because a missed drag is usually
    // a matter of position.
    const synth::Patch& now = current_design(state);
    if (now != expected) {
        ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement source, element_entry(ui, "graph-out:9:0"));
        ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement target, element_entry(ui, "graph-in:11:19"));
        const std::string last = now.cables.empty() ? "no cable" : cable_text(now.cables.back());
        return check_failed("last switch input differs: " + last + "; " + state.status + "; source " +
                            element_text(source) + "; destination " + element_text(target));
    }

    ORRIN_TRY(acceptance_step(ui.click_graph_node(kSwitch)));
    ui.settle();
    // A cable uses input 19, so the shrink is refused whole.
    const std::uint64_t revision = current_revision(state);
    ORRIN_TRY(acceptance_step(ui.submit_text("topology:11:count", "3")));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    // Both halves matter: an edit that was applied and then put back could leave an equal design
    // but a later revision.
    if (!unchanged(state, expected, revision)) return check_failed("invalid switch shrink lost controls or cables");

    return write_evidence(dir / out::kSwitchEvidence, {
                                                          {"actual_topology_widget", true},
                                                          {"actual_topology_undo_redo", true},
                                                          {"channels", std::uint64_t{16}},
                                                          {"initial_step", std::uint64_t{15}},
                                                          {"actual_last_input_drag", true},
                                                          {"input_port", std::uint64_t{19}},
                                                          {"invalid_shrink_atomic", true},
                                                      });
}

}  // namespace orrin::vale::app
