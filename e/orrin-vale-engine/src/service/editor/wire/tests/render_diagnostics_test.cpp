/*
 * Checks the text form of render diagnostics and the rules a snapshot must meet before it is sent
 * or accepted. Helpers build a coherent snapshot, encode it and damage one piece of the text or of
 * the value; the tests then expect either an equal snapshot back or a fixed refusal message. The
 * small code readers and writers are also run on their own, without the snapshot check. The last
 * tests sort whole replies into a snapshot, an unsupported answer or an error, and let an
 * observation reply fall back to the general result.
 */
#include "orrin/service/editor/wire/diagnostics/wire.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "../fuzz/signals_stand_in_check.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/editor/wire/exchange/exchange.hpp"

namespace orrin::service::editor::render_wire_tests {
namespace {

using diagnostics::FaultCause;
using diagnostics::Phase;
using synth_host::PhaseFault;
using synth_host::RenderFault;

// Owner 7 at revision 3. The events are judged against it, so {7, 1} is an acceptable older scope
// while {7, 4} and {8, 3} are refused.
constexpr SessionRevision kCurrent{7, 3};
const SessionStatus kStatus{kCurrent, kCurrent, kCurrent};
constexpr std::string_view kRefused = "invalid render diagnostic payload";

template <class T>
std::string outcome(const Result<T, EditorSessionError>& result) {
    // Turns either result into text, so one comparison checks both whether it was accepted and why
    // not, and a failure prints the actual message.
    return result ? std::string("accepted") : result.error().message();
}

RenderFaultEvent event_of(std::uint64_t ordinal, SessionRevision scope = kCurrent) {
    RenderFaultEvent event;
    event.ordinal = ordinal;
    event.scope = scope;
    event.requested = 128;
    // Has to equal the fault's offset and stay below requested, or the snapshot check refuses the
    // event.
    event.completed = 16;
    RenderFault fault;
    fault.offset = 16;
    fault.track = 0;
    fault.generation = 2;
    fault.cause.kind = synth_host::FaultCause::Kind::SourceRejected;
    event.fault = fault;
    // Each counter holds its own index, so a swapped or shifted counter shows, and the damage
    // tests can find the list in the text as 0 to 32.
    for (std::size_t i = 0; i < event.work.counters.size(); ++i) event.work.counters[i] = i;
    return event;
}

// Builds a snapshot that passes the check, with ordinals 1 to n. The argument must not exceed
// eight, the number of slots.
CollectedRenderDiagnostics snapshot_of(std::uint64_t events) {
    CollectedRenderDiagnostics s;
    s.status = kStatus;
    // The health names the newest event: three events give ordinal 3 and active, while none gives
    // ordinal 0 and inactive, the only state allowed for ordinal 0 unless the counter is
    // exhausted.
    s.health = {events, events != 0, 0, false};
    for (std::uint64_t i = 0; i < events; ++i) s.events[i] = event_of(i + 1);
    s.retained = events;
    s.output_scope = OutputScope{true, 3, std::nullopt};
    return s;
}

pcm::CaptureBlock capture_block() {
    pcm::CaptureBlock block{};
    for (std::size_t i = 0; i < pcm::kCaptureBlockFrames; ++i) {
        // Both formulas give values a float holds exactly, and right[0] is negative zero, whose
        // sign would be lost if samples travelled as plain integers.
        block.left[i] = static_cast<float>(i) / 256.0f;
        block.right[i] = -static_cast<float>(i);
    }
    block.left[5] = std::bit_cast<float>(0x7fc00123u);  // a NaN with a payload
    block.right[200] = std::numeric_limits<float>::infinity();
    block.right[201] = -std::numeric_limits<float>::infinity();
    // Generation and sequence must not be 0, which the wire refuses in a frame.
    block.generation = 2;
    block.sequence = 9;
    block.first_frame = 4096;
    block.sample_rate = 48000;
    block.stride = 1;
    return block;
}

std::string encoded(const CollectedRenderDiagnostics& s) {
    auto bytes = encode_render_diagnostics(s);
    EXPECT_TRUE(bytes) << outcome(bytes);
    // A failed encoding is recorded and gives empty text, so the calling test goes on and fails in
    // its own comparison too.
    return bytes ? *bytes : std::string();
}

// The wire record of a snapshot, to be damaged and written without the check.
diagnostics::Response wire_of(const CollectedRenderDiagnostics& s) {
    // The record is obtained by encoding and reading back, so the snapshot passed in must itself
    // be coherent; damage can be done only afterwards.
    auto response = read_render_diagnostics_response(encoded(s));
    EXPECT_TRUE(response);
    return response ? *response : diagnostics::Response{};
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    // A fragment that no longer occurs has to fail the test. Otherwise the text would stay
    // undamaged and the case would check nothing.
    EXPECT_NE(at, std::string::npos) << from;
    // Replaces the first occurrence only, so a fragment must be long enough to single out its
    // place, as "generation":2,"sequence" does.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Comma-separated numbers counting up from first: counters(3) gives 0,1,2.
std::string counters(std::size_t n, std::size_t first = 0) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(first + i);
    return out;
}

TEST(RenderDiagnosticsWire, RequestIsTheConstantText) {
    const auto request = write_render_diagnostics_request({});
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, kRenderDiagnosticsRequestText);
    EXPECT_EQ(request->size(), 44u);
    EXPECT_TRUE(is_render_diagnostics_request(*request));
    // The array form is taken as well, so recognising a request is more than comparing it with the
    // constant text.
    EXPECT_TRUE(is_render_diagnostics_request(R"([5,"render_diagnostics"])"));
    for (const std::string_view other :
         {R"({"version":4,"request":"render_diagnostics"})", R"({"version":6,"request":"render_diagnostics"})",
          R"({"version":5,"request":"render_diagnostics","extra":1})", R"({"version":5,"request":"status"})",
          R"({"version":5})", ""}) {
        EXPECT_FALSE(is_render_diagnostics_request(other)) << other;
    }
    EXPECT_FALSE(is_render_diagnostics_request(std::string(65'537, ' ')));
}

TEST(RenderDiagnosticsWire, SnapshotsRoundTripWithEveryCauseAndTheirSamplesBits) {
    std::vector<synth_host::FaultCause> causes;
    using Kind = synth_host::FaultCause::Kind;
    // These three kinds carry no detail, so the other fields stay at their defaults; the kinds
    // added below bring one each.
    for (const Kind kind : {Kind::NonfiniteSample, Kind::WorkOverflow, Kind::SourceRejected}) {
        causes.push_back({kind, {}, {}, {}});
    }
    causes.push_back({Kind::WavetablePreparation, {}, synth_host::PreparationFailure::NonfiniteBounds, {}});
    causes.push_back({Kind::SourceProgram, {}, {}, synth_host::SourceProgramFailure::CursorCommit});
    synth::PhaseMixtureWork work;
    // The largest 32-bit and the largest 64-bit value: a counter narrowed on its way would come
    // back changed.
    work.candidate_panels = 4'294'967'295u;
    work.zero_components = std::numeric_limits<std::uint64_t>::max();
    work.reader_moment_fallbacks = 31;
    // Each entry fills only the fields its kind uses and leaves the rest at zero. Doubles are
    // stored as their 64-bit patterns, so negative zero and a NaN can be compared exactly, which a
    // comparison of doubles would not do.
    const PhaseFault phases[] = {
        {PhaseFault::Kind::UnsupportedArithmetic, 0, 0, {}, 0, 0, 0, {}, {}, {}},
        {PhaseFault::Kind::LookupRateMismatch,
         std::bit_cast<std::uint64_t>(48000.0),
         std::bit_cast<std::uint64_t>(-0.0),
         {},
         0,
         0,
         0,
         {},
         {},
         {}},
        {PhaseFault::Kind::Integration,
         0,
         0,
         synth_host::EnclosureFailure::AccuracyNotMet,
         12,
         std::bit_cast<std::uint64_t>(0.25),
         0x7ff8000000000001u,
         {},
         {},
         work},
        {PhaseFault::Kind::Prefilter, 0, 0, {}, 99, 0, 0, {}, {}, work},
        {PhaseFault::Kind::Return, 0, 0, {}, 0, 0, 0, {synth_host::TrajectoryStage::FinalReturn, 3}, {}, work},
        {PhaseFault::Kind::Bounds, 0, 0, {}, 0, 0, 0, {}, {synth_host::EvaluationPoint::Kind::Prefilter, 5, {}}, work},
        {PhaseFault::Kind::Bounds,
         0,
         0,
         {},
         0,
         0,
         0,
         {},
         {synth_host::EvaluationPoint::Kind::Return, 0, {synth_host::TrajectoryStage::Halfband2, 1}},
         work},
        {PhaseFault::Kind::Bounds, 0, 0, {}, 0, 0, 0, {}, {synth_host::EvaluationPoint::Kind::Output, 0, {}}, work},
    };
    for (const PhaseFault& phase : phases) causes.push_back({Kind::Phase, phase, {}, {}});

    // There are 13 causes and eight slots, so the loop runs twice. The first pass takes causes 0
    // to 7, the second takes 8 to 12 and wraps round to 0, 1 and 2 to keep all slots filled.
    for (std::size_t first = 0; first < causes.size(); first += kRenderEventSlots) {
        CollectedRenderDiagnostics s = snapshot_of(8);
        for (std::size_t i = 0; i < kRenderEventSlots; ++i) {
            s.events[i]->fault->cause = causes[(first + i) % causes.size()];
        }
        // Optional fields are spread over different events. Voice 63 and lane 3 are the highest
        // the check accepts, and the node is above the largest signed 32-bit number.
        s.events[1]->fault->tail_slot = 3;
        s.events[2]->fault->voice = 63;
        s.events[2]->fault->node = 4'000'000'000u;
        s.events[2]->fault->lane = 3;
        s.events[3]->work.overflowed = true;
        s.output_scope->frame = capture_block();
        const std::string bytes = encoded(s);
        EXPECT_LT(bytes.size(), 25'000u);
        const auto decoded = decode_render_diagnostics(bytes);
        ASSERT_TRUE(decoded) << outcome(decoded);
        // Equality holds although the frame contains a NaN, so the samples cannot be compared as
        // plain floats. The next line looks at the bits themselves.
        EXPECT_EQ(*decoded, s);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded->output_scope->frame->left[5]), 0x7fc00123u);
        // Encoding the decoded value must give the same bytes, so nothing is lost or reordered on
        // the way.
        EXPECT_EQ(encoded(*decoded), bytes);
    }
}

TEST(RenderDiagnosticsWire, EmptyWindowAndAbsentFaultFields) {
    CollectedRenderDiagnostics empty = snapshot_of(0);
    empty.output_scope = OutputScope{false, 0, std::nullopt};
    const std::string bytes = encoded(empty);
    // All eight slots are written even when empty, as null, so the list has a fixed length.
    EXPECT_NE(bytes.find(R"("events":[null,null,null,null,null,null,null,null],"retained":0)"), std::string::npos);
    const auto decoded = decode_render_diagnostics(bytes);
    ASSERT_TRUE(decoded) << outcome(decoded);
    EXPECT_EQ(*decoded, empty);

    const std::string one = encoded(snapshot_of(1));
    // The optional fault fields may be null or left out altogether and read as absent in both
    // cases. The cause is required: the same event without it is refused below.
    const auto trimmed =
        decode_render_diagnostics(replaced(one, R"("tail_slot":null,"voice":null,"node":null,"lane":null,)", ""));
    ASSERT_TRUE(trimmed) << outcome(trimmed);
    const RenderFault& fault = *trimmed->events[0]->fault;
    EXPECT_FALSE(fault.tail_slot || fault.voice || fault.node || fault.lane);
    EXPECT_EQ(outcome(decode_render_diagnostics(replaced(one, R"(,"cause":"source_rejected")", ""))), kRefused);
}

TEST(RenderDiagnosticsWire, DamagedPayloadsAreRefusedWhole) {
    const std::string eight_null = R"("events":[null,null,null,null,null,null,null,null])";
    const std::string empty = encoded(snapshot_of(0));
    const std::string one = encoded(snapshot_of(1));
    // This fault carries all-zero phase work, which puts the run of 32 zeros into the text for
    // phase_with to replace.
    CollectedRenderDiagnostics phased = snapshot_of(1);
    phased.events[0]->fault->cause = {
        synth_host::FaultCause::Kind::Phase, {PhaseFault::Kind::Prefilter, 0, 0, {}, 2, 0, 0, {}, {}, {}}, {}, {}};
    const std::string phase = encoded(phased);
    const std::string zeros32 = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
    // Puts a value into one of the 32 phase counters and leaves the rest at 0: index 1 with value
    // 5 gives [0,5,0,...].
    const auto phase_with = [&](std::size_t index, std::string_view value) {
        std::string array = "[";
        for (std::size_t i = 0; i < 32; ++i)
            array += std::string(i ? "," : "") + (i == index ? std::string(value) : "0");
        return replaced(phase, zeros32, array + "]");
    };
    // Matches the 33 counters that event_of fills with 0 to 32, so the cases with 32 and 34 values
    // miss the required length by one on each side.
    const std::string values = R"("values":[)" + counters(33) + "]";
    const std::string frame = encoded([] {
        CollectedRenderDiagnostics s = snapshot_of(0);
        s.output_scope->frame = capture_block();
        return s;
    }());

    // Each row changes one thing in a valid text. The accepted rows are neighbours of refused ones
    // and prove that the value is the cause, not the edit. Phase counter 0 takes 4294967295 but
    // not 4294967296, while counter 10 takes the full 64-bit maximum. Likewise 384000 Hz passes
    // and 384001 Hz does not, and a missing connection is fine as long as there is no frame.
    const struct {
        const char* what;
        std::string payload;
        bool accepted;
    } cases[] = {
        {"version 4", replaced(empty, R"({"version":5)", R"({"version":4)"), false},
        {"version 6", replaced(empty, R"({"version":5)", R"({"version":6)"), false},
        {"7 events", replaced(empty, eight_null, R"("events":[null,null,null,null,null,null,null])"), false},
        {"9 events", replaced(empty, eight_null, R"("events":[null,null,null,null,null,null,null,null,null])"), false},
        {"32 values", replaced(one, values, R"("values":[)" + counters(32) + "]"), false},
        {"34 values", replaced(one, values, R"("values":[)" + counters(34) + "]"), false},
        {"31 phase counters", replaced(phase, zeros32, "[" + zeros32.substr(3)), false},
        {"33 phase counters", replaced(phase, zeros32, "[0," + zeros32.substr(1)), false},
        {"phase counter 0 past u32", phase_with(0, "4294967296"), false},
        {"phase counter 31 past u32", phase_with(31, "4294967296"), false},
        {"phase counter 10 past u32", phase_with(10, "18446744073709551615"), true},
        {"phase counter 0 at u32 max", phase_with(0, "4294967295"), true},
        {"frame while not connected", replaced(frame, R"("connected":true)", R"("connected":false)"), false},
        {"stride 2", replaced(frame, R"("stride":1)", R"("stride":2)"), false},
        {"7999 Hz", replaced(frame, R"("sample_rate_hz":48000)", R"("sample_rate_hz":7999)"), false},
        {"384001 Hz", replaced(frame, R"("sample_rate_hz":48000)", R"("sample_rate_hz":384001)"), false},
        {"384000 Hz", replaced(frame, R"("sample_rate_hz":48000)", R"("sample_rate_hz":384000)"), true},
        {"generation 0", replaced(frame, R"("generation":2,"sequence")", R"("generation":0,"sequence")"), false},
        {"sample past u32", replaced(frame, R"("left":[[0,)", R"("left":[[4294967296,)"), false},
        {"31 samples in a chunk", replaced(frame, R"("left":[[0,)", R"("left":[[)"), false},
        {"frame null, not connected", replaced(empty, R"("connected":true)", R"("connected":false)"), true},
        {"zero scope owner",
         replaced(one, R"("scope":{"version":1,"kind":"session_revision","owner":7)",
                  R"("scope":{"version":1,"kind":"session_revision","owner":0)"),
         false},
        {"authoring scope",
         replaced(one, R"("kind":"session_revision","owner":7,"number":3},"requested")",
                  R"("kind":"authoring_revision","owner":7,"number":3},"requested")"),
         false},
        {"unknown key", replaced(empty, R"("evicted":0)", R"("evicted":0,"more":1)"), false},
        {"duplicate key", replaced(empty, R"("evicted":0)", R"("evicted":0,"evicted":0)"), false},
        {"missing key", replaced(empty, R"(,"evicted":0)", ""), false},
        {"retained past u8", replaced(empty, R"("retained":0)", R"("retained":256)"), false},
        {"truncated", empty.substr(0, empty.size() - 1), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // Each refusal must give the same message, so the label is what tells a reader which row
        // failed.
        EXPECT_EQ(outcome(decode_render_diagnostics(c.payload)), c.accepted ? "accepted" : kRefused) << c.what;
    }
}

TEST(RenderDiagnosticsWire, RecordsReadFromTheirFieldArrays) {
    const std::string object = encoded(snapshot_of(0));
    // The array lists the fields in the order they are written. The output scope has only two
    // entries, and its missing last field, the frame, reads as null.
    const std::string array =
        replaced(replaced(object, R"("health":{"ordinal":0,"active":false,"dropped":0,"exhausted":false})",
                          R"("health":[0,false,0,false])"),
                 R"("output_scope":{"connected":true,"dropped":3,"frame":null})", R"("output_scope":[true,3])");
    const auto decoded = decode_render_diagnostics(array);
    ASSERT_TRUE(decoded) << outcome(decoded);
    EXPECT_EQ(*decoded, snapshot_of(0));
}

json::Document parsed(std::string_view text) {
    auto document = json::Document::parse(text);
    EXPECT_TRUE(document) << text;
    return std::move(document).value();
}

template <class Read>
bool reads(Read&& read, std::string_view text) {
    // The temporary document lives until the end of this full expression, so it outlasts the read
    // that walks its root.
    return read(parsed(text).root()).has_value();
}

TEST(RenderDiagnosticsWire, CauseShapes) {
    const auto cause = [](std::string_view text) { return diagnostics::read_fault_cause(parsed(text).root()); };
    // A cause without detail may be a bare name or a one-key object holding null.
    for (const std::string_view text : {R"("nonfinite_sample")", R"({"nonfinite_sample":null})"}) {
        const auto read = cause(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->kind, FaultCause::Kind::NonfiniteSample);
    }
    const auto program = cause(R"({"source_program":"cursor_commit"})");
    ASSERT_TRUE(program);
    EXPECT_EQ(program->program, SourceProgramFailure::CursorCommit);
    // Here the detail is a nested choice of its own: the phase kind has no data, so its name alone
    // stands as the value.
    const auto phase = cause(R"({"phase":"unsupported_arithmetic"})");
    ASSERT_TRUE(phase);
    EXPECT_EQ(phase->kind, FaultCause::Kind::Phase);
    EXPECT_EQ(phase->phase.kind, Phase::Kind::UnsupportedArithmetic);
    // Refused in turn: data on a cause that takes none, two causes that lack their detail, two
    // causes at once, an unknown name, a number, and an unknown detail name.
    for (const std::string_view bad : {R"({"nonfinite_sample":0})", R"("phase")", R"("source_program")",
                                       R"({"nonfinite_sample":null,"work_overflow":null})", R"("shortfall")", "3",
                                       R"({"wavetable_preparation":"rate"})"}) {
        EXPECT_FALSE(cause(bad)) << bad;
    }
}

// Runs one reader and writer pair directly on a value, so the range and coherence rules of a whole
// snapshot do not apply here.
template <class T, class Read, class Write>
void expect_round_trip(const T& value, Read&& read, Write&& write) {
    json::Writer w(json::Layout::Compact);
    write(w, value);
    // finish consumes the writer, so the text can be taken from it only once.
    const std::string text = std::move(w).finish().value();
    const auto back = read(parsed(text).root());
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, value) << text;
}

TEST(RenderFaultCodes, EveryVariantRoundTripsAndOnlyItsShapesRead) {
    // The bounds are fixed numbers: a variant added beyond them is not covered until the loop is
    // extended.
    for (std::uint8_t i = 0; i < 9; ++i) {
        expect_round_trip(static_cast<EnclosureFailure>(i), diagnostics::read_enclosure_failure,
                          diagnostics::write_enclosure_failure);
    }
    for (std::uint8_t i = 0; i < 6; ++i) {
        expect_round_trip(static_cast<PreparationFailure>(i), diagnostics::read_preparation_failure,
                          diagnostics::write_preparation_failure);
        expect_round_trip(static_cast<TrajectoryStage>(i), diagnostics::read_trajectory_stage,
                          diagnostics::write_trajectory_stage);
        // Lanes up to 5000 survive, since a return point on its own has no limit of four lanes as
        // the lane field of a fault has.
        expect_round_trip(ReturnPoint{static_cast<TrajectoryStage>(i), i * 1000u}, diagnostics::read_return_point,
                          diagnostics::write_return_point);
    }
    // Each point sets only the fields of its own kind, because the comparison covers the whole
    // value.
    for (const EvaluationPoint& point :
         {EvaluationPoint{EvaluationPoint::Kind::Prefilter, 17, {}},
          EvaluationPoint{EvaluationPoint::Kind::Return, 0, {TrajectoryStage::Halfband4, 2}},
          EvaluationPoint{EvaluationPoint::Kind::Output, 0, {}}}) {
        expect_round_trip(point, diagnostics::read_evaluation_point, diagnostics::write_evaluation_point);
    }

    const auto stage = [](std::string_view text) { return diagnostics::read_trajectory_stage(parsed(text).root()); };
    // A round trip would still pass if names and numbers were swapped on both sides, so the first
    // and last stages are tied to literal names and values.
    EXPECT_EQ(stage(R"("final_return")").value(), TrajectoryStage::FinalReturn);
    EXPECT_EQ(static_cast<int>(TrajectoryStage::FinalReturn), 5);
    EXPECT_EQ(stage(R"("input")").value(), TrajectoryStage::Input);
    EXPECT_EQ(static_cast<int>(TrajectoryStage::Input), 0);
    const auto point = [](std::string_view text) { return diagnostics::read_evaluation_point(parsed(text).root()); };
    EXPECT_EQ(point(R"({"return":{"stage":"halfband1","lane":4}})").value().returned.lane, 4u);
    // A kind with data needs exactly its own keys, a kind without data takes nothing but null, and
    // two kinds at once are refused.
    for (const std::string_view bad :
         {R"({"prefilter":{"interval":1},"output":null})", R"("prefilter")", R"({"return":"input"})",
          R"({"prefilter":{"interval":1,"lane":2}})", R"("inward")", "[]", "0", R"({"output":0})"}) {
        EXPECT_FALSE(point(bad)) << bad;
    }
    // Codes are read by their wire names, not by the spelling of the enumerator or by number.
    EXPECT_FALSE(reads(diagnostics::read_enclosure_failure, R"("DepthLimit")"));
    EXPECT_FALSE(reads(diagnostics::read_preparation_failure, R"(1)"));
}

TEST(RenderDiagnosticSnapshotCheck, RefusesIncoherentSnapshots) {
    using Edit = void (*)(CollectedRenderDiagnostics&);
    // Each edit makes a single change to a coherent snapshot of three events, whose ordinals are
    // 1, 2 and 3. The lambdas capture nothing, which lets them convert to the plain function
    // pointer.
    const struct {
        const char* what;
        Edit edit;
        bool accepted;
    } cases[] = {
        {"well formed", [](CollectedRenderDiagnostics&) {}, true},
        {"retained 9", [](CollectedRenderDiagnostics& s) { s.retained = 9; }, false},
        {"a gap", [](CollectedRenderDiagnostics& s) { s.events[1].reset(); }, false},
        {"slot 3 occupied with retained 3", [](CollectedRenderDiagnostics& s) { s.events[3] = event_of(9); }, false},
        {"ordinals 2 then 2", [](CollectedRenderDiagnostics& s) { s.events[2]->ordinal = 2; }, false},
        {"first ordinal 0", [](CollectedRenderDiagnostics& s) { s.events[0]->ordinal = 0; }, false},
        {"newer revision",
         [](CollectedRenderDiagnostics& s) {
             // Revision 4 is past the current 3, so the event would come from a state the status
             // does not know yet. An older revision is accepted below, since retained events may
             // outlive a change.
             s.events[2]->scope = {7, 4};
         },
         false},
        {"another owner",
         [](CollectedRenderDiagnostics& s) {
             s.events[2]->scope = {8, 3};
         },
         false},
        {"older revision",
         [](CollectedRenderDiagnostics& s) {
             s.events[0]->scope = {7, 1};
         },
         true},
        {"exhausted with ordinal 7",
         [](CollectedRenderDiagnostics& s) {
             // Exhausted goes with ordinal 0 only. Without it, ordinal 0 must be inactive, because
             // there is then no event to point at.
             s.health = {7, true, 0, true};
         },
         false},
        {"exhausted with ordinal 0",
         [](CollectedRenderDiagnostics& s) {
             s.health = {0, true, 0, true};
         },
         true},
        {"active with ordinal 0",
         [](CollectedRenderDiagnostics& s) {
             s.health = {0, true, 0, false};
         },
         false},
        {"inactive with ordinal 0",
         [](CollectedRenderDiagnostics& s) {
             s.health = {0, false, 0, false};
         },
         true},
        {"frame while not connected",
         [](CollectedRenderDiagnostics& s) {
             // The connection is the only fault here: the same block is accepted when connected is
             // true.
             s.output_scope = OutputScope{false, 0, capture_block()};
         },
         false},
        {"frame at 8000 Hz",
         [](CollectedRenderDiagnostics& s) {
             s.output_scope = OutputScope{true, 0, capture_block()};
             // The accepted sample rates run from 8000 to 384000 Hz, both ends included.
             s.output_scope->frame->sample_rate = 8000;
         },
         true},
        {"frame at 384000 Hz",
         [](CollectedRenderDiagnostics& s) {
             s.output_scope = OutputScope{true, 0, capture_block()};
             s.output_scope->frame->sample_rate = 384000;
         },
         true},
        {"frame at 7999 Hz",
         [](CollectedRenderDiagnostics& s) {
             s.output_scope = OutputScope{true, 0, capture_block()};
             s.output_scope->frame->sample_rate = 7999;
         },
         false},
        {"frame of sequence 0",
         [](CollectedRenderDiagnostics& s) {
             s.output_scope = OutputScope{true, 0, capture_block()};
             s.output_scope->frame->sequence = 0;
         },
         false},
        {"completed = requested", [](CollectedRenderDiagnostics& s) { s.events[1]->completed = 128; }, false},
        {"requested 0",
         [](CollectedRenderDiagnostics& s) {
             // Completed must stay below requested, so a request of 0 leaves no legal value for
             // it. Offset is set to 0 as well, to keep it equal to completed.
             s.events[1]->requested = 0;
             s.events[1]->completed = 0;
             s.events[1]->fault->offset = 0;
         },
         false},
        {"one committed command", [](CollectedRenderDiagnostics& s) { s.events[1]->committed_commands = 1; }, false},
        {"offset unlike completed", [](CollectedRenderDiagnostics& s) { s.events[1]->fault->offset = 17; }, false},
        {"voice 63 lane 3",
         [](CollectedRenderDiagnostics& s) {
             // The highest voice and lane allowed, both counted from 0; one more of either is
             // refused below.
             s.events[1]->fault->voice = 63;
             s.events[1]->fault->lane = 3;
         },
         true},
        {"voice 64", [](CollectedRenderDiagnostics& s) { s.events[1]->fault->voice = 64; }, false},
        {"lane 4", [](CollectedRenderDiagnostics& s) { s.events[1]->fault->lane = 4; }, false},
        {"no fault", [](CollectedRenderDiagnostics& s) { s.events[1]->fault.reset(); }, false},
    };
    for (const auto& c : cases) {
        CollectedRenderDiagnostics s = snapshot_of(3);
        c.edit(s);
        const auto checked = check_render_diagnostic_snapshot(s);
        EXPECT_EQ(outcome(checked), c.accepted ? "accepted" : kRefused) << c.what;
        // The two cases that empty slot 1 or remove its fault are tested by the check alone and do
        // not go through the encoder.
        if (!c.accepted && s.events[1] && s.events[1]->fault) {
            // The processor never writes what the controller would refuse.
            EXPECT_EQ(outcome(encode_render_diagnostics(s)), kRefused) << c.what;
        }
    }

    CollectedRenderDiagnostics incoherent = snapshot_of(1);
    // Only the installed revision moves on, to 4, while the others stay at 3. The status has a
    // coherence check of its own, with its own message and the Host kind, and that error is passed
    // on instead of the general refusal.
    incoherent.status.installed = {7, 4};
    const auto checked = check_render_diagnostic_snapshot(incoherent);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), EditorSessionError::Kind::Host);
    EXPECT_EQ(checked.error().message(), "incoherent session status transport observation");
}

TEST(RenderDiagnosticSnapshotCheck, ActiveEventIsTheNewestWithTheHealthsOrdinal) {
    CollectedRenderDiagnostics s = snapshot_of(3);
    ASSERT_NE(active_render_event(s), nullptr);
    // The result points into the snapshot itself, so it is valid only as long as the snapshot
    // lives and its slots are not changed.
    EXPECT_EQ(active_render_event(s), &*s.events[2]);
    // The health's ordinal decides, not the position: ordinal 2 is in slot 1, although slot 2
    // holds a newer event.
    s.health.ordinal = 2;
    EXPECT_EQ(active_render_event(s), &*s.events[1]);
    // No retained event has ordinal 9, so there is nothing to point at even though the health says
    // active.
    s.health.ordinal = 9;
    EXPECT_EQ(active_render_event(s), nullptr);
    // Ordinal 3 is present, but an inactive health has no active event.
    s.health = {3, false, 0, false};
    EXPECT_EQ(active_render_event(s), nullptr);
    // An exhausted health carries ordinal 0, which no valid event has.
    s.health = {0, true, 0, true};
    EXPECT_EQ(active_render_event(s), nullptr);
    s = snapshot_of(3);
    // The health still names ordinal 3, but that event sits in slot 2, just outside the first two.
    s.retained = 2;  // only the first min(retained, 8) slots count
    EXPECT_EQ(active_render_event(s), nullptr);
}

TEST(RenderDiagnosticsWire, WriterCapIsTheSizeLimit) {
    CollectedRenderDiagnostics full = snapshot_of(8);
    full.output_scope->frame = capture_block();
    const std::string bytes = encoded(full);
    // The cap is inclusive: a limit equal to the length passes and one byte less is refused.
    const auto exact = encode_render_diagnostics(full, bytes.size());
    ASSERT_TRUE(exact);
    EXPECT_EQ(*exact, bytes);
    EXPECT_EQ(outcome(encode_render_diagnostics(full, bytes.size() - 1)), kRefused);
    // The text writer reports the size limit in its own words, whereas the encoder above turns the
    // same failure into the general refusal.
    const auto text = write_render_diagnostics_text(wire_of(full), 1000);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "render diagnostic size limit");
}

TEST(RenderDiagnosticsReply, Classification) {
    const std::string snapshot = encoded(snapshot_of(2));
    const auto reply = decode_render_diagnostics_reply(snapshot);
    ASSERT_TRUE(std::holds_alternative<CollectedRenderDiagnostics>(reply));
    EXPECT_EQ(std::get<CollectedRenderDiagnostics>(reply), snapshot_of(2));

    // An unsupported answer is a result of its own, so a caller can tell it from a damaged reply.
    const auto unsupported = decode_render_diagnostics_reply(write_result_payload({ResultWire::Unsupported{}}).value());
    EXPECT_TRUE(std::holds_alternative<RenderDiagnosticsUnsupported>(unsupported));

    // Trailing spaces are legal JSON, so only the length is wrong. The check below decodes the
    // unpadded part of the same text to confirm that the content is still good.
    const std::string too_long = snapshot + std::string(65'537 - snapshot.size(), ' ');
    ASSERT_EQ(too_long.size(), 65'537u);
    EXPECT_TRUE(decode_render_diagnostics(std::string_view(too_long).substr(0, snapshot.size())).has_value());
    for (const std::string& refused : {too_long, write_result_payload({ResultWire::Rejected{}}).value(),
                                       std::string("{}"), replaced(snapshot, R"("version":5)", R"("version":6)")}) {
        const auto outcome_of = decode_render_diagnostics_reply(refused);
        ASSERT_TRUE(std::holds_alternative<EditorSessionError>(outcome_of));
        // At this level the message is the transport's, not the one the snapshot decoder gives,
        // and it is the same for a rejected result, an empty object and a wrong version.
        EXPECT_EQ(std::get<EditorSessionError>(outcome_of).message(), "invalid editor transport payload");
    }
}

TEST(RenderDiagnosticsReply, ObservationRepliesFallBackToTheGeneralResult) {
    synth_host::HostedObservationSnapshot live;
    // The stream is at revision 5 while revision 6 is already admitted, so the reply describes a
    // host that is one revision ahead of its signals.
    live.stream = {3, 5};
    live.latest_admitted = {3, 6};
    live.source_rate = 48000;
    live.status = synth_host::StatusDto::from({{3, 6}, {3, 6}, SessionRevision{3, 5}});
    const auto signals = encode_signals_response(live, stand_in_check);
    ASSERT_TRUE(signals) << outcome(signals);
    // The same check function is passed for writing and reading; decoding depends on it, as the
    // call with nullptr shows.
    const auto observed = decode_observation_reply(*signals, stand_in_check);
    ASSERT_TRUE(observed) << outcome(observed);
    EXPECT_TRUE(std::holds_alternative<synth_host::HostedObservationSnapshot>(*observed));
    // Without a check a live-signal response is not read as one.
    EXPECT_FALSE(decode_observation_reply(*signals, nullptr).has_value());

    // This text is not a live-signal response, so it is read as a general result, and the stale
    // host arrives as an EditorFailure value and not as an error.
    const auto general =
        decode_observation_reply(write_result_payload({ResultWire::StaleHost{}}).value(), stand_in_check);
    ASSERT_TRUE(general) << outcome(general);
    ASSERT_TRUE(std::holds_alternative<EditorFailure>(*general));
    EXPECT_EQ(std::get<EditorFailure>(*general).kind, FailureKind::StaleHost);
    // Text that is neither form is an error, which keeps a damaged reply apart from a failure the
    // host reported.
    const auto broken = decode_observation_reply("[", stand_in_check);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().message(), "invalid editor transport payload");
}

}  // namespace
}  // namespace orrin::service::editor::render_wire_tests
