// The halves of the editor exchange that both endpoints share: what kind of
// request a payload is, the in-memory result and its codec, the failure
// classes that travel, and whether a result answers the request in flight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"
#include "orrin/service/editor/wire/codec/result.hpp"
#include "orrin/service/editor/wire/codec/signals.hpp"
#include "orrin/service/editor/wire/session_error.hpp"
#include "orrin/synth_host/runtime/observation/snapshot.hpp"

namespace orrin::service::editor {

// One byte; 0..4 are the live-signal kinds (signals_request_kind).
enum class RequestKind : std::uint8_t {
    ObserveNewest = 0,
    ObserveSlot = 1,
    ObserveIdentified = 2,
    Read = 3,
    ObserveWithoutProbe = 4,
    Snapshot = 5,
    SnapshotFenced = 6,
    Status = 7,
    Admit = 8,  // also import
    Reserve = 9,
    UnboundControls = 10,
    UnboundControlsFenced = 11,
    RenderDiagnostics = 12,
};

constexpr bool is_live_signal_kind(RequestKind kind) noexcept {
    return static_cast<std::uint8_t>(kind) <= static_cast<std::uint8_t>(RequestKind::ObserveWithoutProbe);
}
// Kinds that change nothing on the host: they may be given up.
constexpr bool is_read_only_kind(RequestKind kind) noexcept {
    return static_cast<std::uint8_t>(kind) <= static_cast<std::uint8_t>(RequestKind::Status) ||
           kind == RequestKind::RenderDiagnostics;
}

// A request's kind with what its reply is judged against: the expected
// revision's two words, and a live-signal request as sent.
struct RequestClassification {
    RequestKind kind = RequestKind::Snapshot;
    std::uint64_t expected_owner = 0;
    std::uint64_t expected_number = 0;
    std::optional<synth_host::ObservationRequest> observation;
    friend bool operator==(const RequestClassification&, const RequestClassification&) = default;
};

// The identity of one request.
struct RequestTicket {
    std::uint64_t client_owner = 0;
    std::uint64_t client_connection = 0;
    std::uint64_t number = 0;
    friend constexpr bool operator==(const RequestTicket&, const RequestTicket&) = default;
};

enum class FailureKind : std::uint8_t { StaleHost = 0, Rejected = 1, Invalid = 2, Unsupported = 3 };

inline constexpr std::string_view kProcessorRejected = "processor rejected editor request";
inline constexpr std::string_view kProcessorRejectedInvalid = "processor rejected invalid editor request";
inline constexpr std::string_view kReloadBeforeEdit =
    "the host document or allocation history changed; reload before applying this edit";
inline constexpr std::string_view kInvalidSampleRate = "invalid observed host sample rate";

struct EditorFailure {
    FailureKind kind = FailureKind::Rejected;
    std::string_view text;  // the controller's text; empty for stale_host and unsupported
    friend constexpr bool operator==(const EditorFailure&, const EditorFailure&) = default;
};

// The result both endpoints hold; documents keep their checked state text.
using EditorResult =
    std::variant<synth_host::HostedObservationSnapshot, ResultWire::Snapshot, ResultWire::SnapshotFenced,
                 ResultWire::Status, ResultWire::Admitted, ResultWire::Reserved, ResultWire::UnboundControlsAccepted,
                 ResultWire::UnboundControlsFencedAccepted, EditorFailure>;

EditorFailure failure_of(FailureKind kind) noexcept;
// Only the class travels: the processor's own text stays with it.
FailureKind classify_failure(const EditorSessionError& error) noexcept;

// The live-signal request when the payload is one, else the envelope checked:
// version 1..=8 and not below the request's need, allocations, control updates.
Result<RequestClassification, EditorSessionError> classify_request(std::string_view payload);

// An ordinary request or a live-signal one.
using EditorRequest = std::variant<RequestWire, synth_host::ObservationRequest>;
// The controller's writer; more than 256 updates are refused.
Result<std::string, EditorSessionError> encode_request_payload(const EditorRequest& request);

// `check` is the editor session's live-signal check (for live-signal results).
Result<std::string, EditorSessionError> encode_result_payload(const EditorResult& result, HostedObservationCheck check);
// Documents checked (one owner, a valid host state); snapshots coherent.
Result<EditorResult, EditorSessionError> decode_result_payload(std::string_view bytes);
// A reply as the controller reads it: a live-signal response when it reads
// and passes `check` (none without a check), else the general result as
// decode_result_payload gives it.
Result<EditorResult, EditorSessionError> decode_observation_reply(std::string_view bytes, HostedObservationCheck check);

// The rate, the status, the identities, then the state.
Status<EditorSessionError> check_snapshot_coherence(const DocumentWire& document, const StatusDto& status,
                                                    std::optional<double> sample_rate,
                                                    const std::optional<FenceDto>& fence);
Status<EditorSessionError> check_snapshot_coherence(const ResultWire::Snapshot& snapshot);
Status<EditorSessionError> check_snapshot_coherence(const ResultWire::SnapshotFenced& snapshot);

// True when `result` answers the request classified as `request`; the first
// matching row decides.
bool response_answers_request(const RequestClassification& request, const EditorResult& result,
                              HostedObservationCheck check);

}  // namespace orrin::service::editor
