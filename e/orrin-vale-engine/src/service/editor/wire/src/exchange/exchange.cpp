/*
 * Turns editor requests and results into transport payloads and back, and decides whether a given
 * result may answer a given request. A request payload is reduced to a classification holding its
 * kind, the revision it expects and, for signal traffic, the observation itself;
 * response_answers_request later compares a result with that classification. Signal observations
 * have their own codec, which is tried or dispatched first, with the general request and result
 * codec as the other path. Results that carry a document must have a host state that parses, and
 * decoded snapshots must also agree with their status on one session. The functions share no
 * mutable state, so the classification is what links a request to its reply.
 */
#include "orrin/service/editor/wire/exchange/exchange.hpp"

#include <cmath>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/wire/frame.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::service::editor {
namespace {

// Inclusive limit: 256 updates pass and 257 are refused, both when a request is encoded and when
// it is classified.
constexpr std::size_t kUnboundUpdatesMax = 256;

// Tests the count before walking the list, so an oversized list costs no per-update work. The
// first failing update ends the walk with its own error, and an empty list passes.
Status<EditorSessionError> check_updates(const std::vector<ControlWire>& updates) {
    if (updates.size() > kUnboundUpdatesMax) return std::unexpected(EditorSessionError::invalid_payload());
    for (const auto& update : updates) {
        ORRIN_TRY(ControlWire::check(update));
    }
    return {};
}

// Kinds that carry no expected revision leave expected_owner and expected_number at their
// defaults, so those two fields mean something just for the kinds that go through the expecting
// lambda.
RequestClassification classify_wire(const RequestWire& request) {
    RequestClassification out;
    const auto expecting = [&](RequestKind kind, const RevisionDto& expected) {
        out.kind = kind;
        out.expected_owner = expected.owner;
        out.expected_number = expected.number;
    };
    std::visit(
        [&]<typename R>(const R& r) {
            if constexpr (std::is_same_v<R, RequestWire::Snapshot>) out.kind = RequestKind::Snapshot;
            if constexpr (std::is_same_v<R, RequestWire::SnapshotFenced>) out.kind = RequestKind::SnapshotFenced;
            if constexpr (std::is_same_v<R, RequestWire::Status>) out.kind = RequestKind::Status;
            // An import is classified as an admission: it names the revision it expects in the
            // same way, and an Admitted result answers both.
            if constexpr (std::is_same_v<R, RequestWire::Admit> || std::is_same_v<R, RequestWire::Import>)
                expecting(RequestKind::Admit, r.expected);
            if constexpr (std::is_same_v<R, RequestWire::Reserve>) expecting(RequestKind::Reserve, r.expected);
            if constexpr (std::is_same_v<R, RequestWire::UnboundControls>)
                expecting(RequestKind::UnboundControls, r.expected);
            if constexpr (std::is_same_v<R, RequestWire::UnboundControlsFenced>)
                expecting(RequestKind::UnboundControlsFenced, r.expected);
        },
        request.value);
    return out;
}

// Returns a borrowed pointer into the request, valid while that request lives and its value is not
// replaced. Null means the request kind has no updates, which differs from a present but empty
// list.
const std::vector<ControlWire>* updates_of(const RequestWire& request) {
    if (const auto* u = std::get_if<RequestWire::UnboundControls>(&request.value)) return &u->updates;
    if (const auto* f = std::get_if<RequestWire::UnboundControlsFenced>(&request.value)) return &f->updates;
    return nullptr;
}

// Parses the state just to learn whether it is valid; the parsed value is dropped, and a parse
// error is passed on as a host error.
Status<EditorSessionError> check_state_text(const std::string& state) {
    ORRIN_TRY_WITH(synth_host::parse_host_state(state), EditorSessionError::host);
    return {};
}

// The document's admitted revision and its authoring revision must share an owner. Their numbers
// may differ, since authoring can move ahead: revision 4 with authoring 6 passes under one owner.
Status<EditorSessionError> check_owners(const DocumentWire& document) {
    if (document.revision.owner != document.authoring.owner)
        return std::unexpected(EditorSessionError::invalid_payload());
    return {};
}

// Works in two stages: the wire form is converted first, and the coherence check runs on the
// converted value if that succeeded. Either error leaves by the same path, as a host error
// carrying the fixed message text.
Status<EditorSessionError> check_status(const StatusDto& status) {
    auto read = status.status();
    auto coherent = read ? StatusDto::check(*read) : read;
    if (!coherent) {
        return std::unexpected(EditorSessionError::host(HostStateError::fixed(synth_host::message(coherent.error()))));
    }
    return {};
}

// Returns a borrowed pointer, valid as long as the result. Null covers the results without a
// document: failures, plain status, accepted control updates and observations.
const DocumentWire* document_of(const EditorResult& result) {
    if (const auto* s = std::get_if<ResultWire::Snapshot>(&result)) return &s->document;
    if (const auto* f = std::get_if<ResultWire::SnapshotFenced>(&result)) return &f->document;
    if (const auto* a = std::get_if<ResultWire::Admitted>(&result)) return &a->document;
    if (const auto* r = std::get_if<ResultWire::Reserved>(&result)) return &r->document;
    return nullptr;
}

// A request without an observation, or a missing check, counts as no answer. Once the snapshot
// passes the check, an Observe request also needs the admitted revision, ticket and selection to
// equal what it asked for; other observation requests need nothing more.
bool observation_answers(const RequestClassification& request, const synth_host::HostedObservationSnapshot& result,
                         HostedObservationCheck check) {
    if (!request.observation || check == nullptr || !check(result)) return false;
    const auto* observe = std::get_if<synth_host::ObservationRequest::Observe>(&request.observation->value);
    if (observe == nullptr) return true;
    return result.latest_admitted == observe->expected && result.ticket == observe->ticket &&
           result.selection == observe->probe;
}

}  // namespace

// Gives a failure kind its fixed text. Since the wire form of a failure is its kind alone,
// decode_result_payload uses this to rebuild the text on the receiving side.
EditorFailure failure_of(FailureKind kind) noexcept {
    switch (kind) {
        case FailureKind::StaleHost: return {kind, {}};
        case FailureKind::Rejected: return {kind, kProcessorRejected};
        case FailureKind::Invalid: return {kind, kProcessorRejectedInvalid};
        case FailureKind::Unsupported: return {kind, {}};
    }
    // Reached when the value matches no enumerator, which a cast integer can produce; it is then
    // treated as Invalid.
    return {FailureKind::Invalid, kProcessorRejectedInvalid};
}

// Kinds not listed fall to Rejected, so a new error kind is reported that way until it gets a case
// here.
FailureKind classify_failure(const EditorSessionError& error) noexcept {
    switch (error.kind()) {
        case EditorSessionError::Kind::Message: return FailureKind::Invalid;
        case EditorSessionError::Kind::StaleHost: return FailureKind::StaleHost;
        case EditorSessionError::Kind::Unsupported: return FailureKind::Unsupported;
        default: return FailureKind::Rejected;
    }
}

Result<RequestClassification, EditorSessionError> classify_request(std::string_view payload) {
    // A failed signals decode is not reported: the same bytes are read again as a general request,
    // and an error the caller sees comes from that second reading.
    if (auto observation = decode_signals_request(payload)) {
        RequestClassification out;
        // The cast relies on the numbers returned by signals_request_kind matching the RequestKind
        // enumerators, so the two must be changed together.
        out.kind = static_cast<RequestKind>(signals_request_kind(*observation));
        out.observation = std::move(*observation);
        return out;
    }
    // The reader checks the version, the allocation histories and the update
    // limit; the updates' own law is checked here.
    ORRIN_ASSIGN_OR_RETURN(auto envelope, read_request_payload(payload));
    // The pointer refers into envelope, which must therefore stay alive and unmoved until the
    // check is done.
    if (const auto* updates = updates_of(envelope.request)) ORRIN_TRY(check_updates(*updates));
    return classify_wire(envelope.request);
}

Result<std::string, EditorSessionError> encode_request_payload(const EditorRequest& request) {
    if (const auto* observation = std::get_if<synth_host::ObservationRequest>(&request))
        return encode_signals_request(*observation);
    const auto& wire = std::get<RequestWire>(request);
    // This guard looks at the count alone; the check of the single updates runs in
    // classify_request on the receiving side.
    if (const auto* updates = updates_of(wire); updates != nullptr && updates->size() > kUnboundUpdatesMax)
        return std::unexpected(EditorSessionError::invalid_payload());
    return write_request_payload(wire);
}

Result<std::string, EditorSessionError> encode_result_payload(const EditorResult& result,
                                                              HostedObservationCheck check) {
    // Observations leave here with the caller's check, so the later steps deal with the general
    // results and do not use it.
    if (const auto* observation = std::get_if<synth_host::HostedObservationSnapshot>(&result))
        return encode_signals_response(*observation, check);
    if (const auto* document = document_of(result)) {
        auto parsed = synth_host::parse_host_state(document->state);
        if (!parsed) return std::unexpected(EditorSessionError::invalid_payload());
    }
    // The cause found by check_status is dropped on purpose of uniformity: a bad status in any of
    // these three results becomes the same invalid payload refusal.
    if (const auto* s = std::get_if<ResultWire::Snapshot>(&result); s && !check_status(s->status))
        return std::unexpected(EditorSessionError::invalid_payload());
    if (const auto* f = std::get_if<ResultWire::SnapshotFenced>(&result); f && !check_status(f->status))
        return std::unexpected(EditorSessionError::invalid_payload());
    if (const auto* t = std::get_if<ResultWire::Status>(&result); t && !check_status(t->status))
        return std::unexpected(EditorSessionError::invalid_payload());
    ResultWire wire;
    std::visit(
        [&]<typename R>(const R& r) {
            // A failure is written as an empty tag for its kind, so any message held in the
            // EditorFailure does not travel.
            if constexpr (std::is_same_v<R, EditorFailure>) {
                switch (r.kind) {
                    case FailureKind::StaleHost: wire.value = ResultWire::StaleHost{}; break;
                    case FailureKind::Rejected: wire.value = ResultWire::Rejected{}; break;
                    case FailureKind::Invalid: wire.value = ResultWire::Invalid{}; break;
                    case FailureKind::Unsupported: wire.value = ResultWire::Unsupported{}; break;
                }
            } else if constexpr (!std::is_same_v<R, synth_host::HostedObservationSnapshot>) {
                // The remaining alternatives are wire types already and are copied in unchanged.
                // The observation is excluded at compile time because it has returned above.
                wire.value = r;
            }
        },
        result);
    return write_result_payload(wire);
}

Result<EditorResult, EditorSessionError> decode_result_payload(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(const auto envelope, read_result_payload(bytes));
    // Mirrors the encoder: the four empty failure tags become EditorFailure values with their
    // fixed text, and everything else passes through as it is.
    EditorResult out = std::visit(
        []<typename R>(const R& r) -> EditorResult {
            if constexpr (std::is_same_v<R, ResultWire::StaleHost>)
                return failure_of(FailureKind::StaleHost);
            else if constexpr (std::is_same_v<R, ResultWire::Rejected>)
                return failure_of(FailureKind::Rejected);
            else if constexpr (std::is_same_v<R, ResultWire::Invalid>)
                return failure_of(FailureKind::Invalid);
            else if constexpr (std::is_same_v<R, ResultWire::Unsupported>)
                return failure_of(FailureKind::Unsupported);
            else
                return r;
        },
        envelope.result.value);
    // A snapshot's coherence check reads its state; other documents are read here.
    if (const auto* s = std::get_if<ResultWire::Snapshot>(&out)) {
        // Runs before the coherence check, so differing owners inside the document are refused as
        // an invalid payload and not with the reload message.
        ORRIN_TRY(check_owners(s->document));
        ORRIN_TRY(check_snapshot_coherence(*s));
    } else if (const auto* f = std::get_if<ResultWire::SnapshotFenced>(&out)) {
        ORRIN_TRY(check_owners(f->document));
        ORRIN_TRY(check_snapshot_coherence(*f));
    } else if (const auto* document = document_of(out)) {
        ORRIN_TRY(check_owners(*document));
        ORRIN_TRY(check_state_text(document->state));
    }
    return out;
}

Result<EditorResult, EditorSessionError> decode_observation_reply(std::string_view bytes,
                                                                  HostedObservationCheck check) {
    // Without a check the signals decoder is skipped. With one, a reply it cannot decode still
    // gets a reading as a general result, which is how a failure such as StaleHost reaches the
    // requester.
    if (check != nullptr) {
        if (auto snapshot = decode_signals_response(bytes, check)) return EditorResult{std::move(*snapshot)};
    }
    return decode_result_payload(bytes);
}

// The order decides which error is reported: sample rate, then status, then session identity, and
// last the parse of the state text.
Status<EditorSessionError> check_snapshot_coherence(const DocumentWire& document, const StatusDto& status,
                                                    std::optional<double> sample_rate,
                                                    const std::optional<FenceDto>& fence) {
    // An absent rate passes. Both bounds are included, so 8000 and 384000 pass while 7999 does
    // not; NaN and infinities fail the finite test.
    if (sample_rate && !(std::isfinite(*sample_rate) && *sample_rate >= 8000.0 && *sample_rate <= 384000.0))
        return std::unexpected(EditorSessionError::message(kInvalidSampleRate));
    ORRIN_TRY(check_status(status));
    const auto& session = status.latest_admitted;
    // A fence belongs to the document's session; its through count is a queue
    // position of that session, not a revision number.
    const bool same = document.revision == session && document.authoring.owner == session.owner &&
                      (!fence || fence->session == session);
    // The authoring number is left out of the comparison, so a document with edits beyond the
    // admitted revision is still coherent.
    if (!same) return std::unexpected(EditorSessionError::message(kReloadBeforeEdit));
    return check_state_text(document.state);
}

Status<EditorSessionError> check_snapshot_coherence(const ResultWire::Snapshot& snapshot) {
    // This snapshot kind has no fence, so the fence condition holds trivially.
    return check_snapshot_coherence(snapshot.document, snapshot.status, snapshot.sample_rate, std::nullopt);
}

Status<EditorSessionError> check_snapshot_coherence(const ResultWire::SnapshotFenced& snapshot) {
    return check_snapshot_coherence(snapshot.document, snapshot.status, snapshot.sample_rate, snapshot.private_fence);
}

// Pairs a result with the kind and expected revision recorded by classify_request. Callers must
// pass a usable check if observations are to be accepted, as a null one makes them fail.
bool response_answers_request(const RequestClassification& request, const EditorResult& result,
                              HostedObservationCheck check) {
    using K = RequestKind;
    const K kind = request.kind;
    // A failure may answer any request, so this test has to come before those on the kind.
    if (std::holds_alternative<EditorFailure>(result)) return true;
    // With failures handled above, no successful result of this exchange answers a
    // RenderDiagnostics request.
    if (kind == K::RenderDiagnostics) return false;
    if (std::holds_alternative<ResultWire::Snapshot>(result)) return kind == K::Snapshot;
    if (const auto* f = std::get_if<ResultWire::SnapshotFenced>(&result))
        return kind == K::SnapshotFenced && check_snapshot_coherence(*f).has_value();
    if (std::holds_alternative<ResultWire::Status>(result)) return kind == K::Status;
    if (const auto* a = std::get_if<ResultWire::Admitted>(&result)) {
        // An admission must have moved authoring exactly to the revision that follows the expected
        // one, as is_next_revision judges it; an unchanged authoring revision is not an answer.
        return kind == K::Admit &&
               synth_host::is_next_revision(a->document.authoring.owner, a->document.authoring.number,
                                            request.expected_owner, request.expected_number) &&
               a->document.revision.owner == request.expected_owner;
    }
    if (const auto* r = std::get_if<ResultWire::Reserved>(&result)) {
        const auto& authoring = r->document.authoring;
        // Unlike an admission, a reservation may leave authoring where it was: with expected
        // number 7, an answer still at 7 under the same owner is accepted, as is the next
        // revision.
        const bool same = authoring.owner == request.expected_owner && authoring.number == request.expected_number;
        return kind == K::Reserve &&
               (same || synth_host::is_next_revision(authoring.owner, authoring.number, request.expected_owner,
                                                     request.expected_number)) &&
               r->document.revision.owner == request.expected_owner;
    }
    if (std::holds_alternative<ResultWire::UnboundControlsAccepted>(result)) return kind == K::UnboundControls;
    // The fence is compared by owner alone; its session number may differ from the number the
    // request expected.
    if (const auto* u = std::get_if<ResultWire::UnboundControlsFencedAccepted>(&result))
        return kind == K::UnboundControlsFenced && u->fence.session.owner == request.expected_owner;
    if (const auto* o = std::get_if<synth_host::HostedObservationSnapshot>(&result))
        return is_live_signal_kind(kind) && observation_answers(request, *o, check);
    return false;
}

}  // namespace orrin::service::editor
