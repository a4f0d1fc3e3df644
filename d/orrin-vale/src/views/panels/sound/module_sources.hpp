// The module's topology and source controls for the inspector pane, apart
// from the inspector's own headers (whose picker names collide with these).
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::app {

// The node's changed kind, when its controls changed it.
std::optional<synth::NodeKind> module_sources_section(ulvar::gui::Ui& ui, const synth::Patch& design,
                                                      const synth::NodeSpec& node, std::uint64_t revision,
                                                      workbench::NumberFieldCache& drafts,
                                                      workbench::NamedElementList& elements);

}  // namespace orrin::vale::app
