/*
 * Runs the exchange between the editor view and the processor: a tick takes the outstanding
 * answer, folds it into the session and the observation, and sends the next request if the
 * transport is free. An edit waits in pending until a snapshot arrives, is prepared against it
 * into uncertain, goes out as a transfer, and stays uncertain until the session stops awaiting
 * admission. The steps share the one in_flight slot and flags such as needs_snapshot and
 * reload_requested. The stored sound and document identities tell whether the host still holds
 * what the session shows. controller_tick drives all this and has to be called repeatedly.
 */
#include <charconv>
#include <utility>

#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/controller/signals.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/plugin/observation/canonical.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/plugin/view/coordinator/import/actions.hpp"
#include "orrin/plugin/view/coordinator/private/unbound_fingerprint.hpp"
#include "orrin/plugin/view/coordinator/watch.hpp"

namespace orrin::plugin::coordinator {

namespace {

Error text_of(const ed::EditorSessionError& error) { return error.message(); }

// Reduces a session error to its message, so the steps below can pass on a single error type, and
// moves the value through unchanged.
template <class T>
Result<T, Error> lifted(Result<T, ed::EditorSessionError> r) {
    ORRIN_ASSIGN_OR_RETURN_WITH(T value, std::move(r), text_of);
    return value;
}

Status<Error> lifted(Status<ed::EditorSessionError> r) {
    ORRIN_TRY_WITH(std::move(r), text_of);
    return {};
}

std::unexpected<Error> refused(std::string_view text) { return std::unexpected(Error(text)); }

Result<std::string, Error> payload_of(ed::RequestWire request) {
    return lifted(ed::encode_request_payload(ed::EditorRequest(std::move(request))));
}

// Holds the lock only for this test. A lock that yields nothing counts as not waiting.
bool observation_waiting(controller::ControllerShared& shared) {
    auto state = shared.observation.lock();
    return state && std::holds_alternative<controller::RequestPending>((*state)->request);
}

// The processor's refusal as the history's error.
Error refusal_text(const ed::EditorFailure& failure) {
    switch (failure.kind) {
        case ed::FailureKind::StaleHost: return Error(kDocumentChanged);
        case ed::FailureKind::Unsupported: return Error(kUnsupportedRequest);
        // These two kinds leave the switch and keep the processor's own text, phrased as a host
        // rejection.
        case ed::FailureKind::Rejected:
        case ed::FailureKind::Invalid: break;
    }
    return text_of(ed::EditorSessionError::host_rejected(std::string(failure.text)));
}

// Rebuilds the wire form that accept_result takes. Admitted and Reserved are passed on whole,
// while a failure keeps only its kind and loses its text. Anything else would end as Invalid, but
// apply_transfer_answer turns other answers away before calling this.
ed::ResultWire as_result_wire(const ed::EditorResult& answer) {
    if (const auto* a = std::get_if<ed::ResultWire::Admitted>(&answer)) return ed::ResultWire{*a};
    if (const auto* r = std::get_if<ed::ResultWire::Reserved>(&answer)) return ed::ResultWire{*r};
    if (const auto* f = std::get_if<ed::EditorFailure>(&answer)) {
        switch (f->kind) {
            case ed::FailureKind::StaleHost: return ed::ResultWire{ed::ResultWire::StaleHost{}};
            case ed::FailureKind::Rejected: return ed::ResultWire{ed::ResultWire::Rejected{}};
            case ed::FailureKind::Invalid: return ed::ResultWire{ed::ResultWire::Invalid{}};
            case ed::FailureKind::Unsupported: return ed::ResultWire{ed::ResultWire::Unsupported{}};
        }
    }
    return ed::ResultWire{ed::ResultWire::Invalid{}};
}

}  // namespace

// The session pair identifies the sound and the authoring pair identifies the document with its
// history, so a change to the history alone shows only in document_identity.
Identity sound_identity(const ed::HostDocument& document) noexcept {
    return {document.session.owner, document.session.number};
}

Identity document_identity(const ed::HostDocument& document) noexcept {
    return {document.authoring.owner, document.authoring.number};
}

Identity sound_identity(const view::UnboundRevisions& revisions) noexcept {
    return {revisions.session.owner, revisions.session.number};
}

Identity document_identity(const view::UnboundRevisions& revisions) noexcept {
    return {revisions.authoring.owner, revisions.authoring.number};
}

// Gives 0 without a transport or its state, so losing a transport after a numbered connection also
// counts as a change of connection in tick.
std::uint64_t connection_number(controller::ControllerShared& shared) {
    if (!shared.transport) return 0;
    return shared.transport->inspect([](TransportState* s) { return s != nullptr ? s->connection : 0; });
}

// Tells whether a new history command must be refused. This is wider than outstanding_work: an
// open import, an open gesture, a requested reload and some kinds of request in flight also block
// commands.
bool ViewCoordinator::busy() const noexcept {
    return uncertain.has_value() || pending.has_value() || reload_requested || import_open ||
           unbound.gesture.has_value() || !pending_values.empty() || batch.has_value() ||
           (in_flight && blocks_edits(in_flight->kind));
}

// Decides what controller_tick returns. An installation that is still awaited counts as work, but
// an open import or gesture does not.
bool ViewCoordinator::outstanding_work() const noexcept {
    return uncertain.has_value() || pending.has_value() || !pending_values.empty() || batch.has_value() ||
           (session && session->awaiting_installation().has_value());
}

// The batch, its ticket and the gesture refer to each other's progress and are dropped together.
// Values still queued in pending_values are not touched, so a caller that wants them gone clears
// them itself.
void ViewCoordinator::drop_private_work() noexcept {
    batch.reset();
    unbound.batch.reset();
    unbound.gesture.reset();
}

// Forgets what depended on answers from the earlier connection. uncertain and pending are kept:
// whether the host admitted the uncertain edit is not known, and pump_requests does not send it on
// a connection with another number, so it takes a reload to settle it.
void ViewCoordinator::connection_changed(std::uint64_t connection) {
    connection_seen = connection;
    in_flight.reset();
    pending_values.clear();
    drop_private_work();
    diagnostics.reset();
    diagnostics_unavailable = false;
    last_diagnostics_poll.reset();
    not_before.reset();
    diagnostics_answered = false;
    status_answered = false;
    needs_snapshot = true;
    if (uncertain && uncertain->connection != connection) status = kConnectionChanged;
}

// The order matters. A changed connection is handled before any answer is taken, because it drops
// the in_flight ticket of the earlier connection. The answer is taken before the pump, so a slot
// freed in this tick can be used again at once. An error ends the tick early, and controller_tick
// shows its text as the status.
Status<Error> ViewCoordinator::tick(controller::ControllerShared& shared, Instant now) {
    ORRIN_TRY(controller::preflight(shared));
    controller::observation_poll_step(shared);
    if (observation_waiting(shared)) return {};
    if (const std::uint64_t connection = connection_number(shared); connection != connection_seen)
        connection_changed(connection);
    import::poll_coordinator_import(*this);
    ORRIN_TRY(watch::refresh_watch(*this, shared));
    ORRIN_TRY(watch::watch_tick_step(*this, shared));
    if (in_flight) {
        // A copy, because in_flight is reset before apply_answer reads the kind and the ticket.
        const InFlightRequest request = *in_flight;
        if (request.kind == RequestKind::RenderDiagnostics) {
            auto taken = controller::take_render_diagnostics(shared, request.ticket);
            // An error ends the request and marks the diagnostics unavailable, though earlier ones
            // stay held. A value ends it and replaces them. An empty result leaves the request in
            // flight for a later tick.
            if (!taken || *taken) {
                in_flight.reset();
                diagnostics_answered = true;
                if (taken) {
                    diagnostics = std::move(**taken);
                    diagnostics_unavailable = false;
                } else {
                    diagnostics_unavailable = true;
                }
            }
        } else {
            auto polled = controller::take_editor_answer(shared, request.ticket);
            if (auto* error = std::get_if<ed::EditorSessionError>(&polled)) return std::unexpected(text_of(*error));
            if (auto* answer = std::get_if<ed::EditorResult>(&polled)) {
                // Freed before the answer is applied, so an error from apply_answer does not leave
                // an answered ticket in the slot.
                in_flight.reset();
                ORRIN_TRY(apply_answer(shared, request, *answer));
            }
        }
        // Without an answer for kResendAfter the same ticket is sent again. Only sent_at moves,
        // which starts the wait anew, while the ticket and kind stay valid for a late answer.
        if (in_flight && now - in_flight->sent_at >= kResendAfter) {
            ORRIN_TRY(lifted(shared.transport->resend_request(in_flight->ticket)));
            in_flight->sent_at = now;
        }
    }
    // A changed control of the open private gesture asks for a fresh snapshot.
    if (std::exchange(unbound.needs_observation, false)) needs_snapshot = true;
    // A refusal for being busy says to wait: once nothing is outstanding it
    // no longer holds.
    if (status == kBusy && !busy()) status = kReady;
    // After the answer in flight was taken: an outstanding live-signal
    // request holds the transport like one in flight.
    ORRIN_TRY(watch::live_signal_step(*this, shared, now));
    // Both slots must be empty, since the pump may overwrite in_flight.
    if (!in_flight && !live_signals.ticket) return pump_requests(shared, now);
    return {};
}

// Sends at most one request, and the first step that applies wins: the uncertain edit, a snapshot,
// private values, the watch on an installation, then the idle polls. The order also carries a
// precondition: past the snapshot step the session is known to exist, so the later steps use it
// without a test.
Status<Error> ViewCoordinator::pump_requests(controller::ControllerShared& shared, Instant now) {
    const std::uint64_t connection = connection_number(shared);
    // An uncertain edit of an earlier connection waits for a reload.
    if (uncertain && uncertain->connection == connection) {
        if (!session) return refused(kMissingSession);
        // Through the controller, which checks the candidate against its budget.
        ORRIN_ASSIGN_OR_RETURN(auto ticket,
                               lifted(controller::send_prepared_edit(shared, *session, *uncertain->ticket)));
        in_flight = InFlightRequest{now, ticket, RequestKind::Transfer};
        return {};
    }
    if (needs_snapshot || !session || reload_requested) {
        // While a delivered batch is open the answer must also say how far the private queue has
        // come, which only the fenced form reports.
        if (batch) {
            ORRIN_ASSIGN_OR_RETURN(auto payload, payload_of({ed::RequestWire::SnapshotFenced{}}));
            ORRIN_ASSIGN_OR_RETURN(auto ticket, lifted(controller::send_editor_request(shared, payload)));
            in_flight = InFlightRequest{now, ticket, RequestKind::FencedSnapshot};
        } else {
            // Asked against the model's program, which the controller checks
            // against its budget.
            ORRIN_ASSIGN_OR_RETURN(auto program, controller::compiled_program(shared));
            ORRIN_ASSIGN_OR_RETURN(auto ticket, lifted(controller::send_snapshot_request(shared, program)));
            in_flight = InFlightRequest{now, ticket, RequestKind::Snapshot};
        }
        return {};
    }
    if (!pending_values.empty()) {
        if (!observation) return refused(kMissingObservation);
        auto built = build_delivery_batch(*observation, connection, pending_values);
        if (!built) {
            // Values that cannot be delivered would block every later edit.
            pending_values.clear();
            drop_private_work();
        }
        // Tested after the clean-up above, so the queue is already empty when the error goes back.
        ORRIN_TRY(built);
        // Names the authoring revision of the observed document, followed by one update for each
        // entry of the batch.
        ed::RequestWire::UnboundControlsFenced request{ed::RevisionDto::from(observation->document.authoring), {}};
        for (const auto& entry : built->entries) request.updates.push_back(entry.update);
        ORRIN_ASSIGN_OR_RETURN(auto payload, payload_of({std::move(request)}));
        ORRIN_ASSIGN_OR_RETURN(auto ticket, lifted(controller::send_editor_request(shared, payload)));
        // The batch is stored and the queue emptied only after the send has succeeded. If encoding
        // or sending fails, the values stay queued and a later pump builds the batch again.
        batch = std::move(built).value();
        unbound.batch = view::UnboundBatchTicket{ticket, batch->session, std::nullopt};
        pending_values.clear();
        in_flight = InFlightRequest{now, ticket, RequestKind::PrivateDelivery};
        return {};
    }
    // Empty if that poll has never been made, which the checks below treat as due.
    const auto since = [&](const std::optional<Instant>& at) {
        return at ? std::optional(now - *at) : std::optional<Clock::duration>();
    };
    // While an installation is awaited, status is the only thing polled, at its own interval. The
    // early return keeps the ordinary status and diagnostics polls out until the session stops
    // waiting.
    if (session->awaiting_installation()) {
        const auto elapsed = since(last_status_poll);
        if (elapsed && *elapsed < kWatchedStatusEvery) return {};
        ORRIN_ASSIGN_OR_RETURN(auto payload, payload_of({ed::RequestWire::Status{}}));
        ORRIN_ASSIGN_OR_RETURN(auto ticket, lifted(controller::send_editor_request(shared, payload)));
        in_flight = InFlightRequest{now, ticket, RequestKind::WatchedStatus};
        last_status_poll = now;
        return {};
    }
    // Idle polls stop for a detached view. The answered flags hold them back until
    // frame_bookkeeping has run, which then sets not_before. An answer handled at time T therefore
    // allows the next idle poll from T + kFrameGap on, that moment included.
    if (detached || diagnostics_answered || status_answered || (not_before && *not_before > now)) return {};
    const auto status_elapsed = since(last_status_poll);
    if (!status_elapsed || *status_elapsed >= kStatusEvery) {
        ORRIN_ASSIGN_OR_RETURN(auto payload, payload_of({ed::RequestWire::Status{}}));
        ORRIN_ASSIGN_OR_RETURN(auto ticket, lifted(controller::send_editor_request(shared, payload)));
        in_flight = InFlightRequest{now, ticket, RequestKind::Status};
        last_status_poll = now;
        return {};
    }
    // Reached only when status is not due, so status goes first if both are.
    const auto diagnostics_elapsed = since(last_diagnostics_poll);
    if (!diagnostics_elapsed || *diagnostics_elapsed >= kDiagnosticsEvery) {
        ORRIN_ASSIGN_OR_RETURN(auto ticket, lifted(controller::send_render_diagnostics_request(shared)));
        in_flight = InFlightRequest{now, ticket, RequestKind::RenderDiagnostics};
        last_diagnostics_poll = now;
    }
    return {};
}

// Failures are sorted out before the kinds. A failed transfer still goes to apply_transfer_answer,
// because the session has to learn what became of its ticket, and a failed delivery goes to
// apply_delivery_answer. Other failures become the returned error.
Status<Error> ViewCoordinator::apply_answer(controller::ControllerShared& shared, InFlightRequest request,
                                            const ed::EditorResult& answer) {
    if (const auto* failure = std::get_if<ed::EditorFailure>(&answer);
        failure != nullptr && request.kind != RequestKind::Transfer) {
        if (request.kind == RequestKind::PrivateDelivery) return apply_delivery_answer(shared, answer);
        if (request.kind == RequestKind::Snapshot || request.kind == RequestKind::FencedSnapshot) {
            // Dropping the batch makes the next request a plain snapshot, so a refused fenced one
            // is not simply repeated.
            drop_private_work();
            needs_snapshot = true;
        }
        return std::unexpected(refusal_text(*failure));
    }
    switch (request.kind) {
        case RequestKind::Snapshot:
        case RequestKind::FencedSnapshot:
            // The answer must be of the form that was asked for, since only the fenced one can
            // report the private queue.
            if (request.kind == RequestKind::Snapshot ? std::holds_alternative<ed::ResultWire::Snapshot>(answer)
                                                      : std::holds_alternative<ed::ResultWire::SnapshotFenced>(answer))
                return apply_snapshot(shared, answer, request.kind == RequestKind::FencedSnapshot);
            drop_private_work();
            return refused(kMismatchedAnswer);
        case RequestKind::WatchedStatus:
        case RequestKind::Status: {
            const auto* answered = std::get_if<ed::ResultWire::Status>(&answer);
            if (answered == nullptr) return refused(kMismatchedAnswer);
            // Another revision has been admitted since the observation was made, so the
            // observation is out of date.
            if (observation && answered->status.latest_admitted != observation->status.latest_admitted)
                needs_snapshot = true;
            // A watched status does not set the flag, so it brings no frame gap and its interval
            // runs from the time of sending.
            if (request.kind == RequestKind::Status) status_answered = true;
            if (session) {
                ORRIN_ASSIGN_OR_RETURN(const bool rendered, lifted(session->observe_status(answered->status)));
                if (!rendered && session->awaiting_installation()) status = kRendering;
            }
            return {};
        }
        case RequestKind::Transfer: return apply_transfer_answer(shared, request, answer);
        case RequestKind::PrivateDelivery: return apply_delivery_answer(shared, answer);
        // tick takes these through a call of their own and does not pass them here.
        case RequestKind::RenderDiagnostics: return {};
    }
    return {};
}

// Settles the uncertain edit with the session and picks the status by comparing the identities
// before and after.
Status<Error> ViewCoordinator::apply_transfer_answer(controller::ControllerShared& shared,
                                                     const InFlightRequest& request, const ed::EditorResult& answer) {
    if (!session) return refused(kMissingSession);
    if (!uncertain) return refused(kMissingPreparedEdit);
    if (!std::holds_alternative<ed::ResultWire::Admitted>(answer) &&
        !std::holds_alternative<ed::ResultWire::Reserved>(answer) && !std::holds_alternative<ed::EditorFailure>(answer))
        return refused(kMismatchedAnswer);
    const Identity sound_before = session_sound;
    const Identity doc_before = session_doc;
    // Copied before accept_result, which may change the session's document.
    const synth::Digest digest_before = session->document().identity;
    auto accepted = session->accept_result(*uncertain->ticket, request.ticket, as_result_wire(answer));
    // The session decides when the edit is over, not the kind of answer. This has to come before
    // the error return below, or a refused edit would stay uncertain and be sent again. The
    // counter rises only if the edit ended with an error.
    if (!session->awaits_admission()) uncertain.reset();
    if (!accepted && !uncertain) ++refresh_counter;
    ORRIN_TRY_WITH(accepted, text_of);
    session_sound = sound_identity(session->document());
    session_doc = document_identity(session->document());
    // The digest is compared as well, so different content under an unchanged session pair still
    // counts as a new sound.
    const bool sound_changed = session_sound != sound_before || session->document().identity != digest_before;
    // Example: if the sound and digest are equal but the authoring number went from 7 to 8, the
    // status becomes kSavedHistory and the controller is marked dirty. If nothing moved, it
    // becomes kNoChanges and nothing is marked.
    const bool history_changed = session_doc != doc_before;
    if (sound_changed) {
        status = kAccepted;
    } else if (history_changed) {
        status = kSavedHistory;
    } else {
        status = kNoChanges;
    }
    if (history_changed) controller::mark_dirty(shared);
    needs_snapshot = true;
    return {};
}

// Brings the session in line with the host's document, or opens the first session. It does nothing
// while an edit, value, batch or gesture is under way, since replacing the document would take
// away the base that work was made on.
Status<Error> ViewCoordinator::open_or_follow(controller::ControllerShared& shared, const ed::HostSnapshot& snapshot,
                                              const ed::HostDocument& document) {
    const bool nothing_pending = !uncertain && !pending && pending_values.empty() && !batch && !unbound.gesture;
    if (!nothing_pending) return {};
    if (session) {
        // With admission or installation still open, a differing document is not yet taken for
        // another sound.
        if (session->awaiting_installation() || session->awaits_admission()) return {};
        if (sound_identity(document) == session_sound && document_identity(document) == session_doc) return {};
        ORRIN_TRY(lifted(session->replace_document(document)));
        // Commands made against the replaced document carry the lower number, and
        // apply_history_command refuses them.
        ++session_number;
        ++refresh_counter;
        status = kOtherSound;
    } else {
        ORRIN_ASSIGN_OR_RETURN(auto program, controller::compiled_program(shared));
        ORRIN_ASSIGN_OR_RETURN(auto opened, lifted(ed::EditorSession::open(snapshot, &program.get(), kHistorySteps,
                                                                           kHistoryBytes, &shared.budget)));
        session.emplace(std::move(opened));
        ++session_number;
        status = kReady;
    }
    session_sound = sound_identity(session->document());
    session_doc = document_identity(session->document());
    return {};
}

// The steps build on each other. The session is not changed before the answer has been decoded and
// checked, and observation is replaced only once the exposure and counts are known, so an error
// before that keeps the earlier observation. The pending edit comes last because prepare_pending
// reads both.
Status<Error> ViewCoordinator::apply_snapshot(controller::ControllerShared& shared, const ed::EditorResult& answer,
                                              bool fenced) {
    const ed::DocumentWire* wire = nullptr;
    const ed::StatusDto* answered_status = nullptr;
    std::optional<ed::FenceDto> fence;
    std::optional<double> sample_rate;
    if (const auto* plain = std::get_if<ed::ResultWire::Snapshot>(&answer)) {
        wire = &plain->document;
        answered_status = &plain->status;
        sample_rate = plain->sample_rate;
    } else if (const auto* with = std::get_if<ed::ResultWire::SnapshotFenced>(&answer)) {
        wire = &with->document;
        answered_status = &with->status;
        fence = with->private_fence;
        sample_rate = with->sample_rate;
    } else {
        drop_private_work();
        return refused(kMismatchedAnswer);
    }
    // 1. A fenced answer must report the private queue's progress.
    if (fenced && !fence) {
        // Without a fence the progress of the batch cannot be told, so it is given up instead of
        // being followed further.
        drop_private_work();
        return refused(kFenceOmitted);
    }
    // 2. The answer checked and prepared.
    auto snapshot = lifted(ed::snapshot_from_wire(*wire, *answered_status));
    // Done ahead of the macro, which returns on the error and would leave the batch and gesture
    // open.
    if (!snapshot) drop_private_work();
    ORRIN_TRY(snapshot);
    // An open session checks the snapshot against itself. Without one, the document is prepared
    // from the snapshot alone.
    auto checked = session ? lifted(session->check_snapshot(*snapshot))
                           : lifted(ed::prepare_document(*snapshot, nullptr, &shared.budget));
    if (!checked) drop_private_work();
    ORRIN_TRY(checked);
    // 3. A reload rebuilds the session from the host's actual state.
    if (reload_requested) {
        // Without an uncertain edit the session simply takes the host's document. With one,
        // reconcile settles the ticket against the snapshot, and only then is uncertain dropped.
        // With neither an edit nor a session nothing happens here, and open_or_follow opens a
        // session below.
        if (!uncertain) {
            if (session) {
                ORRIN_TRY(lifted(session->replace_document(*checked)));
                ++session_number;
            }
        } else {
            if (!session) return refused(kMissingSession);
            ORRIN_TRY(lifted(session->reconcile(*uncertain->ticket, *snapshot)));
            uncertain.reset();
            ++session_number;
        }
        if (session) {
            // Renewed here so that open_or_follow compares the host's document with the rebuilt
            // session and not with the earlier one.
            session_sound = sound_identity(session->document());
            session_doc = document_identity(session->document());
        }
        // Cleared only after the rebuild succeeded. After an error above the flag is still set,
        // and pump_requests asks for another snapshot because of it.
        reload_requested = false;
        status = kReloaded;
    }
    Observation next{
        *checked, *answered_status, fence.has_value(), fence, sound_identity(*checked), document_identity(*checked),
        {},       sample_rate};
    // 4. and 5. Private values meant for another sound, the batch and gesture.
    private_snapshot_checks(shared, next, connection_number(shared));
    // 6. Nothing pending: follow the host's sound, or open the first session.
    ORRIN_TRY(open_or_follow(shared, *snapshot, *checked));
    // 7. The exposure and slot counts beside the observation.
    auto exposure = synth_host::host_state_exposure(checked->state());
    if (!exposure) return std::unexpected(exposure.error().message());
    auto counts = synth_host::host_state_slot_counts(checked->state());
    if (!counts) return std::unexpected(counts.error().message());
    next.exposure = std::move(exposure).value();
    // Stored with the same document identity as the observation, which host_slot_summary compares
    // before it shows the counts.
    slot_summary = SlotSummary{*counts, next.doc};
    observation = std::move(next);
    // An open batch keeps the request standing, so fenced snapshots follow one another until the
    // batch is gone.
    needs_snapshot = batch.has_value();
    // 8. A finished private gesture becomes the pending edit.
    if (unbound.gesture && unbound.gesture->finished && !pending && pending_values.empty() && !batch)
        ORRIN_TRY(commit_finished_gesture());
    // 9. The pending edit is prepared against what the host holds now.
    return prepare_pending();
}

// Turns the pending edit into a ticket in uncertain, which pump_requests then sends. The edit is
// taken out of pending first, so one that fails is discarded and not tried again with the next
// snapshot.
Status<Error> ViewCoordinator::prepare_pending() {
    if (!pending) return {};
    PendingEdit edit = std::move(*pending);
    pending.reset();
    if (!session) return refused(kMissingSession);
    if (!observation) return refused(kMissingObservation);
    const ed::HostDocument& shown = observation->document;
    const ed::BindingsWire bindings{};
    // Begins as a success without a ticket. Undo, redo and the exposure steps may yield no ticket,
    // while the other preparers return a plain one, which the helper below wraps so that the cases
    // share one type.
    Result<std::optional<ed::PreparedEditTicket>, ed::EditorSessionError> prepared = std::nullopt;
    const auto some = [](Result<ed::PreparedEditTicket, ed::EditorSessionError> r)
        -> Result<std::optional<ed::PreparedEditTicket>, ed::EditorSessionError> {
        ORRIN_ASSIGN_OR_RETURN(ed::PreparedEditTicket ticket, std::move(r));
        return std::optional(std::move(ticket));
    };
    switch (edit.kind) {
        case PendingKind::SoundEdit:
            prepared = some(session->prepare_transaction(shown, std::move(*edit.edit), bindings));
            break;
        // An import without a chosen policy falls back to Automatic, whereas AutomationChoices
        // passes the optional on as it is.
        case PendingKind::Import:
            prepared = some(session->prepare_import(shown, std::move(*edit.edit), std::move(edit.targets),
                                                    edit.policy.value_or(synth_host::NewTargetPolicy::Automatic)));
            break;
        case PendingKind::GlobalValues:
            prepared =
                some(session->prepare_global_values(shown, edit.label, edit.globals, edit.global_selection, bindings));
            break;
        case PendingKind::PhysicalValues:
            prepared = some(session->prepare_control_values(shown, edit.label, edit.controls, bindings));
            break;
        case PendingKind::Undo: prepared = session->prepare_undo(shown, bindings); break;
        case PendingKind::Redo: prepared = session->prepare_redo(shown, bindings); break;
        case PendingKind::AutomationChoices:
            prepared = session->prepare_exposure(shown, std::move(edit.targets), edit.policy);
            break;
        case PendingKind::UndoAutomation: prepared = session->prepare_exposure_undo(shown); break;
        case PendingKind::RedoAutomation: prepared = session->prepare_exposure_redo(shown); break;
    }
    if (!prepared) ++refresh_counter;
    ORRIN_TRY_WITH(prepared, text_of);
    // The ticket is stored with the connection it was prepared under. One stamped 3 is not sent
    // once the connection is 4. An empty optional means there is nothing to send.
    if (*prepared) {
        uncertain =
            UncertainEdit{std::make_shared<const ed::PreparedEditTicket>(std::move(**prepared)), connection_seen};
    } else {
        status = kNoChanges;
    }
    return {};
}

// Only requests the reload: a later pump sends the snapshot and apply_snapshot rebuilds the
// session. It is refused while a request is in flight, and while the uncertain edit belongs to the
// current connection, where it can still be answered. With an edit from connection 3 and a current
// connection 4 it goes ahead, and uncertain is kept because reconcile needs its ticket.
Status<Error> ViewCoordinator::reload_from_host(std::uint64_t connection) {
    if (in_flight) return refused(kBusy);
    if (uncertain && uncertain->connection == connection) return refused(kReconnectFirst);
    import::close_import(import_state);
    import_open = false;
    pending.reset();
    pending_values.clear();
    drop_private_work();
    needs_snapshot = true;
    reload_requested = true;
    return {};
}

// Detaching ends the idle polls but not the rest of the pump, so an uncertain edit or an awaited
// installation is still followed by later ticks. A transfer or delivery in flight is left alone,
// since its answer tells what the host did with the values.
void ViewCoordinator::close(controller::ControllerShared& shared) {
    detached = true;
    (void)watch::refresh_watch(*this, shared);
    if (!in_flight || in_flight->kind == RequestKind::Transfer || in_flight->kind == RequestKind::PrivateDelivery)
        return;
    // The slot is freed only if the request could be abandoned. Otherwise a later tick takes the
    // answer as usual.
    if (controller::abandon_editor_request(shared, in_flight->ticket)) in_flight.reset();
}

// Has to run after tick, whose answered flags it consumes. It moves the poll times from sending to
// answering: a status sent at 0 ms and answered at 40 ms is next due at 40 ms plus kStatusEvery.
void ViewCoordinator::frame_bookkeeping(Instant now) noexcept {
    const bool diagnostics_now = std::exchange(diagnostics_answered, false);
    const bool status_now = std::exchange(status_answered, false);
    if (diagnostics_now || status_now) not_before = now + kFrameGap;
    if (diagnostics_now) last_diagnostics_poll = now;
    if (status_now) last_status_poll = now;
}

// Looser than busy: queued values, a batch, an unfinished gesture or a request in flight do not
// count here. Undo can thus be shown as available while apply_history_command still answers kBusy.
bool ViewCoordinator::history_available(bool redo) const noexcept {
    if (uncertain || pending || reload_requested || import_open || (unbound.gesture && unbound.gesture->finished) ||
        !session)
        return false;
    return (redo ? session->edits().redo_entry() : session->edits().undo_entry()).has_value();
}

// Gathers the state the view is drawn from into one number. State that is not entered here can
// change without changing the result, so a new drawn value needs an entry.
std::uint64_t ViewCoordinator::fingerprint(std::uint64_t client) const {
    view::CoordinatorFingerprintInput in;
    in.connection = connection_seen;
    in.refresh_counter = refresh_counter;
    in.document_generation = session_number;
    in.pending_values = pending_values.size();
    const view::UnboundContext context = unbound_context({}, connection_seen);
    in.request_pending = context.request_pending;
    in.admission_pending = context.admission_pending;
    in.not_idle = context.not_idle;
    in.import_open = import_open;
    in.observation = context.observation;
    in.status_text = status;
    in.session = session ? &*session : nullptr;
    in.edit_pending = pending.has_value();
    in.reload_requested = reload_requested;
    in.needs_snapshot = needs_snapshot;
    if (in_flight) in.request = view::FingerprintRequest{in_flight->ticket, static_cast<std::uint8_t>(in_flight->kind)};
    if (observation) {
        const ed::StatusDto& s = observation->status;
        in.progress = view::FingerprintProgress{
            .latest_admitted = {s.latest_admitted.owner, s.latest_admitted.number},
            .installed = s.installed.number,
            .last_rendered = s.last_rendered ? std::optional(s.last_rendered->number) : std::nullopt,
        };
    }
    // The held render diagnostics besides their records (below): the page
    // draws their output scope.
    diagnostics_text.clear();
    if (diagnostics) {
        // Example: no scope, 12 retained and 3 evicted give " no scope 12 3". With nothing held
        // the text is " none", and a failed take adds " unavailable" to either.
        if (!diagnostics->output_scope) diagnostics_text += " no scope";
        for (const std::uint64_t count : {diagnostics->retained, diagnostics->evicted}) {
            // The largest 64-bit count has 20 digits, so to_chars cannot run out of room. It
            // writes no terminator, which is why the end pointer is used.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
            diagnostics_text.append(" ").append(digits, end);
        }
    } else {
        diagnostics_text += " none";
    }
    if (diagnostics_unavailable) diagnostics_text += " unavailable";
    in.diagnostics_summary = diagnostics_text;
    in.client = client;
    const coordinator::watch::PaneView pane = coordinator::watch::watch_pane_view(*this, client);
    in.live_view = view::CoordinatorFingerprintInput::LiveView{
        .status = static_cast<std::uint8_t>(pane.view.status),
        .registered = pane.view.registered,
        .registry_revision = this->watch.revision,
        .token = pane.snapshot != nullptr ? std::optional(pane.snapshot->token) : std::nullopt,
        .text = pane.text,
    };
    in.records = records_fingerprint(pane.live);
    return view::coordinator_fingerprint(unbound, in);
}

// Keeps the last value together with copies of the four records it came from, and writes the texts
// again only if one of them differs.
std::uint64_t ViewCoordinator::records_fingerprint(const observation::LiveSignalViewSnapshot& live) const {
    // Empty records take the place of absent ones. An absent record therefore equals a default one
    // here, and the summary text in fingerprint is what tells the two apart.
    static const observation::SessionStatus kNoStatus{};
    static const observation::RenderDiagnosticHealth kNoHealth{};
    static const observation::OutputScopeSnapshot kNoScope{};
    const observation::SessionStatus& held_status = diagnostics ? diagnostics->status : kNoStatus;
    const observation::RenderDiagnosticHealth& health = diagnostics ? diagnostics->health : kNoHealth;
    const observation::OutputScopeSnapshot& scope =
        diagnostics && diagnostics->output_scope ? *diagnostics->output_scope : kNoScope;
    // Their texts are written again only when a record changed: comparing
    // them costs far less than writing a plotted history's packets.
    if (records_print && records_print->live == live && records_print->status == held_status &&
        records_print->health == health && records_print->scope == scope)
        return records_print->value;
    const std::uint64_t value = observation::view_fingerprint({live, held_status, health, scope}, records_text);
    records_print = RecordsPrint{live, held_status, health, scope, value};
    return value;
}

// Made on first use. The caller gets a share of its own, which keeps the owner alive during the
// call.
std::shared_ptr<EditorOwner> editor_owner(controller::ControllerShared& shared) {
    if (!shared.editor_owner) shared.editor_owner = std::make_shared<EditorOwner>();
    return shared.editor_owner;
}

// Returns true if the caller should go on ticking: work is outstanding, or the coordinator could
// not be reached or failed, so the state is unknown.
bool controller_tick(controller::ControllerShared& shared, Instant now) {
    auto owner = editor_owner(shared);
    auto outcome = owner->with(shared, [&](ViewCoordinator& c) -> Result<bool, Error> {
        // An error becomes the status text and does not skip the bookkeeping. If it did, an
        // answered flag could stay set and hold back the idle polls.
        if (auto t = c.tick(shared, now); !t) c.status = t.error();
        c.frame_bookkeeping(now);
        return c.outstanding_work();
    });
    return !outcome || *outcome;
}

}  // namespace orrin::plugin::coordinator
