// The parameter modulation window's route list: the routes that drive one
// parameter, newest first, each row its endpoints with the route's Scale and
// Offset fields and Remove button. A changed value queues the replacement of
// that route as one labelled design edit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::views {

inline constexpr std::string_view kModulationMappingLabel = "Parameter modulation mapping";
inline constexpr std::string_view kRouteCountKey = "{count} routes · newest first";
inline constexpr float kRouteListHeight = 190.0f;
inline constexpr float kRouteRowPitch = 64.0f;

// What every row reads and keeps: the design, the interface language, the
// rows' field drafts and their owner token.
struct RouteRowInput {
    const synth::Patch& design;
    const ulvar::kit::Catalog& catalog;
    workbench::NumberFieldCache& numbers;
    std::uint64_t owner = 0;
};

// "#{source} {port} → #{target} {label} ({canonical name})"; "?" for a port
// or label that is gone.
std::string modulation_route_header(const ulvar::kit::Catalog& catalog, const synth::Patch& design,
                                    const synth::ParameterModulation& route);

// Route `index` of the design's modulations, drawn over `route` (a copy).
void parameter_modulation_mapping(ulvar::gui::Ui& ui, const RouteRowInput& input, std::uint64_t index,
                                  synth::ParameterModulation route, workbench::NamedElementList& elements,
                                  std::vector<app::AppAction>& actions);

// The count line and the scrolling list of the target's routes, visible rows only.
void parameter_modulation_routes(ulvar::gui::Ui& ui, const RouteRowInput& input, const synth::ParameterKey& target,
                                 workbench::NamedElementList& elements, std::vector<app::AppAction>& actions);

}  // namespace orrin::vale::views
