// The processor's side of one editor request: the request decoded, its handler
// run, and the outcome turned into the Response frame for the same pair and
// number. Every handler and decoding error becomes a failure result, so the
// controller gets an answer for every request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/wire/diagnostics/collector.hpp"
#include "orrin/service/editor/wire/exchange/exchange.hpp"
#include "orrin/service/editor/wire/frame.hpp"
#include "orrin/sound_design/session/editing/document.hpp"

namespace orrin::plugin {

// The state an admit or import is converted against.
struct PreparedCurrentState {
    std::optional<sound_design::AllocationHistoryHandle> history;
};

struct ProcessorAdmit {
    service::editor::RevisionDto expected;
    sound_design::SoundDocument baseline;
    sound_design::SoundDocument candidate;
    synth_host::AllocationHistory allocations;
    service::editor::BindingsWire bindings;
};
struct ProcessorImport {
    service::editor::RevisionDto expected;
    sound_design::SoundDocument candidate;
    synth_host::AllocationHistory allocations;
    service::editor::BindingsWire bindings;
};

using service::editor::RequestWire;
using ProcessorRequest =
    std::variant<RequestWire::Snapshot, RequestWire::SnapshotFenced, RequestWire::Status, ProcessorAdmit,
                 ProcessorImport, RequestWire::Reserve, RequestWire::UnboundControls,
                 RequestWire::UnboundControlsFenced, synth_host::ObservationRequest>;

// The processor's request handlers. Each takes its own host lock for its call
// alone (authoring, control, observation or diagnostic) and fails with the
// lock's fixed text ("host authoring lock poisoned") when it is poisoned.
class EditorRequestHandlers {
public:
    template <class T>
    using R = Result<T, service::editor::EditorSessionError>;

    virtual ~EditorRequestHandlers() = default;
    virtual R<service::editor::CollectedRenderDiagnostics> handle_render_diagnostics_request() = 0;
    virtual R<synth_host::HostedObservationSnapshot> handle_observation_request(
        const synth_host::ObservationRequest& request) = 0;
    // The current authoring revision.
    virtual R<synth_host::AuthoringRevision> read_authoring_snapshot() = 0;
    virtual R<PreparedCurrentState> handle_snapshot_request() = 0;
    // What an imported candidate is read against: the processor's budget.
    virtual PreparedCurrentState decoding_context() const { return {}; }
    virtual R<service::editor::ResultWire::Snapshot> handle_state_snapshot_request() = 0;
    virtual R<service::editor::ResultWire::SnapshotFenced> handle_fenced_snapshot_request() = 0;
    virtual R<service::editor::ResultWire::Status> handle_status_request() = 0;
    virtual R<service::editor::ResultWire::Admitted> handle_admit_request(const ProcessorAdmit& request) = 0;
    virtual R<service::editor::ResultWire::Admitted> handle_import_request(const ProcessorImport& request) = 0;
    virtual R<service::editor::ResultWire::Reserved> handle_reserve_request(const RequestWire::Reserve& request) = 0;
    virtual R<service::editor::ResultWire::UnboundControlsAccepted> handle_unbound_controls_request(
        const RequestWire::UnboundControls& request) = 0;
    virtual R<service::editor::ResultWire::UnboundControlsFencedAccepted> handle_fenced_unbound_controls_request(
        const RequestWire::UnboundControlsFenced& request) = 0;
    // The live-signal snapshot check its results are encoded with.
    virtual service::editor::HostedObservationCheck observation_check() const = 0;
};

inline constexpr std::string_view kObservationNeedsColdOwner = "observation extension requires its cold owner";

// For admit and import `prepared` converts the sounds; others ignore it.
Result<ProcessorRequest, service::editor::EditorSessionError> decode_processor_request(
    std::string_view payload, const std::optional<PreparedCurrentState>& prepared);

// The Response frame's bytes; only an encoding error is returned.
Result<std::string, service::editor::EditorSessionError> dispatch_editor_request(const service::editor::Pair& pair,
                                                                                 std::uint64_t number,
                                                                                 std::string_view payload,
                                                                                 EditorRequestHandlers& processor);

// The Response frame for a failure result.
Result<std::string, service::editor::EditorSessionError> failure_response(
    const service::editor::Pair& pair, std::uint64_t number, const service::editor::EditorSessionError& error);

}  // namespace orrin::plugin
