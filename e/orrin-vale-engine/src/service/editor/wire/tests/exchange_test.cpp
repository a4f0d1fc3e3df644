/*
 * Takes an editor exchange from request bytes to matched reply. Requests are written and
 * classified, controller errors are reduced to a failure class, results are encoded and decoded
 * under coherence checks, and a classification is finally held against a result to see whether it
 * answers. The tests share one session revision, one authoring revision and one status, all of
 * owner 3, and most refusal cases alter a single field of that coherent set. Two writers are used
 * on purpose: encode_result_payload checks what it writes, while write_result_payload lets an
 * incoherent record through so that the reader has to refuse it.
 */
#include "orrin/service/editor/wire/exchange/exchange.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "../fuzz/signals_stand_in_check.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/channel/identities/identities.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::service::editor {
namespace {

using synth_host::ObservationRequest;
using synth_host::RevisionKind;
using synth_host::SessionRevision;

// Adding one to this number wraps to 0, so the matching table uses it to show that a reply
// numbered 0 does not count as its successor.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// The last two values are owner and number. The session has number 7 and the authoring revision
// number 9, so code that compares the wrong one of the two gives a visible mismatch.
const RevisionDto kExchangeSession{1, RevisionKind::Session, 3, 7};
const RevisionDto kExchangeAuthoring{1, RevisionKind::Authoring, 3, 9};
const StatusDto kExchangeStatus{1, kExchangeSession, kExchangeSession, std::nullopt};

// A success becomes a fixed text, so a comparison with an expected error message fails readably
// instead of asking a successful result for its error.
template <class T>
std::string error_of(const T& result) {
    return result ? std::string("(success)") : result.error().message();
}

// The state is built and written once, at the first call, and the same text is returned
// afterwards. Both slot arrays are sized to kControlSlotCount because the reader refuses a state
// without its control slots, as the round-trip test below shows.
const std::string& host_state_text() {
    static const std::string text = [] {
        synth_host::State state;
        state.patch = synth::presets::warm_poly();
        state.bindings.resize(synth_host::kControlSlotCount);
        state.normalized_bits.resize(synth_host::kControlSlotCount);
        // Set last, because the version is worked out from the contents of the state.
        state.version = synth_host::required_state_version(state);
        return state.write_json().value();
    }();
    return text;
}

// By default the session and the authoring revision have the same owner. Passing an authoring
// revision of another owner gives a document that the reader refuses.
DocumentWire exchange_document(RevisionDto authoring = kExchangeAuthoring) {
    return DocumentWire{host_state_text(), kExchangeSession, authoring};
}

// Passing nullopt gives a snapshot without a sample rate, which is a valid snapshot and not an
// error.
ResultWire::Snapshot snapshot_result(std::optional<double> rate = 48000.0) {
    return {exchange_document(), kExchangeStatus, rate};
}

// The document and the status stay on the shared session. A different session argument therefore
// makes the fence alone disagree with them.
ResultWire::SnapshotFenced fenced_result(std::uint64_t through, RevisionDto session = kExchangeSession) {
    return {exchange_document(), kExchangeStatus, 48000.0, FenceDto{1, session, through}};
}

// The exchange session one number on: a fence of another session.
RevisionDto next_session() {
    // The number goes from 7 to 8 and the owner stays 3, so a check that looked only at the owner
    // would miss the difference.
    RevisionDto next = kExchangeSession;
    ++next.number;
    return next;
}

// Takes the written bytes without a check, so it suits only requests the writer accepts. Refused
// requests go through encode_request_payload and error_of instead.
std::string exchange_request_bytes(RequestWire request) { return write_request_payload(request).value(); }

// Requests that carry an expected authoring revision hand its owner and number to the
// classification; the others leave both at 0. The observe request names session 3, 7 and still
// reports zeros, since that session is kept within the observation.
TEST(EditorRequestClassification, EveryVariantGetsItsKindAndExpectedWords) {
    // Owner 5 and number 11 differ from each other and from the shared revisions, so swapped words
    // or a leftover default cannot pass.
    const RevisionDto expected{1, RevisionKind::Authoring, 5, 11};
    const struct {
        std::string payload;
        RequestKind kind;
        std::uint64_t owner;
        std::uint64_t number;
    } cases[] = {
        {exchange_request_bytes({RequestWire::Snapshot{}}), RequestKind::Snapshot, 0, 0},
        {exchange_request_bytes({RequestWire::SnapshotFenced{}}), RequestKind::SnapshotFenced, 0, 0},
        {exchange_request_bytes({RequestWire::Status{}}), RequestKind::Status, 0, 0},
        {exchange_request_bytes({RequestWire::Reserve{expected, {}}}), RequestKind::Reserve, 5, 11},
        {exchange_request_bytes({RequestWire::UnboundControls{expected, {}}}), RequestKind::UnboundControls, 5, 11},
        {exchange_request_bytes({RequestWire::UnboundControlsFenced{expected, {}}}), RequestKind::UnboundControlsFenced,
         5, 11},
        {encode_signals_request({ObservationRequest::Read{}}).value(), RequestKind::Read, 0, 0},
        {encode_signals_request({ObservationRequest::Observe{SessionRevision{3, 7}, 2, std::nullopt}}).value(),
         RequestKind::ObserveWithoutProbe, 0, 0},
    };
    for (const auto& c : cases) {
        const auto classified = classify_request(c.payload);
        // Stops here on failure, because the checks below read through the result.
        ASSERT_TRUE(classified) << c.payload << ": " << classified.error().message();
        EXPECT_EQ(classified->kind, c.kind) << c.payload;
        EXPECT_EQ(classified->expected_owner, c.owner) << c.payload;
        EXPECT_EQ(classified->expected_number, c.number) << c.payload;
        // The observation is kept for live-signal kinds and absent for the rest. Reply matching
        // needs it later to compare tickets.
        EXPECT_EQ(classified->observation.has_value(), is_live_signal_kind(c.kind)) << c.payload;
    }
}

TEST(EditorRequestClassification, BadVersionsAndTooManyUpdatesAreInvalid) {
    EXPECT_EQ(error_of(classify_request(R"({"version":9,"request":"snapshot"})")), kInvalidTransportPayload);
    // A version can be known and still too low for the request it carries: snapshot_fenced is
    // refused at 1 and read at 6.
    EXPECT_EQ(error_of(classify_request(R"({"version":1,"request":"snapshot_fenced"})")), kInvalidTransportPayload);
    EXPECT_TRUE(classify_request(R"({"version":6,"request":"snapshot_fenced"})"));

    const RevisionDto expected{1, RevisionKind::Authoring, 5, 11};
    // The limit is 256 updates, so 257 is the smallest count that has to be refused.
    RequestWire::UnboundControls many{expected, std::vector<ControlWire>(257, ControlWire{ControlWire::Macro{1, 0}})};
    EXPECT_EQ(error_of(encode_request_payload(RequestWire{many})), kInvalidTransportPayload);
    // The reader refuses it too: n written, then the first update copied in.
    const auto with_one_more = [&](std::size_t n) {
        // The writer refuses 257 updates, so the oversized text has to be made from one it
        // accepts. The resize also cuts the shared vector back from its 257 entries.
        many.updates.resize(n, ControlWire{ControlWire::Macro{1, 0}});
        std::string bytes = exchange_request_bytes({many});
        const auto at = bytes.find(R"({"type":"macro")");
        EXPECT_NE(at, std::string::npos);
        // Copies the first update from its opening brace through its closing brace and the comma
        // after it, then inserts the copy in front, which keeps the array well formed. This needs
        // at least two updates, since a single one has no comma behind it, and an update object
        // without nested braces.
        bytes.insert(at, bytes.substr(at, bytes.find('}', at) + 2 - at));
        return bytes;
    };
    // 256 written updates and one copy make 257, which the reader refuses.
    EXPECT_EQ(error_of(classify_request(with_one_more(256))), kInvalidTransportPayload);
    // 255 and one copy make 256, which is accepted. This shows that the refusal above comes from
    // the count and not from the spliced text.
    EXPECT_TRUE(classify_request(with_one_more(255)));
}

// Two of these errors fold into Invalid and three into Rejected, so the reply cannot be turned
// back into the error that caused it. The peer learns the class and a fixed text for it, and the
// controller's own message stays behind.
TEST(EditorFailures, OnlyTheClassTravelsWithTheControllersText) {
    const struct {
        EditorSessionError error;
        FailureKind kind;
    } cases[] = {
        {EditorSessionError::message("host authoring lock poisoned"), FailureKind::Invalid},
        {EditorSessionError::invalid_payload(), FailureKind::Invalid},
        {EditorSessionError::stale_host(), FailureKind::StaleHost},
        {EditorSessionError::unsupported(), FailureKind::Unsupported},
        {EditorSessionError::host_rejected("the handler's own words"), FailureKind::Rejected},
        {EditorSessionError::host(HostStateError::fixed("host state is too large")), FailureKind::Rejected},
        {EditorSessionError::admission_pending(), FailureKind::Rejected},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_failure(c.error), c.kind) << c.error.message();
        // The reply is built from the kind alone; the error and its message are not passed on.
        const auto bytes = encode_result_payload(failure_of(c.kind), stand_in_check);
        ASSERT_TRUE(bytes);
        // The host_rejected case has this word in its message, so finding it in the bytes would
        // mean that a handler's text had leaked into the reply.
        EXPECT_EQ(bytes->find("words"), std::string::npos);
        const auto back = decode_result_payload(*bytes);
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(std::get<EditorFailure>(*back), failure_of(c.kind));
    }
    EXPECT_EQ(failure_of(FailureKind::Rejected).text, "processor rejected editor request");
    EXPECT_EQ(failure_of(FailureKind::Invalid).text, "processor rejected invalid editor request");
}

// Coherent results must come back equal after encoding and decoding. The second half changes one
// relation at a time and checks which error the reader gives, since a session mismatch asks for a
// reload while a broken document is an invalid payload.
TEST(EditorResults, DocumentResultsRoundTripAndIncoherentSnapshotsAreRefusedByTheReader) {
    const EditorResult results[] = {
        snapshot_result(),
        fenced_result(7),
        ResultWire::Status{kExchangeStatus},
        ResultWire::Admitted{exchange_document()},
        ResultWire::UnboundControlsFencedAccepted{FenceDto{1, kExchangeSession, 4}},
    };
    for (const auto& result : results) {
        const auto bytes = encode_result_payload(result, stand_in_check);
        ASSERT_TRUE(bytes) << bytes.error().message();
        const auto back = decode_result_payload(*bytes);
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(*back, result);
    }
    // Written as wire records, so that the reader's own checks are what refuses.
    const auto read_back = [](ResultWire wire) {
        const auto bytes = write_result_payload(wire);
        EXPECT_TRUE(bytes) << error_of(bytes);
        // A failed write is already reported by the line above; the fallback text only lets the
        // lambda return a result, so the remaining cases still run.
        return decode_result_payload(bytes.value_or(""));
    };
    // The fence names session number 8 while the document and the status are at 7.
    EXPECT_EQ(error_of(read_back({fenced_result(7, next_session())})), kReloadBeforeEdit);
    EXPECT_TRUE(read_back({fenced_result(0)}));  // the queue's count is not the session number
    auto other_session = snapshot_result();
    other_session.document.revision.number = 6;
    // The owner stays equal to the session's, which leaves document number 6 against status number
    // 7 as the one mismatch.
    other_session.document.authoring.owner = 3;
    EXPECT_EQ(error_of(read_back({other_session})), kReloadBeforeEdit);
    // Half a hertz below the lowest accepted rate of 8000.
    EXPECT_EQ(error_of(read_back({snapshot_result(7999.5)})), kInvalidSampleRate);
    // Authoring owner 4 under a session of owner 3 is a contradiction inside a single document, so
    // the answer is an invalid payload and not a reload.
    ResultWire::Admitted foreign{exchange_document(RevisionDto{1, RevisionKind::Authoring, 4, 9})};
    EXPECT_EQ(error_of(read_back({foreign})), kInvalidTransportPayload);
    ResultWire::Admitted unreadable{exchange_document()};
    synth_host::State no_controls;  // readable, but without its control slots
    no_controls.patch = synth::presets::warm_poly();
    unreadable.document.state = no_controls.write_json().value();
    EXPECT_EQ(error_of(read_back({unreadable})), "unsupported host state or control count");
    // The checking writer refuses the same document, but with the general payload error instead of
    // the reader's specific text.
    EXPECT_EQ(error_of(encode_result_payload(unreadable, stand_in_check)), kInvalidTransportPayload);
}

// Both bounds, 8000 and 384000, are themselves accepted, and an absent rate passes. NaN needs its
// own row because it compares false with every number, so a test for too low or too high alone
// would let it through.
TEST(EditorResults, SampleRatesAtTheEdges) {
    const struct {
        std::optional<double> rate;
        bool passes;
    } cases[] = {
        {std::nullopt, true}, {8000.0, true},        {384000.0, true},  {7999.5, false},
        {384000.5, false},    {std::nan(""), false}, {INFINITY, false},
    };
    for (const auto& c : cases) {
        const auto checked = check_snapshot_coherence(snapshot_result(c.rate));
        // The -1.0 stands for an absent rate in the failure message only.
        EXPECT_EQ(checked.has_value(), c.passes) << (c.rate ? *c.rate : -1.0);
        if (!c.passes) {
            EXPECT_EQ(error_of(checked), kInvalidSampleRate);
        }
    }
}

// Owner 3 and number 9 are those of kExchangeAuthoring. The observation is left empty, so
// live-signal requests are built by hand in the test below.
RequestClassification pending(RequestKind kind, std::uint64_t owner = 3, std::uint64_t number = 9) {
    return RequestClassification{kind, owner, number, std::nullopt};
}

// A failure answers the request whatever its kind in the rows below. Any other result must first
// fit the request's kind and then agree with its expected words, its fence or its ticket.
TEST(EditorReplyMatching, FirstMatchingRowDecides) {
    using K = RequestKind;
    const auto admitted = [](std::uint64_t owner, std::uint64_t number) {
        return EditorResult{
            ResultWire::Admitted{exchange_document(RevisionDto{1, RevisionKind::Authoring, owner, number})}};
    };
    // The owner is fixed at 3, so the reserve rows vary the number alone.
    const auto reserved = [](std::uint64_t number) {
        return EditorResult{
            ResultWire::Reserved{exchange_document(RevisionDto{1, RevisionKind::Authoring, 3, number})}};
    };
    // Session 3, 7 and ticket 2 are what the observe request below asks for, so that pair matches.
    synth_host::HostedObservationSnapshot signals;
    signals.latest_admitted = SessionRevision{3, 7};
    signals.ticket = 2;
    signals.source_rate = 48000;
    signals.status = kExchangeStatus;
    RequestClassification read{K::Read, 0, 0, ObservationRequest{ObservationRequest::Read{}}};
    RequestClassification observe{K::ObserveWithoutProbe, 0, 0,
                                  ObservationRequest{ObservationRequest::Observe{SessionRevision{3, 7}, 2, {}}}};
    // Differs from the request above in its ticket alone, 3 against 2, so a refusal must come from
    // the ticket.
    RequestClassification other_ticket{K::ObserveWithoutProbe, 0, 0,
                                       ObservationRequest{ObservationRequest::Observe{SessionRevision{3, 7}, 3, {}}}};
    // With expected number 9, an admit takes 10 and refuses 9, since admitting moves the authoring
    // revision on by one. A reserve takes 9 or 10 and refuses 11. For fenced control updates the
    // fence's session owner is compared with the expected owner; the expected 9 is an authoring
    // number and need not equal session number 7.
    const struct {
        const char* what;
        RequestClassification request;
        EditorResult result;
        bool answers;
    } cases[] = {
        {"rejected answers a live-signal request", read, failure_of(FailureKind::Rejected), true},
        {"a failure answers an admit", pending(K::Admit), failure_of(FailureKind::StaleHost), true},
        {"a failure answers a render diagnostics request", pending(K::RenderDiagnostics),
         failure_of(FailureKind::Rejected), true},
        {"no other result answers a render diagnostics request", pending(K::RenderDiagnostics),
         ResultWire::Status{kExchangeStatus}, false},
        {"snapshot for status", pending(K::Status), snapshot_result(), false},
        {"snapshot for snapshot", pending(K::Snapshot), snapshot_result(), true},
        {"admitted with the next number", pending(K::Admit), admitted(3, 10), true},
        {"admitted with the expected number", pending(K::Admit), admitted(3, 9), false},
        {"admitted of another owner", pending(K::Admit), admitted(4, 10), false},
        {"reserved with the expected number", pending(K::Reserve), reserved(9), true},
        {"reserved with the next number", pending(K::Reserve), reserved(10), true},
        {"reserved two ahead", pending(K::Reserve), reserved(11), false},
        {"admitted for a reserve", pending(K::Reserve), admitted(3, 10), false},
        {"no admitted follows the largest number", pending(K::Admit, 3, kMax), admitted(3, 0), false},
        {"fenced with its fence", pending(K::SnapshotFenced), fenced_result(7), true},
        {"fenced with any through count", pending(K::SnapshotFenced), fenced_result(8), true},
        {"fenced of another session", pending(K::SnapshotFenced), fenced_result(7, next_session()), false},
        {"fenced accepted of the expected owner", pending(K::UnboundControlsFenced),
         ResultWire::UnboundControlsFencedAccepted{FenceDto{1, kExchangeSession, 1}}, true},
        {"fenced accepted of another owner", pending(K::UnboundControlsFenced, 4),
         ResultWire::UnboundControlsFencedAccepted{FenceDto{1, kExchangeSession, 1}}, false},
        {"accepted for the fenced kind", pending(K::UnboundControlsFenced), ResultWire::UnboundControlsAccepted{},
         false},
        {"signals for a read", read, signals, true},
        {"signals for its observe", observe, signals, true},
        {"signals for another ticket", other_ticket, signals, false},
        {"signals for a snapshot", pending(K::Snapshot), signals, false},
    };
    for (const auto& c : cases) {
        // The row's description is printed on failure, since requests and results have no short
        // text of their own here.
        EXPECT_EQ(response_answers_request(c.request, c.result, stand_in_check), c.answers) << c.what;
    }
}

}  // namespace
}  // namespace orrin::service::editor
