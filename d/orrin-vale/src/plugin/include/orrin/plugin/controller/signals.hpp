// The live-signal observation client of the edit controller: the one
// observation intent of the plug-in instance (what is watched, for which
// session, by how many Watch clients) and the one observation request that
// may be outstanding, shared by every view and the controller timer. Host UI
// thread only; the intent lock is never held across a transport or view call.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/plugin/bridge/transport.hpp"
#include "orrin/synth/observation/probe.hpp"
#include "orrin/synth_host/runtime/observation/snapshot.hpp"

namespace orrin::plugin::controller {

class ControllerShared;

inline constexpr std::string_view kObservationIntentLock = "observation intent lock";
inline constexpr std::string_view kTooManyWatchClients = "too many Watch clients";
inline constexpr std::string_view kUnexpectedObservationResponse = "unexpected observation response";
inline constexpr std::string_view kIdentitiesExhausted = "editor revision identities exhausted";
inline constexpr std::uint32_t kWatchClientLimit = 8;
inline constexpr std::chrono::milliseconds kObservationTimeout{500};

using ObservationClock = std::function<std::chrono::steady_clock::time_point()>;

// Kinds 0..=2 watch a source (the probe's voice choice: sounding, a slot, a
// note) with its taps; 3 is the resting selection the controller keeps while
// nobody watches; 4 is none.
struct WatchSelection {
    static constexpr std::uint8_t kResting = 3;
    static constexpr std::uint8_t kNone = 4;
    std::uint8_t kind = kNone;
    synth::ProbeRequest probe;

    static WatchSelection source(const synth::ProbeRequest& probe) {
        return {static_cast<std::uint8_t>(probe.voice), probe};
    }
    static WatchSelection resting() { return {kResting, {}}; }
    static WatchSelection none() { return {kNone, {}}; }
    bool is_none() const noexcept { return kind == kNone; }
    bool is_resting() const noexcept { return kind == kResting; }
};

struct ObservationIntent {
    WatchSelection selection;
    synth_host::SessionRevision session;
    std::uint64_t number = 0;
};

// Both none; else the same session and number, then both resting or the same
// kind, identity and taps.
bool same_intent(const ObservationIntent& a, const ObservationIntent& b) noexcept;

struct RequestIdle {
    std::chrono::steady_clock::time_point instant;
    ObservationIntent intent;
};
struct RequestPending {
    RequestTicket ticket;
    std::chrono::steady_clock::time_point instant;
    ObservationIntent intent;
};
struct RequestClosed {};
using ObservationRequestState = std::variant<RequestIdle, RequestPending, RequestClosed>;

struct ObservationState {
    ObservationIntent intent;
    std::uint64_t intent_counter = 0;
    std::optional<std::uint64_t> answered;  // the intent number an answer came for
    ObservationRequestState request = RequestClosed{};
    std::uint32_t watch_clients = 0;
    std::uint64_t view_counter = 0;
};

Result<std::uint64_t, std::string> next_view_number(ControllerShared& shared);
// The intent's number: unchanged for an equal selection of the same session,
// else a new one (and the pending request is cancelled).
Result<std::uint64_t, std::string> set_intent(ControllerShared& shared, synth_host::SessionRevision session,
                                              const WatchSelection& selection);
Result<ObservationIntent, std::string> intent(ControllerShared& shared);
Status<std::string> set_watch_clients(ControllerShared& shared, std::uint32_t count);
// The selection as an observation request for the intent's session.
Result<RequestTicket, EditorSessionError> send_observation_request(ControllerShared& shared,
                                                                   const WatchSelection& selection);
// None yet, the answer (an observation snapshot or the processor's refusal),
// or an error.
Result<std::optional<EditorResult>, EditorSessionError> take_observation_answer(ControllerShared& shared,
                                                                                const RequestTicket& ticket);
void cancel_pending_request(ControllerShared& shared);
// When the last view lets the controller timer go: rest the intent unless
// someone still watches.
void observation_reset_step(ControllerShared& shared);
bool observation_active(ControllerShared& shared);
// Nothing watched, or resting and answered: the controller timer may stop.
bool observation_idle(ControllerShared& shared);
// One poll from the coordinator's tick: keeps the resting selection's
// refresh request going, timing it out after 500 ms.
void observation_poll_step(ControllerShared& shared);

}  // namespace orrin::plugin::controller
