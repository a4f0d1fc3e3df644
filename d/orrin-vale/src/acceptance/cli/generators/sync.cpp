/*
 * Drags a cable into the oscillator's last input and another out of its last output, with the
 * whole graph in view, and writes the port numbers as evidence. The expected patch starts as a
 * copy of the current design and grows by one cable for each drag that matches.
 */
#include "orrin/vale/acceptance/acceptance_generators.hpp"
#include "steps.hpp"

namespace orrin::vale::app {

using namespace generators;

AcceptanceStatus sync_acceptance_check(AcceptanceUi& ui, const std::filesystem::path& dir) {
    constexpr std::uint32_t kOscillator = 1;
    // Ports count from 0, so input 11 is the last of 12 and output 8 the last of 9. The table's
    // order is the order in which the cables must be appended.
    static const DragEntry drags[] = {
        {"graph-out:7:2", "graph-in:1:11", dragged_cable(7, 2, 1, 11)},
        {"graph-out:1:8", "graph-in:4:1", dragged_cable(1, 8, 4, 1)},
    };
    AppState& state = ui.state();
    state.selected_module = kOscillator;
    ui.set_screen({1920.0f, 1440.0f});
    ui.settle();
    // The whole graph, not opened on a module.
    ORRIN_TRY(click_each(ui, {"menu-view", "graph-open", "graph-fit"}));
    synth::Patch expected = current_design(state);
    ORRIN_TRY(drag_cables(ui, expected, drags, "sync drag differs: "));
    ORRIN_TRY(acceptance_step(ui.click_graph_node(kOscillator)));
    ui.settle();
    return write_evidence(dir / out::kSyncEvidence, {
                                                        {"controls", std::uint64_t{15}},
                                                        {"inputs", std::uint64_t{12}},
                                                        {"outputs", std::uint64_t{9}},
                                                        {"actual_last_input_drag", true},
                                                        {"input_port", std::uint64_t{11}},
                                                        {"actual_last_output_drag", true},
                                                        {"output_port", std::uint64_t{8}},
                                                    });
}

}  // namespace orrin::vale::app
