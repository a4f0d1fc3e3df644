// The registry of the editor's Watch panes: which plug views watch live
// signals and the one selection they share, kept by the view coordinator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/plugin/controller/signals.hpp"

namespace orrin::plugin::view::panels {

inline constexpr std::string_view kEightWatchPanes = "Eight Watch panes are already open";
using controller::kTooManyWatchClients;
inline constexpr std::string_view kOneSynthesisTrack = "Hosted Watch has one synthesis track";
inline constexpr std::string_view kWaitingForSignalSource = "Waiting for the host signal source";
inline constexpr std::string_view kSourceStopped = "Live signal source has stopped";
inline constexpr std::string_view kSourceMismatch = "Live signals response does not match its selected source";
inline constexpr std::size_t kMaxWatchPanes = 8;
inline constexpr std::size_t kWatchTaps = 8;

struct WatchTap {
    enum class Kind : std::uint8_t { Empty, Parameter, Output };
    Kind kind = Kind::Empty;
    std::uint32_t node = 0;
    std::uint8_t first = 0;   // the parameter index, or the output's port
    std::uint8_t second = 0;  // the output's second port byte
    friend bool operator==(const WatchTap&, const WatchTap&) = default;
};

struct WatchSelection {
    std::optional<std::uint64_t> source;  // none, or the source's identity
    std::array<WatchTap, kWatchTaps> taps{};
    friend bool operator==(const WatchSelection&, const WatchSelection&) = default;
};

struct WatchRequest {
    WatchSelection selection;
    bool want = true;
    bool force = false;
    bool other_track = false;  // the pane names a track other than the hosted one
};

struct WatchRegistry {
    std::vector<std::uint64_t> clients;  // view numbers, in registration order
    WatchSelection selection;
    std::uint64_t revision = 0;
    bool active = false;
};

// What the coordinator knows of the observation when a pane asks.
struct WatchContext {
    std::span<const std::uint64_t> watching;  // attached views that watch live signals
    bool observation = false;                 // a coherent observation exists
    bool source_current = true;               // its signal source is the editor session's
};

// A pane asks to watch. A refusal leaves the registry as it was. The caller
// then tells the controller the pane count and the selection.
Status<std::string> watch_toggle(WatchRegistry& registry, std::uint64_t pane, const WatchRequest& request,
                                 const WatchContext& context);

struct WatchRefresh {
    bool changed = false;
    bool none_watching = false;  // the controller's observation reset is due when changed too
};
// Panes whose view no longer watches leave; with none left the selection
// becomes none and the registry inactive.
Result<WatchRefresh, std::string> refresh_watch_clients(WatchRegistry& registry,
                                                        std::span<const std::uint64_t> watching);

// After each observation: taps the sound no longer has are removed, the rest
// move to the front in order. True when any was removed.
struct TapCheck {
    FunctionRef<bool(std::uint32_t node, std::uint8_t parameter)> parameter;
    FunctionRef<bool(std::uint32_t node, std::uint8_t first, std::uint8_t second)> output;
};
Result<bool, std::string> prune_watch_taps(WatchRegistry& registry, const TapCheck& check);

// What a pane shows of the live-signal state made for `made_for`.
enum class WatchViewStatus : std::uint8_t { Current, NothingSelected, NotYetCurrent };
struct WatchView {
    WatchViewStatus status = WatchViewStatus::NothingSelected;
    bool registered = false;
};
WatchView watch_view(const WatchRegistry& registry, std::uint64_t pane, const std::optional<WatchSelection>& made_for);

}  // namespace orrin::plugin::view::panels
