/*
 * Turns render diagnostics into compact JSON and back, in two layers. The inner namespace reads
 * and writes plain wire structs through record and name tables; the outer functions convert those
 * structs to and from the host types and enforce limits on size, version and content. Encoding
 * validates the snapshot before converting and writing it, while decoding parses, checks the
 * version, converts and then runs the same validation. Name tables and field tables are indexed by
 * position, so their order is part of the contract between reader and writer.
 */
#include "orrin/service/editor/wire/diagnostics/wire.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "envelope.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth_host/runtime/owner/status_json.hpp"

#include "orrin/base/format.hpp"

namespace orrin::service::editor {
namespace diagnostics {
namespace {

using json::Error;
using json::Field;
using json::Record;

// Holds one request kind, so write_request always writes entry 0 and read_request has no kind to
// return.
constexpr std::string_view kRequestKindNames[] = {"render_diagnostics"};
// Apart from kEvaluationNames, the enum name tables below are indexed by enum value when writing,
// and the matched index is cast back to the enum when reading. Entries must therefore keep the
// order of the enumerators; swapping two would change the meaning of the text without a compile
// error.
constexpr std::string_view kEnclosureNames[] = {
    "invalid_interval",     "invalid_trajectory",        "nonfinite_enclosure",
    "work_budget_exceeded", "component_budget_exceeded", "boundary_budget_exceeded",
    "depth_limit",          "precision_floor",           "accuracy_not_met"};
constexpr std::string_view kPreparationNames[] = {"invalid_rate",         "unsupported_arithmetic",
                                                  "harmonic_preparation", "taylor_preparation",
                                                  "reader_preparation",   "nonfinite_bounds"};
constexpr std::string_view kProgramNames[] = {"event_capacity", "external_command", "cursor_commit"};
constexpr std::string_view kStageNames[] = {"input",     "halfband1", "halfband2",
                                            "halfband3", "halfband4", "final_return"};
// Used for reading only: write_evaluation_point spells the same three names as literals, so a
// rename has to be made in both places.
constexpr std::string_view kEvaluationNames[] = {"prefilter", "return", "output"};
constexpr std::string_view kPhaseNames[] = {
    "unsupported_arithmetic", "lookup_rate_mismatch", "integration", "prefilter", "return", "bounds"};
constexpr std::string_view kCauseNames[] = {"phase",         "wavetable_preparation", "nonfinite_sample",
                                            "work_overflow", "source_rejected",       "source_program"};
// Catches an added or removed name in these three tables at compile time, but not a changed order.
static_assert(std::size(kEnclosureNames) == 9 && std::size(kPreparationNames) == 6 && std::size(kStageNames) == 6);

constexpr Record kUnitRecord{"unit variant", {}};
// In this and the field tables that follow, an entry's position is the number the matching reader
// gets in its callback. Moving or inserting an entry means renumbering the cases in that reader.
constexpr Field kRequestFields[] = {{"version"}, {"request"}};
constexpr Record kRequestRecord{"struct Request", kRequestFields};
constexpr Field kReturnFields[] = {{"stage"}, {"lane"}};
constexpr Record kReturnRecord{"struct ReturnPoint", kReturnFields};
constexpr Field kIntervalFields[] = {{"interval"}};
constexpr Record kPrefilterPointRecord{"struct variant EvaluationPoint::Prefilter", kIntervalFields};
constexpr Field kMismatchFields[] = {{"expected_bits"}, {"actual_bits"}};
constexpr Record kMismatchRecord{"struct variant Phase::LookupRateMismatch", kMismatchFields};
constexpr Field kIntegrationFields[] = {{"failure"}, {"interval"}, {"begin_bits"}, {"end_bits"}, {"work"}};
constexpr Record kIntegrationRecord{"struct variant Phase::Integration", kIntegrationFields};
constexpr Field kPrefilterFields[] = {{"interval"}, {"work"}};
constexpr Record kPrefilterRecord{"struct variant Phase::Prefilter", kPrefilterFields};
// Serves both Return and Bounds, whose failure field holds a different type in each: a return
// point in one and an evaluation point in the other.
constexpr Field kFailureWorkFields[] = {{"failure"}, {"work"}};
constexpr Record kReturnPhaseRecord{"struct variant Phase::Return", kFailureWorkFields};
constexpr Record kBoundsPhaseRecord{"struct variant Phase::Bounds", kFailureWorkFields};
constexpr Field kFaultFields[] = {{"offset"},       {"track"},       {"generation"},  {"tail_slot", false},
                                  {"voice", false}, {"node", false}, {"lane", false}, {"cause"}};
constexpr Record kFaultRecord{"struct Fault", kFaultFields};
constexpr Field kWorkFields[] = {{"values"}, {"overflowed"}};
constexpr Record kWorkRecord{"struct Work", kWorkFields};
constexpr Field kEventFields[] = {{"ordinal"}, {"scope"}, {"requested"}, {"completed"}, {"committed_commands"},
                                  {"fault"},   {"work"}};
constexpr Record kEventRecord{"struct Event", kEventFields};
constexpr Field kHealthFields[] = {{"ordinal"}, {"active"}, {"dropped"}, {"exhausted"}};
constexpr Record kHealthRecord{"struct Health", kHealthFields};
constexpr Field kFrameFields[] = {{"generation"},  {"sequence"}, {"sample_rate_hz"}, {"stride"},
                                  {"first_frame"}, {"left"},     {"right"}};
constexpr Record kFrameRecord{"struct ScopeFrame", kFrameFields};
constexpr Field kScopeFields[] = {{"connected"}, {"dropped"}, {"frame", false}};
constexpr Record kScopeRecord{"struct Scope", kScopeFields};
constexpr Field kSnapshotFields[] = {{"status"}, {"health"}, {"events"}, {"retained"}, {"evicted"}, {"output_scope"}};
constexpr Record kSnapshotRecord{"struct RenderDiagnosticsSnapshot", kSnapshotFields};
constexpr Field kResponseFields[] = {{"version"}, {"render_diagnostics"}};
constexpr Record kResponseRecord{"struct Response", kResponseFields};

constexpr auto no_fields = [](std::size_t, const json::Value&) -> Status<Error> { return {}; };

template <class E>
Result<E, Error> read_unit_enum(const json::Value& v, std::span<const std::string_view> names,
                                std::string_view expecting) {
    // Matches the name first, then reads the body as a unit variant, so a body error is reported
    // before any value is returned. The cast relies on names being listed in enumerator order.
    ORRIN_ASSIGN_OR_RETURN(const detail::ExternalTag tag, detail::read_external_tag(v, names, expecting));
    ORRIN_TRY(detail::read_variant_body(v, tag, true, kUnitRecord, no_fields));
    return static_cast<E>(tag.variant);
}

// Exactly N elements, each handed to `read` with its index.
template <std::size_t N, class Read>
Status<Error> read_exactly(const json::Value& v, std::string_view expecting, Read&& read) {
    std::size_t count = 0;
    ORRIN_TRY(json::read_elements(v, [&](const json::Value& element) -> Status<Error> {
        // Refuses element N before `read` runs, so callers can use the index on an array of N
        // without a bounds test. With N = 32 the indexes handed out are 0 to 31.
        if (count >= N)
            return std::unexpected(v.error(fmt::format("invalid length {}, expected {}", v.size(), expecting)));
        auto read_one = read(count, element);
        ++count;
        return read_one;
    }));
    // Catches short arrays, the empty one included: 31 elements where 32 are due fail here, after
    // the 31 have already been stored.
    if (count != N) return std::unexpected(v.error(fmt::format("invalid length {}, expected {}", count, expecting)));
    return {};
}

template <class T, class Read>
Status<Error> read_or_null(const json::Value& v, std::optional<T>& out, Read&& read) {
    // Null clears the optional, so an earlier value cannot survive; other input must satisfy
    // `read`, whose error is passed on.
    if (v.is_null()) {
        out.reset();
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(out, read(v));
    return {};
}

// Takes full 64-bit numbers; the narrower limit on most counters is applied later, by
// phase_work_from_wire.
Status<Error> read_phase_work(const json::Value& v, PhaseWork& out) {
    return read_exactly<kPhaseWorkCounters>(
        v, "an array of 32 phase work counters",
        [&](std::size_t i, const json::Value& e) { return json::store(out[i], json::read_u64(e)); });
}

// Both levels are checked for length, so a frame side is accepted only as 8 arrays of 32 numbers,
// not as one flat array of 256. The numbers are float bit patterns, turned back into samples by
// samples_of.
Status<Error> read_chunks(const json::Value& v, SampleChunks& out) {
    return read_exactly<kSampleChunks>(v, "8 chunks of 32 samples", [&](std::size_t k, const json::Value& chunk) {
        return read_exactly<kSamplesPerChunk>(
            chunk, "32 sample bit patterns",
            [&](std::size_t i, const json::Value& e) { return json::store(out[k][i], json::read_u32(e)); });
    });
}

// Reads the revision in two steps: first its JSON shape, then whether the numbers form a valid
// revision. A failure of the second step is reported as a JSON error at this value with the host's
// message.
Result<SessionRevision, Error> read_scope_revision(const json::Value& v) {
    ORRIN_ASSIGN_OR_RETURN(const synth_host::RevisionDto dto, synth_host::read_revision_dto(v));
    const auto revision = dto.session_revision();
    if (!revision) return std::unexpected(v.error(std::string(synth_host::message(revision.error()))));
    return *revision;
}

// The tag selects the kind, and the kind selects which members are filled; the others keep the
// values of a fresh Phase. write_phase must produce the same shape for each kind.
Result<Phase, Error> read_phase(const json::Value& v) {
    ORRIN_ASSIGN_OR_RETURN(const detail::ExternalTag tag,
                           detail::read_external_tag(v, kPhaseNames, "externally tagged enum Phase"));
    Phase phase;
    phase.kind = static_cast<Phase::Kind>(tag.variant);
    switch (phase.kind) {
        case Phase::Kind::UnsupportedArithmetic:
            ORRIN_TRY(detail::read_variant_body(v, tag, true, kUnitRecord, no_fields));
            break;
        case Phase::Kind::LookupRateMismatch:
            ORRIN_TRY(
                detail::read_variant_body(v, tag, false, kMismatchRecord, [&](std::size_t field, const json::Value& f) {
                    return json::store(field == 0 ? phase.expected_bits : phase.actual_bits, json::read_u64(f));
                }));
            break;
        case Phase::Kind::Integration:
            ORRIN_TRY(detail::read_variant_body(
                v, tag, false, kIntegrationRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
                    switch (field) {
                        case 0: return json::store(phase.failure, read_enclosure_failure(f));
                        case 1: return json::store(phase.interval, json::read_u64(f));
                        case 2: return json::store(phase.begin_bits, json::read_u64(f));
                        case 3: return json::store(phase.end_bits, json::read_u64(f));
                        default: return read_phase_work(f, phase.work);
                    }
                }));
            break;
        case Phase::Kind::Prefilter:
            ORRIN_TRY(detail::read_variant_body(v, tag, false, kPrefilterRecord,
                                                [&](std::size_t field, const json::Value& f) -> Status<Error> {
                                                    if (field == 0)
                                                        return json::store(phase.interval, json::read_u64(f));
                                                    return read_phase_work(f, phase.work);
                                                }));
            break;
        case Phase::Kind::Return:
            ORRIN_TRY(detail::read_variant_body(v, tag, false, kReturnPhaseRecord,
                                                [&](std::size_t field, const json::Value& f) -> Status<Error> {
                                                    // The JSON name is failure, but the value goes into
                                                    // returned.
                                                    if (field == 0)
                                                        return json::store(phase.returned, read_return_point(f));
                                                    return read_phase_work(f, phase.work);
                                                }));
            break;
        case Phase::Kind::Bounds:
            ORRIN_TRY(detail::read_variant_body(v, tag, false, kBoundsPhaseRecord,
                                                [&](std::size_t field, const json::Value& f) -> Status<Error> {
                                                    // The same JSON name failure fills bound here,
                                                    // because the value is an evaluation point.
                                                    if (field == 0)
                                                        return json::store(phase.bound, read_evaluation_point(f));
                                                    return read_phase_work(f, phase.work);
                                                }));
            break;
    }
    return phase;
}

// Tail slot, voice, node and lane may be null and then come out empty. The ranges of voice and
// lane are not judged here but in check_render_diagnostic_snapshot.
Result<Fault, Error> read_fault(const json::Value& v) {
    Fault fault;
    ORRIN_TRY(json::read_record(v, kFaultRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        switch (field) {
            case 0: return json::store(fault.offset, json::read_u64(f));
            case 1: return json::store(fault.track, json::read_u64(f));
            case 2: return json::store(fault.generation, json::read_u64(f));
            case 3: return read_or_null(f, fault.tail_slot, json::read_u64);
            case 4: return read_or_null(f, fault.voice, json::read_u8);
            case 5: return read_or_null(f, fault.node, json::read_u32);
            case 6: return read_or_null(f, fault.lane, json::read_u8);
            default: return json::store(fault.cause, read_fault_cause(f));
        }
    }));
    return fault;
}

Result<Work, Error> read_work(const json::Value& v) {
    Work work;
    ORRIN_TRY(json::read_record(v, kWorkRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        // Field 1 is handled first so that the array reader can be the fall-through for values.
        if (field == 1) return json::store(work.overflowed, json::read_bool(f));
        return read_exactly<kRenderWorkCounters>(
            f, "exactly 33 render-work counters",
            [&](std::size_t i, const json::Value& e) { return json::store(work.values[i], json::read_u64(e)); });
    }));
    return work;
}

// Only the shape is checked here. Rules that tie the numbers together, such as completed staying
// below requested, are applied by check_render_diagnostic_snapshot.
Result<Event, Error> read_event(const json::Value& v) {
    Event event;
    ORRIN_TRY(json::read_record(v, kEventRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        switch (field) {
            case 0: return json::store(event.ordinal, json::read_u64(f));
            case 1: return json::store(event.scope, read_scope_revision(f));
            case 2: return json::store(event.requested, json::read_u64(f));
            case 3: return json::store(event.completed, json::read_u64(f));
            case 4: return json::store(event.committed_commands, json::read_u64(f));
            case 5: return json::store(event.fault, read_fault(f));
            default: return json::store(event.work, read_work(f));
        }
    }));
    return event;
}

Result<Health, Error> read_health(const json::Value& v) {
    Health health;
    ORRIN_TRY(json::read_record(v, kHealthRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        switch (field) {
            case 0: return json::store(health.ordinal, json::read_u64(f));
            case 1: return json::store(health.active, json::read_bool(f));
            case 2: return json::store(health.dropped, json::read_u64(f));
            default: return json::store(health.exhausted, json::read_bool(f));
        }
    }));
    return health;
}

// Sample rate, stride and samples are taken as they come; decode_render_diagnostics tests the
// rebuilt capture block as a whole.
Result<ScopeFrame, Error> read_frame(const json::Value& v) {
    ScopeFrame frame;
    ORRIN_TRY(json::read_record(v, kFrameRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        switch (field) {
            case 0: return json::store(frame.generation, json::read_u64(f));
            case 1: return json::store(frame.sequence, json::read_u64(f));
            case 2: return json::store(frame.sample_rate_hz, json::read_u32(f));
            case 3: return json::store(frame.stride, json::read_u32(f));
            case 4: return json::store(frame.first_frame, json::read_u64(f));
            case 5: return read_chunks(f, frame.left);
            default: return read_chunks(f, frame.right);
        }
    }));
    return frame;
}

Result<Scope, Error> read_scope(const json::Value& v) {
    Scope scope;
    ORRIN_TRY(json::read_record(v, kScopeRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        switch (field) {
            case 0: return json::store(scope.connected, json::read_bool(f));
            case 1: return json::store(scope.dropped, json::read_u64(f));
            default: return read_or_null(f, scope.frame, read_frame);
        }
    }));
    return scope;
}

// Builds the wire form of a snapshot without comparing its parts. For example, retained may read 3
// while only two slots hold events; decode_render_diagnostics refuses that later through
// check_render_diagnostic_snapshot.
Result<Snapshot, Error> read_snapshot(const json::Value& v) {
    Snapshot s;
    ORRIN_TRY(json::read_record(v, kSnapshotRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        switch (field) {
            case 0: return json::store(s.status, synth_host::read_status_dto(f));
            case 1: return json::store(s.health, read_health(f));
            case 2:
                // All 8 slots are present in the JSON, with null for an empty one, so a slot keeps
                // its position whether or not it is filled.
                return read_exactly<kRenderEventSlots>(
                    f, "an array of 8 event slots",
                    [&](std::size_t i, const json::Value& e) { return read_or_null(e, s.events[i], read_event); });
            case 3: return json::store(s.retained, json::read_u8(f));
            case 4: return json::store(s.evicted, json::read_u64(f));
            default: return json::store(s.output_scope, read_scope(f));
        }
    }));
    return s;
}

// ---- Writing -----------------------------------------------------------------

template <class T>
void write_or_null(json::Writer& w, const std::optional<T>& value) {
    if (value) {
        w.unsigned_integer(*value);
    } else {
        w.null();
    }
}

// {"name":{...}} with the fields `write` puts in.
template <class F>
void write_struct_variant(json::Writer& w, std::string_view name, F&& write) {
    // The caller's keys land in the inner object. `write` must close whatever it opens, as the two
    // end calls below are meant for the pair opened here.
    w.begin_object();
    w.key(name);
    w.begin_object();
    write();
    w.end_object();
    w.end_object();
}

// Writes the counters in array order with no names, so the index alone identifies a counter.
void write_phase_work(json::Writer& w, const PhaseWork& work) {
    w.begin_array();
    for (const std::uint64_t counter : work) w.unsigned_integer(counter);
    w.end_array();
}

void write_chunks(json::Writer& w, const SampleChunks& chunks) {
    w.begin_array();
    for (const auto& chunk : chunks) {
        w.begin_array();
        for (const std::uint32_t bits : chunk) w.unsigned_integer(bits);
        w.end_array();
    }
    w.end_array();
}

// Mirror of read_phase. The kind without data becomes a bare string, and the others become an
// object with one key, as in {"prefilter":{"interval":3,"work":[...]}}. Only members that belong
// to the kind are written, so whatever the others hold does not reach the reader.
void write_phase(json::Writer& w, const Phase& phase) {
    const std::string_view name = kPhaseNames[static_cast<std::size_t>(phase.kind)];
    switch (phase.kind) {
        case Phase::Kind::UnsupportedArithmetic: w.string(name); return;
        case Phase::Kind::LookupRateMismatch:
            write_struct_variant(w, name, [&] {
                w.key("expected_bits");
                w.unsigned_integer(phase.expected_bits);
                w.key("actual_bits");
                w.unsigned_integer(phase.actual_bits);
            });
            return;
        case Phase::Kind::Integration:
            write_struct_variant(w, name, [&] {
                w.key("failure");
                write_enclosure_failure(w, phase.failure);
                w.key("interval");
                w.unsigned_integer(phase.interval);
                w.key("begin_bits");
                w.unsigned_integer(phase.begin_bits);
                w.key("end_bits");
                w.unsigned_integer(phase.end_bits);
                w.key("work");
                write_phase_work(w, phase.work);
            });
            return;
        case Phase::Kind::Prefilter:
            write_struct_variant(w, name, [&] {
                w.key("interval");
                w.unsigned_integer(phase.interval);
                w.key("work");
                write_phase_work(w, phase.work);
            });
            return;
        case Phase::Kind::Return:
            write_struct_variant(w, name, [&] {
                // The keys of the Return and Bounds cases match kFailureWorkFields: the point is
                // written under failure.
                w.key("failure");
                write_return_point(w, phase.returned);
                w.key("work");
                write_phase_work(w, phase.work);
            });
            return;
        case Phase::Kind::Bounds:
            write_struct_variant(w, name, [&] {
                w.key("failure");
                write_evaluation_point(w, phase.bound);
                w.key("work");
                write_phase_work(w, phase.work);
            });
            return;
    }
}

// The four optional members are written as null when empty, never omitted, so a fault has the same
// eight keys in each message.
void write_fault(json::Writer& w, const Fault& fault) {
    w.begin_object();
    w.key("offset");
    w.unsigned_integer(fault.offset);
    w.key("track");
    w.unsigned_integer(fault.track);
    w.key("generation");
    w.unsigned_integer(fault.generation);
    w.key("tail_slot");
    write_or_null(w, fault.tail_slot);
    w.key("voice");
    write_or_null(w, fault.voice);
    w.key("node");
    write_or_null(w, fault.node);
    w.key("lane");
    write_or_null(w, fault.lane);
    w.key("cause");
    write_fault_cause(w, fault.cause);
    w.end_object();
}

void write_event(json::Writer& w, const Event& event) {
    w.begin_object();
    w.key("ordinal");
    w.unsigned_integer(event.ordinal);
    w.key("scope");
    synth_host::write_revision_dto(w, synth_host::RevisionDto::from(event.scope));
    w.key("requested");
    w.unsigned_integer(event.requested);
    w.key("completed");
    w.unsigned_integer(event.completed);
    w.key("committed_commands");
    w.unsigned_integer(event.committed_commands);
    w.key("fault");
    write_fault(w, event.fault);
    w.key("work");
    w.begin_object();
    w.key("values");
    w.begin_array();
    for (const std::uint64_t value : event.work.values) w.unsigned_integer(value);
    w.end_array();
    w.key("overflowed");
    w.boolean(event.work.overflowed);
    w.end_object();
    w.end_object();
}

// Writes the keys of kSnapshotFields, with health and the output scope expanded in place. Like
// read_snapshot it checks nothing across fields, so callers that need a consistent snapshot go
// through encode_render_diagnostics.
void write_snapshot(json::Writer& w, const Snapshot& s) {
    w.begin_object();
    w.key("status");
    synth_host::write_status_dto(w, s.status);
    w.key("health");
    w.begin_object();
    w.key("ordinal");
    w.unsigned_integer(s.health.ordinal);
    w.key("active");
    w.boolean(s.health.active);
    w.key("dropped");
    w.unsigned_integer(s.health.dropped);
    w.key("exhausted");
    w.boolean(s.health.exhausted);
    w.end_object();
    w.key("events");
    w.begin_array();
    // Empty slots are written as null rather than skipped, because the reader demands all 8.
    for (const auto& event : s.events) {
        if (event) {
            write_event(w, *event);
        } else {
            w.null();
        }
    }
    w.end_array();
    w.key("retained");
    w.unsigned_integer(s.retained);
    w.key("evicted");
    w.unsigned_integer(s.evicted);
    w.key("output_scope");
    w.begin_object();
    w.key("connected");
    w.boolean(s.output_scope.connected);
    w.key("dropped");
    w.unsigned_integer(s.output_scope.dropped);
    w.key("frame");
    // Samples are sent only when a frame exists; otherwise the key is still written, with null.
    if (const auto& frame = s.output_scope.frame) {
        w.begin_object();
        w.key("generation");
        w.unsigned_integer(frame->generation);
        w.key("sequence");
        w.unsigned_integer(frame->sequence);
        w.key("sample_rate_hz");
        w.unsigned_integer(frame->sample_rate_hz);
        w.key("stride");
        w.unsigned_integer(frame->stride);
        w.key("first_frame");
        w.unsigned_integer(frame->first_frame);
        w.key("left");
        write_chunks(w, frame->left);
        w.key("right");
        write_chunks(w, frame->right);
        w.end_object();
    } else {
        w.null();
    }
    w.end_object();
    w.end_object();
}

}  // namespace

Result<EnclosureFailure, Error> read_enclosure_failure(const json::Value& value) {
    return read_unit_enum<EnclosureFailure>(value, kEnclosureNames, "enum EnclosureFailure");
}
void write_enclosure_failure(json::Writer& writer, EnclosureFailure failure) {
    writer.string(kEnclosureNames[static_cast<std::size_t>(failure)]);
}
Result<PreparationFailure, Error> read_preparation_failure(const json::Value& value) {
    return read_unit_enum<PreparationFailure>(value, kPreparationNames, "enum PreparationFailure");
}
void write_preparation_failure(json::Writer& writer, PreparationFailure failure) {
    writer.string(kPreparationNames[static_cast<std::size_t>(failure)]);
}
Result<TrajectoryStage, Error> read_trajectory_stage(const json::Value& value) {
    return read_unit_enum<TrajectoryStage>(value, kStageNames, "enum TrajectoryStage");
}
void write_trajectory_stage(json::Writer& writer, TrajectoryStage stage) {
    writer.string(kStageNames[static_cast<std::size_t>(stage)]);
}

Result<ReturnPoint, Error> read_return_point(const json::Value& value) {
    ReturnPoint point;
    ORRIN_TRY(json::read_record(value, kReturnRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        if (field == 0) return json::store(point.stage, read_trajectory_stage(f));
        return json::store(point.lane, json::read_u64(f));
    }));
    return point;
}

void write_return_point(json::Writer& writer, const ReturnPoint& point) {
    writer.begin_object();
    writer.key("stage");
    write_trajectory_stage(writer, point.stage);
    writer.key("lane");
    writer.unsigned_integer(point.lane);
    writer.end_object();
}

// Three shapes are possible: an object with an interval for prefilter, a nested return point for
// return, and no data for output. Members the kind does not use keep their defaults.
Result<EvaluationPoint, Error> read_evaluation_point(const json::Value& value) {
    ORRIN_ASSIGN_OR_RETURN(
        const detail::ExternalTag tag,
        detail::read_external_tag(value, kEvaluationNames, "externally tagged enum EvaluationPoint"));
    EvaluationPoint point;
    point.kind = static_cast<EvaluationPoint::Kind>(tag.variant);
    switch (point.kind) {
        case EvaluationPoint::Kind::Prefilter:
            ORRIN_TRY(detail::read_variant_body(
                value, tag, false, kPrefilterPointRecord,
                [&](std::size_t, const json::Value& f) { return json::store(point.interval, json::read_u64(f)); }));
            break;
        case EvaluationPoint::Kind::Return: {
            // A tag with no body is refused here, because the next step dereferences it.
            if (!tag.body) return std::unexpected(json::invalid_type(value, kReturnRecord.expecting));
            ORRIN_ASSIGN_OR_RETURN(point.returned, read_return_point(*tag.body));
            break;
        }
        case EvaluationPoint::Kind::Output:
            ORRIN_TRY(detail::read_variant_body(value, tag, true, kUnitRecord, no_fields));
            break;
    }
    return point;
}

void write_evaluation_point(json::Writer& writer, const EvaluationPoint& point) {
    switch (point.kind) {
        case EvaluationPoint::Kind::Prefilter:
            write_struct_variant(writer, "prefilter", [&] {
                writer.key("interval");
                writer.unsigned_integer(point.interval);
            });
            return;
        case EvaluationPoint::Kind::Return:
            writer.begin_object();
            writer.key("return");
            write_return_point(writer, point.returned);
            writer.end_object();
            return;
        case EvaluationPoint::Kind::Output: writer.string("output"); return;
    }
}

// Three kinds carry data in one of the members phase, wavetable or program, and the other kinds
// carry none. Nested values are read by their own readers, so an error deep inside a phase
// surfaces as the error of the whole cause.
Result<FaultCause, Error> read_fault_cause(const json::Value& value) {
    ORRIN_ASSIGN_OR_RETURN(const detail::ExternalTag tag,
                           detail::read_external_tag(value, kCauseNames, "externally tagged enum FaultCause"));
    FaultCause cause;
    cause.kind = static_cast<FaultCause::Kind>(tag.variant);
    switch (cause.kind) {
        case FaultCause::Kind::Phase:
        case FaultCause::Kind::WavetablePreparation:
        case FaultCause::Kind::SourceProgram: {
            // Kinds that carry data need a body; testing once here covers the three dereferences
            // below.
            if (!tag.body) return std::unexpected(json::invalid_type(value, "newtype variant"));
            if (cause.kind == FaultCause::Kind::Phase) {
                ORRIN_ASSIGN_OR_RETURN(cause.phase, read_phase(*tag.body));
            } else if (cause.kind == FaultCause::Kind::WavetablePreparation) {
                ORRIN_ASSIGN_OR_RETURN(cause.wavetable, read_preparation_failure(*tag.body));
            } else {
                ORRIN_ASSIGN_OR_RETURN(cause.program, read_unit_enum<SourceProgramFailure>(
                                                          *tag.body, kProgramNames, "enum SourceProgramFailure"));
            }
            break;
        }
        // Covers nonfinite_sample, work_overflow and source_rejected, which are bare tags.
        default: ORRIN_TRY(detail::read_variant_body(value, tag, true, kUnitRecord, no_fields)); break;
    }
    return cause;
}

// Inverse of read_fault_cause. A wavetable failure becomes an object such as
// {"wavetable_preparation":"invalid_rate"}, while a work overflow is just the string
// "work_overflow".
void write_fault_cause(json::Writer& writer, const FaultCause& cause) {
    const std::string_view name = kCauseNames[static_cast<std::size_t>(cause.kind)];
    switch (cause.kind) {
        case FaultCause::Kind::Phase:
        case FaultCause::Kind::WavetablePreparation:
        case FaultCause::Kind::SourceProgram:
            writer.begin_object();
            writer.key(name);
            if (cause.kind == FaultCause::Kind::Phase) {
                write_phase(writer, cause.phase);
            } else if (cause.kind == FaultCause::Kind::WavetablePreparation) {
                write_preparation_failure(writer, cause.wavetable);
            } else {
                writer.string(kProgramNames[static_cast<std::size_t>(cause.program)]);
            }
            writer.end_object();
            return;
        default: writer.string(name); return;
    }
}

Result<Request, Error> read_request(const json::Value& value) {
    Request request;
    ORRIN_TRY(json::read_record(value, kRequestRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        if (field == 0) return json::store(request.version, json::read_u8(f));
        // The kind is matched only for its error; the index is thrown away, as the table has one
        // name.
        std::size_t kind = 0;
        return json::store(kind, json::read_variant(f, kRequestKindNames));
    }));
    return request;
}

void write_request(json::Writer& writer, const Request& request) {
    writer.begin_object();
    writer.key("version");
    writer.unsigned_integer(request.version);
    writer.key("request");
    writer.string(kRequestKindNames[0]);
    writer.end_object();
}

// Reads the version and the snapshot without relating them; decode_render_diagnostics compares the
// version after this returns. A response in another shape therefore fails as unreadable before its
// version is looked at.
Result<Response, Error> read_response(const json::Value& value) {
    Response response;
    ORRIN_TRY(json::read_record(value, kResponseRecord, [&](std::size_t field, const json::Value& f) -> Status<Error> {
        if (field == 0) return json::store(response.version, json::read_u8(f));
        return json::store(response.render_diagnostics, read_snapshot(f));
    }));
    return response;
}

void write_response(json::Writer& writer, const Response& response) {
    writer.begin_object();
    writer.key("version");
    writer.unsigned_integer(response.version);
    writer.key("render_diagnostics");
    write_snapshot(writer, response.render_diagnostics);
    writer.end_object();
}

}  // namespace diagnostics

namespace {

// Gives parse failures, size refusals and broken content rules the same error, so a caller cannot
// tell them apart.
std::unexpected<EditorSessionError> refused_diagnostic() {
    return std::unexpected(EditorSessionError::message(kInvalidRenderDiagnosticPayload));
}

// Every counter of the phase work in declaration order, with its index.
template <class Work, class F>
void each_phase_counter(Work& w, F&& f) {
    // The visiting order fixes the position of each counter in the 32-element wire array.
    // Inserting, removing or reordering a visit shifts positions for both directions and may move
    // kZeroComponents as well. Work may be const for reading or mutable for filling, since `visit`
    // deduces the reference.
    std::size_t i = 0;
    const auto visit = [&](auto& counter) { f(i++, counter); };
    visit(w.candidate_panels);
    visit(w.stable_panels);
    visit(w.boundary_panels);
    visit(w.component_attempts);
    visit(w.taylor_preparation_failures);
    visit(w.taylor_preflight_refinements);
    visit(w.taylor_completion_attempts);
    visit(w.taylor_completion_failures);
    visit(w.reader_hull_calls);
    visit(w.boundary_admitted_panels);
    visit(w.zero_components);
    visit(w.affine_attempts);
    visit(w.affine_component_attempts);
    visit(w.affine_admitted_intervals);
    visit(w.affine_harmonics);
    visit(w.affine_series_terms);
    visit(w.reader_affine_attempts);
    visit(w.reader_cell_pieces);
    visit(w.reader_cell_boundaries);
    visit(w.reader_affine_admitted_intervals);
    visit(w.reader_polynomial_attempts);
    visit(w.reader_polynomial_component_evaluations);
    visit(w.reader_polynomial_radius_evaluations);
    visit(w.reader_polynomial_admitted_panels);
    visit(w.reader_polynomial_fallbacks);
    visit(w.derivative_anchor_builds);
    visit(w.derivative_anchor_shifts);
    visit(w.derivative_anchor_completion_attempts);
    visit(w.derivative_anchor_fallbacks);
    visit(w.reader_moment_blocks);
    visit(w.reader_moment_cells);
    visit(w.reader_moment_fallbacks);
}

// Position of zero_components in each_phase_counter, counting from 0 with candidate_panels. It is
// the one counter phase_work_from_wire lets past the 32-bit limit.
constexpr std::size_t kZeroComponents = 10;

// Splits a flat capture channel into chunks and stores each sample as its bit pattern, so no
// precision is lost in decimal text. Sample 70 goes to chunk 70 / 32 = 2, position 70 % 32 = 6,
// and 1.0f is stored as 1065353216.
diagnostics::SampleChunks chunks_of(const float (&samples)[pcm::kCaptureBlockFrames]) noexcept {
    diagnostics::SampleChunks chunks{};
    for (std::size_t i = 0; i < pcm::kCaptureBlockFrames; ++i) {
        chunks[i / diagnostics::kSamplesPerChunk][i % diagnostics::kSamplesPerChunk] =
            std::bit_cast<std::uint32_t>(samples[i]);
    }
    return chunks;
}

// Undoes chunks_of with the same index arithmetic, so the two must change together. It accepts
// whatever bits arrive; the rebuilt block is judged afterwards by capture_block_is_valid.
void samples_of(const diagnostics::SampleChunks& chunks, float (&samples)[pcm::kCaptureBlockFrames]) noexcept {
    for (std::size_t i = 0; i < pcm::kCaptureBlockFrames; ++i) {
        samples[i] = std::bit_cast<float>(chunks[i / diagnostics::kSamplesPerChunk][i % diagnostics::kSamplesPerChunk]);
    }
}

// Values are placed by position, so the order must follow the members of diagnostics::Phase.
// Members unused by the kind are copied too and disappear when write_phase picks what to write.
diagnostics::Phase phase_to_wire(const synth_host::PhaseFault& phase) noexcept {
    return {phase.kind,       phase.expected_bits, phase.actual_bits, phase.failure, phase.interval,
            phase.begin_bits, phase.end_bits,      phase.returned,    phase.bound,   phase_work_to_wire(phase.work)};
}

// Copies the wire event into the host type. The only step that can refuse is the phase work, whose
// counters are limited in size; other rules are left to check_render_diagnostic_snapshot, which
// decode_render_diagnostics calls once all slots are filled.
Result<RenderFaultEvent, EditorSessionError> event_from_wire(const diagnostics::Event& in) {
    RenderFaultEvent event;
    event.ordinal = in.ordinal;
    event.scope = in.scope;
    event.requested = in.requested;
    event.completed = in.completed;
    event.committed_commands = in.committed_commands;
    event.work.counters = in.work.values;
    event.work.overflowed = in.work.overflowed;
    synth_host::RenderFault fault;
    fault.offset = in.fault.offset;
    fault.track = in.fault.track;
    fault.generation = in.fault.generation;
    fault.tail_slot = in.fault.tail_slot;
    fault.voice = in.fault.voice;
    fault.node = in.fault.node;
    fault.lane = in.fault.lane;
    const diagnostics::FaultCause& cause = in.fault.cause;
    fault.cause.kind = cause.kind;
    fault.cause.wavetable = cause.wavetable;
    fault.cause.program = cause.program;
    const diagnostics::Phase& phase = cause.phase;
    synth_host::PhaseFault& out = fault.cause.phase;
    out.kind = phase.kind;
    out.expected_bits = phase.expected_bits;
    out.actual_bits = phase.actual_bits;
    out.failure = phase.failure;
    out.interval = phase.interval;
    out.begin_bits = phase.begin_bits;
    out.end_bits = phase.end_bits;
    out.returned = phase.returned;
    out.bound = phase.bound;
    // Runs whatever the cause kind is; a counter that is too large refuses the whole event.
    ORRIN_ASSIGN_OR_RETURN(out.work, phase_work_from_wire(phase.work));
    event.fault = fault;
    return event;
}

// Accepts status version 1 only. The admitted and installed revisions are required, while
// last_rendered may be missing, which gives an empty optional; a last_rendered that is present but
// invalid is refused rather than treated as missing.
Result<SessionStatus, EditorSessionError> status_from_wire(const synth_host::StatusDto& dto) {
    const auto admitted = dto.latest_admitted.session_revision();
    const auto installed = dto.installed.session_revision();
    if (dto.version != 1 || !admitted || !installed) return refused_diagnostic();
    SessionStatus status{*admitted, *installed, std::nullopt};
    if (dto.last_rendered) {
        const auto rendered = dto.last_rendered->session_revision();
        if (!rendered) return refused_diagnostic();
        status.last_rendered = *rendered;
    }
    return status;
}

}  // namespace

// Lays the counters out in the wire array. Sharing each_phase_counter with phase_work_from_wire
// keeps the two directions in the same order.
diagnostics::PhaseWork phase_work_to_wire(const synth::PhaseMixtureWork& work) noexcept {
    diagnostics::PhaseWork out{};
    each_phase_counter(work, [&](std::size_t i, const auto& counter) { out[i] = counter; });
    return out;
}

Result<synth::PhaseMixtureWork, EditorSessionError> phase_work_from_wire(std::span<const std::uint64_t, 32> work) {
    // Tests all counters before any cast, so an oversized value is refused instead of cut. At
    // position 3 the value 4294967295 passes and 4294967296 does not; at position 10 both pass.
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (i != kZeroComponents && work[i] > std::numeric_limits<std::uint32_t>::max()) return refused_diagnostic();
    }
    synth::PhaseMixtureWork out;
    each_phase_counter(out, [&](std::size_t i, auto& counter) {
        counter = static_cast<std::remove_reference_t<decltype(counter)>>(work[i]);
    });
    return out;
}

diagnostics::Event event_to_wire(const RenderFaultEvent& event) {
    // Callers must pass an event that has a fault. encode_render_diagnostics meets this by running
    // check_render_diagnostic_snapshot first; a direct caller has to see to it.
    check(event.fault.has_value(), "validated diagnostic contains fault");
    const synth_host::RenderFault& fault = *event.fault;
    diagnostics::Event out;
    out.ordinal = event.ordinal;
    out.scope = event.scope;
    out.requested = event.requested;
    out.completed = event.completed;
    out.committed_commands = event.committed_commands;
    out.fault = {fault.offset,
                 fault.track,
                 fault.generation,
                 fault.tail_slot,
                 fault.voice,
                 fault.node,
                 fault.lane,
                 {fault.cause.kind, phase_to_wire(fault.cause.phase), fault.cause.wavetable, fault.cause.program}};
    out.work = {event.work.counters, event.work.overflowed};
    return out;
}

// Empty and oversized input is turned away before the parser runs, which bounds the parsing work.
// The result is well formed but not yet checked for version or content.
Result<diagnostics::Response, EditorSessionError> read_render_diagnostics_response(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kRenderDiagnosticsPayloadMaxBytes) return refused_diagnostic();
    auto document = json::Document::parse(bytes);
    if (!document) return refused_diagnostic();
    auto response = diagnostics::read_response(document->root());
    if (!response) return refused_diagnostic();
    return std::move(*response);
}

// Applies the same size test and parse as the response reader, then hands back the version alone
// and unjudged, since the request kind has just one value.
Result<std::uint8_t, EditorSessionError> read_render_diagnostics_request(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kRenderDiagnosticsPayloadMaxBytes) return refused_diagnostic();
    auto document = json::Document::parse(bytes);
    if (!document) return refused_diagnostic();
    const auto request = diagnostics::read_request(document->root());
    if (!request) return refused_diagnostic();
    return request->version;
}

Result<std::string, std::string_view> write_render_diagnostics_text(const diagnostics::Response& response,
                                                                    std::size_t max_bytes) {
    json::Writer w(json::Layout::Compact, max_bytes);
    diagnostics::write_response(w, response);
    // Size is read before finish, which consumes the writer. Testing it ahead of the text result
    // lets an oversized response report the size limit, not a general payload error.
    const bool over = w.size() > max_bytes;
    auto text = std::move(w).finish();
    if (over) return std::unexpected(kRenderDiagnosticSizeLimit);
    if (!text) return std::unexpected(kInvalidRenderDiagnosticPayload);
    return std::move(*text);
}

// Folds the two error texts of write_render_diagnostics_text into a single refusal, for callers
// that do not need to know whether size was the cause.
Result<std::string, EditorSessionError> write_render_diagnostics_response(const diagnostics::Response& response,
                                                                          std::size_t max_bytes) {
    auto text = write_render_diagnostics_text(response, max_bytes);
    if (!text) return refused_diagnostic();
    return std::move(*text);
}

Result<std::string, EditorSessionError> write_render_diagnostics_request(const diagnostics::Request& request) {
    json::Writer w(json::Layout::Compact, kRenderDiagnosticsPayloadMaxBytes);
    diagnostics::write_request(w, request);
    auto text = std::move(w).finish();
    if (!text) return refused_diagnostic();
    return std::move(*text);
}

// False covers unreadable input and a readable request of another version alike; callers that must
// tell them apart use read_render_diagnostics_request.
bool is_render_diagnostics_request(std::string_view bytes) {
    const auto version = read_render_diagnostics_request(bytes);
    return version && *version == kRenderDiagnosticsVersion;
}

// Holds the rules a snapshot must meet, and runs on both sides: before encoding and at the end of
// decoding. The first broken rule ends the check. A bad status is the one case that keeps its
// message, as a host error; the rest give the common refusal.
Status<EditorSessionError> check_render_diagnostic_snapshot(const CollectedRenderDiagnostics& snapshot) {
    const auto status = synth_host::StatusDto::check(snapshot.status);
    if (!status) {
        return std::unexpected(
            EditorSessionError::host(synth_host::HostStateError::fixed(synth_host::message(status.error()))));
    }
    // A frame needs a connected scope and a valid capture block. A scope without a frame passes in
    // either state.
    if (snapshot.output_scope && snapshot.output_scope->frame) {
        if (!snapshot.output_scope->connected || !pcm::capture_block_is_valid(*snapshot.output_scope->frame)) {
            return refused_diagnostic();
        }
    }
    // Comes before the slot loop, which only compares slot numbers with retained: 9 would
    // otherwise pass with 8 filled slots.
    if (snapshot.retained > kRenderEventSlots) return refused_diagnostic();
    const RenderDiagnosticHealth& health = snapshot.health;
    // The conditional splits two cases. Exhausted health must have ordinal 0. Otherwise active
    // health must name an ordinal above 0, and inactive health may hold any ordinal, so active
    // with 0 is refused and inactive with 0 passes.
    if (health.exhausted ? health.ordinal != 0 : health.active && health.ordinal == 0) return refused_diagnostic();
    // Starting at 0 makes ordinal 0 invalid for an event and lets the first real one be 1.
    std::uint64_t previous = 0;
    for (std::size_t slot = 0; slot < kRenderEventSlots; ++slot) {
        const auto& event = snapshot.events[slot];
        // Filled slots must be exactly the first `retained` ones. With retained = 3, slots 0 to 2
        // hold events and 3 to 7 are empty; a gap or an extra event is refused.
        if (event.has_value() != (slot < snapshot.retained)) return refused_diagnostic();
        if (!event) continue;
        // Requires strictly rising ordinals, so 4, 6, 9 passes and 4, 4 does not. Gaps are fine.
        if (event->ordinal <= previous) return refused_diagnostic();
        // An event whose revision is classed as foreign or ahead relative to the checked status is
        // refused.
        const auto place = synth_host::StatusDto::classify_revision(*status, event->scope.owner, event->scope.number);
        if (place == synth_host::RevisionPlace::Foreign || place == synth_host::RevisionPlace::Ahead) {
            return refused_diagnostic();
        }
        if (!event->fault) return refused_diagnostic();
        // A fault means the render stopped early: something was requested, less than that was
        // completed, and no commands were committed. Requested 256 with completed 64 passes; 256
        // with 256 does not.
        if (event->requested == 0 || event->completed >= event->requested || event->committed_commands != 0) {
            return refused_diagnostic();
        }
        const synth_host::RenderFault& fault = *event->fault;
        // The fault must sit exactly where completion stopped, so completed 64 requires offset 64.
        if (fault.offset != event->completed) return refused_diagnostic();
        // Voice runs from 0 to 63 and lane from 0 to 3 when present; an absent one is not tested.
        if ((fault.voice && *fault.voice >= 64) || (fault.lane && *fault.lane >= 4)) return refused_diagnostic();
        previous = event->ordinal;
    }
    return {};
}

// Finds the event that health names as active. Null means inactive or exhausted health, ordinal 0,
// or an event that the window does not hold. The pointer goes into the snapshot, so it is valid
// only while the snapshot lives unchanged.
const RenderFaultEvent* active_render_event(const CollectedRenderDiagnostics& snapshot) noexcept {
    const RenderDiagnosticHealth& health = snapshot.health;
    if (!health.active || health.exhausted || health.ordinal == 0) return nullptr;
    // Walks from the newest slot back. Capping at the slot count keeps the index in range even for
    // a snapshot that was not validated.
    for (std::uint64_t slot = std::min<std::uint64_t>(snapshot.retained, kRenderEventSlots); slot > 0; --slot) {
        const auto& event = snapshot.events[slot - 1];
        if (event && event->ordinal == health.ordinal) return &*event;
    }
    return nullptr;
}

Result<std::string, EditorSessionError> encode_render_diagnostics(const CollectedRenderDiagnostics& snapshot,
                                                                  std::size_t max_bytes) {
    // Validation has to come first: event_to_wire relies on each event having a fault, and the
    // cast of retained to 8 bits relies on its being within the slot count.
    ORRIN_TRY(check_render_diagnostic_snapshot(snapshot));
    diagnostics::Response response;
    diagnostics::Snapshot& out = response.render_diagnostics;
    out.status = synth_host::StatusDto::from(snapshot.status);
    for (std::size_t slot = 0; slot < kRenderEventSlots; ++slot) {
        if (const auto& event = snapshot.events[slot]) out.events[slot] = event_to_wire(*event);
    }
    const RenderDiagnosticHealth& health = snapshot.health;
    out.health = {health.ordinal, health.active, health.dropped, health.exhausted};
    out.retained = static_cast<std::uint8_t>(snapshot.retained);
    out.evicted = snapshot.evicted;
    // Without a scope the wire fields keep their defaults. Decoding fills output_scope in all
    // cases, so an absent scope does not come back as absent.
    if (const auto& scope = snapshot.output_scope) {
        out.output_scope.connected = scope->connected;
        out.output_scope.dropped = scope->dropped;
        if (const auto& block = scope->frame) {
            out.output_scope.frame = diagnostics::ScopeFrame{
                block->generation,  block->sequence,        block->sample_rate,     block->stride,
                block->first_frame, chunks_of(block->left), chunks_of(block->right)};
        }
    }
    return write_render_diagnostics_response(response, max_bytes);
}

// Reverses encode_render_diagnostics, from bytes to a snapshot that has passed the full check. A
// failure at any step returns an error and no partial snapshot.
Result<CollectedRenderDiagnostics, EditorSessionError> decode_render_diagnostics(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(const diagnostics::Response response, read_render_diagnostics_response(bytes));
    if (response.version != kRenderDiagnosticsVersion) return refused_diagnostic();
    const diagnostics::Snapshot& in = response.render_diagnostics;
    CollectedRenderDiagnostics out;
    ORRIN_ASSIGN_OR_RETURN(out.status, status_from_wire(in.status));
    for (std::size_t slot = 0; slot < kRenderEventSlots; ++slot) {
        if (const auto& event = in.events[slot]) {
            ORRIN_ASSIGN_OR_RETURN(out.events[slot], event_from_wire(*event));
        }
    }
    OutputScope scope{in.output_scope.connected, in.output_scope.dropped, std::nullopt};
    if (const auto& frame = in.output_scope.frame) {
        pcm::CaptureBlock block{};
        samples_of(frame->left, block.left);
        samples_of(frame->right, block.right);
        block.generation = frame->generation;
        block.sequence = frame->sequence;
        block.first_frame = frame->first_frame;
        block.sample_rate = frame->sample_rate_hz;
        block.stride = frame->stride;
        if (!scope.connected || !pcm::capture_block_is_valid(block)) return refused_diagnostic();
        scope.frame = block;
    }
    out.output_scope = scope;
    out.health = {in.health.ordinal, in.health.active, in.health.dropped, in.health.exhausted};
    // An 8-bit retained can be as high as 255; the check below is what holds it to the slot count.
    out.retained = in.retained;
    out.evicted = in.evicted;
    // Must run last, after the fields are set, since it compares status, health, scope and slots
    // with each other.
    ORRIN_TRY(check_render_diagnostic_snapshot(out));
    return out;
}

// Tries the snapshot form first and falls back to a general result payload. An Unsupported result
// becomes RenderDiagnosticsUnsupported, an unreadable payload gives that reader's own error, and
// other results count as invalid. The reason the snapshot failed to decode is not reported.
RenderDiagnosticsReply decode_render_diagnostics_reply(std::string_view bytes) {
    // Limits the size for both attempts, so bytes over the maximum do not reach
    // read_result_payload either.
    if (bytes.size() > kRenderDiagnosticsPayloadMaxBytes) return EditorSessionError::invalid_payload();
    if (auto snapshot = decode_render_diagnostics(bytes)) return std::move(*snapshot);
    auto result = read_result_payload(bytes);
    if (!result) return std::move(result.error());
    if (std::holds_alternative<ResultWire::Unsupported>(result->result.value)) return RenderDiagnosticsUnsupported{};
    return EditorSessionError::invalid_payload();
}

}  // namespace orrin::service::editor
