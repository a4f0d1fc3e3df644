// Labels and hovers next to parameters: the "{name}: {value}" label lives
// with the texts; here the hovers that describe what the running program
// made of a module or a parameter.
#pragma once

#include <optional>
#include <string>

#include "orrin/base/function_ref.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::vale::workbench {

// The running program's node of the id; its node table is sorted by id.
const synth::compile::ExecutableNode* find_running_module(const synth::compile::CompiledPatch& running,
                                                          synth::NodeId module) noexcept;

// The hover text of a compiled node, and of one of its catalog rows (none
// for the module itself); the views give it.
using RunningHoverText =
    FunctionRef<std::string(const synth::compile::ExecutableNode& node, std::optional<std::size_t> row)>;

// The response with the hover when the running program has the module;
// unchanged otherwise (also without a running program).
ulvar::gui::Response decorate_module_response(ulvar::gui::Ui& ui, ulvar::gui::Response response,
                                              const synth::compile::CompiledPatch* running, synth::NodeId module,
                                              RunningHoverText text);
// The same for a parameter: the module and its kind's catalog row.
ulvar::gui::Response decorate_parameter_response(ulvar::gui::Ui& ui, ulvar::gui::Response response,
                                                 const synth::compile::CompiledPatch* running, synth::NodeId module,
                                                 synth::ParameterId parameter, RunningHoverText text);

}  // namespace orrin::vale::workbench
