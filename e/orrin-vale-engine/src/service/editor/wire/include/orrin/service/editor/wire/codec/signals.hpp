// The live-signal extension of the editor transport: the editor names a voice
// and up to eight taps, the processor answers with its observation snapshot.
// `signals::` holds the wire records (compact JSON, keys in field order, null
// for an absent optional field; readers take any key order or the array form,
// refuse unknown, repeated and missing keys; floating-point values travel as
// bit patterns only). The codec below converts them to and from the host
// runtime's native records; every structural refusal is the transport's one
// refusal, so nothing malformed reaches the engine or the panel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/service/editor/wire/session_error.hpp"
#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"
#include "orrin/synth_host/runtime/observation/snapshot.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::service::editor {

inline constexpr std::string_view kInvalidObservationSelection = "invalid observation selection";
inline constexpr std::string_view kInvalidHostedObservationSnapshot = "invalid hosted observation snapshot";
// Both payload directions: readers refuse more, the response writer stops there.
inline constexpr std::size_t kSignalsPayloadMaxBytes = 65'536;

namespace signals {

using synth_host::SessionRevision;
using synth_host::StatusDto;

struct Voice {
    struct Newest {
        friend constexpr bool operator==(Newest, Newest) = default;
    };
    struct Slot {
        std::uint8_t slot = 0;
        friend constexpr bool operator==(Slot, Slot) = default;
    };
    struct Identified {
        std::uint64_t note = 0;
        friend constexpr bool operator==(Identified, Identified) = default;
    };
    std::variant<Newest, Slot, Identified> value;
    friend constexpr bool operator==(const Voice&, const Voice&) = default;
};

// Outside Tap so that Tap's variant sees them complete (default member
// initialisers of nested records are not usable inside the enclosing record).
struct OutputTap {
    std::uint32_t node = 0;
    std::uint8_t port = 0;
    friend constexpr bool operator==(OutputTap, OutputTap) = default;
};
struct ParameterTap {
    synth::ParameterKey key;
    friend constexpr bool operator==(ParameterTap, ParameterTap) = default;
};

struct Tap {
    using Output = OutputTap;
    using Parameter = ParameterTap;
    std::variant<Output, Parameter> value;
    friend constexpr bool operator==(const Tap&, const Tap&) = default;
};

struct Probe {
    Voice voice;
    std::array<std::optional<Tap>, 8> taps{};
    friend constexpr bool operator==(const Probe&, const Probe&) = default;
};

struct Request {
    struct Read {
        friend constexpr bool operator==(Read, Read) = default;
    };
    struct Observe {
        SessionRevision expected;
        std::uint64_t ticket = 0;
        std::optional<Probe> probe;
        friend constexpr bool operator==(const Observe&, const Observe&) = default;
    };
    std::variant<Read, Observe> value;
    friend constexpr bool operator==(const Request&, const Request&) = default;
};

// The marker "live_signals" is implied: it has no other value.
struct RequestEnvelope {
    std::uint8_t version = 1;
    Request request;
    friend constexpr bool operator==(const RequestEnvelope&, const RequestEnvelope&) = default;
};

using Precision = synth_host::ProbePrecision;

struct Value32 {
    std::uint64_t current_bits64 = 0;
    std::optional<std::uint32_t> base_bits32;
    std::optional<std::uint32_t> target_bits32;
    Precision precision = Precision::Binary32;
    std::optional<std::uint32_t> processor_snapshot_bits32;
    friend constexpr bool operator==(const Value32&, const Value32&) = default;
};

struct Value64 {
    std::uint64_t current_bits64 = 0;
    std::uint64_t base_bits64 = 0;
    std::uint64_t target_bits64 = 0;
    Precision precision = Precision::Binary64;
    std::optional<std::uint32_t> processor_snapshot_bits32;
    friend constexpr bool operator==(const Value64&, const Value64&) = default;
};

// Untagged: the key set tells the two apart.
using Value = std::variant<Value32, Value64>;

struct Sample {
    synth::RenderQuality quality = synth::RenderQuality::X1;
    std::uint8_t slot = 0;
    std::uint8_t pitch = 0;
    std::optional<std::uint64_t> note_id;
    std::uint64_t activation = 0;
    bool releasing = false;
    std::array<std::optional<Value>, 8> values{};
    friend constexpr bool operator==(const Sample&, const Sample&) = default;
};

struct Failure {
    // In wire order; the first eleven are the observation's own kinds, the
    // last six the probe's.
    enum class Kind : std::uint8_t {
        InvalidPolicy,
        InvalidRate,
        SampleRateMismatch,  // expected, actual
        RequestExhausted,
        Disconnected,
        NoSelection,
        TrackUnavailable,
        GraphChanged,  // actual
        ClockDiscontinuity,
        ClockAlreadyStarted,
        SourceUnavailable,
        UnsupportedInstrument,
        EmptySelection,
        UnknownTap,  // index
        VoiceUnavailable,
        AwaitingRender,
        ActivationExhausted,
    };
    Kind kind = Kind::InvalidPolicy;
    std::uint32_t expected = 0;
    std::uint64_t actual = 0;  // a u32 for SampleRateMismatch
    std::uint8_t index = 0;
    friend constexpr bool operator==(const Failure&, const Failure&) = default;
};
inline constexpr std::size_t kFailureKinds = 17;

using PacketResult = std::variant<Sample, Failure>;

struct Packet {
    SessionRevision session;
    std::uint64_t reset_epoch = 0;
    std::uint64_t token = 0;
    std::uint64_t frame = 0;
    std::uint32_t rate = 0;
    std::uint8_t track = 0;
    std::uint64_t generation = 0;
    Probe probe;
    PacketResult result;
    friend constexpr bool operator==(const Packet&, const Packet&) = default;
};

struct Snapshot {
    SessionRevision stream;
    SessionRevision latest_admitted;
    std::uint64_t ticket = 0;
    std::uint64_t token = 0;
    std::uint64_t applied_token = 0;
    std::uint32_t source_rate_bits32 = 0;
    std::optional<std::uint64_t> host_rate_bits64;
    std::optional<Probe> selection;
    std::uint32_t rate = 0;
    std::uint64_t dropped = 0;
    bool closed = false;
    std::uint8_t count = 0;
    std::array<std::optional<Packet>, 16> packets{};
    StatusDto status;
    friend constexpr bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct ResponseEnvelope {
    std::uint8_t version = 1;
    Snapshot signals;
    friend constexpr bool operator==(const ResponseEnvelope&, const ResponseEnvelope&) = default;
};

// Record readers and writers; failures carry the JSON reader's message (and a
// session revision's own texts).
Result<RequestEnvelope, json::Error> read_request_envelope(const json::Value& value);
void write_request_envelope(json::Writer& writer, const RequestEnvelope& envelope);
Result<ResponseEnvelope, json::Error> read_response_envelope(const json::Value& value);
void write_response_envelope(json::Writer& writer, const ResponseEnvelope& envelope);
Result<Value, json::Error> read_value(const json::Value& value);
Result<Failure, json::Error> read_failure(const json::Value& value);

}  // namespace signals

// The snapshot check of the editor session (passed in: the wire links nothing
// above the host runtime). Its failures pass through the codec unchanged.
using HostedObservationCheck = Status<EditorSessionError> (*)(const synth_host::HostedObservationSnapshot&);

// None passes; a probe passes with at least one tap and a slot below 64.
Status<EditorSessionError> validate_probe(const std::optional<synth::ProbeRequest>& probe);
signals::Probe encode_probe(const synth::ProbeRequest& probe);
Result<synth::ProbeRequest, EditorSessionError> decode_probe(const signals::Probe& probe);
Result<signals::Packet, EditorSessionError> encode_packet(const synth_host::ObservationPacket& packet);
Result<synth_host::ObservationPacket, EditorSessionError> decode_packet(const signals::Packet& packet,
                                                                        std::uint8_t version);
signals::Failure encode_failure(const synth::ObservationError& error);
Result<synth::ObservationError, EditorSessionError> decode_failure(const signals::Failure& failure);

Result<std::string, EditorSessionError> encode_signals_request(const synth_host::ObservationRequest& request);
Result<synth_host::ObservationRequest, EditorSessionError> decode_signals_request(std::string_view bytes);
Result<std::string, EditorSessionError> encode_signals_response(const synth_host::HostedObservationSnapshot& snapshot,
                                                                HostedObservationCheck check);
Result<synth_host::HostedObservationSnapshot, EditorSessionError> decode_signals_response(std::string_view bytes,
                                                                                          HostedObservationCheck check);

// The request's kind byte on the transport: an observe with a probe gives its
// voice choice (0 newest, 1 slot, 2 identified), a read 3, an observe without a
// probe 4.
std::uint8_t signals_request_kind(const synth_host::ObservationRequest& request) noexcept;

// The binary32 bit pattern of `rate` rounded to binary32.
std::uint32_t source_rate_bits32(std::uint32_t rate) noexcept;

}  // namespace orrin::service::editor
