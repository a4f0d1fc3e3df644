// The connection gesture on the graph canvas: the first endpoint of a new
// cable or modulation route, or a new end for an existing one. Nothing in the
// patch changes while a draft is open; a completed gesture becomes one design
// edit, pushed with the undo label "Graph connection" by
// GraphCanvasState::commit_connection_draft (canvas/state.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/graph/canvas/endpoint.hpp"

namespace orrin::vale::workbench {

inline constexpr std::string_view kGraphConnectionLabel = "Graph connection";

// Which end of a cable is being moved.
enum class CableEnd : std::uint8_t { Input = 0, Output = 1 };
// Which end of a modulation route is being moved.
enum class RouteEnd : std::uint8_t { Source = 0, Target = 1 };

namespace drafts {
struct EndpointChosen {
    GraphEndpoint endpoint;
    friend bool operator==(const EndpointChosen&, const EndpointChosen&) = default;
};
struct MovingCableEnd {
    std::uint64_t cable = 0;
    CableEnd end = CableEnd::Input;
    friend bool operator==(const MovingCableEnd&, const MovingCableEnd&) = default;
};
struct MovingRouteEnd {
    std::uint64_t route = 0;
    RouteEnd end = RouteEnd::Source;
    friend bool operator==(const MovingRouteEnd&, const MovingRouteEnd&) = default;
};
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
}  // namespace drafts

// The index of the alternative is the draft's number: 0 endpoint chosen,
// 1 moving a cable end, 2 moving a route end, 3 idle.
class ConnectionDraft {
public:
    using State = std::variant<drafts::EndpointChosen, drafts::MovingCableEnd, drafts::MovingRouteEnd, drafts::Idle>;

    ConnectionDraft() noexcept : state_(drafts::Idle{}) {}
    static ConnectionDraft chosen(const GraphEndpoint& endpoint) noexcept {
        return ConnectionDraft(drafts::EndpointChosen{endpoint});
    }
    static ConnectionDraft moving_cable_end(std::uint64_t cable, CableEnd end) noexcept {
        return ConnectionDraft(drafts::MovingCableEnd{cable, end});
    }
    static ConnectionDraft moving_route_end(std::uint64_t route, RouteEnd end) noexcept {
        return ConnectionDraft(drafts::MovingRouteEnd{route, end});
    }

    std::uint8_t number() const noexcept { return static_cast<std::uint8_t>(state_.index()); }
    bool idle() const noexcept { return std::holds_alternative<drafts::Idle>(state_); }
    const State& state() const noexcept { return state_; }
    template <class T>
    const T* get() const noexcept {
        return std::get_if<T>(&state_);
    }

    friend bool operator==(const ConnectionDraft&, const ConnectionDraft&) = default;

private:
    explicit ConnectionDraft(State state) noexcept : state_(state) {}
    State state_;
};

// Whether `endpoint` would complete the draft.
bool draft_accepts_endpoint(const ConnectionDraft& draft, const GraphEndpoint& endpoint) noexcept;
// The end that stays put while the other follows the pointer; none when idle
// or when the moved cable or route is no longer in the design.
std::optional<GraphEndpoint> draft_anchor_endpoint(const ConnectionDraft& draft, const synth::Patch& design) noexcept;
// The hint shown beside the canvas, in the catalog's language; none when idle.
std::optional<std::string_view> draft_hint(const ConnectionDraft& draft, const ulvar::kit::Catalog& catalog);

}  // namespace orrin::vale::workbench
