/*
 * Exercises the transport records for revisions, session statuses and control fences, which are
 * read in two steps. Decoding checks the JSON shape and the names, and a later conversion to the
 * runtime type checks version, kind, zero identities and coherence. The tests keep the steps apart
 * by decoding records that are well formed but must fail to convert. They also cover how a
 * revision is placed against a status and which revision may follow another.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "orrin/json/writer.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"
#include "orrin/synth_host/runtime/owner/status_json.hpp"

namespace orrin::synth_host {
namespace {

// The largest revision number, after which no successor exists, and also the longest number a
// fence has to write.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The text's decoding error, or "" when it decodes.
template <class Read>
std::string decode_error(const std::string& text, Read read) {
    auto doc = json::Document::parse(text);
    if (!doc) return doc.error().text();
    auto dto = read(doc->root());
    return dto ? std::string() : dto.error().text();
}

// Takes the writer function as an argument so one helper serves all three records. finish() uses
// up the local writer.
template <class Dto, class Write>
std::string encoded(const Dto& dto, Write write) {
    json::Writer writer(json::Layout::Compact);
    write(writer, dto);
    return std::move(writer).finish().value();
}

// The keys are in the order the writer emits and there are no spaces, so the string can be both
// the input and the expected output. The kind is inserted without escaping, so pass plain words
// only.
std::string revision_text(std::string_view kind, std::uint64_t owner, std::uint64_t number, std::uint32_t version = 1) {
    return "{\"version\":" + std::to_string(version) + ",\"kind\":\"" + std::string(kind) +
           "\",\"owner\":" + std::to_string(owner) + ",\"number\":" + std::to_string(number) + "}";
}

// For texts that decode; a zero owner or an odd version is fine here, because those are refused
// only on conversion.
RevisionDto revision_of(const std::string& text) {
    auto doc = json::Document::parse(text);
    return read_revision_dto(doc->root()).value();
}

TEST(StatusRecords, RevisionReadsRefuseByKind) {
    // as_session picks the conversion to try, independently of the kind in the text, which is how
    // the mismatched rows are made.
    struct Case {
        std::string text;
        bool as_session;
        std::string_view error;  // empty: reads
    };
    // A zero in either owner or number is enough for the identity error. A wrong version and a
    // wrong kind share one message per conversion, named after the type asked for and not the kind
    // found.
    const Case cases[] = {
        {revision_text("session_revision", 7, 3), true, ""},
        {revision_text("authoring_revision", 7, 3), false, ""},
        {revision_text("session_revision", 0, 3), true, "zero session revision identity"},
        {revision_text("session_revision", 7, 0), true, "zero session revision identity"},
        {revision_text("authoring_revision", 0, 1), false, "zero authoring revision identity"},
        {revision_text("authoring_revision", 1, 0), false, "zero authoring revision identity"},
        {revision_text("session_revision", 7, 3, 2), true, "invalid session revision transport version or kind"},
        {revision_text("authoring_revision", 7, 3), true, "invalid session revision transport version or kind"},
        {revision_text("authoring_revision", 7, 3, 2), false, "invalid authoring revision transport version or kind"},
        {revision_text("session_revision", 7, 3), false, "invalid authoring revision transport version or kind"},
        // The transport check comes before the identity check.
        {revision_text("session_revision", 0, 0, 0), true, "invalid session revision transport version or kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RevisionDto dto = revision_of(c.text);
        std::string error;
        // The two conversions return different types, so each branch reduces its result to a
        // message; an empty one means that it converted.
        if (c.as_session) {
            const auto read = dto.session_revision();
            if (!read) error = message(read.error());
        } else {
            const auto read = dto.authoring_revision();
            if (!read) error = message(read.error());
        }
        EXPECT_EQ(error, c.error);
        // A record writes back as it was read, whether or not it converts.
        EXPECT_EQ(encoded(dto, write_revision_dto), c.text);
    }
    // The other direction, from a runtime value to a record and back. The parentheses protect the
    // commas in the braces from the macro.
    EXPECT_EQ(RevisionDto::from(AuthoringRevision{4, 9}).authoring_revision().value(), (AuthoringRevision{4, 9}));
    EXPECT_EQ(RevisionDto::from(SessionRevision{4, 9}).session_revision().value(), (SessionRevision{4, 9}));
}

// A status is coherent when all its revisions have one owner and admitted >= installed >=
// rendered, with rendered allowed to be absent. So 3, 2, 1 under owner 7 passes, and installed 4
// with admitted 3 does not.
TEST(StatusRecords, StatusCoherence) {
    using R = SessionRevision;
    struct Case {
        SessionStatus status;
        bool coherent;
    };
    const Case cases[] = {
        {{R{7, 3}, R{7, 3}, R{7, 3}}, true},  // rendered equal to installed
        {{R{7, 3}, R{7, 2}, R{7, 1}}, true},       {{R{7, 3}, R{7, 2}, std::nullopt}, true},
        {{R{7, 3}, R{7, 4}, std::nullopt}, false},  // installed ahead of admitted
        {{R{7, 3}, R{8, 3}, std::nullopt}, false},  // another owner installed
        {{R{7, 3}, R{7, 2}, R{7, 3}}, false},       // rendered ahead of installed
        {{R{7, 3}, R{7, 3}, R{8, 1}}, false},       // rendered by another owner
    };
    for (const Case& c : cases) {
        // from() accepts an incoherent status without complaint; only status() checks it, which
        // lets the bad rows get this far.
        const auto read = StatusDto::from(c.status).status();
        ASSERT_EQ(read.has_value(), c.coherent) << c.status.installed.number;
        if (read) {
            EXPECT_EQ(*read, c.status);
        } else {
            EXPECT_EQ(message(read.error()), "incoherent session status transport observation");
        }
    }
    // The revisions are read before the version, the version before coherence.
    StatusDto dto = StatusDto::from({R{7, 3}, R{7, 4}, std::nullopt});
    // The record now has two faults, installed 4 ahead of admitted 3 and version 2, and the
    // version is the one reported.
    dto.version = 2;
    EXPECT_EQ(dto.status().error(), StatusRecordError::StatusTransport);
    // A third fault is added without mending the others; the zero revision is reported ahead of
    // both.
    dto.installed.number = 0;
    EXPECT_EQ(dto.status().error(), StatusRecordError::SessionZero);
    dto = StatusDto::from({R{7, 3}, R{7, 3}, std::nullopt});
    // The numbers are fine but the kind is that of an authoring revision, so the optional revision
    // goes through the same check as the required two.
    dto.last_rendered = RevisionDto::from(AuthoringRevision{7, 3});
    EXPECT_EQ(dto.status().error(), StatusRecordError::SessionTransport);
}

TEST(StatusRecords, ClassificationAndSuccession) {
    using P = RevisionPlace;
    using R = SessionRevision;
    // The first three statuses follow revision 5 as admitted only, then installed over a rendered
    // 4, then installed with nothing rendered yet; the last has it rendered.
    const SessionStatus switching{R{7, 5}, R{7, 4}, R{7, 4}};
    const SessionStatus installed{R{7, 5}, R{7, 5}, R{7, 4}};
    const SessionStatus fresh{R{7, 5}, R{7, 5}, std::nullopt};
    const SessionStatus rendered{R{7, 5}, R{7, 5}, R{7, 5}};
    struct Case {
        const SessionStatus* status;
        std::uint64_t owner, number;
        P place;
    };
    // The owner is compared before the number, so 9 under owner 8 is Foreign and not Ahead. Under
    // `switching`, revision 4 is Superseded even though it is still the one installed and
    // rendered, because 5 has been admitted.
    const Case cases[] = {
        {&switching, 7, 5, P::Admitted}, {&installed, 7, 5, P::Installed}, {&fresh, 7, 5, P::Installed},
        {&rendered, 7, 5, P::Rendered},  {&rendered, 7, 4, P::Superseded}, {&switching, 7, 4, P::Superseded},
        {&rendered, 7, 6, P::Ahead},     {&rendered, 8, 5, P::Foreign},    {&rendered, 8, 9, P::Foreign},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusDto::classify_revision(*c.status, c.owner, c.number), c.place) << c.owner << "," << c.number;
    }

    // The candidate comes first and the current revision second. After kMax a plain + 1 would wrap
    // to 0, so neither 0 nor 1 may count as the successor.
    EXPECT_FALSE(is_next_revision(7, 1, 7, kMax));
    EXPECT_FALSE(is_next_revision(7, 0, 7, kMax));
    // Accepted only for the same owner and a number exactly one higher: 5 follows 4, while 6, a
    // repeated 4 and another owner's 5 do not.
    EXPECT_TRUE(is_next_revision(7, 5, 7, 4));
    EXPECT_FALSE(is_next_revision(8, 5, 7, 4));
    EXPECT_FALSE(is_next_revision(7, 6, 7, 4));
    EXPECT_FALSE(is_next_revision(7, 4, 7, 4));
    // The last valid step, which a guard against wrapping must not shut out.
    EXPECT_TRUE(is_next_revision(7, kMax, 7, kMax - 1));
}

// Key order is part of the expected text, and a missing last_rendered is written as null, not left
// out.
TEST(StatusRecords, JsonWritesInOrderAndReadsBack) {
    const SessionStatus status{{7, 5}, {7, 4}, std::nullopt};
    const std::string text = encoded(StatusDto::from(status), write_status_dto);
    EXPECT_EQ(text,
              "{\"version\":1,\"kind\":\"session_status\","
              "\"latest_admitted\":{\"version\":1,\"kind\":\"session_revision\",\"owner\":7,\"number\":5},"
              "\"installed\":{\"version\":1,\"kind\":\"session_revision\",\"owner\":7,\"number\":4},"
              "\"last_rendered\":null}");
    auto doc = json::Document::parse(text);
    // Goes through both decoding and conversion, so the text must be coherent as well as readable.
    EXPECT_EQ(read_status_dto(doc->root()).value().status().value(), status);

    // kMax needs all twenty digits in the text and would lose its low digits if it went through a
    // double.
    const ControlFence fence{{7, 5}, kMax};
    const std::string fence_text = encoded(FenceDto::from(fence), write_fence_dto);
    EXPECT_EQ(fence_text,
              "{\"version\":1,\"kind\":\"private_control_fence\","
              "\"session\":{\"version\":1,\"kind\":\"session_revision\",\"owner\":7,\"number\":5},"
              "\"through\":18446744073709551615}");
    doc = json::Document::parse(fence_text);
    EXPECT_EQ(read_fence_dto(doc->root()).value().fence().value(), fence);
}

// These refusals come from decoding, before any conversion.
TEST(StatusRecords, DecodingRefusalsNameTheKey) {
    const std::string rev = revision_text("session_revision", 7, 5);
    // Left without its closing brace so that each row can append the rest and close the object
    // itself.
    const std::string head = "{\"version\":1,\"kind\":\"session_status\",\"latest_admitted\":" + rev;
    // Starts with a comma and closes the object, to be put after a version and a kind.
    const std::string fence_tail = ",\"session\":" + rev + ",\"through\":3}";
    struct Case {
        std::string text;
        bool status;  // else fence
        std::string_view error;
    };
    // Each reader knows only its own kind, so session_status is an unknown variant to the fence
    // reader. A fault inside a nested revision gives the same plain message as one at the top, as
    // the missing `number` shows. An absent last_rendered is accepted, like null.
    const Case cases[] = {
        {head + ",\"installed\":" + rev + "}", true, ""},  // last_rendered absent: none
        {head + "}", true, "missing field `installed`"},
        {head + ",\"installed\":" + rev + ",\"installed\":" + rev + "}", true, "duplicate field `installed`"},
        {head + ",\"installed\":" + rev + ",\"rendered\":null}", true, "unknown field `rendered`"},
        {"{\"version\":1,\"kind\":\"session_state\",\"latest_admitted\":" + rev + ",\"installed\":" + rev + "}", true,
         "unknown variant `session_state`"},
        {head + ",\"installed\":" + revision_text("session", 7, 5) + "}", true, "unknown variant `session`"},
        {head + ",\"installed\":{\"version\":1,\"kind\":\"session_revision\",\"owner\":7}}", true,
         "missing field `number`"},
        {"{\"version\":1,\"kind\":\"private_control_fence\"" + fence_tail, false, ""},
        {"{\"version\":1,\"kind\":\"session_status\"" + fence_tail, false, "unknown variant `session_status`"},
        {"{\"version\":1,\"kind\":7" + fence_tail, false, "invalid type"},
        {"{\"version\":1,\"kind\":\"private_control_fence\",\"session\":" + rev + "}", false,
         "missing field `through`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error =
            c.status ? decode_error(c.text, read_status_dto) : decode_error(c.text, read_fence_dto);
        // Kept apart because a prefix of length zero would match every error and let a failing row
        // pass.
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            // Compares only the start of the message, so whatever follows the key or variant is
            // left open; the full text is printed on failure.
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        }
    }
    // A fence of version 0 decodes and is refused when read.
    auto doc = json::Document::parse("{\"version\":0,\"kind\":\"private_control_fence\"" + fence_tail);
    const FenceDto fence = read_fence_dto(doc->root()).value();
    EXPECT_EQ(message(fence.fence().error()), "invalid private control fence transport version or kind");
}

}  // namespace
}  // namespace orrin::synth_host
