// The coordinator's side of the Watch panes: the registry kept in step with
// the controller's attached views that watch live signals, its taps checked
// against each new observation, and its selection made the controller's one
// observation intent.
#pragma once

#include <cstdint>

#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"
#include "orrin/vale/workbench/signals/selection.hpp"

namespace orrin::plugin::coordinator::watch {

// None for a registry without a source; else the hosted track's sounding
// voice with the taps as probe rows (a parameter tap names the node's
// parameter at its index). A tap the patch does not have is an empty row.
controller::WatchSelection watch_intent(const view::panels::WatchSelection& selection, const synth::Patch& patch);

// The one source a hosted Watch pane can name: the hosted track.
inline constexpr std::uint64_t kHostedWatchSource = 1;

// A live-signal window's frame request as its pane's Watch request: the
// hosted track while the window has taps (another track index is another
// track), none without; an open window wants to watch, and a changed probe
// forces its selection over the first pane's.
view::panels::WatchRequest watch_request_of(const std::optional<vale::workbench::ProbeSlots>& probe, bool open,
                                            bool changed, const synth::Patch& patch);

// A parameter tap stays while its node exists and the index is below the
// node's parameter count; an output tap while its node's kind has the port.
Result<bool, Error> prune_taps(view::panels::WatchRegistry& registry, const synth::Patch& patch);

// Panes whose view no longer watches leave; the controller is told the pane
// count, and once no pane is left its observation returns to resting.
Result<view::panels::WatchRefresh, Error> refresh_watch(ViewCoordinator& c, controller::ControllerShared& shared);

// Pane `pane` (a plug view's number) asks to watch; on success the pane
// count and the shared selection reach the controller.
Status<Error> toggle_watch(ViewCoordinator& c, controller::ControllerShared& shared, std::uint64_t pane,
                           const view::panels::WatchRequest& request);

// The tick's step: with the observation and the session of one sound, the
// taps are checked against it, and the registry's selection (while panes
// watch or when taps went) becomes the controller's intent.
Status<Error> watch_tick_step(ViewCoordinator& c, controller::ControllerShared& shared);

// The tick's live-signal subscription: an outstanding request is abandoned
// while the coordinator is busy or the intent moved on; a new intent starts
// an empty state; the answer taken becomes the state the panes show, or its
// reason ("Live signals response does not match its selected source", "Live
// signal source has stopped", a failure's text), and each snapshot answer the
// stored live-signal snapshot. While panes watch a source and nothing is
// outstanding, the next request is sent; while nothing is watched and the
// processor still observes, a selection of no probe asks it to stop. A
// request without an answer after 500 ms is abandoned, so that it never holds
// the transport.
Status<Error> live_signal_step(ViewCoordinator& c, controller::ControllerShared& shared, Instant now);

// What pane `pane` shows: the live-signal state when it was made for the
// registry's current selection.
struct PaneView {
    view::panels::WatchView view;
    const synth_host::HostedObservationSnapshot* snapshot = nullptr;  // while current
    // With the snapshot: the packets kept of its stream, and the newest
    // packet's refusal while none since was sampled.
    const service::editor::ObservationHistory* history = nullptr;
    const synth::ObservationError* refusal = nullptr;
    std::string_view text;
    // The frame's live-signal snapshot: the stored one while the panes ask
    // for its query, else a cleared one, Stopping while nothing is asked for
    // and the processor has not yet confirmed that it stopped observing.
    observation::LiveSignalViewSnapshot live;
};
PaneView watch_pane_view(const ViewCoordinator& c, std::uint64_t pane);

// A processor's packet as the live-signal window's frame; none for a refusal.
std::optional<vale::views::SignalFrame> packet_frame(const synth_host::ObservationPacket& packet);

// What the pane's live-signal window shows, into `out` (its storage kept):
// the live-signal text as the host's text; nothing selected; or, while the
// state is current, the snapshot's source and catalog (the window's design
// identity) with the newest packet's frame and the kept packets as the plot's
// history, else waiting for a block.
void pane_signals(const PaneView& pane, std::uint64_t catalog, vale::views::SignalsObservation& out);

}  // namespace orrin::plugin::coordinator::watch
