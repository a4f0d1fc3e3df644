/*
 * Checks how probe taps, values and timed commands are written as JSON evidence, and how such
 * evidence is read back and judged. Writing tests run a callback through compact_text and compare
 * the whole text, so key order and number form count as well. Reading tests parse text and hand
 * its root to the evidence readers or the packet inspector. Packet assembles a complete packet
 * from fragments, so a test can spoil one part and see which error comes out. Since errors are
 * compared by their full text, the tests also fix which check speaks first when several could
 * fail.
 */
#include "orrin/vale/acceptance/acceptance_signals.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "orrin/synth/engine/command_debug.hpp"
#include "orrin/vale/acceptance/precise_evidence_readers.hpp"
#include "orrin/vale/acceptance/precise_observation.hpp"

namespace orrin::vale::app {
namespace {

using synth::ProbeRow;

// Gives the callback a fresh compact writer and then finishes it, which consumes the writer. If
// finishing fails, the message comes back in angle brackets; that cannot equal the expected JSON,
// so the comparison fails and shows the reason.
std::string compact_text(auto&& write) {
    json::Writer w(json::Layout::Compact);
    write(w);
    auto text = std::move(w).finish();
    return text ? *text : "<" + text.error().message() + ">";
}

// The source text is added to a failed expectation, so a badly assembled fragment can be read in
// the test output.
json::Document parse_evidence(const std::string& text) {
    auto doc = json::Document::parse(text);
    EXPECT_TRUE(doc) << text;
    return std::move(*doc);
}

// ---- Records ----

TEST(SignalRecords, TapsAreWrittenByKindWithKeysInByteOrder) {
    ProbeRow output{ProbeRow::Kind::NodeOutput, synth::NodeId{3}, 2, {}};
    ProbeRow parameter{
        ProbeRow::Kind::Parameter, {}, 0, {synth::NodeId{1}, synth::ParameterId(synth::ParameterCode::Gain)}};
    // A default row stands for no tap and is written as null, the form that the packets further
    // down use for their unused tap places.
    EXPECT_EQ(compact_text([](json::Writer& w) { write_evidence_json(w, precise_tap_object(ProbeRow{})); }), "null");
    EXPECT_EQ(compact_text([&](json::Writer& w) { write_evidence_json(w, precise_tap_object(output)); }),
              R"({"kind":"output","node":3,"port":2})");
    EXPECT_EQ(compact_text([&](json::Writer& w) { write_evidence_json(w, precise_tap_object(parameter)); }),
              R"({"kind":"parameter","node":1,"parameter":"gain"})");
    // A family member keeps its number: two partials' taps stay apart.
    ProbeRow partial{ProbeRow::Kind::Parameter,
                     {},
                     0,
                     {synth::NodeId{2}, synth::ParameterId(synth::ParameterCode::PartialRatio, 11)}};
    // The number in the name is one above the stored index: 11 is written as partial_ratio_12.
    EXPECT_EQ(compact_text([&](json::Writer& w) { write_evidence_json(w, precise_tap_object(partial)); }),
              R"({"kind":"parameter","node":2,"parameter":"partial_ratio_12"})");
}

// Pairs a raw bit pattern with its width, and the width decides whether the key ends in bits32 or
// bits64. A default ValueBits stands for an absent end, which is written as null under the bits32
// key.
ValueBits bits32(std::uint32_t b) { return {ValueBits::Width::Bits32, b}; }
ValueBits bits64(std::uint64_t b) { return {ValueBits::Width::Bits64, b}; }

TEST(SignalRecords, ValueRecordsNameTheWidthOfEachEnd) {
    // This is 1 + 2^-29: the set bit has the weight 2^23 in a fraction of 52 bits. Binary32 steps
    // by 2^-23 just above 1, so there the value rounds to 1.
    const double one_plus = std::bit_cast<double>(std::uint64_t{0x3FF0000000800000});
    struct Row {
        // Filled by position: current value, base, target, precision, processor snapshot.
        PreciseProbeValue value;
        std::string expected;
    };
    const Row rows[] = {
        // The precise case as captured: binary64 current, binary32 ends.
        {{one_plus, bits32(1065353216), bits32(1065353216), ValuePrecision::Binary64, std::nullopt},
         R"({"base_bits32":1065353216,"current_bits64":4607182418808406016,"current_text":"1.0000000018626451",)"
         R"("precision":"binary64","processor_snapshot_bits32":null,"target_bits32":1065353216})"},
        // Binary32 precision: the bits as held, the text of the binary32 value (1 + 2^-29 reads 1.0 there).
        {{one_plus, {}, {}, ValuePrecision::Binary32, 1065353216},
         R"({"base_bits32":null,"current_bits64":4607182418808406016,"current_text":"1","precision":"binary32",)"
         R"("processor_snapshot_bits32":1065353216,"target_bits32":null})"},
        // A binary32 value with a binary64 base and an empty target.
        {{0.5, bits64(4607182418800017408), {}, ValuePrecision::Binary32, std::nullopt},
         R"({"base_bits64":4607182418800017408,"current_bits64":4602678819172646912,"current_text":"0.5",)"
         R"("precision":"binary32","processor_snapshot_bits32":null,"target_bits32":null})"},
        {{-0.00125, {}, bits64(1), ValuePrecision::Binary64, std::nullopt},
         R"({"base_bits32":null,"current_bits64":13786779467276751995,"current_text":"-0.00125",)"
         R"("precision":"binary64","processor_snapshot_bits32":null,"target_bits64":1})"},
        // A value with no decimal digits names itself.
        {{-std::numeric_limits<double>::infinity(), {}, {}, ValuePrecision::Binary32, std::nullopt},
         R"({"base_bits32":null,"current_bits64":18442240474082181120,"current_text":"-inf",)"
         R"("precision":"binary32","processor_snapshot_bits32":null,"target_bits32":null})"},
    };
    // In all rows the current value keeps its 64-bit pattern, even at binary32 precision. The
    // precision changes the text, not the bits.
    for (const Row& row : rows) {
        EXPECT_EQ(compact_text([&](json::Writer& w) { write_evidence_json(w, precise_value_object(row.value)); }),
                  row.expected);
    }
}

TEST(SignalRecords, TheCompactRecordAdmitsBinary32EndsOnly) {
    // The current value is narrowed to binary32 for this record: 1.5 becomes 0x3FC00000, which is
    // 1069547520. The keys carry no width here, so a wide end could not be told from a narrow one.
    const PreciseProbeValue narrow{1.5, bits32(7), {}, ValuePrecision::Binary32, std::nullopt};
    EXPECT_EQ(compact_text([&](json::Writer& w) { ASSERT_TRUE(write_compact_value_record(w, narrow)); }),
              R"({"base_bits":7,"current_bits":1069547520,"target_bits":null})");
    // Binary64 precision alone does not rule out the compact record. With no ends present, 2.0 is
    // written as its binary32 pattern, 1073741824.
    const PreciseProbeValue no_ends{2.0, {}, {}, ValuePrecision::Binary64, std::nullopt};
    EXPECT_EQ(compact_text([&](json::Writer& w) { ASSERT_TRUE(observed_values_to_json(w, no_ends)); }),
              R"({"base_bits":null,"current_bits":1073741824,"target_bits":null})");
    // No observation at all is written as null, not as an object with null members.
    EXPECT_EQ(compact_text([&](json::Writer& w) { ASSERT_TRUE(observed_values_to_json(w, std::nullopt)); }), "null");

    // The binary32 value with a binary64 base of the table above: no bytes, the text.
    for (const PreciseProbeValue& wide : {PreciseProbeValue{0.5, bits64(1), {}, ValuePrecision::Binary32, std::nullopt},
                                          PreciseProbeValue{0.5, bits32(1), bits64(1), ValuePrecision::Binary64, 3}}) {
        // The array is opened first so that leftovers would be seen. After the refusal it closes
        // as "[]", which shows that nothing was written before the error and that the writer can
        // still be used.
        json::Writer w(json::Layout::Compact);
        w.begin_array();
        const auto written = write_compact_value_record(w, wide);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "A wide physical value requires the precise observation receipt format");
        w.end_array();
        EXPECT_EQ(*std::move(w).finish(), "[]");
    }
}

TEST(SignalRecords, TimedCommandEntriesCarryTheCommandsDiagnosticText) {
    // Each entry holds the command, its frame and its order. The tempo needs all its digits to be
    // told from 90.125, so a shortened number in the text would show.
    const std::vector<synth::RecordedCommand> trace = {
        {synth::command::Note{0, synth::note_command::NoteOn{60, 0.0f, 0.8f}}, 0, 0},
        {synth::command::MusicalTime{{std::nullopt, 90.12500000000001, true}}, 12000, 1},
    };
    const std::string text = compact_text([&](json::Writer& w) { timed_commands_to_json(w, trace); });
    // The expected text takes the command strings from debug_text and puts them between quotes
    // without escaping. That works as long as they hold no quote or backslash. One of them is
    // spelled out below, because this comparison alone would follow a change in debug_text.
    EXPECT_EQ(text, R"([{"command":")" + synth::debug_text(trace[0].command) + R"(","frame":0,"order":0},)" +
                        R"({"command":")" + synth::debug_text(trace[1].command) + R"(","frame":12000,"order":1}])");
    EXPECT_NE(text.find("MusicalTime(MusicalTime { quarter_notes: None, tempo_bpm: Some(90.12500000000001), "
                        "playing: true })"),
              std::string::npos)
        << text;
}

// ---- Evidence readers ----

TEST(EvidenceReaders, ShapesAndTheirTexts) {
    // One document supplies all the shapes, including a repeated name and the largest 64-bit
    // unsigned number.
    const json::Document doc = parse_evidence(
        R"({"array":[1,2,3],"object":{"a":1,"b":2},"twice":{"a":1,"a":2},"number":3,"float":3.0,"neg":-3,)"
        R"("big":18446744073709551615})");
    const json::Value root = doc.root();
    // Dereferences the result of find, so it is for names that are present. The absent name is
    // tested by passing the key to evidence_unsigned instead.
    const auto at = [&](std::string_view k) { return *root.find(k); };

    EXPECT_EQ(evidence_array(at("array"), 3).value().size(), 3u);
    // The length must match exactly: three elements fail against 2 as well as against 4.
    EXPECT_EQ(evidence_array(at("array"), 2).error(), "Precise evidence array length differs");
    EXPECT_EQ(evidence_array(at("array"), 4).error(), "Precise evidence array length differs");
    EXPECT_EQ(evidence_array(at("object"), 2).error(), "Precise evidence array is missing");

    // The names are given in another order than in the document, so order plays no part.
    EXPECT_TRUE(evidence_object(at("object"), {"b", "a"}));
    EXPECT_EQ(evidence_object(at("array"), {"a"}).error(), "Precise evidence object is missing");
    EXPECT_EQ(evidence_object(at("object"), {"a"}).error(), "Precise evidence protocol fields differ");
    EXPECT_EQ(evidence_object(at("object"), {"a", "b", "c"}).error(), "Precise evidence protocol fields differ");
    // Both sides have two names, so a comparison of counts would not notice that b stands where c
    // is wanted.
    EXPECT_EQ(evidence_object(at("object"), {"a", "c"}).error(), "Precise evidence protocol fields differ");
    // A repeated name is a member of its own.
    EXPECT_EQ(evidence_object(at("twice"), {"a", "b"}).error(), "Precise evidence protocol fields differ");
    // Here the only wanted name is present, but the object has two members against one expected.
    // In the case above the counts agree and b is the name that is absent.
    EXPECT_EQ(evidence_object(at("twice"), {"a"}).error(), "Precise evidence protocol fields differ");

    EXPECT_EQ(evidence_unsigned(root, "number").value(), 3u);
    EXPECT_EQ(evidence_unsigned(root, "big").value(), 18446744073709551615u);
    // 3.0 is refused although its value is whole: the number must be written as an integer. A
    // wrong kind, a negative number and an absent key share one text.
    for (const std::string_view key : {"float", "neg", "array", "absent"}) {
        EXPECT_EQ(evidence_unsigned(root, key).error(), "Precise evidence unsigned integer is missing") << key;
    }
    // Asking an array for a member gives the same text too, not a separate error about the
    // container.
    EXPECT_EQ(evidence_unsigned(at("array"), "number").error(), "Precise evidence unsigned integer is missing");
}

// Integers and floats never match here, even with equal values. Floats are compared by value, so
// 1.0 equals 1.00. Minus zero goes with the floats: it equals 0.0 but not the integer 0. In
// objects the order of members is ignored, and for a repeated name the last value counts, unlike
// in evidence_object, which refuses the repetition.
TEST(EvidenceReaders, EqualityKeepsNumberKindsApart) {
    struct Row {
        std::string a, b;
        bool equal;
    };
    const Row rows[] = {
        {"32768", "32768", true},
        {"32768", "32768.0", false},
        {"1.0", "1.00", true},
        {"-0", "0", false},
        {"-0", "0.0", true},
        {"-1", "-1", true},
        {"-1", "-1.0", false},
        {R"({"a":1,"b":[null,true]})", R"({"b":[null,true],"a":1})", true},
        {R"({"a":1})", R"({"a":1.0})", false},
        {R"({"a":1,"a":2})", R"({"a":2})", true},
        {"[1,2]", "[1,2,3]", false},
        {R"("x")", R"("x")", true},
        {"null", "false", false},
    };
    for (const Row& row : rows) {
        const json::Document a = parse_evidence(row.a);
        const json::Document b = parse_evidence(row.b);
        EXPECT_EQ(evidence_equal(a.root(), b.root()), row.equal) << row.a << " vs " << row.b;
    }
}

// ---- Precise packets ----

struct Packet {
    // The strings are raw JSON pasted in as they stand, so a test can change a number into a float
    // or a text by its spelling. The exceptions are parameter and text, which json() puts in
    // quotes itself. The defaults together form a packet that passes as case 0.
    std::string frame = "100";
    std::string token = "7";
    std::string rate = "32768";
    std::string track = "0";
    std::string generation = "0";
    std::string selection = R"("Newest")";
    std::string parameter = "gain";
    // Seven nulls follow the one real tap, which makes the eight entries that the array must have.
    // rest_values does the same for the values.
    std::string rest_taps = "null,null,null,null,null,null,null";
    std::string error = "null";
    // When false, null is written for the snapshot, and the fields from quality to rest_values no
    // longer reach the text.
    bool snapshot = true;
    std::string quality = R"("X1")";
    std::string slot = "2";
    std::string pitch = "69.0";
    std::string note_id = "1";
    std::string activation = "5";
    std::string releasing = "false";
    // The bits and the text below describe the same number, 1 + 2^-29, so another case has to
    // change both.
    std::string bits = "4607182418808406016";
    std::string text = "1.0000000018626451";
    std::string base = "1065353216";
    std::string processor = "null";
    std::string rest_values = "null,null,null,null,null,null,null";
    // Pasted just before the closing brace, so it has to begin with a comma.
    std::string extra;

    // Built from the inside out: the value, the snapshot around it, then the packet. Nothing is
    // escaped, so a fragment that contains a comma can add members or elements. The target bits
    // are fixed here and have no field of their own.
    std::string json() const {
        const std::string value = R"({"base_bits32":)" + base + R"(,"current_bits64":)" + bits +
                                  R"(,"current_text":")" + text + R"(","precision":"binary64",)" +
                                  R"("processor_snapshot_bits32":)" + processor + R"(,"target_bits32":1065353216})";
        const std::string snap = R"({"activation":)" + activation + R"(,"note_id":)" + note_id + R"(,"pitch":)" +
                                 pitch + R"(,"quality":)" + quality + R"(,"releasing":)" + releasing + R"(,"slot":)" +
                                 slot + R"(,"values":[)" + value + "," + rest_values + "]}";
        return R"({"error":)" + error + R"(,"frame":)" + frame + R"(,"generation":)" + generation + R"(,"rate":)" +
               rate + R"(,"snapshot":)" + (snapshot ? snap : "null") +
               R"(,"taps":[{"kind":"parameter","node":1,"parameter":")" + parameter + R"("},)" + rest_taps +
               R"(],"token":)" + token + R"(,"track":)" + track + R"(,"voice_selection":)" + selection + extra + "}";
    }
};

// The document lives until the inspection returns. The default case index belongs to the default
// Packet, so a test that changes neither starts from a packet that passes.
Result<PrecisePacketEvidence, std::string> inspect_packet(const Packet& p, std::uint8_t case_index = 0) {
    const json::Document doc = parse_evidence(p.json());
    return inspect_precise_packet(doc.root(), case_index);
}

// Success becomes the word "passes", so one string comparison covers both outcomes and a packet
// that wrongly passes is named in the failure.
std::string packet_error(const Packet& p, std::uint8_t case_index = 0) {
    const auto r = inspect_packet(p, case_index);
    return r ? "passes" : r.error();
}

TEST(PrecisePacket, TheOraclesFourCasesPass) {
    struct Row {
        std::string bits, text, parameter, processor;
    };
    // The position of a row is its case index. The values are 1 + 2^-29, 1 - 2^-29 and 1 + 2^-52.
    // The last row repeats the first value and differs from it in the parameter and the processor
    // snapshot.
    const Row rows[] = {
        {"4607182418808406016", "1.0000000018626451", "gain", "null"},  // 3FF0000000800000
        {"4607182418783240192", "0.9999999981373549", "gain", "null"},  // 3FEFFFFFFF000000
        {"4607182418800017409", "1.0000000000000002", "gain", "null"},  // 3FF0000000000001
        {"4607182418808406016", "1.0000000018626451", "ratio", "1065353216"},
    };
    // Each packet is also tried against the next case, and the last wraps round to case 0. That
    // pair has the same bits, so there only the parameter and the processor snapshot can cause the
    // refusal.
    for (std::uint8_t c = 0; c < 4; ++c) {
        Packet p;
        p.bits = rows[c].bits;
        p.text = rows[c].text;
        p.parameter = rows[c].parameter;
        p.processor = rows[c].processor;
        const auto r = inspect_packet(p, c);
        ASSERT_TRUE(r) << int(c) << ": " << r.error();
        // After the leading 0 come slot 2, note 1, activation 5, frame 100 and token 7. These
        // defaults all differ, so two swapped fields would be noticed.
        EXPECT_EQ(std::get<PreciseLiveSource>(*r), (PreciseLiveSource{0, 2, 1, 5, 100, 7}));
        // Each case's packet is another case's mismatch.
        EXPECT_NE(packet_error(p, static_cast<std::uint8_t>((c + 1) % 4)), "passes") << int(c);
    }
}

TEST(PrecisePacket, TheKeySetIsCheckedBeforeAnyValue) {
    Packet p;
    // The rate and the frame are wrong as well, yet the error must be the one about the extra key.
    p.rate = "32768.0";
    p.frame = "-1";
    p.extra = R"(,"extra":1)";
    EXPECT_EQ(packet_error(p), "Precise evidence protocol fields differ");
    const json::Document not_object = parse_evidence("[1]");
    EXPECT_EQ(inspect_precise_packet(not_object.root(), 0).error(), "Precise evidence object is missing");
}

TEST(PrecisePacket, ShapeAndIdentityFailuresGiveTheirTexts) {
    struct Row {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing and work on the
        // packet they are given.
        void (*edit)(Packet&);
        std::string_view expected;
    };
    const Row rows[] = {
        {"float frame", [](Packet& p) { p.frame = "100.0"; }, "Precise evidence unsigned integer is missing"},
        {"text token", [](Packet& p) { p.token = R"("7")"; }, "Precise evidence unsigned integer is missing"},
        {"negative generation", [](Packet& p) { p.generation = "-1"; }, "Precise evidence unsigned integer is missing"},
        {"frame past the window", [](Packet& p) { p.frame = "24576"; },
         "Precise packet clock/selection identity differs"},
        {"token 0", [](Packet& p) { p.token = "0"; }, "Precise packet clock/selection identity differs"},
        {"rate as float", [](Packet& p) { p.rate = "32768.0"; }, "Precise packet clock/selection identity differs"},
        {"track as float", [](Packet& p) { p.track = "0.0"; }, "Precise packet clock/selection identity differs"},
        {"generation 2", [](Packet& p) { p.generation = "2"; }, "Precise packet clock/selection identity differs"},
        {"oldest voice", [](Packet& p) { p.selection = R"("Oldest")"; },
         "Precise packet clock/selection identity differs"},
        {"seven taps", [](Packet& p) { p.rest_taps = "null,null,null,null,null,null"; },
         "Precise evidence array length differs"},
        {"other parameter", [](Packet& p) { p.parameter = "ratio"; }, "Precise packet tap identity differs"},
        {"second tap",
         [](Packet& p) { p.rest_taps = R"({"kind":"output","node":1,"port":0},null,null,null,null,null,null)"; },
         "Precise packet tap identity differs"},
        {"error number",
         [](Packet& p) {
             // Neither null nor text, so it fails as a representation before its meaning is
             // considered. The snapshot is dropped so that an error beside a sample is not a
             // second fault.
             p.error = "7";
             p.snapshot = false;
         },
         "Invalid precise error representation"},
        {"unexpected error",
         [](Packet& p) {
             // Well-formed text without a snapshot, but not one of the two messages that a packet
             // may carry.
             p.error = R"("no observation selected")";
             p.snapshot = false;
         },
         "Precise packet error/snapshot semantics differ"},
        {"graph generation 2",
         [](Packet& p) {
             // The same sentence with generation 1 is accepted in a later test, so the number in
             // the message counts.
             p.error = R"("audio graph changed to generation 2")";
             p.snapshot = false;
         },
         "Precise packet error/snapshot semantics differ"},
        {"error beside a sample", [](Packet& p) { p.error = R"("selected voice is not audible")"; },
         "Precise packet error/snapshot semantics differ"},
        {"neither", [](Packet& p) { p.snapshot = false; }, "Precise evidence object is missing"},
        {"float slot", [](Packet& p) { p.slot = "2.0"; }, "Precise evidence unsigned integer is missing"},
        {"note 2 too early",
         [](Packet& p) {
             // Note 2 begins at frame 4096, so one frame earlier the packet must still name note
             // 1.
             p.frame = "4095";
             p.note_id = "2";
         },
         "Precise packet voice/generation identity differs from the recorded source window"},
        {"generation 1 too early",
         [](Packet& p) {
             // Note 2 is right for this frame, and the quality is changed to suit generation 1.
             // That leaves the generation, which begins at 8192, as the one thing out of place.
             p.frame = "8191";
             p.note_id = "2";
             p.generation = "1";
             p.quality = R"("X2")";
         },
         "Precise packet voice/generation identity differs from the recorded source window"},
        {"generation 0 too late",
         [](Packet& p) {
             // The reverse of the row above: note 3 is right from this frame on, but the
             // generation and quality are still the old ones.
             p.frame = "8192";
             p.note_id = "3";
         },
         "Precise packet voice/generation identity differs from the recorded source window"},
        {"slot 8", [](Packet& p) { p.slot = "8"; },
         "Precise packet voice/generation identity differs from the recorded source window"},
        {"activation 0", [](Packet& p) { p.activation = "0"; },
         "Precise packet voice/generation identity differs from the recorded source window"},
        {"pitch 70", [](Packet& p) { p.pitch = "70"; },
         "Precise packet voice/generation identity differs from the recorded source window"},
        {"pitch as text", [](Packet& p) { p.pitch = R"("69")"; },
         "Precise packet voice/generation identity differs from the recorded source window"},
        {"releasing", [](Packet& p) { p.releasing = "true"; },
         "Precise packet voice/generation identity differs from the recorded source window"},
        {"quality X2 in generation 0", [](Packet& p) { p.quality = R"("X2")"; },
         "Precise packet voice/generation identity differs from the recorded source window"},
        {"nine values", [](Packet& p) { p.rest_values += ",null"; }, "Precise evidence array length differs"},
        {"value with a seventh key",
         [](Packet& p) {
             p.rest_values = "null,null,null,null,null,null,null";
             // The comma ends the null and starts a new member, so the value object has seven
             // members where six are expected.
             p.processor = "null,\"x\":1";
         },
         "Precise evidence protocol fields differ"},
        {"neighbouring bits", [](Packet& p) { p.bits = "4607182418808406017"; },
         "Precise represented value fields differ from the independent dyadic oracle"},
        {"longer text", [](Packet& p) { p.text = "1.00000000186264510"; },
         "Precise represented value fields differ from the independent dyadic oracle"},
        {"float base", [](Packet& p) { p.base = "1065353216.0"; },
         "Precise represented value fields differ from the independent dyadic oracle"},
        {"a processor snapshot", [](Packet& p) { p.processor = "1065353216"; },
         "Precise represented value fields differ from the independent dyadic oracle"},
        {"a second value", [](Packet& p) { p.rest_values = "1,null,null,null,null,null,null"; },
         "Precise represented value fields differ from the independent dyadic oracle"},
    };
    // Every row starts from a new default packet, so the edits do not add up and the error comes
    // from that row alone.
    for (const Row& row : rows) {
        Packet p;
        row.edit(p);
        EXPECT_EQ(packet_error(p), row.expected) << row.what;
    }
}

TEST(PrecisePacket, NoteAndGenerationFollowTheSourceWindow) {
    struct Row {
        const char* frame;
        const char* note_id;
        const char* generation;
        const char* quality;
        const char* pitch;
    };
    // The rows take the first and last frame of each window: 0 to 4095 for note 1, 4096 to 8191
    // for note 2, and 8192 to 24575 for note 3, where generation 1 and quality X2 also begin. The
    // pitch alternates between 69.0 and 69 because both spellings are accepted, whereas the rate
    // must be an integer.
    const Row rows[] = {
        {"0", "1", "0", R"("X1")", "69.0"},    {"4095", "1", "0", R"("X1")", "69"},
        {"4096", "2", "0", R"("X1")", "69.0"}, {"8191", "2", "0", R"("X1")", "69"},
        {"8192", "3", "1", R"("X2")", "69.0"}, {"24575", "3", "1", R"("X2")", "69"},
    };
    for (const Row& row : rows) {
        Packet p;
        p.frame = row.frame;
        p.note_id = row.note_id;
        p.generation = row.generation;
        p.quality = row.quality;
        p.pitch = row.pitch;
        const auto r = inspect_packet(p);
        ASSERT_TRUE(r) << row.frame << ": " << r.error();
        const auto& live = std::get<PreciseLiveSource>(*r);
        // The expected numbers are parsed from the same strings that went into the packet, so the
        // result must carry the packet's own note and generation.
        EXPECT_EQ(live.note_id, std::stoull(row.note_id));
        EXPECT_EQ(live.generation, std::stoull(row.generation));
    }
}

TEST(PrecisePacket, TheTwoExpectedErrorsAreNoLiveSource) {
    for (const char* error : {R"("selected voice is not audible")", R"("audio graph changed to generation 1")"}) {
        Packet p;
        p.error = error;
        // An accepted error goes with a null snapshot; the same message beside a sample is refused
        // in the table above.
        p.snapshot = false;
        // The first frame of generation 1, so the packet's clock agrees with the message that
        // announces the change.
        p.frame = "8192";
        p.generation = "1";
        const auto r = inspect_packet(p);
        ASSERT_TRUE(r) << r.error();
        // Without a voice to describe, the result keeps just the frame and the token.
        EXPECT_EQ(std::get<PreciseNoSource>(*r), (PreciseNoSource{8192, 7}));
        const json::Document doc = parse_evidence(p.json());
        // A packet can pass inspection and still fail as a milestone, because a milestone needs a
        // live voice. Both expected errors are turned into this one text.
        EXPECT_EQ(precise_milestone_live_source(doc.root(), 0).error(), "Precise milestone has no live source");
    }
    Packet live;
    const json::Document doc = parse_evidence(live.json());
    EXPECT_EQ(precise_milestone_live_source(doc.root(), 0).value(), (PreciseLiveSource{0, 2, 1, 5, 100, 7}));
    Packet broken;
    broken.token = "0";
    const json::Document bad = parse_evidence(broken.json());
    // A fault in the packet itself keeps its own text and is not reported as a missing live
    // source.
    EXPECT_EQ(precise_milestone_live_source(bad.root(), 0).error(), "Precise packet clock/selection identity differs");
}

}  // namespace
}  // namespace orrin::vale::app
