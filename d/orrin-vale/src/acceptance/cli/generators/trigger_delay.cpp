/*
 * Describes the 32-channel trigger delay as data and leaves the clicking, dragging and comparing
 * to the bank check shared with its sibling generators.
 */
#include "orrin/vale/acceptance/acceptance_generators.hpp"
#include "steps.hpp"

namespace orrin::vale::app {

using namespace generators;

AcceptanceStatus trigger_delay_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir) {
    // Static storage keeps the table alive for the span that the bank description holds. Ports
    // count from 0, so 97 is the last of 98 on either side.
    static const DragEntry drags[] = {
        {"graph-out:10:2", "graph-in:7:97", dragged_cable(10, 2, 7, 97)},
        {"graph-out:7:97", "graph-in:9:0", dragged_cable(7, 97, 9, 0)},
        {"graph-out:7:95", "graph-in:9:0", dragged_cable(7, 95, 9, 0)},
    };
    // The shared check works on module 7, which is why each drag above starts or ends there. Index
    // 31 is the last of the 32 trigger levels, and the evidence lists only what this module adds.
    const BankCheck bank{
        .expanded_kind = synth::NodeKind::trigger_delay(32),
        .expansion = {"trigger topology expansion changed another field", "trigger topology Undo differs",
                      "trigger topology Redo differs"},
        .drag_prefix = "trigger drag differs: ",
        .drags = drags,
        .shrink_failure = "invalid trigger shrink lost cables or changed revision",
        .widget_parameter = synth::ParameterId(synth::ParameterCode::TriggerLevel, 31),
        .widget_failure = "last trigger level widget did not commit",
        .evidence_file = out::kTriggerEvidence,
        .evidence = {{"controls", std::uint64_t{194}},
                     {"inputs", std::uint64_t{98}},
                     {"outputs", std::uint64_t{98}},
                     {"input_port", std::uint64_t{97}},
                     {"output_port", std::uint64_t{97}},
                     {"actual_last_level_output_drag", true},
                     {"level_output_port", std::uint64_t{95}}},
    };
    return bank_acceptance_check(ui, dir, bank);
}

}  // namespace orrin::vale::app
