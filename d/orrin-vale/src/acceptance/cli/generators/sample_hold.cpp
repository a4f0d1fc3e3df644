/*
 * Checks a module with many channels by expanding it to 32, dragging cables to its highest jacks,
 * trying a shrink that must be refused and setting one parameter. bank_acceptance_check holds the
 * sequence and takes the texts, drags and evidence as data, and sample_hold_acceptance_check
 * supplies them for the sample and hold bank. One expected patch runs through the sequence,
 * growing with the drags until the refused shrink is compared with it.
 */
#include "orrin/vale/acceptance/acceptance_generators.hpp"
#include "steps.hpp"

namespace orrin::vale::app {

namespace generators {

namespace {
// The shrink below names this module as text in topology:7:count, so the two must stay in step.
constexpr std::uint32_t kBankModule = 7;
}  // namespace

AcceptanceStatus bank_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir, const BankCheck& bank) {
    AppState& state = ui.state();
    ORRIN_TRY(prepare_graph(ui, kBankModule, {1920.0f, 1440.0f}, kBankModule));
    // Holds the expanded patch at first. drag_cables then appends its cables to it, so it
    // describes the full document by the time of the shrink.
    ORRIN_ASSIGN_OR_RETURN(synth::Patch expected,
                           expand_with_undo_redo(ui, kBankModule, 32, bank.expanded_kind, bank.expansion));
    ORRIN_TRY(click_each(ui, {"menu-view", "graph-open", "graph-fit"}));
    ORRIN_TRY(drag_cables(ui, expected, bank.drags, bank.drag_prefix));
    ORRIN_TRY(acceptance_step(ui.click_graph_node(kBankModule)));
    ui.settle();

    // Cables use jacks above channel 2, so the shrink is refused whole.
    const std::uint64_t revision = current_revision(state);
    ORRIN_TRY(acceptance_step(ui.submit_text("topology:7:count", "2")));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    if (!unchanged(state, expected, revision)) return check_failed(bank.shrink_failure);

    // Comes after the shrink test because it changes a parameter, and expected is not updated for
    // that.
    ORRIN_TRY(commit_physical_widget(ui, kBankModule, bank.widget_parameter, "0.5", bank.widget_failure));

    // The bank is const, so the entries common to such checks are added to a copy of its own
    // evidence.
    Evidence evidence = bank.evidence;
    evidence.insert({{"channels", std::uint64_t{32}},
                     {"actual_topology_widget", true},
                     {"actual_topology_undo_redo", true},
                     {"actual_last_input_drag", true},
                     {"actual_last_output_drag", true},
                     {"invalid_cable_shrink_atomic", true}});
    return write_evidence(dir / bank.evidence_file, evidence);
}

}  // namespace generators

using namespace generators;

AcceptanceStatus sample_hold_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir) {
    // With 99 inputs and 130 outputs, ports counted from zero end at 98 and 129, and both last
    // jacks are dragged here. The cable column repeats the two ids as numbers, so an edit to a row
    // must change both.
    static const DragEntry drags[] = {
        {"graph-out:9:0", "graph-in:7:96", dragged_cable(9, 0, 7, 96)},
        {"graph-out:8:0", "graph-in:7:97", dragged_cable(8, 0, 7, 97)},
        {"graph-out:10:2", "graph-in:7:98", dragged_cable(10, 2, 7, 98)},
        {"graph-out:7:129", "graph-in:4:1", dragged_cable(7, 129, 4, 1)},
        // A second cable into an input that has one: both stay, in drag order.
        {"graph-out:7:127", "graph-in:4:1", dragged_cable(7, 127, 4, 1)},
    };
    // The parameter index 31 belongs to the last of the 32 channels, so the widget test also
    // covers the far end of the expanded parameter list.
    const BankCheck bank{
        .expanded_kind = synth::NodeKind::sample_hold_bank(32),
        .expansion = {"hold topology expansion changed another field", "hold topology Undo differs",
                      "hold topology Redo differs"},
        .drag_prefix = "hold drag differs: ",
        .drags = drags,
        .shrink_failure = "invalid hold shrink lost cables or changed revision",
        .widget_parameter = synth::ParameterId(synth::ParameterCode::CaptureGain, 31),
        .widget_failure = "last hold level widget did not commit",
        .evidence_file = out::kHoldEvidence,
        .evidence = {{"controls", std::uint64_t{193}},
                     {"inputs", std::uint64_t{99}},
                     {"outputs", std::uint64_t{130}},
                     {"input_port", std::uint64_t{98}},
                     {"output_port", std::uint64_t{129}},
                     {"actual_last_mapped_output_drag", true},
                     {"mapped_output_port", std::uint64_t{127}}},
    };
    return bank_acceptance_check(ui, dir, bank);
}

}  // namespace orrin::vale::app
