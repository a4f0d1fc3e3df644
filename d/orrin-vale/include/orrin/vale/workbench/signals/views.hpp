// The module topology menu of the signals and automation views: it turns into
// a request what its view lays out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

// What the module topology view answered: nothing, a source change or a
// topology change, each with one design edit.
struct TopologyAnswer {
    struct SourceChange {
        sound_design::SoundEdit edit;
    };
    struct TopologyChange {
        sound_design::SoundEdit edit;
    };
    std::variant<std::monostate, SourceChange, TopologyChange> change;
};

// The view with its inputs and the application's view state bound.
using TopologyMenuView = FunctionRef<TopologyAnswer(ulvar::gui::Ui&)>;

inline constexpr std::string_view kModuleTopologyLabel = "Module topology";
inline constexpr std::string_view kModuleSourceLabel = "Module source";

// A design edit for the frame's action list: grouped and stamped with the
// frame's stamp (the collector restamps it when it takes the actions), or a
// plain labelled edit.
struct DesignEditRequest {
    std::string label;
    std::vector<sound_design::SoundEdit> edits;
    bool stamped = false;
    std::uint64_t stamp = 0;
    friend bool operator==(const DesignEditRequest&, const DesignEditRequest&) = default;
};

// Runs the view; a topology change becomes "Module topology" (grouped,
// stamped with `stamp`), a source change "Module source".
std::optional<DesignEditRequest> module_topology_menu(ulvar::gui::Ui& ui, TopologyMenuView view, std::uint64_t stamp);

}  // namespace orrin::vale::workbench
