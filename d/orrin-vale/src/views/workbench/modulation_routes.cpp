/*
 * Draws the list of modulation routes that lead to one parameter, in a scroll area that builds the
 * rows in view. A row is drawn on its own copy of the route. Once the widgets have run, the copy
 * is compared with the route stored in the design, and a difference goes into the action list as a
 * ReplaceModulation edit. The design is read here and not written, so the edit reaches it through
 * that list.
 */
#include "orrin/vale/views/workbench/modulation_routes.hpp"

#include "orrin/base/format.hpp"

#include <cmath>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/views/workbench/modulation_route_row.hpp"
#include "orrin/vale/views/workbench/panel_actions.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/modulation/rules.hpp"

namespace orrin::vale::views {

namespace gui = ulvar::gui;

// The two ends fall back to "?" separately, so a route whose module, port or parameter is not
// found still gets a heading: "#3 ? → #7 Cutoff (cutoff)" when module 3 is missing.
std::string modulation_route_header(const ulvar::kit::Catalog& catalog, const synth::Patch& design,
                                    const synth::ParameterModulation& route) {
    std::string port = "?";
    if (const synth::NodeSpec* source = workbench::find_module(design, route.from.node.value)) {
        const auto outputs = source->kind.outputs();
        // The port number comes from the route, not from the module's kind, so it is checked
        // before it indexes the outputs.
        if (route.from.port < outputs.size())
            port = workbench::translate_port_name(catalog, outputs[route.from.port].name);
    }
    std::string label = "?";
    if (const synth::NodeSpec* target = workbench::find_module(design, route.target.node.value)) {
        if (const auto* d = synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(target->kind),
                                                                 route.target.parameter)) {
            label = std::string(catalog.lookup(d->label));
        }
    }
    const synth::ParameterText name = route.target.parameter.text();
    return fmt::format("#{} {} → #{} {} ({})", route.from.node.value, port, route.target.node.value, label,
                       name.view());
}

void parameter_modulation_mapping(gui::Ui& ui, const RouteRowInput& input, std::uint64_t index,
                                  synth::ParameterModulation route, workbench::NamedElementList& elements,
                                  std::vector<app::AppAction>& actions) {
    gui::label(ui, modulation_route_header(input.catalog, input.design, route));
    app::modulation_route_row(ui, input.catalog, index, route, input.numbers, input.owner, actions, elements);
    // A stale index past the end of the list stops here, after the row is drawn and before the
    // stored route is read.
    if (index >= input.design.modulations.size()) return;
    const synth::ParameterModulation& stored = input.design.modulations[index];
    // The floats are compared exactly, so a row nobody touched queues no edit.
    if (route.scale != stored.scale || route.offset != stored.offset) {
        app::push_design_edit_action(actions, kModulationMappingLabel,
                                     sound_design::edits::ReplaceModulation{route, index});
    }
}

void parameter_modulation_routes(gui::Ui& ui, const RouteRowInput& input, const synth::ParameterKey& target,
                                 workbench::NamedElementList& elements, std::vector<app::AppAction>& actions) {
    // These are positions in design.modulations, so an edit can name the right entry although the
    // list shows them in another order.
    const std::vector<std::size_t> routes = workbench::routes_newest_first(input.design, target);
    const std::string count = fmt::format("{}", routes.size());
    const ulvar::kit::MessageArg args[] = {{"count", count}};
    gui::label(ui, ulvar::kit::catalog_format::format_message(input.catalog.lookup(kRouteCountKey), args));
    gui::ScrollArea::vertical()
        .id(gui::id_of("parameter-modulation-routes"))
        .max_height(kRouteListHeight)
        .min_scrolled_width(64.0f)
        .min_scrolled_height(64.0f)
        .show_rows(ui, kRouteRowPitch, routes.size(), [&](gui::Ui& list, std::size_t first, std::size_t end) {
            for (std::size_t row = first; row < end && row < routes.size(); ++row) {
                const std::size_t index = routes[row];
                float used = 0.0f;
                list.vertical([&](gui::Ui& inner) {
                    parameter_modulation_mapping(inner, input, index, input.design.modulations[index], elements,
                                                 actions);
                    used = inner.min_rect().height();
                });
                // The height is known once the row is drawn, so the filler goes in afterwards;
                // show_rows is given one fixed pitch for the rows.
                const float padding = workbench::route_row_padding(used);
                if (padding > 0.0f) list.add_space(padding);
            }
        });
}

}  // namespace orrin::vale::views
