// What the graph inspector shows beside the canvas each frame: the prompt of
// an unfinished connection gesture, and the title, mapping editor and notes
// of the selected cable or modulation route. Mapping changes are recorded as
// panel actions; the patch is never changed here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/helpers.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"

namespace orrin::vale::workbench {

inline constexpr std::string_view kConnectionMappingLabel = "Connection mapping";
inline constexpr std::string_view kModulationMappingLabel = "Parameter modulation mapping";

// The mapping editors, laid out on working copies of scale and offset; the
// route's gets the parameter's unit label. They record their own buttons.
struct MappingInspectors {
    FunctionRef<void(ulvar::gui::Ui&, synth::MappingValue& scale, synth::MappingValue& offset)> cable;
    FunctionRef<void(ulvar::gui::Ui&, std::string_view unit, synth::MappingValue& depth, synth::MappingValue& offset)>
        route;
};

// Same width and same bits.
bool same_mapping_value(const synth::MappingValue& a, const synth::MappingValue& b) noexcept;

// The draft's hint, then the selected route's details (nothing when the
// selection no longer matches the design or the target no longer accepts
// modulation), else the selected cable's (nothing when it no longer matches).
void connection_details(ulvar::gui::Ui& ui, const synth::Patch& design, const GraphCanvasState& canvas,
                        std::vector<PanelAction>& actions, const MappingInspectors& inspectors);

}  // namespace orrin::vale::workbench
