/*
 * Checks the codec for the results an editor session sends back. ResultWire values are written,
 * their version digit inspected and the bytes read again, which pins three rules: the writer picks
 * the lowest version the content needs, the reader refuses a lower one, and it accepts the same
 * content under a higher one. Document state is embedded as raw JSON, and its own version and
 * patch contents help to decide the envelope version. The remaining tests cover optional fields,
 * error texts, refused envelopes and the size limit.
 */
#include "orrin/service/editor/wire/codec/result.hpp"

#include <gtest/gtest.h>

#include <string>

#include "orrin/json/document.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"
#include "orrin/service/editor/wire/frame.hpp"

namespace orrin::service::editor {
namespace {

using synth_host::RevisionKind;

// The two revisions share owner 3 but differ in kind and number, so a codec that swapped a
// document's revision and authoring fields would fail the comparison.
const RevisionDto kSession{1, RevisionKind::Session, 3, 7};
const RevisionDto kAuthoring{1, RevisionKind::Authoring, 3, 9};
const StatusDto kStatus{1, kSession, kSession, std::nullopt};
const FenceDto kFence{1, kSession, 12};

// The state is passed as JSON text, not as a parsed value, so a test controls its spacing and its
// inner version.
DocumentWire document_of(std::string state) { return DocumentWire{std::move(state), kSession, kAuthoring}; }

// Changes only the envelope's digit at index 11, which is the length of `{"version":`. The state
// inside may have a version key of its own, and that one stays as it is.
std::string with_result_version(std::string payload, char version) {
    payload[std::string_view(R"({"version":)").size()] = version;
    return payload;
}

TEST(ResultPayloads, EveryVariantRoundTripsAtItsVersion) {
    // The state drives the version: inner version 8 still fits envelope 1, 9 needs 2 and 10 needs
    // 5. A patch asking for binary64 target_precision needs 2, and one with binary64 fm_numerics
    // needs 8. The fenced variants start at 6, so inner version 9 gives 6 there, while fm_numerics
    // still lifts the result to 8.
    const struct {
        ResultWire result;
        std::uint8_t version;
    } cases[] = {
        {{ResultWire::Snapshot{document_of(R"({"version":9,"patch":{}})"), kStatus, 48000.0}}, 2},
        {{ResultWire::Snapshot{document_of(R"({"version":10,"patch":{}})"), kStatus, std::nullopt}}, 5},
        {{ResultWire::SnapshotFenced{document_of(R"({"version":9,"patch":{}})"), kStatus, 44100.0, kFence}}, 6},
        {{ResultWire::SnapshotFenced{
             document_of(R"({"version":1,"patch":{"nodes":[{"fm_numerics":"binary64"}]}})"), kStatus, {}, kFence}},
         8},
        {{ResultWire::Status{StatusDto{1, kSession, kSession, kSession}}}, 1},
        {{ResultWire::Admitted{document_of(R"({"version":1,"patch":{"target_precision":"binary64"}})")}}, 2},
        {{ResultWire::Reserved{document_of(R"({"version":8,"patch":{}})")}}, 1},
        {{ResultWire::UnboundControlsAccepted{}}, 1},
        {{ResultWire::UnboundControlsFencedAccepted{kFence}}, 6},
        {{ResultWire::StaleHost{}}, 1},
        {{ResultWire::Rejected{}}, 1},
        {{ResultWire::Invalid{}}, 1},
        {{ResultWire::Unsupported{}}, 1},
    };
    for (const auto& c : cases) {
        const auto bytes = write_result_payload(c.result);
        ASSERT_TRUE(bytes);
        EXPECT_EQ((*bytes)[11], static_cast<char>('0' + c.version)) << *bytes;
        const auto back = read_result_payload(*bytes);
        ASSERT_TRUE(back) << *bytes;
        EXPECT_EQ(back->version, c.version);
        EXPECT_EQ(back->result, c.result) << *bytes;
        // One version lower must be refused, for example 5 in place of 6 for a fenced snapshot.
        // Results at version 1 have no lower valid version to try.
        if (c.version > 1) {
            EXPECT_FALSE(read_result_payload(with_result_version(*bytes, static_cast<char>('0' + c.version - 1))))
                << *bytes;
        }
        // A later reader's envelope carries it too.
        EXPECT_TRUE(read_result_payload(with_result_version(*bytes, '8'))) << *bytes;
    }
}

TEST(ResultPayloads, SampleRateIsLeftOutWhenNoneAndNullReadsAsNone) {
    const ResultWire never_set_up{ResultWire::Snapshot{document_of(R"({ "version": 1, "patch": { } })"), kStatus, {}}};
    const auto bytes = write_result_payload(never_set_up);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->find("sample_rate"), std::string::npos) << *bytes;
    // The state travels with its inner spaces.
    EXPECT_NE(bytes->find(R"("state":{ "version": 1, "patch": { } },)"), std::string::npos) << *bytes;
    // With no sample rate, status is the last field, so the payload ends in the braces of status,
    // snapshot, result and envelope. Dropping three characters removes the last three of these and
    // leaves status closed; the new field then goes into snapshot and the three braces are put
    // back.
    const std::string with_null = bytes->substr(0, bytes->size() - 3) + R"(,"sample_rate":null}}})";
    const auto read = read_result_payload(with_null);
    ASSERT_TRUE(read) << with_null;
    EXPECT_EQ(read->result, never_set_up);

    // The rate is written as a floating-point number, with `.0` kept on whole values.
    const ResultWire set_up{ResultWire::Snapshot{document_of(R"({"version":1,"patch":{}})"), kStatus, 48000.0}};
    EXPECT_NE(write_result_payload(set_up)->find(R"("sample_rate":48000.0})"), std::string::npos);
}

TEST(ResultPayloads, MissingFieldsAreNamedInTableOrder) {
    // This snapshot_fenced object has a document but neither status nor fence. The error must name
    // status, the first of the two in the field table.
    auto document = json::Document::parse(
        R"({"snapshot_fenced":{"document":{"state":{"version":1,"patch":{}},"revision":{"version":1,"kind":"session_revision","owner":3,"number":7},"authoring":{"version":1,"kind":"authoring_revision","owner":3,"number":9}}}})");
    ASSERT_TRUE(document);
    const auto read = read_result_wire(document->root());
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message().find("missing field `status`"), std::string::npos) << read.error().message();
    // The same object goes through the full payload reader, where the field name gives way to the
    // fixed transport text. Version 6 is used so that the version is not the reason for the
    // refusal.
    const std::string payload = R"({"version":6,"result":)" + std::string(document->root().raw()) + "}";
    const auto refused = read_result_payload(payload);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid editor transport payload");
}

TEST(ResultPayloads, BadEnvelopesAreRefused) {
    const std::string revision = R"({"version":1,"kind":"session_revision","owner":3,"number":7})";
    const std::string authoring = R"({"version":1,"kind":"authoring_revision","owner":3,"number":9})";
    // Builds an admitted result at envelope version 1 from three JSON fragments, so a case can
    // spoil the state, the revision or the authoring part alone.
    const auto admitted = [&](std::string_view state, std::string_view rev, std::string_view auth) {
        return std::string(R"({"version":1,"result":{"admitted":{"document":{"state":)") + std::string(state) +
               R"(,"revision":)" + std::string(rev) + R"(,"authoring":)" + std::string(auth) + "}}}}";
    };
    const std::string fence =
        R"({"version":1,"kind":"private_control_fence","session":)" + revision + R"(,"through":12})";
    // The refusals below differ from these in one place each.
    ASSERT_TRUE(read_result_payload(admitted(R"({"version":1,"patch":{}})", revision, authoring)));
    ASSERT_TRUE(
        read_result_payload(R"({"version":6,"result":{"unbound_controls_fenced_accepted":{"fence":)" + fence + "}}}"));
    // Among the document cases, a state of version 9 is too new for envelope 1, a state without a
    // version is refused, and so is a revision of the wrong kind in either position. The fence
    // carries a version of its own, which must be 1 even inside an envelope of version 6.
    for (const std::string& text : {
             std::string(R"({"version":0,"result":"stale_host"})"),
             std::string(R"({"version":9,"result":"stale_host"})"),
             std::string(R"({"version":256,"result":"stale_host"})"),
             std::string(R"({"version":1,"result":"admitted"})"),
             std::string(R"({"version":1,"result":{"rejected":{}}})"),
             std::string(R"({"version":1,"result":{"rejected":null,"invalid":null}})"),
             std::string(R"({"version":1,"result":"restarted"})"),
             std::string(R"({"version":1,"result":"rejected","extra":1})"),
             std::string(R"({"version":5,"result":{"unbound_controls_fenced_accepted":{"fence":)") + fence + "}}}",
             std::string(R"({"version":6,"result":{"unbound_controls_fenced_accepted":{"fence":)") +
                 R"({"version":2,"kind":"private_control_fence","session":)" + revision + R"(,"through":12})" + "}}}",
             admitted(R"({"version":9,"patch":{}})", revision, authoring),
             admitted(R"({"patch":{}})", revision, authoring),
             admitted(R"({"version":1,"patch":{}})", authoring, authoring),
             admitted(R"({"version":1,"patch":{}})", revision, revision),
             admitted(R"({"version":1,"patch":{}})", revision,
                      R"({"version":1,"kind":"authoring_revision","owner":0,"number":9})"),
             admitted(std::string(128, '[') + std::string(128, ']'), revision, authoring),
         }) {
        const auto read = read_result_payload(text);
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error().message(), "invalid editor transport payload");
    }
}

TEST(ResultPayloads, WriterHoldsExactlyItsLimit) {
    // The pad sits in a string inside the state. State text is copied through unchanged, so each
    // letter adds one byte to the payload.
    const auto admitted_with_pad = [](std::size_t pad) {
        return ResultWire{
            ResultWire::Admitted{document_of(R"({"version":1,"patch":{},"pad":")" + std::string(pad, 'a') + "\"}")}};
    };
    const auto small = write_result_payload(admitted_with_pad(0));
    ASSERT_TRUE(small);
    // The remaining room after the unpadded payload. Filling it must succeed at exactly the limit,
    // and one more letter must fail, which catches a comparison that is off by one in either
    // direction.
    const std::size_t fill = kPayloadWriterMaxBytes - small->size();
    const auto full = write_result_payload(admitted_with_pad(fill));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), kPayloadWriterMaxBytes);
    EXPECT_FALSE(write_result_payload(admitted_with_pad(fill + 1)));
}

}  // namespace
}  // namespace orrin::service::editor
