/*
 * Converts editor results to and from a versioned JSON payload, along the same path as requests:
 * the tag picks a shape, the shape maps fields into a scratch struct, and build_result assembles
 * the variant. Revisions and fences are checked while they are read, so a bad one fails the whole
 * read with an error placed on that value. On writing, the version comes from the variant and from
 * the document state it carries. Names, shapes, build cases and variant alternatives must keep one
 * common order.
 */
#include "orrin/service/editor/wire/codec/result.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "envelope.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"
#include "orrin/service/editor/wire/codec/sound.hpp"
#include "orrin/service/editor/wire/frame.hpp"
#include "orrin/synth_host/runtime/owner/status_json.hpp"

namespace orrin::service::editor {
namespace {

using json::Error;
using json::Field;
using json::Record;

// Every field a result variant may have; each variant lists its own in order.
enum class ResultField : std::uint8_t { Document, Status, SampleRate, PrivateFence, Fence };

// Scratch space for the fields of all variants. The single fence slot serves both "private_fence"
// and "fence", which works because no variant lists the two together.
struct ResultFields {
    DocumentWire document;
    StatusDto status;
    std::optional<double> sample_rate;
    FenceDto fence;
};

// The position of a name is its variant number in kResultShapes, in build_result and in
// value.index(), so an entry cannot be moved in one place alone.
constexpr std::string_view kResultNames[] = {"snapshot",
                                             "snapshot_fenced",
                                             "status",
                                             "admitted",
                                             "reserved",
                                             "unbound_controls_accepted",
                                             "unbound_controls_fenced_accepted",
                                             "stale_host",
                                             "rejected",
                                             "invalid",
                                             "unsupported"};

using RF = ResultField;
// Parallel to the field lists below: the position reported by the record reader indexes the id
// list. For snapshot_fenced, position 3 is PrivateFence and so must be "private_fence".
constexpr RF kSnapshotIds[] = {RF::Document, RF::Status, RF::SampleRate};
constexpr RF kSnapshotFencedIds[] = {RF::Document, RF::Status, RF::SampleRate, RF::PrivateFence};
constexpr RF kStatusIds[] = {RF::Status};
constexpr RF kDocumentIds[] = {RF::Document};
constexpr RF kFenceIds[] = {RF::Fence};
// The false marks sample_rate as a field that may be missing, which matches the writer leaving it
// out when there is no rate.
constexpr Field kSnapshotFields[] = {{"document"}, {"status"}, {"sample_rate", false}};
constexpr Field kSnapshotFencedFields[] = {{"document"}, {"status"}, {"sample_rate", false}, {"private_fence"}};
constexpr Field kStatusFields[] = {{"status"}};
constexpr Field kDocumentFields[] = {{"document"}};
constexpr Field kFenceFields[] = {{"fence"}};

struct ResultShape {
    std::span<const RF> ids;  // empty for a unit variant
    Record record;
};

// Admitted and reserved share a shape, as both carry just a document. Rows with an empty id list
// are written as a bare string.
constexpr ResultShape kResultShapes[] = {
    {kSnapshotIds, {"struct variant ResultWire::Snapshot", kSnapshotFields}},
    {kSnapshotFencedIds, {"struct variant ResultWire::SnapshotFenced", kSnapshotFencedFields}},
    {kStatusIds, {"struct variant ResultWire::Status", kStatusFields}},
    {kDocumentIds, {"struct variant ResultWire::Admitted", kDocumentFields}},
    {kDocumentIds, {"struct variant ResultWire::Reserved", kDocumentFields}},
    {{}, {"unit variant ResultWire::UnboundControlsAccepted", {}}},
    {kFenceIds, {"struct variant ResultWire::UnboundControlsFencedAccepted", kFenceFields}},
    {{}, {"unit variant ResultWire::StaleHost", {}}},
    {{}, {"unit variant ResultWire::Rejected", {}}},
    {{}, {"unit variant ResultWire::Invalid", {}}},
    {{}, {"unit variant ResultWire::Unsupported", {}}},
};

constexpr Field kDocumentWireFields[] = {{"state"}, {"revision"}, {"authoring"}};
constexpr Record kDocumentWireRecord{"struct DocumentWire", kDocumentWireFields};
constexpr Field kResponseEnvelopeFields[] = {{"version"}, {"result"}};
constexpr Record kResponseEnvelopeRecord{"struct ResponseEnvelope", kResponseEnvelopeFields};

// Splits the document into raw state text and two revisions, each held to a different rule: the
// first must convert to a session revision, the second to an authoring revision.
Status<Error> read_document(const json::Value& value, DocumentWire& out) {
    return json::read_record(value, kDocumentWireRecord, [&](std::size_t field, const json::Value& v) -> Status<Error> {
        switch (field) {
            // The state is copied as JSON text and not parsed at this point; its version is worked
            // out later by DocumentWire::required_version.
            case 0: out.state = std::string(v.raw()); return {};
            case 1: {
                ORRIN_ASSIGN_OR_RETURN(out.revision, synth_host::read_revision_dto(v));
                // The converted revision is used just to prove that the conversion works. The
                // transport form stays in the document, and a failure is reported with the host's
                // own message on this value.
                const auto checked = out.revision.session_revision();
                if (!checked) {
                    return std::unexpected(v.error(std::string(synth_host::message(checked.error()))));
                }
                return {};
            }
            default: {
                ORRIN_ASSIGN_OR_RETURN(out.authoring, synth_host::read_revision_dto(v));
                const auto checked = out.authoring.authoring_revision();
                if (!checked) {
                    return std::unexpected(v.error(std::string(synth_host::message(checked.error()))));
                }
                return {};
            }
        }
    });
}

// Accepts transport version 1 and nothing else, so a fence of another version fails the read
// before it can reach a result.
Result<FenceDto, Error> read_checked_fence(const json::Value& v) {
    ORRIN_ASSIGN_OR_RETURN(FenceDto fence, synth_host::read_fence_dto(v));
    if (fence.version != 1) {
        return std::unexpected(v.error("invalid private control fence transport version or kind"));
    }
    return fence;
}

Status<Error> read_result_field(RF id, const json::Value& v, ResultFields& out) {
    switch (id) {
        case RF::Document: return read_document(v, out.document);
        case RF::Status: return json::store(out.status, synth_host::read_status_dto(v));
        // An explicit null and a missing field end the same way, with no sample rate.
        case RF::SampleRate:
            if (v.is_null()) {
                out.sample_rate.reset();
                return {};
            }
            return json::store(out.sample_rate, json::read_f64(v));
        // Both JSON names pass the same version check and land in the same slot; build_result then
        // puts it in the member the variant uses.
        case RF::PrivateFence:
        case RF::Fence: return json::store(out.fence, read_checked_fence(v));
    }
    return {};
}

// Takes the scratch struct over and moves the document out of it, so the caller must be finished
// with it.
ResultWire::Value build_result(std::size_t variant, ResultFields&& f) {
    switch (variant) {
        case 0: return ResultWire::Snapshot{std::move(f.document), f.status, f.sample_rate};
        case 1: return ResultWire::SnapshotFenced{std::move(f.document), f.status, f.sample_rate, f.fence};
        case 2: return ResultWire::Status{f.status};
        case 3: return ResultWire::Admitted{std::move(f.document)};
        case 4: return ResultWire::Reserved{std::move(f.document)};
        case 5: return ResultWire::UnboundControlsAccepted{};
        case 6: return ResultWire::UnboundControlsFencedAccepted{f.fence};
        case 7: return ResultWire::StaleHost{};
        case 8: return ResultWire::Rejected{};
        case 9: return ResultWire::Invalid{};
        default: return ResultWire::Unsupported{};
    }
}

void write_document(json::Writer& w, const DocumentWire& document) {
    w.begin_object();
    w.key("state");
    // The stored text is inserted as it is, so it must be one valid JSON value. The key order here
    // follows kDocumentWireFields.
    w.raw(document.state);
    w.key("revision");
    synth_host::write_revision_dto(w, document.revision);
    w.key("authoring");
    synth_host::write_revision_dto(w, document.authoring);
    w.end_object();
}

// Writes unit variants as their bare name and the rest as {"name": {fields}}. It has no failure to
// report, unlike the request writer.
void write_result_wire(json::Writer& w, const ResultWire& result) {
    const std::size_t variant = result.value.index();
    if (kResultShapes[variant].ids.empty()) {
        w.string(kResultNames[variant]);
        return;
    }
    w.begin_object();
    w.key(kResultNames[variant]);
    w.begin_object();
    std::visit(
        [&](const auto& r) {
            // Each block exists just for variants with that member. The order of the blocks sets
            // the order of keys in the output.
            if constexpr (requires { r.document; }) {
                w.key("document");
                write_document(w, r.document);
            }
            if constexpr (requires { r.status; }) {
                w.key("status");
                synth_host::write_status_dto(w, r.status);
            }
            if constexpr (requires { r.sample_rate; }) {
                // With no rate the key is left out altogether instead of being written as null.
                if (r.sample_rate) {
                    w.key("sample_rate");
                    w.f64(*r.sample_rate);
                }
            }
            if constexpr (requires { r.private_fence; }) {
                w.key("private_fence");
                synth_host::write_fence_dto(w, r.private_fence);
            }
            if constexpr (requires { r.fence; }) {
                w.key("fence");
                synth_host::write_fence_dto(w, r.fence);
            }
        },
        result.value);
    w.end_object();
    w.end_object();
}

}  // namespace

// The state alone decides the version; neither revision affects it.
Result<std::uint8_t, EditorSessionError> DocumentWire::required_version() const {
    return state_required_version(state);
}

Result<std::uint8_t, EditorSessionError> ResultWire::required_version() const {
    return std::visit(
        [](const auto& r) -> Result<std::uint8_t, EditorSessionError> {
            using T = std::decay_t<decltype(r)>;
            // This test has to come before the general document branch. SnapshotFenced also has a
            // document and would otherwise be given the document's version without the minimum of
            // 6.
            if constexpr (std::is_same_v<T, SnapshotFenced>) {
                ORRIN_ASSIGN_OR_RETURN(const std::uint8_t document, r.document.required_version());
                // A document needing 3 is raised to 6, while one needing 7 keeps 7.
                return std::max<std::uint8_t>(6, document);
            } else if constexpr (requires { r.document; }) {
                return r.document.required_version();
            } else if constexpr (std::is_same_v<T, UnboundControlsFencedAccepted>) {
                return std::uint8_t{6};
            } else {
                return std::uint8_t{1};
            }
        },
        value);
}

Result<ResultWire, Error> read_result_wire(const json::Value& value) {
    ORRIN_ASSIGN_OR_RETURN(const detail::ExternalTag tag,
                           detail::read_external_tag(value, kResultNames, "externally tagged enum ResultWire"));
    const ResultShape& shape = kResultShapes[tag.variant];
    ResultFields fields;
    // The same shape serves twice: its empty or filled id list tells a unit variant from one with
    // fields, and its ids translate the position for read_result_field.
    ORRIN_TRY(detail::read_variant_body(
        value, tag, shape.ids.empty(), shape.record,
        [&](std::size_t field, const json::Value& v) { return read_result_field(shape.ids[field], v, fields); }));
    return ResultWire{build_result(tag.variant, std::move(fields))};
}

Result<std::string, EditorSessionError> write_result_payload(const ResultWire& result) {
    // Reading the version out of the document state can fail, and then nothing is written.
    ORRIN_ASSIGN_OR_RETURN(const std::uint8_t version, result.required_version());
    return detail::write_versioned(version, "result", [&](json::Writer& w) {
        write_result_wire(w, result);
        // Reports success unconditionally because write_result_wire returns no status.
        return true;
    });
}

Result<ResponseEnvelope, EditorSessionError> read_result_payload(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(auto envelope, detail::read_versioned<ResultWire>(bytes, kResponseEnvelopeRecord,
                                                                             kLatestPayloadVersion, read_result_wire));
    return ResponseEnvelope{envelope.first, std::move(envelope.second)};
}

}  // namespace orrin::service::editor
