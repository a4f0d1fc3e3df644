// The editor's result payload: {"version": v, "result": ResultWire}, compact,
// with `version` the smallest that carries the result; a reader refuses versions
// outside 1..=8 and below the result's need, as for requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/service/editor/wire/session_error.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"

namespace orrin::service::editor {

using synth_host::FenceDto;
using synth_host::RevisionDto;
using synth_host::StatusDto;

// The host document (its exact text) with its session and authoring revisions.
struct DocumentWire {
    std::string state;
    RevisionDto revision;   // a session revision
    RevisionDto authoring;  // an authoring revision

    // The state's version rule (state_required_version).
    Result<std::uint8_t, EditorSessionError> required_version() const;

    friend bool operator==(const DocumentWire&, const DocumentWire&) = default;
};

struct ResultWire {
    struct Snapshot {
        DocumentWire document;
        StatusDto status;
        std::optional<double> sample_rate;  // none before processing was set up
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    struct SnapshotFenced {
        DocumentWire document;
        StatusDto status;
        std::optional<double> sample_rate;
        FenceDto private_fence;
        friend bool operator==(const SnapshotFenced&, const SnapshotFenced&) = default;
    };
    struct Status {
        StatusDto status;
        friend bool operator==(const Status&, const Status&) = default;
    };
    struct Admitted {
        DocumentWire document;
        friend bool operator==(const Admitted&, const Admitted&) = default;
    };
    struct Reserved {
        DocumentWire document;
        friend bool operator==(const Reserved&, const Reserved&) = default;
    };
    struct UnboundControlsAccepted {
        friend bool operator==(const UnboundControlsAccepted&, const UnboundControlsAccepted&) = default;
    };
    struct UnboundControlsFencedAccepted {
        FenceDto fence;
        friend bool operator==(const UnboundControlsFencedAccepted&, const UnboundControlsFencedAccepted&) = default;
    };
    struct StaleHost {
        friend bool operator==(const StaleHost&, const StaleHost&) = default;
    };
    struct Rejected {
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    struct Invalid {
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct Unsupported {
        friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    using Value = std::variant<Snapshot, SnapshotFenced, Status, Admitted, Reserved, UnboundControlsAccepted,
                               UnboundControlsFencedAccepted, StaleHost, Rejected, Invalid, Unsupported>;

    Value value;

    // Fails when an embedded state cannot be read.
    Result<std::uint8_t, EditorSessionError> required_version() const;

    friend bool operator==(const ResultWire&, const ResultWire&) = default;
};

struct ResponseEnvelope {
    std::uint8_t version = 1;
    ResultWire result;
    friend bool operator==(const ResponseEnvelope&, const ResponseEnvelope&) = default;
};

// The record reader with its own messages (the payload reader drops them).
Result<ResultWire, json::Error> read_result_wire(const json::Value& value);

// The payload, at most kPayloadWriterMaxBytes, with the required version.
Result<std::string, EditorSessionError> write_result_payload(const ResultWire& result);
// An envelope read and its version checked against the result it holds.
Result<ResponseEnvelope, EditorSessionError> read_result_payload(std::string_view bytes);

}  // namespace orrin::service::editor
