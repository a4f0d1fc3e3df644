/*
 * Converts editor requests to and from a versioned JSON payload. On reading, the external tag
 * selects a row of a shape table, the row maps each JSON field to a slot in a scratch struct, and
 * build moves the filled slots into the matching variant. On writing, the lowest payload version
 * able to carry the request is worked out first, then the variant is written with the same name
 * table. The tables, the switch in build and the alternatives of RequestWire::Value are tied
 * together by index alone.
 */
#include "orrin/service/editor/wire/codec/request.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "envelope.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/editor/wire/frame.hpp"
#include "orrin/synth_host/runtime/owner/status_json.hpp"
#include "orrin/synth_host/state/records_json.hpp"

namespace orrin::service::editor {
namespace {

using json::Error;
using json::Field;
using json::Record;

// Every field a request variant may have; each variant lists its own in order.
enum class RequestField : std::uint8_t { Expected, Baseline, Candidate, Allocations, Bindings, Updates };

// Scratch space with room for the fields of all variants. Slots that the chosen variant does not
// list keep their initial values, and build does not read them.
struct RequestFields {
    RevisionDto expected;
    SoundWire baseline;
    SoundWire candidate;
    AllocationHistory allocations;
    BindingsWire bindings;
    std::vector<ControlWire> updates;
};

// An entry's position is the variant number used by kShapes, by build and by value.index() in the
// writer, so a new request has to take the same position in all of them.
constexpr std::string_view kRequestNames[] = {
    "snapshot", "snapshot_fenced", "status",           "admit",
    "import",   "reserve",         "unbound_controls", "unbound_controls_fenced"};

using F = RequestField;
// Each id list runs parallel to the field list of the same name below. The record reader reports a
// position and the id list translates it: position 1 is Baseline for admit but Candidate for
// import, so both lists must change together.
constexpr F kAdmitIds[] = {F::Expected, F::Baseline, F::Candidate, F::Allocations, F::Bindings};
constexpr F kImportIds[] = {F::Expected, F::Candidate, F::Allocations, F::Bindings};
constexpr F kReserveIds[] = {F::Expected, F::Allocations};
constexpr F kUpdatesIds[] = {F::Expected, F::Updates};
constexpr Field kAdmitFields[] = {{"expected"}, {"baseline"}, {"candidate"}, {"allocations"}, {"bindings"}};
constexpr Field kImportFields[] = {{"expected"}, {"candidate"}, {"allocations"}, {"bindings"}};
constexpr Field kReserveFields[] = {{"expected"}, {"allocations"}};
constexpr Field kUpdatesFields[] = {{"expected"}, {"updates"}};

struct VariantShape {
    std::span<const F> ids;  // empty for a unit variant
    Record record;
};

// The two unbound control requests share one shape and differ by tag and by the version they need.
constexpr VariantShape kShapes[] = {
    {{}, {"unit variant RequestWire::Snapshot", {}}},
    {{}, {"unit variant RequestWire::SnapshotFenced", {}}},
    {{}, {"unit variant RequestWire::Status", {}}},
    {kAdmitIds, {"struct variant RequestWire::Admit", kAdmitFields}},
    {kImportIds, {"struct variant RequestWire::Import", kImportFields}},
    {kReserveIds, {"struct variant RequestWire::Reserve", kReserveFields}},
    {kUpdatesIds, {"struct variant RequestWire::UnboundControls", kUpdatesFields}},
    {kUpdatesIds, {"struct variant RequestWire::UnboundControlsFenced", kUpdatesFields}},
};

constexpr Field kSoundFields[] = {{"patch"}, {"effects"}};
constexpr Record kSoundRecord{"struct SoundWire", kSoundFields};
constexpr Field kRequestEnvelopeFields[] = {{"version"}, {"request"}};
constexpr Record kRequestEnvelopeRecord{"struct RequestEnvelope", kRequestEnvelopeFields};

// Keeps both halves as raw JSON text without looking inside them, so success here says nothing
// about whether the patch or the effects make sense.
Status<Error> read_sound(const json::Value& value, SoundWire& out) {
    return json::read_record(value, kSoundRecord, [&](std::size_t field, const json::Value& v) -> Status<Error> {
        (field == 0 ? out.patch : out.effects) = std::string(v.raw());
        return {};
    });
}

Status<Error> read_field(F id, const json::Value& v, RequestFields& out) {
    switch (id) {
        case F::Expected: {
            ORRIN_ASSIGN_OR_RETURN(out.expected, synth_host::read_revision_dto(v));
            // The conversion is run for its verdict and its result dropped; the transport form is
            // what gets stored. The error is raised on the value itself, not on the enclosing
            // request.
            if (!out.expected.authoring_revision()) {
                return std::unexpected(v.error("invalid authoring revision transport version or kind"));
            }
            return {};
        }
        case F::Baseline: return read_sound(v, out.baseline);
        case F::Candidate: return read_sound(v, out.candidate);
        case F::Allocations: return json::store(out.allocations, synth_host::read_allocation_history(v));
        case F::Bindings: return json::store(out.bindings, read_bindings_wire(v));
        case F::Updates: return json::store(out.updates, read_control_updates(v));
    }
    return {};
}

// Consumes the scratch struct, so the caller must not use it afterwards. The numbers are positions
// in kRequestNames, and the default case is the last of them.
RequestWire::Value build(std::size_t variant, RequestFields&& f) {
    switch (variant) {
        case 0: return RequestWire::Snapshot{};
        case 1: return RequestWire::SnapshotFenced{};
        case 2: return RequestWire::Status{};
        case 3:
            return RequestWire::Admit{f.expected, std::move(f.baseline), std::move(f.candidate),
                                      std::move(f.allocations), std::move(f.bindings)};
        case 4:
            return RequestWire::Import{f.expected, std::move(f.candidate), std::move(f.allocations),
                                       std::move(f.bindings)};
        case 5: return RequestWire::Reserve{f.expected, std::move(f.allocations)};
        case 6: return RequestWire::UnboundControls{f.expected, std::move(f.updates)};
        default: return RequestWire::UnboundControlsFenced{f.expected, std::move(f.updates)};
    }
}

// Externally tagged: a unit variant as a bare string or {"name": null}; a
// variant with fields as {"name": {fields}} (or its array form).
Result<RequestWire, Error> read_request_wire(const json::Value& value) {
    ORRIN_ASSIGN_OR_RETURN(const detail::ExternalTag tag,
                           detail::read_external_tag(value, kRequestNames, "externally tagged enum RequestWire"));
    const VariantShape& shape = kShapes[tag.variant];
    RequestFields fields;
    // An empty id list marks a unit variant, which has no fields to map. For the others the
    // callback turns the field position into a RequestField before reading.
    ORRIN_TRY(detail::read_variant_body(
        value, tag, shape.ids.empty(), shape.record,
        [&](std::size_t field, const json::Value& v) { return read_field(shape.ids[field], v, fields); }));
    return RequestWire{build(tag.variant, std::move(fields))};
}

// Both strings are spliced in verbatim, so each must already be one complete JSON value or the
// whole payload becomes malformed.
void write_sound(json::Writer& w, const SoundWire& sound) {
    w.begin_object();
    w.key("patch");
    w.raw(sound.patch);
    w.key("effects");
    w.raw(sound.effects);
    w.end_object();
}

Status<Error> write_request_wire(json::Writer& w, const RequestWire& request) {
    const std::size_t variant = request.value.index();
    const VariantShape& shape = kShapes[variant];
    if (shape.ids.empty()) {
        w.string(kRequestNames[variant]);
        return {};
    }
    w.begin_object();
    w.key(kRequestNames[variant]);
    w.begin_object();
    // The visitor returns nothing, so a failure inside it is carried out through this variable. No
    // variant has both bindings and updates, so the two assignments below cannot overwrite each
    // other.
    Status<Error> written;
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            // Each block is compiled in when the variant has a member of that name. A new member
            // therefore stays out of the JSON, without any build error, until it gets a block
            // here.
            if constexpr (requires { r.expected; }) {
                w.key("expected");
                synth_host::write_revision_dto(w, r.expected);
            }
            if constexpr (requires { r.baseline; }) {
                w.key("baseline");
                write_sound(w, r.baseline);
            }
            if constexpr (requires { r.candidate; }) {
                w.key("candidate");
                write_sound(w, r.candidate);
            }
            if constexpr (requires { r.allocations; }) {
                w.key("allocations");
                synth_host::write_allocation_history(w, r.allocations);
            }
            if constexpr (requires { r.bindings; }) {
                w.key("bindings");
                written = write_bindings_wire(w, r.bindings);
            }
            if constexpr (requires { r.updates; }) {
                w.key("updates");
                written = write_control_updates(w, r.updates);
            }
            static_cast<void>(sizeof(T));
        },
        request.value);
    // Returns with both objects still open after a failure; write_request_payload passes that on
    // as false.
    ORRIN_TRY(written);
    w.end_object();
    w.end_object();
    return {};
}

// Tests for the higher version first, so a list holding both Parameter64 and Macro64 gives 5, not
// 2. An empty list, or one with neither, gives 1.
std::uint8_t updates_version(const std::vector<ControlWire>& updates) {
    const auto any = [&](auto pick) { return std::any_of(updates.begin(), updates.end(), pick); };
    if (any([](const ControlWire& u) { return std::holds_alternative<ControlWire::Macro64>(u.value); })) return 5;
    if (any([](const ControlWire& u) { return std::holds_alternative<ControlWire::Parameter64>(u.value); })) return 2;
    return 1;
}

}  // namespace

Result<std::uint8_t, EditorSessionError> RequestWire::required_version() const {
    if (const auto* admit = std::get_if<Admit>(&value)) {
        ORRIN_ASSIGN_OR_RETURN(const std::uint8_t baseline, admit->baseline.required_version());
        ORRIN_ASSIGN_OR_RETURN(const std::uint8_t candidate, admit->candidate.required_version());
        // Both sounds travel in one payload, so the more demanding one decides: baseline 2 with
        // candidate 4 needs 4.
        return std::max(baseline, candidate);
    }
    if (const auto* import = std::get_if<Import>(&value)) {
        return import->candidate.required_version();
    }
    if (const auto* updates = std::get_if<UnboundControls>(&value)) {
        return updates_version(updates->updates);
    }
    // Fenced requests need 6 whatever they carry. That is already above the 5 that updates_version
    // can return, so the updates are not scanned.
    if (std::holds_alternative<SnapshotFenced>(value) || std::holds_alternative<UnboundControlsFenced>(value)) {
        return std::uint8_t{6};
    }
    return std::uint8_t{1};
}

Result<std::string, EditorSessionError> write_request_payload(const RequestWire& request) {
    // Settled before any writing because the version is part of the envelope around the request; a
    // sound whose version cannot be found fails here with no output made.
    ORRIN_ASSIGN_OR_RETURN(const std::uint8_t version, request.required_version());
    return detail::write_versioned(version, "request",
                                   [&](json::Writer& w) { return static_cast<bool>(write_request_wire(w, request)); });
}

Result<RequestEnvelope, EditorSessionError> read_request_payload(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(auto envelope, detail::read_versioned<RequestWire>(
                                              bytes, kRequestEnvelopeRecord, kLatestPayloadVersion, read_request_wire));
    return RequestEnvelope{envelope.first, std::move(envelope.second)};
}

}  // namespace orrin::service::editor
