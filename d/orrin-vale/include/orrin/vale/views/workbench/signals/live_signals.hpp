// The standalone application's side of the live signals window: the
// engine's observation turned into the window's record, and the hand-over
// that runs the window once per frame and records what it wants observed.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "orrin/service/playback/observation/records.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/service/signals/history.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"

namespace orrin::vale::app {

struct AppState;
struct FrameView;

// The identity of a compiled program as a catalog identity: equal for the
// same shared program, whatever its content.
std::uint64_t program_identity(const synth::compile::CompiledPatchHandle& program) noexcept;

// The slots as the engine's selection, and back.
service::ObservationSelection observation_selection(const views::ProbeSlots& slots);
views::ProbeSlots probe_slots(const service::ObservationSelection& selection);

// One engine record as a frame of the window; none for a refusal. Under the
// design it was taken for, each value carries its precision and, where a
// binary32 processor input was handed it, that input and its snapshot.
std::optional<views::SignalFrame> signal_frame(const synth::ObservationRecord& record, std::uint64_t generation,
                                               const synth::Patch* design = nullptr);

// The window's record of the engine's observation: its state, the latest
// frame and the history, the selection and catalog it serves, and, while it
// follows a saved performance, the saved tracks and the replay's progress.
void signals_observation(const service::SessionObservation& observation, const service::SignalHistory& history,
                         views::SignalsObservation& out);

// Appends the frame's live-signal actions: 42 with the window's selection,
// or during a replay 42 with none, then 43 with the replay's identity and the
// selection. The observation's packet is recorded into the history first.
void run_live_signals_panel(ulvar::gui::Context& ctx, const FrameView& view, AppState& state,
                            std::vector<AppAction>& actions, ulvar::gui::Rect area);

}  // namespace orrin::vale::app
