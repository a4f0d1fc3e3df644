/*
 * Carries observation requests and their snapshots between the host's types and size-limited JSON
 * payloads. The work has two layers: the code in the signals namespace reads and writes plain wire
 * structs, and the functions after it convert those structs to and from host types and enforce the
 * rules between fields. Encoding converts first and then writes; decoding parses, reads the wire
 * struct, then converts it. Most failures on the way collapse into one refusal, so JSON error
 * details do not reach the caller. A caller-supplied check runs on host snapshots, first when
 * encoding and last when decoding.
 */
#include "orrin/service/editor/wire/codec/signals.hpp"

#include <bit>
#include <span>

#include "envelope.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/graph_json.hpp"
#include "orrin/synth_host/runtime/owner/status_json.hpp"

#include "orrin/base/format.hpp"

namespace orrin::service::editor {
namespace signals {
namespace {

using json::Error;
using json::Field;
using json::Record;

// A one-entry table, so read_variant accepts this marker and no other name; the envelope writers
// emit the same entry.
constexpr std::string_view kMarkerNames[] = {"live_signals"};
// Indexed by the numeric value of Precision when writing and cast back from the position when
// reading, so the order must follow the enum. kQualityNames has the same tie to RenderQuality.
constexpr std::string_view kPrecisionNames[] = {"binary32", "binary64"};
constexpr std::string_view kQualityNames[] = {"x1", "x2", "x4"};
constexpr std::string_view kVoiceNames[] = {"newest", "slot", "identified"};
constexpr std::string_view kTapNames[] = {"output", "parameter"};
constexpr std::string_view kRequestNames[] = {"read", "observe"};
constexpr std::string_view kResultNames[] = {"sample", "failure"};
// Positions are values of Failure::Kind. Positions 0 to 10 also match ObservationError kinds, and
// from 11, "unsupported_instrument", they match ProbeError kinds shifted by 11. A new name in the
// first group would move that boundary, which encode_failure and decode_failure both have written
// in.
constexpr std::string_view kFailureNames[] = {"invalid_policy",        "invalid_rate",        "sample_rate_mismatch",
                                              "request_exhausted",     "disconnected",        "no_selection",
                                              "track_unavailable",     "graph_changed",       "clock_discontinuity",
                                              "clock_already_started", "source_unavailable",  "unsupported_instrument",
                                              "empty_selection",       "unknown_tap",         "voice_unavailable",
                                              "awaiting_render",       "activation_exhausted"};
// Catches a missing or extra name at build time. Names in the wrong order still compile.
static_assert(std::size(kFailureNames) == kFailureKinds);

constexpr Field kSlotFields[] = {{"slot"}};
constexpr Record kSlotRecord{"struct Voice::Slot", kSlotFields};
constexpr Field kIdentifiedFields[] = {{"note"}};
constexpr Record kIdentifiedRecord{"struct Voice::Identified", kIdentifiedFields};
constexpr Field kOutputFields[] = {{"node"}, {"port"}};
constexpr Record kOutputRecord{"struct Tap::Output", kOutputFields};
constexpr Field kParameterFields[] = {{"key"}};
constexpr Record kParameterRecord{"struct Tap::Parameter", kParameterFields};
constexpr Field kProbeFields[] = {{"voice"}, {"taps"}};
constexpr Record kProbeRecord{"struct Probe", kProbeFields};
// Fields marked false here and in the records below are those read through read_nullable. The
// writers in this namespace still emit them with an explicit null.
constexpr Field kObserveFields[] = {{"expected"}, {"ticket"}, {"probe", false}};
constexpr Record kObserveRecord{"struct Request::Observe", kObserveFields};
constexpr Field kRequestEnvelopeFields[] = {{"extension"}, {"version"}, {"request"}};
constexpr Record kRequestEnvelopeRecord{"struct RequestEnvelope", kRequestEnvelopeFields};
// Differs from the wide record in its base and target keys, which are the sole sign of the width
// on the wire since values carry no tag.
constexpr Field kValue32Fields[] = {{"current_bits64"},
                                    {"base_bits32", false},
                                    {"target_bits32", false},
                                    {"precision"},
                                    {"processor_snapshot_bits32", false}};
constexpr Record kValue32Record{"struct Value32", kValue32Fields};
constexpr Field kValue64Fields[] = {
    {"current_bits64"}, {"base_bits64"}, {"target_bits64"}, {"precision"}, {"processor_snapshot_bits32", false}};
constexpr Record kValue64Record{"struct Value64", kValue64Fields};
constexpr Field kSampleFields[] = {{"quality"},    {"slot"},      {"pitch"}, {"note_id", false},
                                   {"activation"}, {"releasing"}, {"values"}};
constexpr Record kSampleRecord{"struct Sample", kSampleFields};
constexpr Field kMismatchFields[] = {{"expected"}, {"actual"}};
constexpr Record kMismatchRecord{"struct Failure::SampleRateMismatch", kMismatchFields};
constexpr Field kGraphChangedFields[] = {{"actual"}};
constexpr Record kGraphChangedRecord{"struct Failure::GraphChanged", kGraphChangedFields};
constexpr Field kUnknownTapFields[] = {{"index"}};
constexpr Record kUnknownTapRecord{"struct Failure::UnknownTap", kUnknownTapFields};
// Shared by the unit variants, which have no fields for a callback to receive.
constexpr Record kNoFields{"unit variant", {}};
constexpr Field kPacketFields[] = {{"session"}, {"reset_epoch"}, {"token"}, {"frame"}, {"rate"},
                                   {"track"},   {"generation"},  {"probe"}, {"result"}};
constexpr Record kPacketRecord{"struct Packet", kPacketFields};
// The field positions are the case numbers in read_snapshot, so inserting a field means
// renumbering that switch as well.
constexpr Field kSnapshotFields[] = {{"stream"},
                                     {"latest_admitted"},
                                     {"ticket"},
                                     {"token"},
                                     {"applied_token"},
                                     {"source_rate_bits32"},
                                     {"host_rate_bits64", false},
                                     {"selection", false},
                                     {"rate"},
                                     {"dropped"},
                                     {"closed"},
                                     {"count"},
                                     {"packets"},
                                     {"status"}};
constexpr Record kSnapshotRecord{"struct Snapshot", kSnapshotFields};
constexpr Field kResponseEnvelopeFields[] = {{"extension"}, {"version"}, {"signals"}};
constexpr Record kResponseEnvelopeRecord{"struct ResponseEnvelope", kResponseEnvelopeFields};

// ---- Reading -----------------------------------------------------------------

// An "or null" field: null reads as none.
template <class T, class Read>
Status<Error> read_nullable(const json::Value& v, std::optional<T>& out, Read&& read) {
    // Null clears whatever the target held before, so the result does not depend on its earlier
    // content.
    if (v.is_null()) {
        out.reset();
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(out, read(v));
    return {};
}

// Exactly N elements, each null or an entry.
template <class T, std::size_t N, class Read>
Status<Error> read_fixed(const json::Value& v, std::array<std::optional<T>, N>& out, Read&& read) {
    std::size_t count = 0;
    ORRIN_TRY(json::read_elements(v, [&](const json::Value& element) -> Status<Error> {
        // The bound has to be tested before out[count] is touched, or an overlong array would
        // write past the end.
        if (count >= N) {
            return std::unexpected(v.error(fmt::format("invalid length {}, expected an array of {}", v.size(), N)));
        }
        // The slot keeps its position even when it is null, so element 3 of the JSON is entry 3 of
        // the array.
        auto entry = read_nullable(element, out[count], read);
        ++count;
        return entry;
    }));
    // Catches arrays that are too short. An empty array fails as well unless N is zero.
    if (count != N) {
        return std::unexpected(v.error(fmt::format("invalid length {}, expected an array of {}", count, N)));
    }
    return {};
}

// Goes one step further than the document reader: the checked revision itself is returned, not the
// transport form, so the rest of this codec handles typed revisions.
Result<SessionRevision, Error> read_session_revision(const json::Value& v) {
    ORRIN_ASSIGN_OR_RETURN(const synth_host::RevisionDto dto, synth_host::read_revision_dto(v));
    const auto revision = dto.session_revision();
    if (!revision) {
        return std::unexpected(v.error(std::string(synth_host::message(revision.error()))));
    }
    return *revision;
}

// The position found is of no interest; a name that does not match is what makes the read fail.
Status<Error> read_marker(const json::Value& v) {
    ORRIN_TRY(json::read_variant(v, kMarkerNames));
    return {};
}

Result<Voice, Error> read_voice(const json::Value& v) {
    ORRIN_ASSIGN_OR_RETURN(const detail::ExternalTag tag,
                           detail::read_external_tag(v, kVoiceNames, "externally tagged enum Voice"));
    Voice voice;
    // Returns a default-constructed Voice, so Newest has to stay the alternative that a new Voice
    // holds.
    if (tag.variant == 0) {
        ORRIN_TRY(detail::read_variant_body(v, tag, true, kNoFields,
                                            [](std::size_t, const json::Value&) { return Status<Error>{}; }));
        return voice;
    }
    // Takes any slot number that fits 8 bits. The limit of 64 is applied later, in decode_probe.
    if (tag.variant == 1) {
        Voice::Slot slot;
        ORRIN_TRY(detail::read_variant_body(v, tag, false, kSlotRecord, [&](std::size_t, const json::Value& f) {
            return json::store(slot.slot, json::read_u8(f));
        }));
        voice.value = slot;
        return voice;
    }
    Voice::Identified identified;
    ORRIN_TRY(detail::read_variant_body(v, tag, false, kIdentifiedRecord, [&](std::size_t, const json::Value& f) {
        return json::store(identified.note, json::read_u64(f));
    }));
    voice.value = identified;
    return voice;
}

Result<Tap, Error> read_tap(const json::Value& v) {
    ORRIN_ASSIGN_OR_RETURN(const detail::ExternalTag tag,
                           detail::read_external_tag(v, kTapNames, "externally tagged enum Tap"));
    Tap tap;
    // Position 0 is "output", given by node and port. The other tag, "parameter", is handled below
    // without a further test.
    if (tag.variant == 0) {
        Tap::Output output;
        ORRIN_TRY(detail::read_variant_body(v, tag, false, kOutputRecord,
                                            [&](std::size_t field, const json::Value& f) -> Status<Error> {
                                                return field == 0 ? json::store(output.node, json::read_u32(f))
                                                                  : json::store(output.port, json::read_u8(f));
                                            }));
        tap.value = output;
        return tap;
    }
    Tap::Parameter parameter;
    ORRIN_TRY(detail::read_variant_body(v, tag, false, kParameterRecord, [&](std::size_t, const json::Value& f) {
        return synth::read_parameter_key(f, parameter.key);
    }));
    tap.value = parameter;
    return tap;
}

// Checks the form of a probe and not its sense: an all-null tap list is read without complaint and
// is turned down later by decode_probe.
Result<Probe, Error> read_probe(const json::Value& v) {
    Probe probe;
    ORRIN_TRY(json::read_record(v, kProbeRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        if (field == 0) {
            return json::store(probe.voice, read_voice(f));
        }
        return read_fixed(f, probe.taps, read_tap);
    }));
    return probe;
}

Result<Request, Error> read_request(const json::Value& v) {
    ORRIN_ASSIGN_OR_RETURN(const detail::ExternalTag tag,
                           detail::read_external_tag(v, kRequestNames, "externally tagged enum Request"));
    Request request;
    // The bare "read" request is what a default Request stands for, so Request must keep Read as
    // its initial alternative.
    if (tag.variant == 0) {
        ORRIN_TRY(detail::read_variant_body(v, tag, true, kNoFields,
                                            [](std::size_t, const json::Value&) { return Status<Error>{}; }));
        return request;
    }
    Request::Observe observe;
    // Three inputs reach two outcomes for the probe: a missing or null field leaves it empty, and
    // an object is read in full.
    ORRIN_TRY(detail::read_variant_body(v, tag, false, kObserveRecord,
                                        [&](std::size_t field, const json::Value& f) -> Status<Error> {
                                            switch (field) {
                                                case 0: return json::store(observe.expected, read_session_revision(f));
                                                case 1: return json::store(observe.ticket, json::read_u64(f));
                                                default: return read_nullable(f, observe.probe, read_probe);
                                            }
                                        }));
    request.value = observe;
    return request;
}

Result<Precision, Error> read_precision(const json::Value& v) {
    ORRIN_ASSIGN_OR_RETURN(const std::size_t index, json::read_variant(v, kPrecisionNames));
    // The cast holds as long as kPrecisionNames lists the names in enum order.
    return static_cast<Precision>(index);
}

// Base and target may each be null in this form, while the current value is a 64-bit pattern in
// both forms.
Result<Value32, Error> read_value32(const json::Value& v) {
    Value32 value;
    ORRIN_TRY(json::read_record(v, kValue32Record, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        switch (field) {
            case 0: return json::store(value.current_bits64, json::read_u64(f));
            case 1: return read_nullable(f, value.base_bits32, json::read_u32);
            case 2: return read_nullable(f, value.target_bits32, json::read_u32);
            case 3: return json::store(value.precision, read_precision(f));
            default: return read_nullable(f, value.processor_snapshot_bits32, json::read_u32);
        }
    }));
    return value;
}

// Base and target are required in the wide form, so an object without them cannot be read as a
// Value64.
Result<Value64, Error> read_value64(const json::Value& v) {
    Value64 value;
    ORRIN_TRY(json::read_record(v, kValue64Record, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        switch (field) {
            case 0: return json::store(value.current_bits64, json::read_u64(f));
            case 1: return json::store(value.base_bits64, json::read_u64(f));
            case 2: return json::store(value.target_bits64, json::read_u64(f));
            case 3: return json::store(value.precision, read_precision(f));
            default: return read_nullable(f, value.processor_snapshot_bits32, json::read_u32);
        }
    }));
    return value;
}

Result<Sample, Error> read_sample(const json::Value& v) {
    Sample sample;
    ORRIN_TRY(json::read_record(v, kSampleRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        switch (field) {
            case 0: {
                ORRIN_ASSIGN_OR_RETURN(const std::size_t index, json::read_variant(f, kQualityNames));
                // Relies on "x1", "x2" and "x4" standing in the order of the RenderQuality values.
                sample.quality = static_cast<synth::RenderQuality>(index);
                return {};
            }
            case 1: return json::store(sample.slot, json::read_u8(f));
            case 2: return json::store(sample.pitch, json::read_u8(f));
            case 3: return read_nullable(f, sample.note_id, json::read_u64);
            case 4: return json::store(sample.activation, json::read_u64(f));
            case 5: return json::store(sample.releasing, json::read_bool(f));
            // Each entry picks its own width through read_value, so one sample can mix narrow and
            // wide values with nulls between them.
            default: return read_fixed(f, sample.values, read_value);
        }
    }));
    return sample;
}

Result<PacketResult, Error> read_packet_result(const json::Value& v) {
    ORRIN_ASSIGN_OR_RETURN(const detail::ExternalTag tag,
                           detail::read_external_tag(v, kResultNames, "externally tagged enum PacketResult"));
    // A result given as a bare string has no body. Both variants need one, so this must be tested
    // before tag.body is dereferenced.
    if (!tag.body) {
        return std::unexpected(json::invalid_type(v, "newtype variant"));
    }
    if (tag.variant == 0) {
        ORRIN_ASSIGN_OR_RETURN(Sample sample, read_sample(*tag.body));
        return PacketResult(sample);
    }
    ORRIN_ASSIGN_OR_RETURN(const Failure failure, read_failure(*tag.body));
    return PacketResult(failure);
}

// The probe travels inside each packet next to its result, so a packet can be decoded without
// looking at the snapshot's own selection.
Result<Packet, Error> read_packet(const json::Value& v) {
    Packet packet;
    ORRIN_TRY(json::read_record(v, kPacketRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        switch (field) {
            case 0: return json::store(packet.session, read_session_revision(f));
            case 1: return json::store(packet.reset_epoch, json::read_u64(f));
            case 2: return json::store(packet.token, json::read_u64(f));
            case 3: return json::store(packet.frame, json::read_u64(f));
            case 4: return json::store(packet.rate, json::read_u32(f));
            case 5: return json::store(packet.track, json::read_u8(f));
            case 6: return json::store(packet.generation, json::read_u64(f));
            case 7: return json::store(packet.probe, read_probe(f));
            default: return json::store(packet.result, read_packet_result(f));
        }
    }));
    return packet;
}

// Reads each field independently. Whether count agrees with the packets, or the rate with its bit
// pattern, is left to decode_signals_response.
Result<Snapshot, Error> read_snapshot(const json::Value& v) {
    Snapshot s;
    ORRIN_TRY(json::read_record(v, kSnapshotRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        switch (field) {
            case 0: return json::store(s.stream, read_session_revision(f));
            case 1: return json::store(s.latest_admitted, read_session_revision(f));
            case 2: return json::store(s.ticket, json::read_u64(f));
            case 3: return json::store(s.token, json::read_u64(f));
            case 4: return json::store(s.applied_token, json::read_u64(f));
            case 5: return json::store(s.source_rate_bits32, json::read_u32(f));
            case 6: return read_nullable(f, s.host_rate_bits64, json::read_u64);
            case 7: return read_nullable(f, s.selection, read_probe);
            case 8: return json::store(s.rate, json::read_u32(f));
            case 9: return json::store(s.dropped, json::read_u64(f));
            case 10: return json::store(s.closed, json::read_bool(f));
            case 11: return json::store(s.count, json::read_u8(f));
            case 12: return read_fixed(f, s.packets, read_packet);
            default: return json::store(s.status, synth_host::read_status_dto(f));
        }
    }));
    return s;
}

// ---- Writing -----------------------------------------------------------------

template <class T>
void write_nullable_u(json::Writer& w, const std::optional<T>& value) {
    // Writes null for an empty value, so a key already written by the caller still gets its value.
    if (value) {
        w.unsigned_integer(*value);
    } else {
        w.null();
    }
}

// Goes through the transport form that read_session_revision expects on the way back.
void write_session_revision(json::Writer& w, SessionRevision revision) {
    synth_host::write_revision_dto(w, synth_host::RevisionDto::from(revision));
}

// A slot choice of 3 comes out as {"slot": {"slot": 3}}: the outer key is the variant tag and the
// inner one its field. Each branch opens two objects, and both are closed together at the end.
void write_voice(json::Writer& w, const Voice& voice) {
    if (std::holds_alternative<Voice::Newest>(voice.value)) {
        w.string("newest");
        return;
    }
    w.begin_object();
    if (const auto* slot = std::get_if<Voice::Slot>(&voice.value)) {
        w.key("slot");
        w.begin_object();
        w.key("slot");
        w.unsigned_integer(slot->slot);
    } else {
        w.key("identified");
        w.begin_object();
        w.key("note");
        w.unsigned_integer(std::get<Voice::Identified>(voice.value).note);
    }
    w.end_object();
    w.end_object();
}

// Uses the same nesting as write_voice, with the tag outside and the fields inside.
void write_tap(json::Writer& w, const Tap& tap) {
    w.begin_object();
    if (const auto* output = std::get_if<Tap::Output>(&tap.value)) {
        w.key("output");
        w.begin_object();
        w.key("node");
        w.unsigned_integer(output->node);
        w.key("port");
        w.unsigned_integer(output->port);
    } else {
        w.key("parameter");
        w.begin_object();
        w.key("key");
        // A key past its family's bound leaves the writer unfinished; the
        // payload writer then refuses.
        (void)synth::write_parameter_key(w, std::get<Tap::Parameter>(tap.value).key);
    }
    w.end_object();
    w.end_object();
}

void write_probe(json::Writer& w, const Probe& probe) {
    w.begin_object();
    w.key("voice");
    write_voice(w, probe.voice);
    w.key("taps");
    w.begin_array();
    // Empty taps are written as null and not skipped, because read_fixed demands the full length
    // and the position identifies the tap.
    for (const auto& tap : probe.taps) {
        if (tap) {
            write_tap(w, *tap);
        } else {
            w.null();
        }
    }
    w.end_array();
    w.end_object();
}

// Writes no tag. A reader tells the two widths apart by the base and target key names, so these
// must stay different between the branches.
void write_value(json::Writer& w, const Value& value) {
    w.begin_object();
    std::visit(
        [&](const auto& v) {
            w.key("current_bits64");
            w.unsigned_integer(v.current_bits64);
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Value32>) {
                w.key("base_bits32");
                write_nullable_u(w, v.base_bits32);
                w.key("target_bits32");
                write_nullable_u(w, v.target_bits32);
            } else {
                w.key("base_bits64");
                w.unsigned_integer(v.base_bits64);
                w.key("target_bits64");
                w.unsigned_integer(v.target_bits64);
            }
            w.key("precision");
            // The precision must be a valid enum value, as it indexes the table directly.
            w.string(kPrecisionNames[static_cast<std::size_t>(v.precision)]);
            w.key("processor_snapshot_bits32");
            write_nullable_u(w, v.processor_snapshot_bits32);
        },
        value);
    w.end_object();
}

// Keys follow kSampleFields, and the value list is written at its full length with nulls for taps
// that gave no value.
void write_sample(json::Writer& w, const Sample& sample) {
    w.begin_object();
    w.key("quality");
    w.string(kQualityNames[static_cast<std::size_t>(sample.quality)]);
    w.key("slot");
    w.unsigned_integer(sample.slot);
    w.key("pitch");
    w.unsigned_integer(sample.pitch);
    w.key("note_id");
    write_nullable_u(w, sample.note_id);
    w.key("activation");
    w.unsigned_integer(sample.activation);
    w.key("releasing");
    w.boolean(sample.releasing);
    w.key("values");
    w.begin_array();
    for (const auto& value : sample.values) {
        if (value) {
            write_value(w, *value);
        } else {
            w.null();
        }
    }
    w.end_array();
    w.end_object();
}

void write_failure(json::Writer& w, const Failure& failure) {
    // The lookup has no bounds check, so the kind must be below kFailureKinds.
    const std::string_view name = kFailureNames[static_cast<std::size_t>(failure.kind)];
    // The kinds with details open two objects and leave the closing to the end of the function.
    // The default case writes a bare string and returns, so that it does not reach those closing
    // calls.
    switch (failure.kind) {
        case Failure::Kind::SampleRateMismatch:
            w.begin_object();
            w.key(name);
            w.begin_object();
            w.key("expected");
            w.unsigned_integer(failure.expected);
            w.key("actual");
            w.unsigned_integer(failure.actual);
            break;
        case Failure::Kind::GraphChanged:
            w.begin_object();
            w.key(name);
            w.begin_object();
            w.key("actual");
            w.unsigned_integer(failure.actual);
            break;
        case Failure::Kind::UnknownTap:
            w.begin_object();
            w.key(name);
            w.begin_object();
            w.key("index");
            w.unsigned_integer(failure.index);
            break;
        default: w.string(name); return;
    }
    w.end_object();
    w.end_object();
}

void write_packet(json::Writer& w, const Packet& packet) {
    w.begin_object();
    w.key("session");
    write_session_revision(w, packet.session);
    w.key("reset_epoch");
    w.unsigned_integer(packet.reset_epoch);
    w.key("token");
    w.unsigned_integer(packet.token);
    w.key("frame");
    w.unsigned_integer(packet.frame);
    w.key("rate");
    w.unsigned_integer(packet.rate);
    w.key("track");
    w.unsigned_integer(packet.track);
    w.key("generation");
    w.unsigned_integer(packet.generation);
    w.key("probe");
    write_probe(w, packet.probe);
    w.key("result");
    // The result is wrapped in an object whose single key, "sample" or "failure", is the tag that
    // read_packet_result looks for.
    w.begin_object();
    if (const auto* sample = std::get_if<Sample>(&packet.result)) {
        w.key("sample");
        write_sample(w, *sample);
    } else {
        w.key("failure");
        write_failure(w, std::get<Failure>(packet.result));
    }
    w.end_object();
    w.end_object();
}

// Writes the struct as given, so count, version and rate bits must already agree;
// encode_signals_response sets them before this runs.
void write_snapshot(json::Writer& w, const Snapshot& s) {
    w.begin_object();
    w.key("stream");
    write_session_revision(w, s.stream);
    w.key("latest_admitted");
    write_session_revision(w, s.latest_admitted);
    w.key("ticket");
    w.unsigned_integer(s.ticket);
    w.key("token");
    w.unsigned_integer(s.token);
    w.key("applied_token");
    w.unsigned_integer(s.applied_token);
    w.key("source_rate_bits32");
    w.unsigned_integer(s.source_rate_bits32);
    w.key("host_rate_bits64");
    write_nullable_u(w, s.host_rate_bits64);
    w.key("selection");
    if (s.selection) {
        write_probe(w, *s.selection);
    } else {
        w.null();
    }
    w.key("rate");
    w.unsigned_integer(s.rate);
    w.key("dropped");
    w.unsigned_integer(s.dropped);
    w.key("closed");
    w.boolean(s.closed);
    w.key("count");
    w.unsigned_integer(s.count);
    w.key("packets");
    w.begin_array();
    // The array is written in full, unused places included, since the reader refuses any other
    // length.
    for (const auto& packet : s.packets) {
        if (packet) {
            write_packet(w, *packet);
        } else {
            w.null();
        }
    }
    w.end_array();
    w.key("status");
    synth_host::write_status_dto(w, s.status);
    w.end_object();
}

}  // namespace

Result<Value, Error> read_value(const json::Value& value) {
    // The narrow form is tried first and the wide reader sees the value just when that fails. An
    // object with only current_bits64 and precision is thus a Value32 without base or target. The
    // two readers' own errors are dropped in favour of the shared one below.
    if (auto narrow = read_value32(value)) {
        return Value(*narrow);
    }
    if (auto wide = read_value64(value)) {
        return Value(*wide);
    }
    return std::unexpected(value.error("data did not match any variant of untagged enum Value"));
}

Result<Failure, Error> read_failure(const json::Value& value) {
    ORRIN_ASSIGN_OR_RETURN(const detail::ExternalTag tag,
                           detail::read_external_tag(value, kFailureNames, "externally tagged enum Failure"));
    Failure failure;
    failure.kind = static_cast<Failure::Kind>(tag.variant);
    switch (failure.kind) {
        // Both rates are read as 32-bit numbers here, although the same member takes a 64-bit
        // number for GraphChanged.
        case Failure::Kind::SampleRateMismatch:
            ORRIN_TRY(detail::read_variant_body(value, tag, false, kMismatchRecord,
                                                [&](std::size_t field, const json::Value& f) -> Status<Error> {
                                                    if (field == 0) {
                                                        return json::store(failure.expected, json::read_u32(f));
                                                    }
                                                    return json::store(failure.actual, json::read_u32(f));
                                                }));
            break;
        case Failure::Kind::GraphChanged:
            ORRIN_TRY(detail::read_variant_body(
                value, tag, false, kGraphChangedRecord,
                [&](std::size_t, const json::Value& f) { return json::store(failure.actual, json::read_u64(f)); }));
            break;
        case Failure::Kind::UnknownTap:
            ORRIN_TRY(detail::read_variant_body(
                value, tag, false, kUnknownTapRecord,
                [&](std::size_t, const json::Value& f) { return json::store(failure.index, json::read_u8(f)); }));
            break;
        // All other kinds are unit variants, and their detail members keep their initial values.
        default:
            ORRIN_TRY(detail::read_variant_body(value, tag, true, kNoFields,
                                                [](std::size_t, const json::Value&) { return Status<Error>{}; }));
    }
    return failure;
}

Result<RequestEnvelope, Error> read_request_envelope(const json::Value& value) {
    RequestEnvelope envelope;
    ORRIN_TRY(
        json::read_record(value, kRequestEnvelopeRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
            switch (field) {
                case 0: return read_marker(f);
                // Any 8-bit version is stored; decode_signals_request decides which one it
                // accepts.
                case 1: return json::store(envelope.version, json::read_u8(f));
                default: return json::store(envelope.request, read_request(f));
            }
        }));
    return envelope;
}

void write_request_envelope(json::Writer& w, const RequestEnvelope& envelope) {
    w.begin_object();
    w.key("extension");
    w.string(kMarkerNames[0]);
    w.key("version");
    w.unsigned_integer(envelope.version);
    w.key("request");
    // Anything other than Observe is written as the bare string "read".
    if (const auto* observe = std::get_if<Request::Observe>(&envelope.request.value)) {
        w.begin_object();
        w.key("observe");
        w.begin_object();
        w.key("expected");
        write_session_revision(w, observe->expected);
        w.key("ticket");
        w.unsigned_integer(observe->ticket);
        w.key("probe");
        // A request without a probe still carries the key, as null. That keeps an observe that
        // selects nothing distinct from a plain read.
        if (observe->probe) {
            write_probe(w, *observe->probe);
        } else {
            w.null();
        }
        w.end_object();
        w.end_object();
    } else {
        w.string("read");
    }
    w.end_object();
}

// As with requests, the version is stored unchecked, because judging it needs the packets that
// come with it.
Result<ResponseEnvelope, Error> read_response_envelope(const json::Value& value) {
    ResponseEnvelope envelope;
    ORRIN_TRY(json::read_record(value, kResponseEnvelopeRecord,
                                [&](std::size_t field, const json::Value& f) -> Status<Error> {
                                    switch (field) {
                                        case 0: return read_marker(f);
                                        case 1: return json::store(envelope.version, json::read_u8(f));
                                        default: return json::store(envelope.signals, read_snapshot(f));
                                    }
                                }));
    return envelope;
}

// The version must have been set to suit the packets beforehand; nothing here derives it.
void write_response_envelope(json::Writer& w, const ResponseEnvelope& envelope) {
    w.begin_object();
    w.key("extension");
    w.string(kMarkerNames[0]);
    w.key("version");
    w.unsigned_integer(envelope.version);
    w.key("signals");
    write_snapshot(w, envelope.signals);
    w.end_object();
}

}  // namespace signals

namespace {

using synth::ObservationError;
using synth::ProbeError;
using synth::ProbeRequest;
using synth::ProbeRow;

std::unexpected<EditorSessionError> invalid_selection() {
    return std::unexpected(EditorSessionError::message(kInvalidObservationSelection));
}

// A failure packet carries no values and so never counts as wide. In a sample, one Value64 among
// the entries is enough.
bool holds_value64(const signals::Packet& packet) {
    const auto* sample = std::get_if<signals::Sample>(&packet.result);
    if (sample == nullptr) {
        return false;
    }
    for (const auto& value : sample->values) {
        if (value && std::holds_alternative<signals::Value64>(*value)) {
            return true;
        }
    }
    return false;
}

// Picks the lowest version able to carry the snapshot: 2 once any packet has a wide value,
// otherwise 1, which includes a snapshot with no packets. The encoder uses it to set the version
// and the decoder to test the one received.
std::uint8_t required_response_version(const signals::Snapshot& snapshot) {
    for (const auto& packet : snapshot.packets) {
        if (packet && holds_value64(*packet)) {
            return 2;
        }
    }
    return 1;
}

Result<signals::Value, EditorSessionError> encode_value(const synth_host::PreciseProbeValue& value) {
    using synth_host::Bits32;
    using synth_host::Bits64;
    const auto* base32 = value.base ? std::get_if<Bits32>(&*value.base) : nullptr;
    const auto* target32 = value.target ? std::get_if<Bits32>(&*value.target) : nullptr;
    const auto* base64 = value.base ? std::get_if<Bits64>(&*value.base) : nullptr;
    const auto* target64 = value.target ? std::get_if<Bits64>(&*value.target) : nullptr;
    // With neither base nor target there is no width to go by, so the narrow form with two nulls
    // is used.
    if (!value.base && !value.target) {
        return signals::Value32{value.current, std::nullopt, std::nullopt, value.precision, value.processor_snapshot};
    }
    if (base32 != nullptr && target32 != nullptr) {
        return signals::Value32{value.current, base32->bits, target32->bits, value.precision, value.processor_snapshot};
    }
    if (base64 != nullptr && target64 != nullptr) {
        return signals::Value64{value.current, base64->bits, target64->bits, value.precision, value.processor_snapshot};
    }
    // Reached when base and target disagree, either because one is missing or because one is
    // 32-bit and the other 64-bit. Neither wire form can express that pair.
    return detail::refused();
}

// The reverse of encode_value. The form decides the stored width, and a null in the narrow form
// leaves the matching member empty.
synth_host::PreciseProbeValue decode_value(const signals::Value& value) {
    synth_host::PreciseProbeValue out;
    std::visit(
        [&](const auto& v) {
            out.current = v.current_bits64;
            out.precision = v.precision;
            out.processor_snapshot = v.processor_snapshot_bits32;
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, signals::Value32>) {
                if (v.base_bits32) {
                    out.base = synth_host::Bits32{*v.base_bits32};
                }
                if (v.target_bits32) {
                    out.target = synth_host::Bits32{*v.target_bits32};
                }
            } else {
                out.base = synth_host::Bits64{v.base_bits64};
                out.target = synth_host::Bits64{v.target_bits64};
            }
        },
        value);
    return out;
}

}  // namespace

// No probe at all is valid and means nothing is selected. A probe that is present must select
// something: a slot voice has to be below 64, so 63 passes and 64 fails, and at least one row must
// be non-empty.
Status<EditorSessionError> validate_probe(const std::optional<ProbeRequest>& probe) {
    if (!probe) {
        return {};
    }
    if (probe->voice == ProbeRequest::Voice::Slot && probe->slot >= 64) {
        return invalid_selection();
    }
    for (const ProbeRow& row : probe->rows) {
        if (row.kind != ProbeRow::Kind::Empty) {
            return {};
        }
    }
    return invalid_selection();
}

signals::Probe encode_probe(const ProbeRequest& probe) {
    signals::Probe out;
    // The wire names differ from the host's: Sounding travels as Newest and Note as Identified.
    switch (probe.voice) {
        case ProbeRequest::Voice::Sounding: out.voice.value = signals::Voice::Newest{}; break;
        case ProbeRequest::Voice::Slot: out.voice.value = signals::Voice::Slot{probe.slot}; break;
        case ProbeRequest::Voice::Note: out.voice.value = signals::Voice::Identified{probe.note}; break;
    }
    for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
        const ProbeRow& row = probe.rows[i];
        // Rows are copied index by index and an empty row leaves its tap null, so row 2 is still
        // tap 2 at the other end.
        if (row.kind == ProbeRow::Kind::NodeOutput) {
            out.taps[i] = signals::Tap{signals::Tap::Output{row.node.value, row.port}};
        } else if (row.kind == ProbeRow::Kind::Parameter) {
            out.taps[i] = signals::Tap{signals::Tap::Parameter{row.parameter}};
        }
    }
    return out;
}

Result<ProbeRequest, EditorSessionError> decode_probe(const signals::Probe& probe) {
    ProbeRequest out;
    if (const auto* slot = std::get_if<signals::Voice::Slot>(&probe.voice.value)) {
        // Tested here as well as in validate_probe, so a slot out of range gets the general
        // refusal and not the selection message.
        if (slot->slot >= 64) {
            return detail::refused();
        }
        out.voice = ProbeRequest::Voice::Slot;
        out.slot = slot->slot;
    } else if (const auto* identified = std::get_if<signals::Voice::Identified>(&probe.voice.value)) {
        out.voice = ProbeRequest::Voice::Note;
        out.note = identified->note;
    }
    for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
        // A skipped row keeps its initial kind, which validate_probe needs to be Empty for a probe
        // without taps to be refused.
        if (!probe.taps[i]) {
            continue;
        }
        ProbeRow& row = out.rows[i];
        if (const auto* output = std::get_if<signals::Tap::Output>(&probe.taps[i]->value)) {
            row.kind = ProbeRow::Kind::NodeOutput;
            row.node = synth::NodeId{output->node};
            row.port = output->port;
        } else {
            row.kind = ProbeRow::Kind::Parameter;
            row.parameter = std::get<signals::Tap::Parameter>(probe.taps[i]->value).key;
        }
    }
    ORRIN_TRY(validate_probe(out));
    return out;
}

signals::Failure encode_failure(const ObservationError& error) {
    signals::Failure out;
    if (error.kind() == ObservationError::Kind::Probe) {
        // Probe errors occupy the positions from 11 on in kFailureNames, so probe kind 2 becomes
        // 13, "unknown_tap".
        out.kind = static_cast<signals::Failure::Kind>(11 + static_cast<std::uint8_t>(error.probe_error().kind()));
        out.index = error.probe_error().index();
        // The index has a meaning for UnknownTap alone and is set to zero for the other kinds,
        // whatever the error holds.
        if (error.probe_error().kind() != ProbeError::Kind::UnknownTap) {
            out.index = 0;
        }
        return out;
    }
    // Outside probe errors the two enums share their numbering, so the cast needs no offset.
    out.kind = static_cast<signals::Failure::Kind>(error.kind());
    if (error.kind() == ObservationError::Kind::SampleRateMismatch) {
        out.expected = error.expected_rate();
        out.actual = error.actual();
    } else if (error.kind() == ObservationError::Kind::GraphChanged) {
        out.actual = error.actual();
    }
    return out;
}

Result<ObservationError, EditorSessionError> decode_failure(const signals::Failure& failure) {
    const auto index = static_cast<std::uint8_t>(failure.kind);
    // The kind may have been cast from any number, so it is range-checked before being turned into
    // a host enum.
    if (index >= signals::kFailureKinds) {
        return detail::refused();
    }
    switch (failure.kind) {
        case signals::Failure::Kind::SampleRateMismatch:
            // The member holds 64 bits because GraphChanged needs them, but a sample rate has 32.
            // Refusing here keeps the cast below from cutting off high bits.
            if (failure.actual > UINT32_MAX) {
                return detail::refused();
            }
            return ObservationError::sample_rate_mismatch(failure.expected, static_cast<std::uint32_t>(failure.actual));
        case signals::Failure::Kind::GraphChanged: return ObservationError::graph_changed(failure.actual);
        case signals::Failure::Kind::UnknownTap:
            // Valid tap indices run from 0 to 7.
            if (failure.index > 7) {
                return detail::refused();
            }
            return ObservationError::probe(ProbeError::unknown_tap(failure.index));
        default: break;
    }
    // Undoes the shift from encode_failure: 15 becomes probe kind 4, while 5 stays below the
    // boundary and is used directly as an ObservationError kind.
    if (index >= 11) {
        return ObservationError::probe(ProbeError::of(static_cast<ProbeError::Kind>(index - 11)));
    }
    return ObservationError::of(static_cast<ObservationError::Kind>(index));
}

Result<signals::Packet, EditorSessionError> encode_packet(const synth_host::ObservationPacket& packet) {
    // The session and reset epoch come from the tag, so a packet without one cannot be expressed
    // on the wire.
    if (!packet.tag) {
        return detail::refused();
    }
    signals::Packet out;
    out.session = packet.tag->session;
    out.reset_epoch = packet.tag->reset_epoch;
    out.token = packet.token;
    out.frame = packet.frame;
    out.rate = packet.sample_rate_hz;
    out.track = packet.selection.track;
    out.generation = packet.selection.generation;
    out.probe = encode_probe(packet.selection.probe);
    if (const auto* snapshot = std::get_if<synth_host::ProbeSnapshot>(&packet.result)) {
        signals::Sample sample;
        sample.quality = snapshot->quality;
        sample.slot = snapshot->voice.slot;
        sample.pitch = snapshot->voice.pitch;
        sample.note_id = snapshot->voice.note_id;
        sample.activation = snapshot->activation;
        sample.releasing = snapshot->voice.releasing;
        for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
            // Missing values stay null at their own index. One value that encode_value refuses
            // fails the whole packet.
            if (snapshot->values[i]) {
                ORRIN_ASSIGN_OR_RETURN(sample.values[i], encode_value(*snapshot->values[i]));
            }
        }
        out.result = sample;
    } else {
        out.result = encode_failure(std::get<ObservationError>(packet.result));
    }
    return out;
}

Result<synth_host::ObservationPacket, EditorSessionError> decode_packet(const signals::Packet& packet,
                                                                        std::uint8_t version) {
    synth_host::ObservationPacket out;
    // The probe is decoded before the result is looked at, so a packet that reports a failure
    // still needs a valid selection.
    ORRIN_ASSIGN_OR_RETURN(out.selection.probe, decode_probe(packet.probe));
    if (const auto* failure = std::get_if<signals::Failure>(&packet.result)) {
        ORRIN_ASSIGN_OR_RETURN(ObservationError error, decode_failure(*failure));
        out.result = error;
    } else {
        const auto& sample = std::get<signals::Sample>(packet.result);
        // Version 1 has no wide values, so finding one contradicts the declared version.
        // decode_signals_response tests the whole snapshot for this already; here it covers a
        // packet decoded on its own.
        if (version < 2 && holds_value64(packet)) {
            return detail::refused();
        }
        synth_host::ProbeSnapshot snapshot;
        snapshot.quality = sample.quality;
        // Filled by position, so the order slot, pitch, note id, releasing must match the
        // declaration of the voice type.
        snapshot.voice = {sample.slot, sample.pitch, sample.note_id, sample.releasing};
        snapshot.activation = sample.activation;
        for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
            if (sample.values[i]) {
                snapshot.values[i] = decode_value(*sample.values[i]);
            }
        }
        out.result = snapshot;
    }
    out.tag = synth_host::ObservationTag{packet.session, packet.reset_epoch};
    out.token = packet.token;
    out.frame = packet.frame;
    out.sample_rate_hz = packet.rate;
    out.selection.track = packet.track;
    out.selection.generation = packet.generation;
    return out;
}

Result<std::string, EditorSessionError> encode_signals_request(const synth_host::ObservationRequest& request) {
    signals::RequestEnvelope envelope;
    if (const auto* observe = std::get_if<synth_host::ObservationRequest::Observe>(&request.value)) {
        // Stops an invalid selection before anything is written, with the same rules that
        // decode_probe applies at the other end.
        ORRIN_TRY(validate_probe(observe->probe));
        signals::Request::Observe wire{observe->expected, observe->ticket, std::nullopt};
        if (observe->probe) {
            wire.probe = encode_probe(*observe->probe);
        }
        envelope.request.value = wire;
    }
    json::Writer w(json::Layout::Compact, kSignalsPayloadMaxBytes);
    signals::write_request_envelope(w, envelope);
    auto text = std::move(w).finish();
    // Covers both a payload beyond kSignalsPayloadMaxBytes and one left unfinished, such as by a
    // parameter key past its bound.
    if (!text) {
        return detail::refused();
    }
    return std::move(*text);
}

Result<synth_host::ObservationRequest, EditorSessionError> decode_signals_request(std::string_view bytes) {
    // The size is tested before parsing, so an oversized payload costs no parsing work.
    if (bytes.empty() || bytes.size() > kSignalsPayloadMaxBytes) {
        return detail::refused();
    }
    auto document = json::Document::parse(bytes);
    if (!document) {
        return detail::refused();
    }
    auto envelope = signals::read_request_envelope(document->root());
    // Requests have a single version. Responses, by contrast, accept 1 and 2.
    if (!envelope || envelope->version != 1) {
        return detail::refused();
    }
    const auto* observe = std::get_if<signals::Request::Observe>(&envelope->request.value);
    // Without an Observe the request is a plain read, which needs no further checks.
    if (observe == nullptr) {
        return synth_host::ObservationRequest{synth_host::ObservationRequest::Read{}};
    }
    synth_host::ObservationRequest::Observe out{observe->expected, observe->ticket, std::nullopt};
    if (observe->probe) {
        // Decoding also validates, so a probe that selects nothing is refused here.
        ORRIN_ASSIGN_OR_RETURN(out.probe, decode_probe(*observe->probe));
    }
    return synth_host::ObservationRequest{out};
}

Result<std::string, EditorSessionError> encode_signals_response(const synth_host::HostedObservationSnapshot& snapshot,
                                                                HostedObservationCheck check) {
    ORRIN_TRY(check(snapshot));
    // Bounds the loop below, which uses count to index the packet arrays.
    if (snapshot.count > synth_host::kObservationPackets) {
        return detail::refused();
    }
    signals::ResponseEnvelope envelope;
    signals::Snapshot& out = envelope.signals;
    for (std::size_t i = 0; i < snapshot.count; ++i) {
        // Fills just the first count places and leaves the rest null, which is the layout the
        // decoder insists on.
        ORRIN_ASSIGN_OR_RETURN(out.packets[i], encode_packet(snapshot.packets[i]));
    }
    if (snapshot.selection) {
        out.selection = encode_probe(*snapshot.selection);
    }
    // A status that does not pass its own conversion stops the whole response. The transport form
    // is what is sent.
    if (!snapshot.status.status()) {
        return detail::refused();
    }
    out.stream = snapshot.stream;
    out.latest_admitted = snapshot.latest_admitted;
    out.ticket = snapshot.ticket;
    out.token = snapshot.token;
    out.applied_token = snapshot.applied_token;
    out.dropped = snapshot.dropped;
    out.closed = snapshot.closed;
    out.status = snapshot.status;
    out.host_rate_bits64 = snapshot.host_rate_bits64;
    out.rate = snapshot.source_rate;
    // The rate is sent twice, as an integer and as the bits of its float form, so the receiver can
    // compare the two.
    out.source_rate_bits32 = source_rate_bits32(snapshot.source_rate);
    out.count = snapshot.count;
    // Must come after the packets are filled in, because it looks for wide values among them.
    envelope.version = required_response_version(out);
    // The controller refuses anything longer, so the processor learns here that
    // it cannot answer instead of sending what would be dropped.
    json::Writer w(json::Layout::Compact, kSignalsPayloadMaxBytes);
    signals::write_response_envelope(w, envelope);
    auto text = std::move(w).finish();
    if (!text) {
        return detail::refused();
    }
    return std::move(*text);
}

Result<synth_host::HostedObservationSnapshot, EditorSessionError> decode_signals_response(
    std::string_view bytes, HostedObservationCheck check) {
    if (bytes.empty() || bytes.size() > kSignalsPayloadMaxBytes) {
        return detail::refused();
    }
    auto document = json::Document::parse(bytes);
    if (!document) {
        return detail::refused();
    }
    auto envelope = signals::read_response_envelope(document->root());
    if (!envelope) {
        return detail::refused();
    }
    const signals::Snapshot& in = envelope->signals;
    // A version 1 payload holding a wide value is refused. Version 2 without one is accepted, as
    // the declared version may be higher than needed but not lower.
    if (envelope->version < 1 || envelope->version > 2 || envelope->version < required_response_version(in)) {
        return detail::refused();
    }
    // The count must fit the packet array, and the float bits must be exactly what the integer
    // rate converts to.
    if (in.count > synth_host::kObservationPackets || in.source_rate_bits32 != source_rate_bits32(in.rate)) {
        return detail::refused();
    }
    synth_host::HostedObservationSnapshot out;
    if (in.selection) {
        ORRIN_ASSIGN_OR_RETURN(out.selection, decode_probe(*in.selection));
    }
    for (std::size_t i = 0; i < synth_host::kObservationPackets; ++i) {
        // Packets must fill the front of the array without gaps. With a count of 2, places 0 and 1
        // must hold packets and all later ones must be null; a packet beyond the count is refused
        // just like a missing one.
        if (in.packets[i].has_value() != (i < in.count)) {
            return detail::refused();
        }
        if (in.packets[i]) {
            ORRIN_ASSIGN_OR_RETURN(out.packets[i], decode_packet(*in.packets[i], envelope->version));
        }
    }
    out.count = in.count;
    out.stream = in.stream;
    out.latest_admitted = in.latest_admitted;
    out.ticket = in.ticket;
    out.token = in.token;
    out.applied_token = in.applied_token;
    out.dropped = in.dropped;
    out.source_rate = in.rate;
    out.closed = in.closed;
    out.status = in.status;
    out.host_rate_bits64 = in.host_rate_bits64;
    // Runs last because the check takes a complete host snapshot, the same type it sees before
    // encoding.
    ORRIN_TRY(check(out));
    return out;
}

// Gives each sort of request its own number: 3 for a read, 4 for an observe without a probe, and
// otherwise the value of the probe's voice kind. The voice values have to stay below 3 for these
// not to collide.
std::uint8_t signals_request_kind(const synth_host::ObservationRequest& request) noexcept {
    const auto* observe = std::get_if<synth_host::ObservationRequest::Observe>(&request.value);
    if (observe == nullptr) {
        return 3;
    }
    if (!observe->probe) {
        return 4;
    }
    return static_cast<std::uint8_t>(observe->probe->voice);
}

// Converts the number to a float before taking its bits, so 48000 gives 0x473B8000. Above 16777216
// a float cannot hold every integer: 16777217 rounds to 16777216, and the two rates share one
// pattern.
std::uint32_t source_rate_bits32(std::uint32_t rate) noexcept {
    return std::bit_cast<std::uint32_t>(static_cast<float>(rate));
}

}  // namespace orrin::service::editor
