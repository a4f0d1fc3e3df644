/*
 * Reads and writes the revision, status and fence records as JSON objects. Each reader is driven
 * by a field table and uses a field's position in it to pick the member to fill; status and fence
 * hand their nested revisions to the revision reader and writer. Only value types and kind names
 * are judged here, while version numbers, zero identities and coherence are left to the
 * conversions on the records themselves.
 */
#include "orrin/synth_host/runtime/owner/status_json.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::synth_host {
namespace {

using json::Field;
using json::Record;
using json::Value;

// The order matters: a field's position in its table is the case number in the matching reader, so
// a field inserted in the middle means renumbering the cases after it.
constexpr Field kRevisionFields[] = {{"version"}, {"kind"}, {"owner"}, {"number"}};
constexpr Record kRevision{"struct RevisionDto", kRevisionFields};
// Only last_rendered carries the false flag, and only its reader case accepts null.
constexpr Field kStatusFields[] = {{"version"}, {"kind"}, {"latest_admitted"}, {"installed"}, {"last_rendered", false}};
constexpr Record kStatus{"struct StatusDto", kStatusFields};
constexpr Field kFenceFields[] = {{"version"}, {"kind"}, {"session"}, {"through"}};
constexpr Record kFence{"struct FenceDto", kFenceFields};

// Position 0 has to remain the session kind, because the revision reader and writer both translate
// between this index and RevisionKind.
constexpr std::array<std::string_view, 2> kRevisionKinds = {"session_revision", "authoring_revision"};
constexpr std::array<std::string_view, 1> kStatusKind = {"session_status"};
constexpr std::array<std::string_view, 1> kFenceKind = {"private_control_fence"};

// A kind string: its index in `names`.
Result<std::size_t, json::Error> read_kind(const Value& v, std::span<const std::string_view> names) {
    if (!v.is_string()) return fail(json::invalid_type(v, "a string"));
    const std::string_view text = v.string();
    // Names must match exactly, including case. The index lets the caller choose an enumerator
    // without comparing text again, and an unknown string fails with the accepted names in the
    // message.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == names[i]) return i;
    }
    std::string found(text);
    return fail(v.error("unknown variant `" + found + "`, expected " + json::expected_names(names)));
}

// With a single accepted name the index says nothing, so only success or failure is passed on. The
// status and fence records do not store their kind.
Status<json::Error> read_single_kind(const Value& v, std::span<const std::string_view> names) {
    ORRIN_TRY(read_kind(v, names));
    return {};
}

// Writes members into an object the caller has already begun and must end, so that all three
// records start with version and kind.
void write_header(json::Writer& writer, std::uint32_t version, std::string_view kind) {
    writer.key("version");
    writer.unsigned_integer(version);
    writer.key("kind");
    writer.string(kind);
}

}  // namespace

// Accepts any 32-bit version and zero identities. Those are refused later, by session_revision()
// or authoring_revision().
Result<RevisionDto, json::Error> read_revision_dto(const Value& value) {
    RevisionDto dto;
    ORRIN_TRY(json::read_record(value, kRevision, [&](std::size_t field, const Value& v) -> Status<json::Error> {
        switch (field) {
            case 0: return json::store(dto.version, json::read_u32(v));
            case 1: {
                ORRIN_ASSIGN_OR_RETURN(const std::size_t kind, read_kind(v, kRevisionKinds));
                // With two names in the list the index is 0 or 1, so anything other than 0 means
                // authoring.
                dto.kind = kind == 0 ? RevisionKind::Session : RevisionKind::Authoring;
                return {};
            }
            case 2: return json::store(dto.owner, json::read_u64(v));
            default: return json::store(dto.number, json::read_u64(v));
        }
    }));
    return dto;
}

void write_revision_dto(json::Writer& writer, const RevisionDto& dto) {
    writer.begin_object();
    write_header(writer, dto.version, kRevisionKinds[dto.kind == RevisionKind::Session ? 0 : 1]);
    writer.key("owner");
    writer.unsigned_integer(dto.owner);
    writer.key("number");
    writer.unsigned_integer(dto.number);
    writer.end_object();
}

// A nested revision of the authoring kind gets through this reader as well; StatusDto::status() is
// what refuses it.
Result<StatusDto, json::Error> read_status_dto(const Value& value) {
    StatusDto dto;
    ORRIN_TRY(json::read_record(value, kStatus, [&](std::size_t field, const Value& v) -> Status<json::Error> {
        switch (field) {
            case 0: return json::store(dto.version, json::read_u32(v));
            case 1: return read_single_kind(v, kStatusKind);
            case 2: return json::store(dto.latest_admitted, read_revision_dto(v));
            case 3: return json::store(dto.installed, read_revision_dto(v));
            default:
                // Null clears the optional, which matches what write_status_dto emits when nothing
                // has been rendered.
                if (v.is_null()) {
                    dto.last_rendered.reset();
                    return {};
                }
                return json::store(dto.last_rendered, read_revision_dto(v));
        }
    }));
    return dto;
}

void write_status_dto(json::Writer& writer, const StatusDto& dto) {
    writer.begin_object();
    write_header(writer, dto.version, kStatusKind[0]);
    writer.key("latest_admitted");
    write_revision_dto(writer, dto.latest_admitted);
    writer.key("installed");
    write_revision_dto(writer, dto.installed);
    // The key is written in both cases, with null for a missing revision, so written status
    // objects always have the same five keys.
    writer.key("last_rendered");
    if (dto.last_rendered) {
        write_revision_dto(writer, *dto.last_rendered);
    } else {
        writer.null();
    }
    writer.end_object();
}

// The kind is verified and then dropped, since write_fence_dto supplies the fixed name again. The
// nested session may still be of the wrong kind until FenceDto::fence() converts it.
Result<FenceDto, json::Error> read_fence_dto(const Value& value) {
    FenceDto dto;
    ORRIN_TRY(json::read_record(value, kFence, [&](std::size_t field, const Value& v) -> Status<json::Error> {
        switch (field) {
            case 0: return json::store(dto.version, json::read_u32(v));
            case 1: return read_single_kind(v, kFenceKind);
            case 2: return json::store(dto.session, read_revision_dto(v));
            default: return json::store(dto.through, json::read_u64(v));
        }
    }));
    return dto;
}

void write_fence_dto(json::Writer& writer, const FenceDto& dto) {
    writer.begin_object();
    write_header(writer, dto.version, kFenceKind[0]);
    writer.key("session");
    write_revision_dto(writer, dto.session);
    writer.key("through");
    writer.unsigned_integer(dto.through);
    writer.end_object();
}

}  // namespace orrin::synth_host
