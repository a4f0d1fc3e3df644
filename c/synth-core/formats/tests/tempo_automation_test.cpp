/*
 * Checks the JSON reader, the writer and the validation of TempoAutomation, together with the
 * message texts of MusicalClockError. Text built by doc goes through decode_text into the decoder,
 * while other tests fill the structure directly and call validate or the encoder, so the same
 * range rules are reached from both sides. Many inputs break several rules at once or sit exactly
 * on a bound, which makes the order of checks and the inclusive limits part of what is fixed here.
 * The last test stands apart and only maps errors to their kind and text.
 */
#include "orrin/synth/tempo/automation_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace orrin::synth {
namespace {

using Kind = MusicalClockError::Kind;

constexpr std::string_view kTempoMapText =
    "tempo points must start at beat zero, be ordered, bounded and representable";

// Reinterprets the characters as bytes without copying them; the text need only outlive the call.
Result<TempoAutomation, MusicalClockError> decode_text(std::string_view text) {
    return decode_tempo_automation(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The arguments are pasted in as raw JSON, not as values, which lets a test pass malformed numbers
// such as "256.0" or an empty point list.
std::string doc(std::string_view points, std::string_view quantum = "256", std::string_view version = "1") {
    return "{\"schema_version\":" + std::string(version) + ",\"points\":[" + std::string(points) +
           "],\"sampling\":{\"quantum_frames\":" + std::string(quantum) + "}}";
}

// Every refusal of the reader, in rule order: size and form, then version,
// quantum, tempo map and the per-point ranges; the first failing rule wins.
TEST(TempoAutomation, DecodeRefusesWithTheFirstFailingRule) {
    // A valid first point, so that in the cases using it the fault lies in the later point or
    // elsewhere in the document.
    const std::string p0 = R"({"beat":0,"bpm":120,"curve":"step"})";
    struct Case {
        std::string text;
        std::string_view message;
    };
    const std::string_view invalid = "invalid or noncanonical musical clock document/project";
    const std::string_view version = "unsupported musical clock document or project version";
    const std::string_view quantum = "tempo sampling quantum must be one or more host frames";
    // Reached here only from above. A bpm of 0 or -1 is already refused by the tempo map rule,
    // whereas 1000000.0000000001 parses to the next binary64 above one million and gets this
    // message.
    const std::string_view bpm = "tempo must be finite and in (0, 1000000] BPM";
    // The beat used for this, 9007199254740994, is 2^53 + 2 and exactly representable, so it is
    // refused for its size and not for rounding.
    const std::string_view position = "quarter-note position outside the supported finite range";
    // The first row breaks version, quantum and tempo map together and must report the version;
    // the second mends only the version and must report the quantum. Among the form errors,
    // 4294967296 is one past the largest 32-bit quantum, 1e400 overflows binary64, and point
    // arrays of two or four entries fail because a point has exactly three. Unknown, missing and
    // repeated keys are all refused, at the top level as well as inside a point.
    const Case cases[] = {
        {doc(R"({"beat":0.5,"bpm":120,"curve":"step"})", "0", "2"), version},
        {doc(R"({"beat":0.5,"bpm":120,"curve":"step"})", "0"), quantum},
        {doc(""), kTempoMapText},
        {doc(R"({"beat":0.5,"bpm":120,"curve":"step"})"), kTempoMapText},
        {doc(p0 + "," + R"({"beat":0,"bpm":90,"curve":"step"})"), kTempoMapText},
        {doc(R"({"beat":0,"bpm":0,"curve":"step"})"), kTempoMapText},
        {doc(R"({"beat":0,"bpm":-1,"curve":"step"})"), kTempoMapText},
        {doc(R"({"beat":0,"bpm":1000000.0000000001,"curve":"step"})"), bpm},
        {doc(p0 + "," + R"({"beat":9007199254740994,"bpm":120,"curve":"step"})"), position},
        // Form errors.
        {"null", invalid},
        {doc(p0) + " x", invalid},
        {doc(p0, "256.0"), invalid},
        {doc(p0, "-1"), invalid},
        {doc(p0, "4294967296"), invalid},
        {doc(R"({"beat":0,"bpm":120,"curve":"Linear"})"), invalid},
        {doc(R"({"beat":0,"bpm":120,"curve":"cubic"})"), invalid},
        {doc(R"({"beat":0,"bpm":120,"curve":"step","shape":1})"), invalid},
        {doc(R"({"beat":0,"bpm":120})"), invalid},
        {doc(R"({"beat":0,"beat":0,"bpm":120,"curve":"step"})"), invalid},
        {doc(R"([0,120,"step",1])"), invalid},
        {doc(R"([0,120])"), invalid},
        {R"({"schema_version":1,"points":[)" + p0 + R"(],"sampling":{"quantum_frames":1,"extra":0}})", invalid},
        {R"({"schema_version":1,"points":[)" + p0 + R"(],"sampling":{"quantum_frames":1},"name":"x"})", invalid},
        {R"({"schema_version":1,"points":[)" + p0 + R"(]})", invalid},
        {R"({"schema_version":1,"points":[)" + p0 + R"(],"points":[],"sampling":[1]})", invalid},
        {doc(R"({"beat":0,"bpm":null,"curve":"step"})"), invalid},
        {doc(R"({"beat":0,"bpm":1e400,"curve":"step"})"), invalid},
    };
    for (const Case& c : cases) {
        const auto got = decode_text(c.text);
        // Stops the whole test at the first text that is wrongly accepted, since there would be no
        // error to read below.
        ASSERT_FALSE(got.has_value()) << c.text;
        EXPECT_EQ(got.error().message(), c.message) << c.text;
    }
}

TEST(TempoAutomation, DecodeAcceptsEveryWrittenAndAlternativeForm) {
    // Integers as binary64, a curve as a one-entry object, records as arrays,
    // keys in any order, trailing white space.
    const auto got = decode_text(
        R"( {"sampling":[512],"points":[[0,120,{"exponential":null}],{"curve":"linear","bpm":1000000.0,"beat":4}],)"
        "\"schema_version\":1} \t\r\n");
    ASSERT_TRUE(got.has_value()) << got.error().message();
    ASSERT_EQ(got->points.size(), 2u);
    // In array form the entries are taken in the order beat, bpm, curve.
    EXPECT_EQ(got->points[0], (TempoPoint{0.0, 120.0, TempoCurve::Exponential}));
    // One million BPM is itself allowed; the upper bound is inclusive.
    EXPECT_EQ(got->points[1], (TempoPoint{4.0, 1000000.0, TempoCurve::Linear}));
    EXPECT_EQ(got->sampling.quantum_frames, 512u);

    // A single point at beat zero (negative zero counts) is a constant tempo.
    const auto single = decode_text(doc(R"({"beat":-0.0,"bpm":90,"curve":"linear"})"));
    ASSERT_TRUE(single.has_value());
    // Beat 100 lies far behind the only point, and its linear curve has no next point to head for,
    // so the tempo stays at 90.
    EXPECT_EQ(single->validate()->tempo_at(100.0).value(), 90.0);

    // The tempo file stores null when a performance has no tempo automation;
    // it is not a document.
    EXPECT_EQ(decode_text("null").error().kind(), Kind::Invalid);
}

TEST(TempoAutomation, SizeCapIsExactForReading) {
    std::string text = doc(R"({"beat":0,"bpm":120,"curve":"step"})");
    // Trailing spaces are legal, so padding changes the length and nothing else. The text then
    // fills the cap exactly and must still decode.
    text.resize(TempoAutomation::kMaxBytes, ' ');
    EXPECT_TRUE(decode_text(text).has_value());
    text.push_back(' ');
    const auto over = decode_text(text);
    ASSERT_FALSE(over.has_value());
    // The extra byte is also only a space, so Size can come from nothing but the length.
    EXPECT_EQ(over.error().kind(), Kind::Size);
    EXPECT_EQ(over.error().message(), "musical clock authoring exceeds its bounded limit");
}

TEST(TempoAutomation, PointCountBoundsAndRangeChecksOnValidate) {
    TempoAutomation a;
    // Beats 0 to 4095 make 4096 strictly ordered points, the largest number accepted. The point
    // added below is in order as well, so only the count can be the cause of its refusal.
    for (int i = 0; i < 4096; ++i) a.points.push_back({static_cast<double>(i), 120.0, TempoCurve::Step});
    EXPECT_TRUE(a.validate().has_value());
    a.points.push_back({4096.0, 120.0, TempoCurve::Step});
    EXPECT_EQ(a.validate().error(), MusicalClockError::tempo_map(rhythm::RhythmError::InvalidTempoPoints));
    EXPECT_EQ(a.validate().error().message(), kTempoMapText);

    TempoAutomation b;
    b.points = {{0.0, 1000000.0, TempoCurve::Step}};
    EXPECT_TRUE(b.validate().has_value());
    // The smallest binary64 above one million, so the bound is tested without any gap.
    b.points[0].bpm = std::nextafter(1000000.0, 2000000.0);
    EXPECT_EQ(b.validate().error(), MusicalClockError::tempo_out_of_range());

    // Two equal tempos on an exponential segment: k = 0, a plain 60 / t × d.
    TempoAutomation c;
    c.points = {{0.0, 150.0, TempoCurve::Exponential}, {3.0, 150.0, TempoCurve::Step}};
    const auto map = c.validate();
    ASSERT_TRUE(map.has_value());
    // The curve of a point shapes the segment that begins there, so the exponential one is segment
    // 0. Its rate must be exactly zero, because an exponential integral divided by k would become
    // 0/0.
    EXPECT_EQ(map->segments()[0].coefficient, 0.0);
    // 60 / 150 is 0.4 seconds per beat, and three beats give 1.2 seconds. The comparison is exact,
    // so the order of operations matters: another order may round differently.
    EXPECT_EQ(map->segments()[1].start_seconds, 60.0 / 150.0 * 3.0);
}

TEST(TempoAutomation, EncodeWritesCompactTextThatDecodesToTheSameDocument) {
    TempoAutomation a;
    // 0.1 and 97.123456789 have no exact binary64 form, so they test that the writer emits enough
    // digits to read back the same value, while 1e15 tests that a large whole number is written
    // out without an exponent.
    a.points = {{0.0, 120.0, TempoCurve::Step},
                {1.5, 0.1, TempoCurve::Linear},
                {2.25, 97.123456789, TempoCurve::Exponential},
                {1e15, 1000000.0, TempoCurve::Step}};
    // The largest 32-bit value, the counterpart of the 4294967296 that the reader refuses.
    a.sampling.quantum_frames = 4294967295u;
    const auto bytes = encode_tempo_automation(a);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    const std::string text(bytes->begin(), bytes->end());
    // Whole numbers in binary64 fields keep their ".0", while the integer fields have none. The
    // reader refuses a quantum written as 256.0, so this difference matters for reading the text
    // back.
    EXPECT_EQ(
        text,
        R"({"schema_version":1,"points":[{"beat":0.0,"bpm":120.0,"curve":"step"},)"
        R"({"beat":1.5,"bpm":0.1,"curve":"linear"},{"beat":2.25,"bpm":97.123456789,"curve":"exponential"},)"
        R"({"beat":1000000000000000.0,"bpm":1000000.0,"curve":"step"}],"sampling":{"quantum_frames":4294967295}})");
    const auto back = decode_tempo_automation(*bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, a);
}

TEST(TempoAutomation, EncodeValidatesFirstAndWritesNothingOnRefusal) {
    TempoAutomation a;
    a.points = {{0.0, 120.0, TempoCurve::Step}};
    a.sampling.quantum_frames = 0;
    EXPECT_EQ(encode_tempo_automation(a).error().kind(), Kind::Quantum);
    a.schema_version = 2;
    // The quantum is still 0 at this point, so getting Version shows that the encoder judges the
    // version first, in the same order as the reader.
    EXPECT_EQ(encode_tempo_automation(a).error().kind(), Kind::Version);

    TempoAutomation b;
    // The number 7 matches no curve that has a name to write, so the encoder must refuse it and
    // not emit a document that could not be read back.
    b.points = {{0.0, 120.0, static_cast<TempoCurve>(7)}};
    EXPECT_EQ(encode_tempo_automation(b).error().kind(), Kind::Invalid);
}

}  // namespace
}  // namespace orrin::synth

namespace orrin::synth {
namespace {

TEST(MusicalClockErrorText, EveryKindShowsItsMessage) {
    using K = MusicalClockError::Kind;
    // Kind alone does not identify an error: both range errors share Value and differ only in
    // their text. A tempo_map error takes its text from the rhythm error inside it, and a wrapped
    // one carries the text it was given.
    const struct {
        MusicalClockError error;
        K kind;
        std::string_view message;
    } rows[] = {
        {MusicalClockError::quantum(), K::Quantum, "tempo sampling quantum must be one or more host frames"},
        {MusicalClockError::size(), K::Size, "musical clock authoring exceeds its bounded limit"},
        {MusicalClockError::version(), K::Version, "unsupported musical clock document or project version"},
        {MusicalClockError::invalid(), K::Invalid, "invalid or noncanonical musical clock document/project"},
        {MusicalClockError::echo_sync(), K::EchoSync, "echo sync link is duplicated or does not address an echo node"},
        {MusicalClockError::musical_delay(), K::MusicalDelay,
         "musical delay does not fit the prepared echo's physical range"},
        {MusicalClockError::midi_clock_rate(), K::MidiClockRate, "MIDI clock sample rate differs from the saved scene"},
        {MusicalClockError::tempo_map(rhythm::RhythmError::InvalidSampleRate), K::TempoMap,
         "musical frame clock sample rate must be 8..=384kHz"},
        {MusicalClockError::tempo_out_of_range(), K::Value, "tempo must be finite and in (0, 1000000] BPM"},
        {MusicalClockError::position_out_of_range(), K::Value,
         "quarter-note position outside the supported finite range"},
        {MusicalClockError::wrapped(K::Project, "take contains an explicit recording gap"), K::Project,
         "take contains an explicit recording gap"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.kind(), row.kind);
        EXPECT_EQ(row.error.message(), row.message);
    }
    // Pins the numeric value, so inserting, removing or reordering a kind ahead of EffectGraph
    // fails here even though every message stays the same.
    EXPECT_EQ(static_cast<int>(K::EffectGraph), 13);
}

}  // namespace
}  // namespace orrin::synth
