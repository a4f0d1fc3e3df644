/*
 * Checks the codec that turns editor requests into JSON payloads and back. Most tests write a
 * RequestWire, look at the version digit the writer chose, then read the bytes back and compare,
 * so writer and reader are held to one rule: a payload carries the lowest version its content
 * needs, and the reader refuses that content under a lower one. Further tests feed hand-written
 * JSON to the reader, fill the writer to its size limit, and run stored seed files through the
 * request, result and frame readers.
 */
#include "orrin/service/editor/wire/codec/request.hpp"
#include "orrin/testing/build_path.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orrin/service/editor/wire/codec/result.hpp"
#include "orrin/service/editor/wire/frame.hpp"

namespace orrin::service::editor {
namespace {

// Appears in JSON as version 1, kind authoring_revision, owner 3, number 4, which is the revision
// the hand-written envelopes below spell out.
const RevisionDto kExpected{1, synth_host::RevisionKind::Authoring, 3, 4};

// Only the candidate's patch varies. The odd spacing in the other texts is deliberate: a codec
// that reformatted embedded JSON would break the equality after a round trip.
RequestWire admit_with(std::string patch) {
    return RequestWire{RequestWire::Admit{kExpected, SoundWire{"{}", "{ }"},
                                          SoundWire{std::move(patch), R"({ "a" : 1 })"}, AllocationHistory{},
                                          BindingsWire{}}};
}

// Overwrites the one character after the opening `{"version":`, which is 11 characters long, so
// index 11. It relies on version being the first key and having a single digit; a two-digit
// version would leave its second digit behind.
std::string with_version(std::string payload, char version) {
    payload[std::string_view(R"({"version":)").size()] = version;
    return payload;
}

TEST(RequestPayloads, EveryVariantRoundTripsAtItsVersion) {
    // The version follows from content as well as from the variant. Plain unbound controls holding
    // a Macro64 need 5, while the fenced variant needs 6 even with an empty list.
    const struct {
        RequestWire request;
        std::uint8_t version;
    } cases[] = {
        {{RequestWire::Snapshot{}}, 1},
        {{RequestWire::SnapshotFenced{}}, 6},
        {{RequestWire::Status{}}, 1},
        {admit_with(R"({"nodes":[{"fm_numerics":"binary64"}]})"), 8},
        {{RequestWire::Import{kExpected, SoundWire{R"({"target_precision":"binary64"})", "{}"}, AllocationHistory{},
                              BindingsWire{BindingsWire::Mode::Replace, {HostTarget::macro(1)}, {}}}},
         2},
        {{RequestWire::Reserve{kExpected, AllocationHistory{}}}, 1},
        {{RequestWire::UnboundControls{kExpected,
                                       {ControlWire{ControlWire::Macro64{1, std::bit_cast<std::uint64_t>(0.25)}},
                                        ControlWire{ControlWire::Macro{2, 0}}}}},
         5},
        {{RequestWire::UnboundControlsFenced{kExpected, {}}}, 6},
    };
    for (const auto& c : cases) {
        // The digit at index 11 shows what the writer chose, and back->version shows that the
        // reader reports the same number.
        const auto bytes = write_request_payload(c.request);
        ASSERT_TRUE(bytes);
        EXPECT_EQ((*bytes)[11], static_cast<char>('0' + c.version)) << *bytes;
        const auto back = read_request_payload(*bytes);
        ASSERT_TRUE(back) << *bytes;
        EXPECT_EQ(back->version, c.version);
        EXPECT_EQ(back->request, c.request) << *bytes;
        // Lowering the digit by one must turn the same bytes into a refusal, for example 6 to 5
        // for snapshot_fenced. Version 1 is left out because the step down would give 0, which is
        // refused for any request (see BadEnvelopesAreRefused).
        if (c.version > 1) {
            EXPECT_FALSE(read_request_payload(with_version(*bytes, static_cast<char>('0' + c.version - 1)))) << *bytes;
        }
    }
}

// One parameter64 update needs version 2 and a Macro64 update needs 5, so a list with both must
// travel as 5. The Macro64 stands first in the list, so a rule that looked only at the last update
// would give 2 and fail here.
TEST(RequestPayloads, WidestUpdateSetsTheVersion) {
    auto document = json::Document::parse(R"({"type":"parameter64","key":{"node":3,"parameter":"cutoff"},"bits":1})");
    const auto parameter64 = read_control_wire(document->root());
    ASSERT_TRUE(parameter64);
    const RequestWire only64{RequestWire::UnboundControls{kExpected, {*parameter64}}};
    EXPECT_EQ(only64.required_version(), 2);
    const RequestWire both{
        RequestWire::UnboundControls{kExpected, {ControlWire{ControlWire::Macro64{1, 0}}, *parameter64}}};
    const auto bytes = write_request_payload(both);
    ASSERT_TRUE(bytes);
    EXPECT_EQ((*bytes)[11], '5');
    EXPECT_FALSE(read_request_payload(with_version(*bytes, '2')));
}

TEST(RequestPayloads, UnitRequestsAndEmbeddedTexts) {
    EXPECT_EQ(write_request_payload({RequestWire::Snapshot{}}), R"({"version":1,"request":"snapshot"})");
    // The reader accepts the keys in either order, and a request without fields may be a bare
    // string or an object whose single key maps to null. The writer uses the string form.
    const auto read = read_request_payload(R"({"request":{"snapshot":null},"version":1})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->request, RequestWire{RequestWire::Snapshot{}});

    // Embedded texts travel byte for byte, inner spaces and line breaks kept.
    const RequestWire admit = admit_with("{\n  \"name\": \"Pad\",\n  \"nodes\": []\n}");
    const auto bytes = write_request_payload(admit);
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("\"candidate\":{\"patch\":{\n  \"name\": \"Pad\",\n  \"nodes\": []\n},"
                          "\"effects\":{ \"a\" : 1 }}"),
              std::string::npos)
        << *bytes;
}

TEST(RequestPayloads, BadEnvelopesAreRefused) {
    // The refusals below differ from this one in one place each.
    EXPECT_TRUE(read_request_payload(
        R"({"version":1,"request":{"reserve":{"expected":{"version":1,"kind":"authoring_revision","owner":3,"number":4},"allocations":{"macros":[]}}}})"));
    // Versions 0 and 9 lie just outside the accepted range of 1 to 8, and 256 would become 0 if it
    // were cut down to eight bits before the range check. The other texts cover a variant name
    // without its fields, two variants at once, unknown names and keys, a wrong revision kind, a
    // zero owner, deep nesting and a cut-off object.
    for (
        const std::string& text : {
            std::string(R"({"version":0,"request":"snapshot"})"),
            std::string(R"({"version":9,"request":"snapshot"})"),
            std::string(R"({"version":256,"request":"snapshot"})"),
            std::string(R"({"version":5,"request":"snapshot_fenced"})"),
            std::string(R"({"version":1,"request":"admit"})"),
            std::string(R"({"version":1,"request":{"snapshot":null,"status":null}})"),
            std::string(R"({"version":1,"request":"snapshot","extra":1})"),
            std::string(R"({"version":1,"request":"restart"})"),
            std::string(
                R"({"version":1,"request":{"reserve":{"expected":{"version":1,"kind":"session_revision","owner":3,"number":4},"allocations":{"macros":[]}}}})"),
            std::string(
                R"({"version":1,"request":{"reserve":{"expected":{"version":1,"kind":"authoring_revision","owner":0,"number":4},"allocations":{"macros":[]}}}})"),
            std::string(
                R"({"version":1,"request":{"reserve":{"expected":{"version":1,"kind":"authoring_revision","owner":3,"number":4},"allocations":{"macros":[]},"extra":1}}})"),
            std::string(R"({"version":1,"request":)") + std::string(128, '[') + std::string(128, ']') + "}",
            std::string(R"({"version":1)"),
        }) {
        // Whatever the cause, the caller sees the same fixed text, so the detail of a parse
        // failure does not leave read_request_payload.
        const auto read = read_request_payload(text);
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error().message(), "invalid editor transport payload");
    }
}

TEST(RequestPayloads, WriterRefusesPayloadsPastItsLimit) {
    // The candidate's effects (never read by the version rule) fill the payload
    // to its limit exactly, then one byte past it.
    const auto admit_with_effects = [](std::size_t pad) {
        // The effects become a JSON string of pad letters. An 'a' needs no escape, so each one
        // adds exactly one byte to the payload.
        RequestWire admit = admit_with("{}");
        std::get<RequestWire::Admit>(admit.value).candidate.effects = "\"" + std::string(pad, 'a') + "\"";
        return admit;
    };
    const auto small = write_request_payload(admit_with_effects(0));
    ASSERT_TRUE(small);
    // The payload with an empty pad gives the fixed overhead, and the rest of the limit is the pad
    // that fills it exactly. With an overhead of 300 bytes, say, the pad would be the limit minus
    // 300.
    const std::size_t fill = kPayloadWriterMaxBytes - small->size();
    const auto full = write_request_payload(admit_with_effects(fill));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), kPayloadWriterMaxBytes);
    EXPECT_FALSE(write_request_payload(admit_with_effects(fill + 1)));
}

TEST(RequestPayloads, EveryFuzzSeedIsAccepted) {
    // Binary mode keeps line endings as stored, so the readers see the exact bytes of the seed.
    const auto read_all = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             orrin::testing::build_path(ORRIN_EDITOR_WIRE_SEEDS "/editor_request_payload"))) {
        EXPECT_TRUE(read_request_payload(read_all(entry.path()))) << entry.path();
        ++seeds;
    }
    for (const auto& entry : std::filesystem::directory_iterator(
             orrin::testing::build_path(ORRIN_EDITOR_WIRE_SEEDS "/editor_result_payload"))) {
        EXPECT_TRUE(read_result_payload(read_all(entry.path()))) << entry.path();
        ++seeds;
    }
    for (const auto& entry :
         std::filesystem::directory_iterator(orrin::testing::build_path(ORRIN_EDITOR_WIRE_SEEDS "/editor_frame"))) {
        EXPECT_TRUE(decode_frame(read_all(entry.path()))) << entry.path();
        ++seeds;
    }
    // A loop over an empty directory would pass without checking a thing, so the total over the
    // three directories has a lower bound. Removing seeds below 24 fails the test.
    EXPECT_GE(seeds, 24u);
}

}  // namespace
}  // namespace orrin::service::editor
