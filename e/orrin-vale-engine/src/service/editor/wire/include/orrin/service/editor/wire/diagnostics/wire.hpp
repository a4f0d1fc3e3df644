// Render diagnostics on the editor wire: the controller's constant request,
// the processor's version-5 response carrying the collected snapshot, the
// snapshot check both ends run, and the controller's classification of the
// reply. Records are compact JSON with their keys in field order and null for
// an absent nullable field; readers also take the array of the fields, read a
// missing nullable key as null and refuse unknown, repeated and missing keys.
// Floating-point values travel as bit patterns. Every refusal of a payload is
// the one text below; the status check's own error passes through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/service/editor/wire/codec/result.hpp"
#include "orrin/service/editor/wire/codec/signals.hpp"
#include "orrin/service/editor/wire/diagnostics/collector.hpp"
#include "orrin/service/editor/wire/session_error.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::service::editor {

inline constexpr std::string_view kInvalidRenderDiagnosticPayload = "invalid render diagnostic payload";
// The writer's own failure past its cap; callers see the payload refusal.
inline constexpr std::string_view kRenderDiagnosticSizeLimit = "render diagnostic size limit";
inline constexpr std::size_t kRenderDiagnosticsPayloadMaxBytes = 65'536;
inline constexpr std::uint8_t kRenderDiagnosticsVersion = 5;
// {"version":5,"request":"render_diagnostics"}, 44 bytes.
inline constexpr std::string_view kRenderDiagnosticsRequestText = R"({"version":5,"request":"render_diagnostics"})";

using synth_host::EnclosureFailure;
using synth_host::EvaluationPoint;
using synth_host::PreparationFailure;
using synth_host::ReturnPoint;
using synth_host::SourceProgramFailure;
using synth_host::TrajectoryStage;

namespace diagnostics {

struct Request {
    std::uint8_t version = kRenderDiagnosticsVersion;
    // The request kind has the one variant "render_diagnostics".
    friend constexpr bool operator==(const Request&, const Request&) = default;
};

struct Health {
    std::uint64_t ordinal = 0;
    bool active = false;
    std::uint64_t dropped = 0;
    bool exhausted = false;
    friend constexpr bool operator==(const Health&, const Health&) = default;
};

inline constexpr std::size_t kSampleChunks = 8;
inline constexpr std::size_t kSamplesPerChunk = 32;
// Binary32 bit patterns; chunk k holds samples 32k..32k+31.
using SampleChunks = std::array<std::array<std::uint32_t, kSamplesPerChunk>, kSampleChunks>;

struct ScopeFrame {
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
    std::uint32_t sample_rate_hz = 0;
    std::uint32_t stride = 0;
    std::uint64_t first_frame = 0;
    SampleChunks left{};
    SampleChunks right{};
    friend constexpr bool operator==(const ScopeFrame&, const ScopeFrame&) = default;
};

struct Scope {
    bool connected = false;
    std::uint64_t dropped = 0;
    std::optional<ScopeFrame> frame;
    friend constexpr bool operator==(const Scope&, const Scope&) = default;
};

inline constexpr std::size_t kPhaseWorkCounters = 32;
using PhaseWork = std::array<std::uint64_t, kPhaseWorkCounters>;

// Externally tagged; the fields a kind does not carry stay zero.
struct Phase {
    using Kind = synth_host::PhaseFault::Kind;
    Kind kind = Kind::UnsupportedArithmetic;
    std::uint64_t expected_bits = 0;  // LookupRateMismatch
    std::uint64_t actual_bits = 0;
    EnclosureFailure failure = EnclosureFailure::InvalidInterval;  // Integration
    std::uint64_t interval = 0;                                    // Integration, Prefilter
    std::uint64_t begin_bits = 0;                                  // Integration
    std::uint64_t end_bits = 0;
    ReturnPoint returned{};   // Return
    EvaluationPoint bound{};  // Bounds
    PhaseWork work{};         // every kind but UnsupportedArithmetic and LookupRateMismatch
    friend constexpr bool operator==(const Phase&, const Phase&) = default;
};

struct FaultCause {
    using Kind = synth_host::FaultCause::Kind;
    Kind kind = Kind::SourceRejected;
    Phase phase{};
    PreparationFailure wavetable = PreparationFailure::InvalidRate;
    SourceProgramFailure program = SourceProgramFailure::EventCapacity;
    friend constexpr bool operator==(const FaultCause&, const FaultCause&) = default;
};

struct Fault {
    std::uint64_t offset = 0;
    std::uint64_t track = 0;
    std::uint64_t generation = 0;
    std::optional<std::uint64_t> tail_slot;
    std::optional<std::uint8_t> voice;
    std::optional<std::uint32_t> node;
    std::optional<std::uint8_t> lane;
    FaultCause cause{};
    friend constexpr bool operator==(const Fault&, const Fault&) = default;
};

inline constexpr std::size_t kRenderWorkCounters = synth_host::RenderWork::kCounters;

struct Work {
    std::array<std::uint64_t, kRenderWorkCounters> values{};
    bool overflowed = false;
    friend constexpr bool operator==(const Work&, const Work&) = default;
};

struct Event {
    std::uint64_t ordinal = 0;
    SessionRevision scope;  // a RevisionDto of kind "session_revision" on the wire
    std::uint64_t requested = 0;
    std::uint64_t completed = 0;
    std::uint64_t committed_commands = 0;
    Fault fault;
    Work work;
    friend constexpr bool operator==(const Event&, const Event&) = default;
};

struct Snapshot {
    synth_host::StatusDto status;
    Health health;
    std::array<std::optional<Event>, kRenderEventSlots> events{};
    std::uint8_t retained = 0;
    std::uint64_t evicted = 0;
    Scope output_scope;
    friend constexpr bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct Response {
    std::uint8_t version = kRenderDiagnosticsVersion;
    Snapshot render_diagnostics;
    friend constexpr bool operator==(const Response&, const Response&) = default;
};

// Record readers and writers; failures carry the JSON reader's message.
Result<Request, json::Error> read_request(const json::Value& value);
void write_request(json::Writer& writer, const Request& request);
Result<Response, json::Error> read_response(const json::Value& value);
void write_response(json::Writer& writer, const Response& response);

// The fault detail codes: a unit variant is a bare string, a variant with
// fields a one-key object holding them; nothing else reads.
Result<EnclosureFailure, json::Error> read_enclosure_failure(const json::Value& value);
void write_enclosure_failure(json::Writer& writer, EnclosureFailure failure);
Result<PreparationFailure, json::Error> read_preparation_failure(const json::Value& value);
void write_preparation_failure(json::Writer& writer, PreparationFailure failure);
Result<TrajectoryStage, json::Error> read_trajectory_stage(const json::Value& value);
void write_trajectory_stage(json::Writer& writer, TrajectoryStage stage);
Result<ReturnPoint, json::Error> read_return_point(const json::Value& value);
void write_return_point(json::Writer& writer, const ReturnPoint& point);
Result<EvaluationPoint, json::Error> read_evaluation_point(const json::Value& value);
void write_evaluation_point(json::Writer& writer, const EvaluationPoint& point);
Result<FaultCause, json::Error> read_fault_cause(const json::Value& value);
void write_fault_cause(json::Writer& writer, const FaultCause& cause);

}  // namespace diagnostics

// Payloads of 1..=65,536 bytes read as their record; anything else, and every
// reader failure, is the payload refusal. The request reader gives its version.
Result<diagnostics::Response, EditorSessionError> read_render_diagnostics_response(std::string_view bytes);
Result<std::uint8_t, EditorSessionError> read_render_diagnostics_request(std::string_view bytes);
// Compact text into a buffer that never grows past `max_bytes`; a longer text
// fails with kRenderDiagnosticSizeLimit (the writer's I/O text).
Result<std::string, std::string_view> write_render_diagnostics_text(const diagnostics::Response& response,
                                                                    std::size_t max_bytes);
// The same, every failure the payload refusal.
Result<std::string, EditorSessionError> write_render_diagnostics_response(
    const diagnostics::Response& response, std::size_t max_bytes = kRenderDiagnosticsPayloadMaxBytes);
Result<std::string, EditorSessionError> write_render_diagnostics_request(const diagnostics::Request& request);

// True for a payload that reads as a request of version 5.
bool is_render_diagnostics_request(std::string_view bytes);

// The snapshot check, in order: the status (its error as Host), the output
// scope, retained <= 8, the health, then each of the 8 slots (occupied
// exactly below retained, ordinals strictly increasing from 1, a scope of the
// status's owner not newer than its latest admitted revision, a fault,
// 0 <= completed < requested, no committed command, the fault's offset at
// `completed`, voice below 64 and lane below 4). Every other failure is the
// payload refusal.
Status<EditorSessionError> check_render_diagnostic_snapshot(const CollectedRenderDiagnostics& snapshot);
// The retained event the health calls active: when active, not exhausted and
// with an ordinal, the newest of the first min(retained, 8) slots with that
// ordinal; else none.
const RenderFaultEvent* active_render_event(const CollectedRenderDiagnostics& snapshot) noexcept;

// Per event. The event must carry its fault (stops the process otherwise).
diagnostics::Event event_to_wire(const RenderFaultEvent& event);
diagnostics::PhaseWork phase_work_to_wire(const synth::PhaseMixtureWork& work) noexcept;
// Refused when a counter other than `zero_components` (index 10) passes 2^32 - 1.
Result<synth::PhaseMixtureWork, EditorSessionError> phase_work_from_wire(std::span<const std::uint64_t, 32> work);

// The processor's reply payload: checked, converted and written.
Result<std::string, EditorSessionError> encode_render_diagnostics(
    const CollectedRenderDiagnostics& snapshot, std::size_t max_bytes = kRenderDiagnosticsPayloadMaxBytes);
// The controller's reading of it, checked.
Result<CollectedRenderDiagnostics, EditorSessionError> decode_render_diagnostics(std::string_view bytes);

// The processor does not offer render diagnostics.
struct RenderDiagnosticsUnsupported {
    friend constexpr bool operator==(RenderDiagnosticsUnsupported, RenderDiagnosticsUnsupported) = default;
};
using RenderDiagnosticsReply =
    std::variant<CollectedRenderDiagnostics, RenderDiagnosticsUnsupported, EditorSessionError>;

// Longer than 65,536 bytes: "invalid editor transport payload". Then the
// snapshot, else the general result: `unsupported` gives the unsupported
// outcome, its decoder's failure passes, any other result is refused.
RenderDiagnosticsReply decode_render_diagnostics_reply(std::string_view bytes);

}  // namespace orrin::service::editor
