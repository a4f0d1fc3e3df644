/*
 * Keeps one locked record of what the controller observes and moves a single request for it
 * between idle, pending and closed. set_intent replaces the intent, gives it a new number and
 * closes the request; observation_poll_step sends and collects the resting read, while
 * send_observation_request and take_observation_answer serve callers that hold their own tickets.
 * The observation lock is released before calls into the transport, so the poll works on copies
 * and checks the record again before it writes back. Live views and watch clients take precedence:
 * while there are some, the poll only cancels.
 */
#include "orrin/plugin/controller/signals.hpp"
#include "orrin/service/editor/session/asynchronous/observation.hpp"

#include <limits>

#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/service/editor/wire/codec/signals.hpp"

namespace orrin::plugin::controller {
namespace {

using Clock = std::chrono::steady_clock;
using service::editor::encode_signals_request;
using service::editor::validate_probe;

// The clock hook replaces the steady clock when it is set. Request instants and the timeout test
// must both come through here, because the poll subtracts one from the other.
Clock::time_point now_of(ControllerShared& shared) {
    return shared.observation_clock ? shared.observation_clock() : Clock::now();
}

Status<EditorSessionError> validate_selection(const WatchSelection& selection) {
    // Kinds above kNone are refused before anything else is read. Below kResting the kind must
    // equal the probe's own voice, which is what lets same_source choose the field to compare from
    // the kind alone.
    if (selection.kind > WatchSelection::kNone)
        return std::unexpected(EditorSessionError::message(service::editor::kInvalidObservationSelection));
    if (selection.kind < WatchSelection::kResting) {
        if (selection.kind != static_cast<std::uint8_t>(selection.probe.voice))
            return std::unexpected(EditorSessionError::message(service::editor::kInvalidObservationSelection));
        return validate_probe(selection.probe);
    }
    return {};
}

// Compares only the field the voice uses, so a leftover value in the other one does not make two
// selections differ. Two Note selections with equal rows and note 60 match even if their slots are
// 1 and 2.
bool same_source(const WatchSelection& a, const WatchSelection& b) noexcept {
    if (a.is_resting() || b.is_resting()) return a.is_resting() && b.is_resting();
    if (a.kind != b.kind || a.probe.rows != b.probe.rows) return false;
    if (a.kind == static_cast<std::uint8_t>(synth::ProbeRequest::Voice::Slot)) return a.probe.slot == b.probe.slot;
    if (a.kind == static_cast<std::uint8_t>(synth::ProbeRequest::Voice::Note)) return a.probe.note == b.probe.note;
    return true;
}

// The pointer refers into the argument and lasts no longer than that request value; null means the
// request is closed.
const ObservationIntent* intent_of(const ObservationRequestState& request) noexcept {
    if (const auto* idle = std::get_if<RequestIdle>(&request)) return &idle->intent;
    if (const auto* pending = std::get_if<RequestPending>(&request)) return &pending->intent;
    return nullptr;
}

// Closes the request state; the ticket it held, for the transport to drop
// outside the lock.
std::optional<RequestTicket> close_request(ObservationState& s) {
    std::optional<RequestTicket> ticket;
    if (const auto* pending = std::get_if<RequestPending>(&s.request)) ticket = pending->ticket;
    // This assignment destroys the pending alternative, so the ticket has to be copied out first.
    s.request = RequestClosed{};
    return ticket;
}

// The result of abandoning is ignored because no request state refers to the ticket by the time
// this is called.
void drop_ticket(ControllerShared& shared, const std::optional<RequestTicket>& ticket) {
    if (ticket) static_cast<void>(abandon_editor_request(shared, *ticket));
}

std::string lock_text(const LockError& error) { return error.message(); }
EditorSessionError lock_failure(const LockError& error) { return EditorSessionError::message(error.message()); }

}  // namespace

// Two empty selections match whatever their session and number. Otherwise the number counts too,
// so an intent that was replaced and later chosen again is not taken for the earlier one.
bool same_intent(const ObservationIntent& a, const ObservationIntent& b) noexcept {
    if (a.selection.is_none() || b.selection.is_none()) return a.selection.is_none() && b.selection.is_none();
    return a.session == b.session && a.number == b.number && same_source(a.selection, b.selection);
}

Result<std::uint64_t, std::string> next_view_number(ControllerShared& shared) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto s, shared.observation.lock(), lock_text);
    // Testing before the increment keeps the counter from wrapping to 0 and handing out numbers
    // twice.
    if (s->view_counter == std::numeric_limits<std::uint64_t>::max()) return fail(std::string(kIdentitiesExhausted));
    return ++s->view_counter;
}

// Setting the same selection for the same session again returns the existing number and leaves a
// pending request and its answer alone. With number and counter at 4, a repeat returns 4, while
// another session gives 5. An empty selection takes a new number even when the current one is
// empty as well.
Result<std::uint64_t, std::string> set_intent(ControllerShared& shared, synth_host::SessionRevision session,
                                              const WatchSelection& selection) {
    if (auto valid = validate_selection(selection); !valid) return fail(valid.error().message());
    std::optional<RequestTicket> dropped;
    std::uint64_t number = 0;
    {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto s, shared.observation.lock(), lock_text);
        ObservationState& st = *s;
        // The candidate borrows the current number so that same_intent is decided by session and
        // source alone.
        const ObservationIntent candidate{selection, session, st.intent.number};
        if (!st.intent.selection.is_none() && same_intent(st.intent, candidate)) return st.intent.number;
        if (st.intent_counter == std::numeric_limits<std::uint64_t>::max())
            return fail(std::string(kIdentitiesExhausted));
        st.intent = ObservationIntent{selection, session, ++st.intent_counter};
        // The old answer and request go under the same lock that installs the new number, so no
        // reader sees the new intent beside the old request.
        st.answered.reset();
        dropped = close_request(st);
        number = st.intent.number;
    }
    drop_ticket(shared, dropped);
    return number;
}

Result<ObservationIntent, std::string> intent(ControllerShared& shared) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto s, shared.observation.lock(), lock_text);
    return s->intent;
}

// A count equal to the limit is accepted, and a larger one is refused before the stored count
// changes. A nonzero count closes a pending request; setting zero leaves the request as it is.
Status<std::string> set_watch_clients(ControllerShared& shared, std::uint32_t count) {
    if (count > kWatchClientLimit) return fail(std::string(kTooManyWatchClients));
    std::optional<RequestTicket> dropped;
    {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto s, shared.observation.lock(), lock_text);
        s->watch_clients = count;
        // The next poll then uses the current intent.
        if (count != 0 && std::holds_alternative<RequestPending>(s->request)) dropped = close_request(*s);
    }
    drop_ticket(shared, dropped);
    return {};
}

// A resting selection becomes a plain Read. Anything else becomes an Observe tied to the stored
// intent, and an empty selection sends that Observe without a probe.
Result<RequestTicket, EditorSessionError> send_observation_request(ControllerShared& shared,
                                                                   const WatchSelection& selection) {
    ORRIN_TRY(validate_selection(selection));
    synth_host::ObservationRequest request;
    if (selection.is_resting()) {
        request.value = synth_host::ObservationRequest::Read{};
    } else {
        synth_host::ObservationRequest::Observe observe;
        {
            ORRIN_ASSIGN_OR_RETURN_WITH(auto s, shared.observation.lock(), lock_failure);
            // Session and number are read under one lock so that they belong to the same intent.
            observe.expected = s->intent.session;
            observe.ticket = s->intent.number;
        }
        if (!selection.is_none()) observe.probe = selection.probe;
        request.value = observe;
    }
    ORRIN_ASSIGN_OR_RETURN(const std::string payload, encode_signals_request(request));
    return send_editor_request(shared, payload);
}

// An empty optional means the answer is still pending and the caller should ask again. An
// EditorFailure comes back as a value, not as an error; a result that is neither that nor a
// snapshot is an error.
Result<std::optional<EditorResult>, EditorSessionError> take_observation_answer(ControllerShared& shared,
                                                                                const RequestTicket& ticket) {
    PollOutcome outcome;
    {
        const DepthRaise raised(shared.depth);
        outcome = take_editor_answer(shared, ticket);
    }
    if (std::holds_alternative<StillPending>(outcome)) return std::optional<EditorResult>();
    if (auto* error = std::get_if<EditorSessionError>(&outcome)) return std::unexpected(std::move(*error));
    EditorResult& result = std::get<EditorResult>(outcome);
    auto* snapshot = std::get_if<synth_host::HostedObservationSnapshot>(&result);
    if (snapshot == nullptr && !std::holds_alternative<service::editor::EditorFailure>(result))
        return std::unexpected(EditorSessionError::message(kUnexpectedObservationResponse));
    // observation_active takes the observation lock itself, so it has to run before the block
    // below locks it.
    const bool active = observation_active(shared);
    {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto s, shared.observation.lock(), lock_failure);
        ObservationState& st = *s;
        // Puts the request back to idle so the poll can send the next resting read. The client
        // count is tested again because it may have changed since observation_active returned.
        if (!active && st.intent.selection.is_resting() && st.watch_clients == 0)
            st.request = RequestIdle{now_of(shared), st.intent};
    }
    if (snapshot == nullptr) return std::optional<EditorResult>(std::move(result));
    // A snapshot that fails this check is not recorded as an answer, but the request may already
    // be idle again by now.
    ORRIN_TRY(service::editor::check_hosted_observation(*snapshot));
    if (auto s = shared.observation.lock()) {
        ObservationState& st = **s;
        // Only a snapshot from the intent's own session counts as its answer; one from another
        // session leaves observation_idle false. If the lock fails, the caller still gets the
        // result.
        if (st.intent.selection.is_resting() && snapshot->stream == st.intent.session) st.answered = st.intent.number;
    }
    return std::optional<EditorResult>(std::move(result));
}

// An idle request is closed too, so afterwards the poll sends nothing until the request is made
// idle again.
void cancel_pending_request(ControllerShared& shared) {
    std::optional<RequestTicket> dropped;
    if (auto s = shared.observation.lock()) dropped = close_request(**s);
    drop_ticket(shared, dropped);
}

void observation_reset_step(ControllerShared& shared) {
    if (observation_active(shared)) return;
    std::optional<synth_host::SessionRevision> session;
    if (auto s = shared.observation.lock(); s && !(*s)->intent.selection.is_none() && (*s)->watch_clients == 0)
        session = (*s)->intent.session;
    // The lock is free again here, as set_intent takes it. If the intent is already resting in
    // this session, the call changes nothing.
    if (session) static_cast<void>(set_intent(shared, *session, WatchSelection::resting()));
}

// A failed lock counts as no watch clients, and the views still decide. The inner scope ends the
// lock before the views are looked up.
bool observation_active(ControllerShared& shared) {
    {
        auto s = shared.observation.lock();
        if (s && (*s)->watch_clients != 0) return true;
    }
    return !live_views(shared).empty();
}

// A resting intent is idle only once its current number is answered: intent 5 with answer 4 still
// has work to do. A failed lock reports not idle, so the pump callback keeps reporting work.
bool observation_idle(ControllerShared& shared) {
    auto s = shared.observation.lock();
    if (!s) return false;
    const ObservationState& st = **s;
    return st.intent.selection.is_none() ||
           (st.intent.selection.is_resting() && st.answered && *st.answered == st.intent.number);
}

void observation_poll_step(ControllerShared& shared) {
    if (observation_active(shared)) {
        cancel_pending_request(shared);
        return;
    }
    ObservationRequestState request;
    ObservationIntent current;
    {
        auto s = shared.observation.lock();
        if (!s) return;
        request = (*s)->request;
        current = (*s)->intent;
    }
    const ObservationIntent* recorded = intent_of(request);
    if (recorded == nullptr) return;  // closed
    // A request recorded for an earlier intent, or for one that is not resting, is closed here
    // instead of being sent or collected.
    if (!same_intent(current, *recorded) || !current.selection.is_resting()) {
        cancel_pending_request(shared);
        return;
    }
    if (std::holds_alternative<RequestIdle>(request)) {
        auto ticket = send_observation_request(shared, WatchSelection::resting());
        // The request is still idle after a failed send, so the next poll tries again.
        if (!ticket) return;
        const bool active = observation_active(shared);
        bool kept = false;
        // The lock was free during the send, so a client, a view or a new intent may have arrived.
        // The ticket is stored only if none did; otherwise it is abandoned below.
        if (auto s = shared.observation.lock(); s && !active && same_intent((*s)->intent, current)) {
            (*s)->request = RequestPending{*ticket, now_of(shared), current};
            kept = true;
        }
        if (!kept) drop_ticket(shared, *ticket);
        return;
    }
    const RequestPending pending = std::get<RequestPending>(request);
    PollOutcome outcome;
    {
        const DepthRaise raised(shared.depth);
        outcome = take_editor_answer(shared, pending.ticket);
    }
    // While the answer was fetched without the lock, the request may have been closed or replaced.
    // Matching the ticket keeps a late result from touching a newer request.
    const auto still_holds = [&](const ObservationState& st) {
        const auto* p = std::get_if<RequestPending>(&st.request);
        return p != nullptr && p->ticket == pending.ticket;
    };
    if (std::holds_alternative<StillPending>(outcome)) {
        const auto now = now_of(shared);
        // A wait of exactly kObservationTimeout already counts as timed out. The request then
        // stays pending on the same ticket with its instant restarted, so abandoning is repeated
        // at most once per timeout period.
        if (now - pending.instant < kObservationTimeout) return;
        static_cast<void>(abandon_editor_request(shared, pending.ticket));
        if (auto s = shared.observation.lock(); s && still_holds(**s))
            std::get<RequestPending>((*s)->request).instant = now;
        return;
    }
    if (std::holds_alternative<EditorSessionError>(outcome)) {
        cancel_pending_request(shared);
        return;
    }
    const auto* snapshot = std::get_if<synth_host::HostedObservationSnapshot>(&std::get<EditorResult>(outcome));
    if (snapshot != nullptr && live_views(shared).empty()) {
        bool rest = false;
        if (auto s = shared.observation.lock())
            rest = (*s)->watch_clients == 0 && same_intent((*s)->intent, pending.intent);
        // The intent follows the session the snapshot came from. For the same session this changes
        // nothing and the line below closes the request; for a new one set_intent closes it, and
        // still_holds is then false.
        if (rest) static_cast<void>(set_intent(shared, snapshot->stream, WatchSelection::resting()));
    }
    if (auto s = shared.observation.lock(); s && still_holds(**s)) (*s)->request = RequestClosed{};
}

}  // namespace orrin::plugin::controller
