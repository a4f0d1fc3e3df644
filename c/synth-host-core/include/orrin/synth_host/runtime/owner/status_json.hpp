// The JSON of the status records: compact objects, keys written in the order
// below; unknown, repeated and missing keys are refused by name, and a `kind`
// outside the record's list is refused as an unknown variant.
//
// RevisionDto: version, kind ("session_revision" | "authoring_revision"),
// owner, number. StatusDto: version, kind ("session_status"),
// latest_admitted, installed, last_rendered (null when none; absent reads as
// none). FenceDto: version, kind ("private_control_fence"), session, through.
#pragma once

#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::synth_host {

Result<RevisionDto, json::Error> read_revision_dto(const json::Value& value);
void write_revision_dto(json::Writer& writer, const RevisionDto& dto);

Result<StatusDto, json::Error> read_status_dto(const json::Value& value);
void write_status_dto(json::Writer& writer, const StatusDto& dto);

Result<FenceDto, json::Error> read_fence_dto(const json::Value& value);
void write_fence_dto(json::Writer& writer, const FenceDto& dto);

}  // namespace orrin::synth_host
