// One row of an existing parameter modulation route: its scale and offset as
// number fields and a button that removes the route as a labelled design
// edit of the application.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kRemoveModulationLabel = "Remove parameter modulation";

// `route` is the caller's copy: a changed scale or offset shows in it once the
// field's gesture ends.
void modulation_route_row(ulvar::gui::Ui& ui, const ulvar::kit::Catalog& catalog, std::uint64_t index,
                          synth::ParameterModulation& route, workbench::NumberFieldCache& cache, std::uint64_t owner,
                          std::vector<AppAction>& actions, workbench::NamedElementList& elements);

}  // namespace orrin::vale::app
