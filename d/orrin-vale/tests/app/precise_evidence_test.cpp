/*
 * Checks the evidence written about precise probe observations: JSON values and packets, note
 * identity, text visibility, saved milestones, artifact files and the fixture patches behind them.
 * Small builders make a sampled packet, the functions under test turn it into JSON, and the
 * results are compared by field or as whole text. Whole-text checks fix key order, indentation and
 * number form, so a change to the writer shows up here. The last test starts one step earlier,
 * turning a raw observation packet and its design into the precise packet that the others build by
 * hand.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/acceptance/precise_fixture.hpp"
#include "orrin/vale/acceptance/precise_observation.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using service::PrecisePacket;
using service::PreciseProbeValue;
using service::PreciseSample;
using service::ValueBits;
using service::ValuePrecision;

// Looks up one member of a JSON object; std::get throws if the value is not an object. The
// reference points into the document passed in, so a caller that keeps it must hold that document
// in a named variable, as the summary test does.
const EvidenceJson& evidence_at(const EvidenceJson& object, std::string_view key) {
    const auto& members = std::get<EvidenceJson::Object>(object.value);
    const auto found = members.find(key);
    EXPECT_NE(found, members.end()) << key;
    return found->second;
}

// A failed write is recorded as a test failure and gives an empty string, so the caller's
// comparison can still run.
std::string evidence_text_of(const EvidenceJson& value) {
    auto text = evidence_json_text(value);
    EXPECT_TRUE(text);
    return text.value_or("");
}

synth::ProbeRow evidence_gain_tap() {
    synth::ProbeRow row;
    row.kind = synth::ProbeRow::Kind::Parameter;
    // The result of from_canonical is dereferenced at once, so the name has to be one it accepts.
    row.parameter = {synth::NodeId{1}, *synth::ParameterId::from_canonical("gain", false, 0)};
    return row;
}

// Builds a packet with one filled tap and its value at the same index 0; the other slots stay
// empty. Generation 1, slot 2, note id 7 and activation 4 are all different, so a mix-up between
// them shows in the identity test.
PrecisePacket evidence_sampled_packet(const PreciseProbeValue& value) {
    PrecisePacket packet;
    packet.token = 3;
    packet.frame = 512;
    packet.rate = 48000;
    packet.generation = 1;
    packet.voice = synth::ProbeRequest::Voice::Slot;
    packet.voice_slot = 2;
    packet.taps[0] = evidence_gain_tap();
    PreciseSample sample;
    sample.note_id = 7;
    sample.slot = 2;
    sample.pitch = 69;
    sample.activation = 4;
    sample.values[0] = value;
    packet.content = sample;
    return packet;
}

TEST(PreciseEvidence, ValueObjectsCarryBitsAndTheShortestPositionalText) {
    // This value is 1 + 2^-29. Binary32 steps by 2^-23 just above 1, so rounding it to a float
    // gives exactly 1.0f, while binary64 keeps the difference.
    const double positive = precise_expected_value(0);
    struct Case {
        PreciseProbeValue value;
        std::uint64_t bits64;
        const char* text;
    };
    // The first two rows hold the same current value and differ only in precision: the 64-bit
    // pattern is the same for both, and only the text changes. The last row keeps the sign of
    // negative zero, which an ordinary comparison with 0 would miss.
    const std::vector<Case> cases{
        // Rounded to binary32 first: the text is that of 1.0f.
        {{positive, ValueBits::of32(1.0f), ValueBits::of32(1.0f), ValuePrecision::Binary32, {}},
         4607182418808406016u,
         "1"},
        {{positive, ValueBits::of32(1.0f), ValueBits::of32(1.0f), ValuePrecision::Binary64, {}},
         4607182418808406016u,
         "1.0000000018626451"},
        {{precise_expected_value(1), {}, {}, ValuePrecision::Binary64, {}}, 0x3FEFFFFFFF000000u, "0.9999999981373549"},
        {{precise_expected_value(2), {}, {}, ValuePrecision::Binary64, {}}, 0x3FF0000000000001u, "1.0000000000000002"},
        {{-0.0, {}, {}, ValuePrecision::Binary64, {}}, 0x8000000000000000u, "-0"},
    };
    for (const Case& c : cases) {
        const EvidenceJson object = precise_value_object(c.value);
        EXPECT_EQ(evidence_at(object, "current_bits64"), EvidenceJson(c.bits64));
        EXPECT_EQ(evidence_at(object, "current_text"), EvidenceJson(c.text));
    }
    // Cases 0 and 3 share one expected value, so their texts are the same.
    EXPECT_EQ(precise_effective_text(0), "Effective 1.0000000018626451");
    EXPECT_EQ(precise_effective_text(3), "Effective 1.0000000018626451");
    EXPECT_EQ(precise_bits_text(1), "IEEE-754 bits: 0x3fefffffff000000");

    // Keys in byte order, bits as plain integers, nulls under _bits32.
    const PreciseProbeValue adapter{positive, ValueBits::of32(1.0f), ValueBits::of64(1.0), ValuePrecision::Binary64,
                                    std::bit_cast<std::uint32_t>(1.0f)};
    // The key name follows the stored width: the 32-bit base goes under base_bits32 and the 64-bit
    // target under target_bits64. 1065353216 is the bit pattern of 1.0f, and 4607182418800017408
    // that of 1.0.
    EXPECT_EQ(evidence_text_of(precise_value_object(adapter)),
              "{\n"
              "  \"base_bits32\": 1065353216,\n"
              "  \"current_bits64\": 4607182418808406016,\n"
              "  \"current_text\": \"1.0000000018626451\",\n"
              "  \"precision\": \"binary64\",\n"
              "  \"processor_snapshot_bits32\": 1065353216,\n"
              "  \"target_bits64\": 4607182418800017408\n"
              "}");
    // With base and target absent there is no width to choose by, so both fall back to the bits32
    // key with null. The current value is still written as 64 bits although its precision is
    // binary32.
    EXPECT_EQ(evidence_text_of(precise_value_object({1.5, {}, {}, ValuePrecision::Binary32, {}})),
              "{\n"
              "  \"base_bits32\": null,\n"
              "  \"current_bits64\": 4609434218613702656,\n"
              "  \"current_text\": \"1.5\",\n"
              "  \"precision\": \"binary32\",\n"
              "  \"processor_snapshot_bits32\": null,\n"
              "  \"target_bits32\": null\n"
              "}");
}

TEST(PreciseEvidence, PacketDocumentTurnsToSchemaTwoOnAnyWideBaseOrTarget) {
    // Base and target are both 32 bits wide here. The binary64 precision concerns the current
    // value and does not raise the schema version by itself.
    const PreciseProbeValue narrow{
        precise_expected_value(0), ValueBits::of32(1.0f), ValueBits::of32(1.0f), ValuePrecision::Binary64, {}};
    PreciseProbeValue wide = narrow;
    wide.base = ValueBits::of64(1.0);
    const std::vector<PrecisePacket> only_current{evidence_sampled_packet(narrow), evidence_sampled_packet(narrow)};
    const EvidenceJson v1 = precise_packet_document(only_current);
    EXPECT_EQ(evidence_at(v1, "schema"), EvidenceJson("orrin-vale.precise-observation-packets.v1"));
    EXPECT_EQ(evidence_at(v1, "authored_and_processor_representation"),
              EvidenceJson("IEEE-754 binary32 bits in unsigned JSON integer"));
    // One wide base in the second packet is enough to change the schema of the whole document, so
    // the packets must all be looked at before the header is settled.
    const std::vector<PrecisePacket> one_wide{evidence_sampled_packet(narrow), evidence_sampled_packet(wide)};
    const EvidenceJson v2 = precise_packet_document(one_wide);
    EXPECT_EQ(evidence_at(v2, "schema"), EvidenceJson("orrin-vale.precise-observation-packets.v2"));
    EXPECT_EQ(
        evidence_at(v2, "authored_and_processor_representation"),
        EvidenceJson("base and target use their explicit bits32 or bits64 field; processor snapshot is binary32"));
    EXPECT_EQ(evidence_at(v2, "current_representation"),
              EvidenceJson("IEEE-754 binary64 bits in unsigned JSON integer"));
    EXPECT_EQ(std::get<EvidenceJson::Array>(evidence_at(v2, "packets").value).size(), 2u);
}

TEST(PreciseEvidence, PacketSummaryIsWrittenByteForByte) {
    // Only token and rate are set. Snapshot and error are both null, so a packet with no content
    // yet is told apart from one that was refused.
    PrecisePacket empty;
    empty.token = 1;
    empty.rate = 48000;
    const std::string nulls(8, 'n');
    std::string expected =
        "{\n"
        "  \"error\": null,\n"
        "  \"frame\": 0,\n"
        "  \"generation\": 0,\n"
        "  \"rate\": 48000,\n"
        "  \"snapshot\": null,\n"
        "  \"taps\": [\n";
    // Writes the eight tap slots, with a comma after each but the last, since JSON allows no
    // trailing comma.
    for (int i = 0; i < 8; ++i) expected += i < 7 ? "    null,\n" : "    null\n";
    expected +=
        "  ],\n"
        "  \"token\": 1,\n"
        "  \"track\": 0,\n"
        "  \"voice_selection\": \"Newest\"\n"
        "}";
    EXPECT_EQ(evidence_text_of(precise_packet_summary(empty)), expected);

    // An empty tap slot is null in both taps and values.
    const PrecisePacket sampled = evidence_sampled_packet({2.0, {}, {}, ValuePrecision::Binary64, {}});
    const EvidenceJson summary = precise_packet_summary(sampled);
    // Refers into summary, which is a named variable and so outlives the checks below.
    const auto& taps = std::get<EvidenceJson::Array>(evidence_at(summary, "taps").value);
    EXPECT_EQ(evidence_text_of(taps[0]), "{\n  \"kind\": \"parameter\",\n  \"node\": 1,\n  \"parameter\": \"gain\"\n}");
    EXPECT_EQ(taps[1], EvidenceJson());
    const EvidenceJson& snapshot = evidence_at(summary, "snapshot");
    EXPECT_EQ(std::get<EvidenceJson::Array>(evidence_at(snapshot, "values").value)[1], EvidenceJson());
    EXPECT_EQ(evidence_at(snapshot, "note_id"), EvidenceJson(std::uint64_t{7}));
    EXPECT_EQ(evidence_at(snapshot, "quality"), EvidenceJson("X1"));
    EXPECT_EQ(evidence_at(summary, "voice_selection"), EvidenceJson("Slot(2)"));
    EXPECT_EQ(evidence_at(summary, "error"), EvidenceJson());

    // When the content is an error, its message text goes into the error field.
    PrecisePacket refused = empty;
    refused.content = service::ObservationError::of(service::ObservationError::Kind::TrackUnavailable);
    EXPECT_EQ(evidence_at(precise_packet_summary(refused), "error"),
              EvidenceJson(service::ObservationError::of(service::ObservationError::Kind::TrackUnavailable).message()));
}

TEST(PreciseEvidence, NoteIdentityAndSourceLabel) {
    PrecisePacket packet = evidence_sampled_packet({1.0, {}, {}, ValuePrecision::Binary64, {}});
    const auto identity = observed_note_identity(packet);
    ASSERT_TRUE(identity);
    // The order is generation, slot, note id, activation, matching the 1, 2, 7 and 4 set by the
    // packet builder.
    EXPECT_EQ(*identity, (NoteIdentity{1, 2, 7, 4}));
    // A sample without a note id has no identity and gives a fixed message. A packet holding an
    // error passes on that error's own message instead.
    std::get<PreciseSample>(packet.content).note_id.reset();
    EXPECT_EQ(observed_note_identity(packet).error(), "Missing observed note identity");
    packet.content = service::ObservationError::of(service::ObservationError::Kind::GraphChanged);
    EXPECT_EQ(observed_note_identity(packet).error(), std::get<service::ObservationError>(packet.content).message());

    // The arguments are slot, note id and activation; the note 69 in the label is not passed in.
    EXPECT_EQ(precise_source_label(2, 2060, 3),
              "Slot 2 \u00b7 note 69 \u00b7 identity Some(NoteId(2060)) \u00b7 activation 3");
}

TEST(PreciseEvidence, GalleyVisibilityIsInclusiveAndNaNIsHidden) {
    const gui::Rect screen{{0.0f, 0.0f}, {1000.0f, 650.0f}};
    const gui::Rect wide_clip{{-10.0f, -10.0f}, {2000.0f, 2000.0f}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        gui::Rect rect;
        gui::Rect clip;
        bool visible;
    };
    // The first row sticks out of the screen by half a point and is hidden; the next two touch the
    // screen or clip edge exactly and count as visible. Each comparison with NaN is false, so the
    // check has to ask whether the text is inside: asking whether it is outside would let the NaN
    // rows through as visible.
    const std::vector<Case> cases{
        {{{900.0f, 10.0f}, {1000.5f, 20.0f}}, wide_clip, false},
        {{{900.0f, 10.0f}, {1000.0f, 650.0f}}, wide_clip, true},
        {{{0.0f, 0.0f}, {10.0f, 10.0f}}, {{0.0f, 0.0f}, {10.0f, 10.0f}}, true},
        {{{5.0f, 5.0f}, {20.0f, 10.0f}}, {{0.0f, 0.0f}, {10.0f, 10.0f}}, false},
        {{{nan, 5.0f}, {20.0f, 10.0f}}, wide_clip, false},
        {{{5.0f, 5.0f}, {20.0f, 10.0f}}, {{0.0f, nan}, {100.0f, 100.0f}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(painted_fully_visible(c.rect, c.clip, screen), c.visible);

    // Galley numbers are floats that keep ".0".
    const PaintedGalley galley{
        "Effective 1", {{100.0f, 2.5f}, {200.0f, 20.0f}}, {{0.0f, 0.0f}, {1000.0f, 650.0f}}, true};
    // Rectangles are written as min x, min y, max x, max y.
    EXPECT_EQ(evidence_text_of(painted_galley_object(galley)),
              "{\n  \"clip\": [\n    0.0,\n    0.0,\n    1000.0,\n    650.0\n  ],\n  \"fully_visible\": true,\n"
              "  \"rect\": [\n    100.0,\n    2.5,\n    200.0,\n    20.0\n  ],\n  \"text\": \"Effective 1\"\n}");
}

TEST(PreciseEvidence, SavedMilestoneIgnoresOnlyTokenAndFrame) {
    const PrecisePacket packet = evidence_sampled_packet({1.0, {}, {}, ValuePrecision::Binary64, {}});
    PrecisePacket stored_packet = packet;
    // Token and frame are changed before storing, so the successful comparison below proves that
    // both are ignored.
    stored_packet.token = 99;
    stored_packet.frame = 123456;
    const std::string stored_text = evidence_text_of(precise_packet_summary(stored_packet));
    const auto stored = json::Document::parse(stored_text);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(compare_saved_milestone(stored->root(), packet));

    PrecisePacket other_rate = packet;
    other_rate.rate = 44100;
    EXPECT_EQ(compare_saved_milestone(stored->root(), other_rate).error(), "Precise saved milestone differs in rate");
    PrecisePacket other_value = packet;
    // Adds 2^-52, the smallest step above 1.0 in binary64. The comparison must therefore keep
    // every bit, and the difference is reported under the top-level field, snapshot, not the inner
    // value.
    std::get<PreciseSample>(other_value.content).values[0]->current = 1.0 + std::ldexp(1.0, -52);
    EXPECT_EQ(compare_saved_milestone(stored->root(), other_value).error(),
              "Precise saved milestone differs in snapshot");

    // Number kinds stay apart: 48000.0 is not the rate 48000.
    std::string float_rate = stored_text;
    // Replaces the first match, which is the rate: the only number written earlier in the text
    // that is long enough is the frame, 123456.
    float_rate.replace(float_rate.find("48000"), 5, "48000.0");
    const auto floated = json::Document::parse(float_rate);
    ASSERT_TRUE(floated);
    EXPECT_EQ(compare_saved_milestone(floated->root(), packet).error(), "Precise saved milestone differs in rate");
    // A stored value that is not an object reads as all null.
    const auto not_object = json::Document::parse("[1]");
    ASSERT_TRUE(not_object);
    // Generation is 1 in the packet and would differ from null as well, so this message also fixes
    // that rate is compared before it.
    EXPECT_EQ(compare_saved_milestone(not_object->root(), packet).error(), "Precise saved milestone differs in rate");
}

// Gives each test its own new temporary folder and deletes it with its contents afterwards, so the
// create-new checks do not meet files from an earlier run.
class ArtifactFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array,
        // and folder is set only after the call.
        char name[] = "/tmp/precise-evidence-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(ArtifactFolder, ArtifactsAreCreatedNewWithTheDigestOfTheirBytes) {
    // With no phases the document still has its schema and an empty array, which keeps the
    // expected bytes short.
    const EvidenceJson document = precise_galley_document({});
    const auto digest = write_json_artifact(folder, "galleys.json", document);
    ASSERT_TRUE(digest) << digest.error();
    std::ifstream in(folder / "galleys.json", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "{\n  \"phases\": [],\n  \"schema\": \"orrin-vale.precise-observation-galleys.v1\"\n}");
    // Both sides use evidence_digest here, so a wrong digest function could still agree with
    // itself; the fixed result for "abc" below rules that out.
    EXPECT_EQ(*digest, evidence_digest(written));
    EXPECT_EQ(evidence_digest(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Permissions are 0666 under the process mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "galleys.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

    // A second write never overwrites.
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    // The name was taken by the JSON writer, and the byte writer refuses it too. The error is the
    // system's text for EEXIST followed by the quoted path.
    const auto again = write_byte_artifact(folder, "galleys.json", bytes);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), std::error_code(EEXIST, std::system_category()).message() + " at path \"" +
                                 (folder / "galleys.json").string() + "\"");
    const auto raw = write_byte_artifact(folder, "pcm.f32", bytes);
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, evidence_digest(std::span<const std::uint8_t>(bytes)));

    const auto read = read_json_file(folder / "galleys.json");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->root().find("schema")->string(), "orrin-vale.precise-observation-galleys.v1");
    EXPECT_EQ(read_json_file(folder / "missing.json").error(),
              std::error_code(ENOENT, std::system_category()).message() + " at path \"" +
                  (folder / "missing.json").string() + "\"");
    // Past 16 MiB: refused with its cap, before any parsing.
    const std::vector<std::uint8_t> big(16 * 1024 * 1024 + 1, ' ');
    ASSERT_TRUE(write_byte_artifact(folder, "big.json", big));
    EXPECT_EQ(read_json_file(folder / "big.json").error(),
              "Larger than its 16777216-byte limit at path \"" + (folder / "big.json").string() + "\"");
    // An object that is opened and not closed is small enough to be read, so this failure comes
    // from parsing.
    const std::vector<std::uint8_t> broken{'{'};
    ASSERT_TRUE(write_byte_artifact(folder, "broken.json", broken));
    EXPECT_FALSE(read_json_file(folder / "broken.json"));
}

// Builds each case twice and compares the JSON, then checks that the final design differs from the
// starting one. The designs are kept so that the second loop can compare them with case 0.
TEST(PreciseFixtureDesign, CasesAreDeterministicAndDifferOnlyWhereTheCaseDoes) {
    std::vector<synth::Patch> designs;
    for (std::uint8_t c = 0; c < kPreciseCases; ++c) {
        const auto first = synth::validated_patch_to_json(precise_fixture_design(c));
        const auto second = synth::validated_patch_to_json(precise_fixture_design(c));
        ASSERT_TRUE(first) << error_message(first.error());
        ASSERT_TRUE(second);
        EXPECT_EQ(*first, *second);
        const auto final_text = synth::validated_patch_to_json(precise_final_design(c));
        ASSERT_TRUE(final_text);
        EXPECT_NE(*first, *final_text);
        designs.push_back(precise_fixture_design(c));
    }
    const auto key_frequency = [](const synth::Patch& p) {
        // std::get throws if a design uses another kind of tuning. The entry for key 69 is
        // optional, so callers dereference it.
        return std::get<synth::tuning::KeyFrequencies>(p.tuning).frequencies_hz[69];
    };
    for (std::size_t c = 0; c < designs.size(); ++c) {
        synth::Patch masked = designs[c];
        EXPECT_EQ(masked.nodes.size(), 5u);
        // For case 0 this is 512 * (1 + 2^-29) = 512 + 2^-20 Hz. Multiplying by a power of two
        // changes only the exponent, so no bits are lost.
        EXPECT_EQ(*key_frequency(masked), 512.0 * precise_expected_value(static_cast<std::uint8_t>(c)));
        // Key 69 × 2^-9 - 1 + 1 is the expected value exactly.
        EXPECT_EQ(1.0 + (*key_frequency(masked) * 0.001953125 - 1.0),
                  precise_expected_value(static_cast<std::uint8_t>(c)));
        // Overwrites the parts that may vary with those of case 0: the first and last node, the
        // cables, the target of the first modulation and the tuning. Whatever is left must be
        // equal, so a difference anywhere else fails the comparison below.
        masked.nodes[0] = designs[0].nodes[0];
        masked.nodes[4] = designs[0].nodes[4];
        masked.cables = designs[0].cables;
        masked.modulations[0].target = designs[0].modulations[0].target;
        masked.tuning = designs[0].tuning;
        EXPECT_EQ(masked, designs[0]) << c;
    }
    // Cases 0 and 3 expect the same value and so share the key frequency; they differ in wiring,
    // with 6 cables against 3.
    EXPECT_EQ(key_frequency(designs[0]), key_frequency(designs[3]));
    EXPECT_EQ(designs[0].schema_version, 40u);
    EXPECT_EQ(designs[3].cables.size(), 3u);
    EXPECT_EQ(designs[0].cables.size(), 6u);
}

}  // namespace
}  // namespace orrin::vale::app

namespace orrin::vale::app {
namespace {

// A parameter row read under the fixture design: the stored width, the law's
// precision and, for the FM operator's ratio, the binary32 it is handed.
TEST(PreciseEvidence, PacketsReadUnderTheirDesignCarryWidthsPrecisionAndSnapshot) {
    // These two cases expect the same value, so the same bit checks serve both. What differs is
    // the parameter being read and whether a processor snapshot is present.
    for (const std::uint8_t c : {std::uint8_t{0}, std::uint8_t{3}}) {
        const synth::Patch design = precise_fixture_design(c);
        service::ObservationPacket packet;
        packet.request_id = 5;
        packet.record.position = 1024;
        packet.record.sample_rate = 48000;
        packet.record.generation = 2;
        synth::ProbeRow tap;
        tap.kind = synth::ProbeRow::Kind::Parameter;
        tap.parameter = {synth::NodeId{1}, *synth::ParameterId::from_canonical(precise_parameter_name(c), false, 0)};
        packet.record.selection.probe.rows[0] = tap;
        synth::ProbeObservation answer;
        answer.identified = true;
        answer.note = 11;
        answer.key = 69;
        // The row sits at index 0, matching the tap requested above, and holds the full 64-bit
        // value.
        answer.rows[0] = {synth::ProbeRow::Kind::Parameter, precise_expected_value(c), 0.0, 10.0, 1.0, 1.0};
        packet.record.content = answer;

        // The design is passed along with the raw packet because the stored widths of base and
        // target are read from it. Request id becomes token and position becomes frame.
        const PrecisePacket precise = service::precise_packet(packet, 0, &design);
        EXPECT_EQ(precise.token, 5u);
        EXPECT_EQ(precise.frame, 1024u);
        EXPECT_EQ(precise.generation, 2u);
        const auto& value = std::get<PreciseSample>(precise.content).values[0];
        ASSERT_TRUE(value);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value->current), 4607182418808406016u);
        EXPECT_EQ(value->base, ValueBits::of32(1.0f));
        EXPECT_EQ(value->target, ValueBits::of32(1.0f));
        EXPECT_EQ(value->precision, ValuePrecision::Binary64);
        // Only case 3 hands its value to the processor as binary32, where 1 + 2^-29 rounds to
        // 1.0f; case 0 must leave the snapshot empty.
        EXPECT_EQ(value->processor_snapshot.has_value(), c == 3);
        if (c == 3) {
            EXPECT_EQ(*value->processor_snapshot, std::bit_cast<std::uint32_t>(1.0f));
        }
        // Row 1 was not requested, so it stays empty instead of turning into a zero value.
        EXPECT_FALSE(std::get<PreciseSample>(precise.content).values[1]);
    }
}

}  // namespace
}  // namespace orrin::vale::app
