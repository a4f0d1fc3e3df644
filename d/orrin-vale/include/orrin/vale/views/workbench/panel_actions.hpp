// The standalone application's side of the shared panels: a panel's output
// becomes application actions and frame elements right after the panel drew.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"

namespace orrin::vale::app {

// Where a frame gathers what its panels and views recorded.
struct PanelFrameLists {
    std::vector<AppAction>& actions;
    workbench::NamedElementList& elements;
};

inline constexpr std::string_view kLiveValueLabel = "Adjust sound control";

// Appends the output's elements, then the actions its requests become, in
// order; gesture brackets become nothing here. `flag` and `counter` go into
// every live value's commit as its merge mode and key. Empties the output.
void panel_output_to_app_actions(PanelFrameLists frame, workbench::PanelOutput& output, std::uint64_t flag,
                                 std::uint64_t counter);

// For the effect and macro panels: their edit lists first, as checked
// commits, then the rest as above with the flag 1.
void convert_effect_panel_output(PanelFrameLists frame, workbench::PanelOutput& output, std::uint64_t counter);

// A labelled design edit straight into the frame's list.
void push_design_edit_action(std::vector<AppAction>& actions, std::string_view label, sound_design::SoundEdit edit);

// An empty panel output kept across frames for the panel drawn at this
// nesting depth, so that a settled frame records its elements into the slots
// and name buffers of the frame before; emptied again when it goes.
class KeptPanelOutput {
public:
    KeptPanelOutput();
    ~KeptPanelOutput();
    KeptPanelOutput(const KeptPanelOutput&) = delete;
    KeptPanelOutput& operator=(const KeptPanelOutput&) = delete;

    workbench::PanelOutput& get() noexcept { return *output_; }

private:
    workbench::PanelOutput* output_;
};

// The rate a panel's rows are given: the engine's when it reports one.
inline std::uint32_t panel_sample_rate(std::optional<std::uint32_t> engine_rate, std::uint32_t caller_rate) noexcept {
    return engine_rate ? *engine_rate : caller_rate;
}

// A panel drawn into `output` at a sample rate.
using PanelDraw = FunctionRef<void(workbench::PanelOutput& output, std::uint32_t sample_rate)>;

// Each runs one panel into a fresh output and converts it as an effect
// panel's. The panels' own drawing comes with their pages.
void show_effect_details_and_convert(PanelFrameLists frame, std::optional<std::uint32_t> engine_rate,
                                     std::uint32_t caller_rate, std::uint64_t counter, PanelDraw details);
void show_output_effects_pane_and_convert(PanelFrameLists frame, std::optional<std::uint32_t> engine_rate,
                                          std::uint32_t caller_rate, std::uint64_t counter, PanelDraw pane);
// The strip, then the editor window, into one output.
void show_macro_panels_and_convert(PanelFrameLists frame, std::optional<std::uint32_t> engine_rate,
                                   std::uint32_t caller_rate, std::uint64_t counter, PanelDraw strip, PanelDraw editor);
// Ends the page's active gesture, so that none outlives its page.
void finish_effect_gesture_and_convert(PanelFrameLists frame, workbench::GestureBracket& gesture,
                                       std::uint64_t counter);

}  // namespace orrin::vale::app
