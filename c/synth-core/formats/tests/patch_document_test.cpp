/*
 * Checks reading and writing of whole patch documents through parse_patch_json, patch_to_json,
 * read_patch and write_patch, and the message texts of PatchError. Files from the test data
 * directory must survive a read and write unchanged, while small documents built by minimal()
 * probe defaults, schema versions, refusals and the size cap. Expected messages are compared in
 * full in most places, including line and column, so editing the shared minimal text or the voice
 * text shifts the numbers in the refusal table. The last test builds errors directly and needs no
 * document.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/testing/build_path.hpp"

namespace orrin::synth {
namespace {

// Two tests walk this directory and treat whatever they find there as a patch, so a stray file
// that does not parse makes both fail.
const std::filesystem::path kPatchData =
    std::filesystem::path(orrin::testing::build_path(ORRIN_SYNTH_TEST_DATA)) / "patches";

// Binary mode keeps line endings as they are on disk, which the byte-for-byte comparison depends
// on. A file that cannot be opened yields an empty string instead of an error, so a caller that
// cares has to check for that.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A bare member, key included and without outer braces, so that it can be spliced into an object.
// The array-form test cuts the key off again at the first colon. The numbers are written without a
// fraction here, but the writer gives them back as 5.0, 150.0 and so on.
constexpr std::string_view kVoice =
    R"("voice":{"envelope":{"attack_ms":5,"decay_ms":150,"sustain":0.7,"release_ms":250},"velocity_amount":1,"gain":1})";

// A document with the required fields only, at `version`, with `extra` members
// after them.
std::string minimal(std::uint32_t version, std::string_view extra = "") {
    // Doubled braces are literal braces to fmt. Nothing is put between the voice and the extra
    // text, so a non-empty extra must start with its own comma. With a two-digit version and no
    // extra the text is 211 characters long; an extra therefore begins at column 211, where the
    // closing brace would otherwise stand.
    return fmt::format(R"({{"schema_version":{},"name":"p","nodes":[{{"id":1,"kind":{{"type":"output"}}}}],)"
                       R"("cables":[],"output":1,{}{}}})",
                       version, kVoice, extra);
}

// Gives success a text of its own, so that a document accepted by mistake shows up as a readable
// mismatch in EXPECT_EQ instead of an access to an error that is not there.
std::string message_of(std::string_view text) {
    const auto read = parse_patch_json(text);
    return read ? std::string("read") : read.error().message();
}

TEST(PatchDocument, GoldenDocumentsRoundTripByteForByte) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kPatchData)) {
        // The text is kept, not just the patch, because it is also the expected output: a golden
        // file must already be in the writer's exact layout, field order and number format.
        const std::string text = read_file(entry.path());
        // An unreadable file arrives here as an empty string; stopping now names the file, where
        // the parser would just complain about the end of input.
        ASSERT_FALSE(text.empty()) << entry.path();
        const auto patch = parse_patch_json(text);
        ASSERT_TRUE(patch) << entry.path() << ": " << patch.error().message();
        const auto written = patch_to_json(*patch);
        ASSERT_TRUE(written) << entry.path() << ": " << written.error().message();
        EXPECT_EQ(*written, text) << entry.path();
        ++count;
    }
    // Without a lower bound the test would pass on an empty directory, as the loop body would
    // never run. Adding files keeps it valid; going below five does not.
    EXPECT_GE(count, 5u);
}

TEST(PatchDocument, RequiredFieldsOnlyReadWithDefaults) {
    const auto patch = parse_patch_json(minimal(30));
    ASSERT_TRUE(patch) << patch.error().message();
    // Just the fields present in the text are set; the rest, the voice included, stay as a default
    // Patch has them. The comparison below thus ties the reader's defaults to those of the struct,
    // and a change to one side alone fails here.
    Patch expected;
    expected.schema_version = 30;
    expected.name = "p";
    expected.nodes.emplace_back();
    expected.nodes[0].id = NodeId{1};
    expected.nodes[0].kind = NodeKind(NodeKindCode::Output);
    expected.output = NodeId{1};
    EXPECT_EQ(*patch, expected);
    // Some defaulted fields are still written: parameters, macros, quality and wavetables appear
    // although the input had none of them. Others, such as modulations, play_mode and tuning, are
    // left out while they hold their defaults. The text ends at the closing brace, with no
    // newline.
    EXPECT_EQ(*patch_to_json(*patch),
              "{\n"
              "  \"schema_version\": 30,\n"
              "  \"name\": \"p\",\n"
              "  \"nodes\": [\n"
              "    {\n"
              "      \"id\": 1,\n"
              "      \"kind\": {\n"
              "        \"type\": \"output\"\n"
              "      },\n"
              "      \"parameters\": {}\n"
              "    }\n"
              "  ],\n"
              "  \"cables\": [],\n"
              "  \"output\": 1,\n"
              "  \"voice\": {\n"
              "    \"envelope\": {\n"
              "      \"attack_ms\": 5.0,\n"
              "      \"decay_ms\": 150.0,\n"
              "      \"sustain\": 0.7,\n"
              "      \"release_ms\": 250.0\n"
              "    },\n"
              "    \"velocity_amount\": 1.0,\n"
              "    \"gain\": 1.0\n"
              "  },\n"
              "  \"macros\": [],\n"
              "  \"quality\": \"x1\",\n"
              "  \"wavetables\": []\n"
              "}");

    // Explicit defaults (and a null control memory) read the same and are left out again.
    const auto explicit_defaults = parse_patch_json(
        minimal(30, R"(,"control_precision":{"legacy_f32":null},"modulations":[],"play_mode":{"type":"polyphonic"},)"
                    R"("tuning":{"type":"equal_temperament"},"tuning_controls":[0,0,null],"control_memory":null,)"
                    R"("spectra":[],"samples":[],"voice_envelope_law":"legacy_f32")"));
    ASSERT_TRUE(explicit_defaults) << explicit_defaults.error().message();
    EXPECT_EQ(*explicit_defaults, expected);

    // The array form, trailing defaulted fields left out.
    const auto array =
        parse_patch_json(fmt::format(R"([30,"legacy_f32","legacy_f32","legacy_f32","legacy_f32","legacy_f32","p",)"
                                     R"([[1,["output"]]],[],[],1,{}])",
                                     kVoice.substr(kVoice.find(':') + 1)));
    ASSERT_TRUE(array) << array.error().message();
    EXPECT_EQ(*array, expected);
}

// Schemas 1 to 26 are read but reported as 27, while 27 to 46 keep their number. Both ends of the
// accepted range are tested with their outer neighbours, 0 and 47. Since the version changes on
// reading, an older document does not come back byte for byte: one with schema 12 is written with
// 27.
TEST(PatchDocument, OldVersionsComeBackAsTheBaseVersion) {
    const auto v12 = parse_patch_json(minimal(12, R"(,"quality":"x4")"));
    ASSERT_TRUE(v12) << v12.error().message();
    EXPECT_EQ(v12->schema_version, 27u);
    EXPECT_NE(patch_to_json(*v12)->find("\"schema_version\": 27,"), std::string::npos);
    for (std::uint32_t v : {1u, 26u, 27u, 46u}) {
        const auto read = parse_patch_json(minimal(v));
        ASSERT_TRUE(read) << v;
        // The input 26 must give 27, and 27 must stay 27, so the two values around the switch are
        // both covered.
        EXPECT_EQ(read->schema_version, v < 27 ? 27u : v);
    }
    EXPECT_EQ(message_of(minimal(0)), "invalid modular patch: unsupported schema 0");
    EXPECT_EQ(message_of(minimal(47)), "invalid modular patch: unsupported schema 47");
    // A field can be known to the reader and still be refused for the document's version: 38 is
    // the last schema for which binary64 signals are an error. This is a rule about the patch,
    // hence the invalid prefix and no position.
    EXPECT_EQ(message_of(minimal(38, R"(,"signal_precision":"binary64")")),
              "invalid modular patch: schema before 39 cannot contain binary64 graph signal semantics");
}

TEST(PatchDocument, ReadingRefusals) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Columns count from 1 and point at the last character taken when the failure was noticed. For
    // the unknown field, the comma sits at column 211 and the quoted key fills 212 to 220, so 220
    // is reported. The nested scale failure has two positions: 17 is the end of the key "x" within
    // the scalar's own text, and 106 is the scalar's closing brace in the document. Empty input
    // gives column 0, as nothing was taken.
    const Case cases[] = {
        {minimal(27, R"(,"comment":"x")"),
         "modular patch JSON: unknown field `comment`, expected one of `schema_version`, `control_precision`, "
         "`signal_precision`, `parameter_precision`, `target_precision`, `mapping_precision`, `name`, `nodes`, "
         "`cables`, `modulations`, `output`, `voice`, `voice_envelope_law`, `play_mode`, `macros`, `quality`, "
         "`wavetables`, `tuning`, `tuning_controls`, `control_memory`, `spectra`, `samples` at line 1 column 220"},
        {minimal(27, R"(,"name":"q")"), "modular patch JSON: duplicate field `name` at line 1 column 217"},
        {R"({"schema_version":27,"name":"p","nodes":[],"cables":[],"output":1})",
         "modular patch JSON: missing field `voice` at line 1 column 66"},
        // The array form counts up to the first required field it lacks (`name`).
        {R"([27,"legacy_f32"])",
         "modular patch JSON: invalid length 6, expected struct Patch with 22 elements at line 1 column 17"},
        {R"("patch")", "modular patch JSON: invalid type: string \"patch\", expected struct Patch at line 1 column 7"},
        {minimal(27) + " {}", "modular patch JSON: trailing characters at line 1 column 213"},
        {minimal(27) + " \t\r\n", "read"},
        {std::string(128, '[') + std::string(128, ']'),
         "modular patch JSON: recursion limit exceeded at line 1 column 128"},
        {R"({"schema_version":27.0})",
         "modular patch JSON: invalid type: floating point `27.0`, expected u32 at line 1 column 22"},
        {R"({"schema_version":-1})",
         "modular patch JSON: invalid value: integer `-1`, expected u32 at line 1 column 20"},
        {R"({"output":4294967296})",
         "modular patch JSON: invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
        {minimal(27, R"(,"quality":"x3")"),
         "modular patch JSON: unknown variant `x3`, expected one of `x1`, `x2`, `x4` at line 1 column 225"},
        // A failure inside a mapping scalar: its own position, then the document's.
        {R"({"schema_version":27,"name":"p","nodes":[],"cables":[{"from":[1,0],"to":[1,0],"scale":{"binary64":1,"x":2},"offset":0}]})",
         "modular patch JSON: unknown field `x`, expected `binary64` at line 1 column 17 at line 1 column 106"},
        {"", "modular patch JSON: EOF while parsing a value at line 1 column 0"},
    };
    for (const Case& c : cases) {
        const auto read = parse_patch_json(c.text);
        // The word read stands for success: whitespace after the document is allowed, whereas a
        // second value there is refused.
        if (c.message == "read") {
            EXPECT_TRUE(read) << c.text;
            continue;
        }
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error().message(), c.message) << c.text;
        EXPECT_EQ(read.error().kind(), PatchError::Kind::Json);
        // The cause is dereferenced on the next line, so a null pointer has to end the test here.
        ASSERT_NE(read.error().cause(), nullptr);
        // The cause holds the message without the prefix; the outer error adds the prefix and
        // changes nothing else.
        EXPECT_EQ("modular patch JSON: " + read.error().cause()->message(), c.message);
    }
}

// The cap is inclusive in both directions: 67108864 bytes, which is 64 times 1024 times 1024, pass
// and one byte more is refused. The refusal is of kind Invalid with no cause, unlike the syntax
// failures above, which are of kind Json and carry one.
TEST(PatchDocument, SizeCap) {
    constexpr std::size_t kCap = 67'108'864;
    std::string text = minimal(27);
    // Padding with trailing spaces changes the length and nothing else, since whitespace after the
    // document is legal. The refusal one space later can therefore come from the size alone.
    text.resize(kCap, ' ');
    EXPECT_TRUE(parse_patch_json(text));
    text.push_back(' ');
    const auto over = parse_patch_json(text);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind(), PatchError::Kind::Invalid);
    EXPECT_EQ(over.error().message(), "invalid modular patch: document exceeds 64 MiB");
    EXPECT_EQ(over.error().cause(), nullptr);

    // Writing: a name that brings the text to exactly the cap, then one byte more.
    Patch patch = *parse_patch_json(minimal(27));
    // The size is measured from the written text, not from the input, because the writer indents
    // and adds fields. Each letter a takes one byte in JSON with no escaping, so appending the cap
    // minus this size lands exactly on the cap.
    const std::size_t base = patch_to_json(patch)->size();
    patch.name.append(kCap - base, 'a');
    const auto at_cap = patch_to_json(patch);
    ASSERT_TRUE(at_cap);
    EXPECT_EQ(at_cap->size(), kCap);
    patch.name.push_back('a');
    const auto past = patch_to_json(patch);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().message(), "invalid modular patch: document exceeds 64 MiB");
}

TEST(PatchDocument, WriterFailuresAreJsonErrors) {
    Patch patch = *parse_patch_json(minimal(27));
    // JSON has no spelling for infinity, so such a value can reach the writer just through a patch
    // built in memory. The writer has to report it rather than emit text that no reader would
    // take.
    patch.cables.push_back(Cable{{NodeId{1}, 0},
                                 {NodeId{1}, 0},
                                 MappingValue::binary32(std::numeric_limits<float>::infinity()),
                                 MappingValue::binary32(0.0f)});
    EXPECT_EQ(patch_to_json(patch).error().message(), "modular patch JSON: non-finite number cannot be written");
    // The infinite scale has to go first, or the next write could fail on it again and never show
    // the parameter error.
    patch.cables.clear();
    // Setting a parameter does not reject index 64; the refusal comes when the patch is written.
    patch.nodes[0].parameters.set(ParameterId(ParameterCode::PartialRatio, 64), MappingValue::binary32(1.0f));
    const auto refused = patch_to_json(patch);
    EXPECT_EQ(refused.error().message(), "modular patch JSON: indexed parameter exceeds its bound");
    EXPECT_EQ(refused.error().kind(), PatchError::Kind::Json);
}

// A patch nested in a larger document reads and writes as its own file does,
// gates included, and a compact writer gives back an equal patch.
TEST(PatchDocument, NestedPatchKeepsTheFileRules) {
    for (const auto& entry : std::filesystem::directory_iterator(kPatchData)) {
        const auto patch = parse_patch_json(read_file(entry.path()));
        ASSERT_TRUE(patch) << entry.path();
        // Compact layout differs from the indented one that patch_to_json produces, so texts
        // cannot be compared here; the patches are compared after reading back.
        json::Writer writer(json::Layout::Compact);
        writer.begin_object();
        writer.key("patch");
        ASSERT_TRUE(write_patch(writer, *patch)) << entry.path();
        writer.end_object();
        // Finishing consumes the writer, hence the move; the writer must not be used again in this
        // pass of the loop.
        const std::string outer = *std::move(writer).finish();
        const auto document = json::Document::parse(outer);
        ASSERT_TRUE(document);
        const auto nested = read_patch(*document->root().find("patch"));
        ASSERT_TRUE(nested) << entry.path() << ": " << nested.error().message();
        EXPECT_EQ(*nested, *patch) << entry.path();
    }
    // The version gate has to hold for a nested patch as well, with the same message as for a file
    // of its own.
    const std::string outer = "{\"patch\":" + minimal(47) + "}";
    const auto document = json::Document::parse(outer);
    ASSERT_TRUE(document);
    EXPECT_EQ(read_patch(*document->root().find("patch")).error().message(),
              "invalid modular patch: unsupported schema 47");
    const std::string unknown = "{\"patch\":" + minimal(27, R"(,"x":1)") + "}";
    // The parsed document is a temporary that ends with this statement, so the result used below
    // has to own its error text.
    const auto refused = read_patch(*json::Document::parse(unknown)->root().find("patch"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), PatchError::Kind::Json);
    // Reported at its place in the outer document.
    EXPECT_NE(refused.error().message().find("unknown field `x`"), std::string::npos);
}

TEST(PatchError, DisplayTexts) {
    // Cutoff has no index, so the messages show its bare name.
    const ParameterKey key{NodeId{3}, ParameterId(ParameterCode::Cutoff)};
    struct Case {
        PatchError error;
        PatchError::Kind kind;
        std::string text;
    };
    // Numbers in messages are printed in plain decimal notation without an exponent: 1e20f becomes
    // a 1 with twenty zeros, and 1e-7 becomes 0.0000001. They use the shortest digits for their
    // own width, so the float 0.1f shows as 0.1. Negative zero keeps its sign. Storage and source
    // transport texts appear without an invalid prefix.
    const Case cases[] = {
        {PatchError::storage(dsp::SynthesisResourceError(dsp::StorageLayoutError::CapacityOverflow)),
         PatchError::Kind::Storage, "synthesis storage exceeds an addressable allocation layout"},
        {PatchError::storage(dsp::SynthesisResourceError(dsp::LimitExceeded{})), PatchError::Kind::Storage,
         "synthesis memory budget exceeded"},
        {PatchError::storage(SynthesisStorageError::Admission::NoInstrumentLayout), PatchError::Kind::Storage,
         "this instrument has no admitted synthesis storage layout"},
        {PatchError::storage(SynthesisStorageError::Admission::SourcesNotAdmitted), PatchError::Kind::Storage,
         "prepared source payloads have not been admitted to this resource pool"},
        {PatchError::storage(SynthesisStorageError::Admission::PatchNotAdmitted), PatchError::Kind::Storage,
         "compiled patch and document have not been admitted to this resource pool"},
        {PatchError::invalid("at most 8 macros"), PatchError::Kind::Invalid, "invalid modular patch: at most 8 macros"},
        {PatchError::parameter(key, 0.1f), PatchError::Kind::Parameter,
         "invalid parameter ParameterKey { node: NodeId(3), parameter: Cutoff }: 0.1"},
        {PatchError::parameter(key, 1e20f), PatchError::Kind::Parameter,
         "invalid parameter ParameterKey { node: NodeId(3), parameter: Cutoff }: 100000000000000000000"},
        {PatchError::parameter(key, std::numeric_limits<float>::quiet_NaN()), PatchError::Kind::Parameter,
         "invalid parameter ParameterKey { node: NodeId(3), parameter: Cutoff }: NaN"},
        {PatchError::parameter(key, -0.0f), PatchError::Kind::Parameter,
         "invalid parameter ParameterKey { node: NodeId(3), parameter: Cutoff }: -0"},
        {PatchError::parameter64(key, 1234.5), PatchError::Kind::Parameter64,
         "invalid parameter ParameterKey { node: NodeId(3), parameter: Cutoff }: 1234.5"},
        {PatchError::parameter64(key, 1e-7), PatchError::Kind::Parameter64,
         "invalid parameter ParameterKey { node: NodeId(3), parameter: Cutoff }: 0.0000001"},
        {PatchError::parameter64(key, std::numeric_limits<double>::infinity()), PatchError::Kind::Parameter64,
         "invalid parameter ParameterKey { node: NodeId(3), parameter: Cutoff }: inf"},
        {PatchError::tuning("empty scale"), PatchError::Kind::Tuning, "invalid tuning: empty scale"},
        {PatchError::spectral("ratio", 2, 5), PatchError::Kind::Spectral,
         "invalid spectral ratio at frame 2, partial 5"},
        {PatchError::spectral_shape("no frames"), PatchError::Kind::Spectral,
         "invalid spectral frame shape: no frames"},
        {PatchError::sampled_source("empty pcm"), PatchError::Kind::SampledSource, "invalid sampled source: empty pcm"},
        {PatchError::source_transport(SourceTransportError::overflow()), PatchError::Kind::SourceTransport,
         "source transport tick arithmetic overflow"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.message(), c.text);
        EXPECT_EQ(c.error.kind(), c.kind) << c.text;
        // Even errors built from another error, such as the storage ones, expose no cause; their
        // text is already the whole message.
        EXPECT_EQ(c.error.cause(), nullptr) << c.text;
    }
}

}  // namespace
}  // namespace orrin::synth
