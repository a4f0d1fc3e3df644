// The source choice of the parameter-modulation panel and the module topology
// menu of the signals and automation views: each corrects or turns into a
// request what its view lays out.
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

// A route target kind byte naming a macro; lower values name a module parameter.
inline constexpr std::uint8_t kMacroTargetKind = 213;

// The fields of the parameter-modulation panel's choice that the picker reads.
struct ModulationSourceState {
    std::uint8_t target_kind = 0;
    std::uint32_t target = 0;  // the module or macro id
    std::uint32_t source_module = 0;
    std::uint8_t source_output = 0;
    friend bool operator==(const ModulationSourceState&, const ModulationSourceState&) = default;
};

// The choice widget, with the caller's data bound: laid out on the source
// module id and output index.
using SourceChoice = FunctionRef<void(ulvar::gui::Ui&, const Catalog&, std::uint32_t& module, std::uint8_t& output,
                                      const synth::Patch&)>;

// Keeps a source module with outputs; otherwise takes the design's first
// module with outputs that is not the target's (any for a macro) at output
// 0; then lays out the choice in the interface language.
void modulation_source_picker(ulvar::gui::Ui& ui, const synth::Patch& design, ModulationSourceState& state,
                              SourceChoice choice);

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
