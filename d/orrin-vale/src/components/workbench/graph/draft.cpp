/*
 * Turns clicks on graph endpoints into edits of the patch. A draft holds the first half of a
 * gesture: an endpoint already picked, or the end of an existing cable or route that is being
 * moved. The free functions answer questions about a draft without changing it, while
 * commit_connection_draft takes it one click further. A finished gesture is appended to the action
 * list as a sound edit; the patch itself is read here, not written.
 */
#include "orrin/vale/workbench/graph/draft.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/helpers.hpp"

namespace orrin::vale::workbench {

namespace {

constexpr std::string_view kUnreachable = "internal error: entered unreachable code";

bool names_output(const GraphEndpoint& endpoint) { return endpoint.kind == EndpointKind::Output; }
bool names_parameter(const GraphEndpoint& endpoint) { return endpoint.kind == EndpointKind::Parameter; }

// An end can only move to an endpoint of its own kind, so the end in motion decides what a click
// may hit.
EndpointKind moving_kind(CableEnd end) { return end == CableEnd::Input ? EndpointKind::Input : EndpointKind::Output; }

// A new route from the output of the two to the parameter of the two.
synth::ParameterModulation new_route(const GraphEndpoint& a, const GraphEndpoint& b) {
    // The two may come in either order, since a gesture can start at the parameter or at the
    // output. With two outputs, `parameter` falls through to b, which is an output as well, and
    // the check below stops.
    const GraphEndpoint& output = names_output(a) ? a : b;
    const GraphEndpoint& parameter = names_parameter(a) ? a : b;
    if (!names_output(output) || !names_parameter(parameter)) stop(kUnreachable);
    // The new route starts with the mapping values 1 and 0, both in single precision.
    return synth::ParameterModulation{synth::Endpoint{synth::NodeId{output.module}, output.port},
                                      synth::ParameterKey{synth::NodeId{parameter.module}, parameter.parameter},
                                      synth::MappingValue::binary32(1.0f), synth::MappingValue::binary32(0.0f)};
}

// The route with its moving end at `endpoint`; depth and offset kept.
synth::ParameterModulation moved_route(synth::ParameterModulation route, RouteEnd end, const GraphEndpoint& endpoint) {
    // The route was taken by value, so the caller's copy stays as it is and the fields not
    // assigned here carry over.
    if (end == RouteEnd::Source) {
        if (!names_output(endpoint)) stop(kUnreachable);
        route.from = synth::Endpoint{synth::NodeId{endpoint.module}, endpoint.port};
    } else {
        if (!names_parameter(endpoint)) stop(kUnreachable);
        route.target = synth::ParameterKey{synth::NodeId{endpoint.module}, endpoint.parameter};
    }
    return route;
}

}  // namespace

// Tells whether a click on `endpoint` would fit the draft by kind alone. It does not look at the
// patch, so a pair accepted here can still be turned down by check_connection_ports on commit. An
// idle draft accepts nothing.
bool draft_accepts_endpoint(const ConnectionDraft& draft, const GraphEndpoint& endpoint) noexcept {
    if (const auto* chosen = draft.get<drafts::EndpointChosen>()) {
        const GraphEndpoint& first = chosen->endpoint;
        // Parameters pair with outputs only, whichever of the two was picked first. Once both
        // parameter cases are gone, two ports remain, and they fit when one is an input and the
        // other an output.
        if (names_parameter(first)) return names_output(endpoint);
        if (names_parameter(endpoint)) return names_output(first);
        return endpoint.kind != first.kind;
    }
    if (const auto* cable = draft.get<drafts::MovingCableEnd>()) return endpoint.kind == moving_kind(cable->end);
    if (const auto* route = draft.get<drafts::MovingRouteEnd>()) {
        return route->end == RouteEnd::Target ? names_parameter(endpoint) : names_output(endpoint);
    }
    return false;
}

// Gives the end that stays put while the other is chosen. When a cable's input end is moving, that
// is the cable's output, and the other way round.
std::optional<GraphEndpoint> draft_anchor_endpoint(const ConnectionDraft& draft, const synth::Patch& design) noexcept {
    if (const auto* chosen = draft.get<drafts::EndpointChosen>()) return chosen->endpoint;
    if (const auto* moving = draft.get<drafts::MovingCableEnd>()) {
        // The draft stores an index, not the cable, so it can point past the end of a patch that
        // has become shorter. There is no anchor then.
        if (moving->cable >= design.cables.size()) return std::nullopt;
        const synth::Cable& cable = design.cables[moving->cable];
        return moving->end == CableEnd::Input ? GraphEndpoint::output(cable.from.node.value, cable.from.port)
                                              : GraphEndpoint::input(cable.to.node.value, cable.to.port);
    }
    if (const auto* moving = draft.get<drafts::MovingRouteEnd>()) {
        if (moving->route >= design.modulations.size()) return std::nullopt;
        const synth::ParameterModulation& route = design.modulations[moving->route];
        return moving->end == RouteEnd::Target
                   ? GraphEndpoint::output(route.from.node.value, route.from.port)
                   : GraphEndpoint::of_parameter(route.target.node.value, route.target.parameter);
    }
    return std::nullopt;
}

// Picks the prompt for the draft's current step; an idle draft has none. The English sentence is
// also the lookup key, so changing its wording here means changing the catalog entry too.
std::optional<std::string_view> draft_hint(const ConnectionDraft& draft, const ulvar::kit::Catalog& catalog) {
    std::string_view english;
    if (const auto* chosen = draft.get<drafts::EndpointChosen>()) {
        english = names_output(chosen->endpoint)
                      ? "Choose an input port or parameter target. Right-click or Esc cancels."
                      : "Choose an output port. Right-click or Esc cancels.";
    } else if (const auto* cable = draft.get<drafts::MovingCableEnd>()) {
        english = cable->end == CableEnd::Input
                      ? "Choose a new input. Right-click or Esc cancels; the existing cable stays until the edit "
                        "succeeds."
                      : "Choose a new output. Right-click or Esc cancels; the existing cable stays until the edit "
                        "succeeds.";
    } else if (const auto* route = draft.get<drafts::MovingRouteEnd>()) {
        english = route->end == RouteEnd::Source
                      ? "Choose a new output. Right-click or Esc cancels; the existing modulation stays until the "
                        "edit succeeds."
                      : "Choose a new parameter. Right-click or Esc cancels; the existing modulation stays until the "
                        "edit succeeds.";
    } else {
        return std::nullopt;
    }
    return catalog.lookup(english);
}

// Advances the draft by one click. An idle draft takes the endpoint as its first half; otherwise
// the click completes, cancels, restarts or is ignored, depending on what the draft holds. At most
// one edit is pushed per call.
void GraphCanvasState::commit_connection_draft(const GraphEndpoint& endpoint, const synth::Patch& design,
                                               std::vector<PanelAction>& actions) {
    if (names_parameter(endpoint)) {
        // A parameter that takes no routes is no endpoint at all.
        if (modulatable_parameter(design, {synth::NodeId{endpoint.module}, endpoint.parameter}) == nullptr) return;
        // The selection happens before the draft is looked at, so clicking a parameter selects it
        // even when the draft then ignores the click, as it does while a cable end is moving.
        selected_parameter = ParameterSelection{endpoint.module, endpoint.parameter};
    }
    // Pushing an edit also ends the draft. The edit is complete before cancel_draft runs, so it
    // may be built from data that the draft holds.
    const auto push = [&](sound_design::SoundEdit edit) {
        push_panel_edit_action(actions, kGraphConnectionLabel, std::move(edit));
        cancel_draft();
    };

    if (draft.idle()) {
        draft = ConnectionDraft::chosen(endpoint);
        return;
    }
    if (const auto* chosen = draft.get<drafts::EndpointChosen>()) {
        // Copied, because the branches below cancel or replace the draft that `chosen` points
        // into.
        const GraphEndpoint first = chosen->endpoint;
        // A second click on the same endpoint takes the choice back.
        if (first == endpoint) {
            cancel_draft();
        } else if (first.is_port() && endpoint.is_port() && first.kind != endpoint.kind) {
            // The kinds differ, but the patch may still refuse the pair. A refusal drops the draft
            // instead of keeping the first endpoint.
            auto cable =
                sound_design::check_connection_ports(first.port_reference(), endpoint.port_reference(), design);
            if (cable) {
                push(sound_design::edits::AddCable{*cable});
            } else {
                cancel_draft();
            }
        } else if ((names_output(first) && names_parameter(endpoint)) ||
                   (names_parameter(first) && names_output(endpoint))) {
            push(sound_design::edits::AddModulation{new_route(first, endpoint)});
        } else {
            // The pair cannot be joined, for example two outputs, or an input and a parameter. The
            // later click wins and becomes the new first half.
            draft = ConnectionDraft::chosen(endpoint);
        }
        return;
    }
    if (const auto* cable = draft.get<drafts::MovingCableEnd>()) {
        // A click on the wrong kind leaves the move in progress, so the user can try again.
        if (endpoint.kind != moving_kind(cable->end)) return;
        push(sound_design::edits::ReconnectCable{cable->cable, endpoint.port_reference()});
        return;
    }
    if (const auto* route = draft.get<drafts::MovingRouteEnd>()) {
        if (!draft_accepts_endpoint(draft, endpoint)) return;
        // The route's data is needed to build its replacement, so an index past the end cancels
        // the move before anything is read.
        if (route->route >= design.modulations.size()) {
            cancel_draft();
            return;
        }
        const std::uint64_t index = route->route;
        // The whole route is replaced at the same index: moved_route changes one end, and depth
        // and offset stay as they were.
        push(sound_design::edits::ReplaceModulation{moved_route(design.modulations[index], route->end, endpoint),
                                                    index});
    }
}

}  // namespace orrin::vale::workbench
