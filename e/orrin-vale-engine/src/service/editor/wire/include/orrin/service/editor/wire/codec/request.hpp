// The editor's request payload: {"version": v, "request": RequestWire}, compact,
// with `version` the smallest that carries the request (required_version); a
// reader refuses versions outside 1..=8 and below the request's need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/wire/codec/bindings.hpp"
#include "orrin/service/editor/wire/codec/controls.hpp"
#include "orrin/service/editor/wire/codec/sound.hpp"
#include "orrin/service/editor/wire/session_error.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"
#include "orrin/synth_host/state/allocation_history.hpp"

namespace orrin::service::editor {

using synth_host::AllocationHistory;
using synth_host::RevisionDto;

// The highest envelope version a reader knows.
inline constexpr std::uint8_t kLatestPayloadVersion = 8;

struct RequestWire {
    struct Snapshot {
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    struct SnapshotFenced {
        friend bool operator==(const SnapshotFenced&, const SnapshotFenced&) = default;
    };
    struct Status {
        friend bool operator==(const Status&, const Status&) = default;
    };
    struct Admit {
        RevisionDto expected;  // an authoring revision
        SoundWire baseline;
        SoundWire candidate;
        AllocationHistory allocations;
        BindingsWire bindings;
        friend bool operator==(const Admit&, const Admit&) = default;
    };
    struct Import {
        RevisionDto expected;
        SoundWire candidate;
        AllocationHistory allocations;
        BindingsWire bindings;
        friend bool operator==(const Import&, const Import&) = default;
    };
    struct Reserve {
        RevisionDto expected;
        AllocationHistory allocations;
        friend bool operator==(const Reserve&, const Reserve&) = default;
    };
    struct UnboundControls {
        RevisionDto expected;
        std::vector<ControlWire> updates;
        friend bool operator==(const UnboundControls&, const UnboundControls&) = default;
    };
    struct UnboundControlsFenced {
        RevisionDto expected;
        std::vector<ControlWire> updates;
        friend bool operator==(const UnboundControlsFenced&, const UnboundControlsFenced&) = default;
    };
    using Value =
        std::variant<Snapshot, SnapshotFenced, Status, Admit, Import, Reserve, UnboundControls, UnboundControlsFenced>;

    Value value;

    // Fails when an embedded patch cannot be read.
    Result<std::uint8_t, EditorSessionError> required_version() const;

    friend bool operator==(const RequestWire&, const RequestWire&) = default;
};

struct RequestEnvelope {
    std::uint8_t version = 1;
    RequestWire request;
    friend bool operator==(const RequestEnvelope&, const RequestEnvelope&) = default;
};

// The payload, at most kPayloadWriterMaxBytes, with the required version.
Result<std::string, EditorSessionError> write_request_payload(const RequestWire& request);
// An envelope read and its version checked against the request it holds.
Result<RequestEnvelope, EditorSessionError> read_request_payload(std::string_view bytes);

}  // namespace orrin::service::editor
