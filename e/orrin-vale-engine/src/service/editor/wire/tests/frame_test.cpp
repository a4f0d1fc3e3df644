/*
 * Pins the text form of editor frames by comparing exact bytes, decoded values and refusals.
 * Encoding must give one compact text, while decoding must accept several equivalent spellings of
 * the same record. Malformed input goes through expect_refused, which demands the same message
 * whatever the cause. Later tests cover payload text, which is carried unparsed by the caller,
 * then nesting depth and the byte limits on both the reading and the writing side.
 */
#include "orrin/service/editor/wire/frame.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orrin::service::editor {
namespace {

// Owners and connections differ between the two sides because a pair that shares either one is
// refused, and four distinct numbers make a swapped field show up.
constexpr Pair kPair{{5, 6}, {7, 8}};

void expect_refused(std::string_view bytes) {
    const auto frame = decode_frame(bytes);
    // A failed assertion leaves only this helper, so error() is not read on a decoded frame and
    // the caller's loop goes on to its next text.
    ASSERT_FALSE(frame) << bytes;
    EXPECT_EQ(frame.error().message(), "invalid editor transport payload") << bytes;
}

TEST(EditorFrames, HelloEncodesToExactBytes) {
    const auto bytes = encode_frame(Hello{{5, 6}, TransportRole::Client});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, R"({"version":1,"frame":{"hello":{"peer":{"owner":5,"connection":6},"role":"client"}}})");
}

TEST(EditorFrames, ReadersTakeEveryRecordForm) {
    const Frame hello = Hello{{5, 6}, TransportRole::Client};
    // The spellings are the canonical object, the same with reordered keys and spaces, records as
    // arrays of their fields in order, and an array envelope whose role is a one-key object
    // holding null.
    for (const std::string_view text : {
             R"({"version":1,"frame":{"hello":{"peer":{"owner":5,"connection":6},"role":"client"}}})",
             R"( { "frame" : {"hello":{"role":"client","peer":{"connection":6,"owner":5}}}, "version":1 } )",
             R"({"version":1,"frame":{"hello":[[5,6],"client"]}})",
             R"([1,{"hello":{"peer":[5,6],"role":{"client":null}}}])",
         }) {
        const auto frame = decode_frame(text);
        ASSERT_TRUE(frame) << text;
        EXPECT_EQ(*frame, hello) << text;
    }
}

TEST(EditorFrames, EveryVariantRoundTrips) {
    // UINT64_MAX as a number also proves that it is not read through a double, which cannot hold
    // 2^64 - 1 exactly.
    for (const Frame& frame :
         {Frame(Hello{{1, 2}, TransportRole::Server}), Frame(Paired{kPair}),
          Frame(Request{kPair, 9, R"({"a":[1,2.5,"x"]})"}), Frame(Response{kPair, UINT64_MAX, "null"})}) {
        const auto bytes = encode_frame(frame);
        ASSERT_TRUE(bytes);
        const auto back = decode_frame(*bytes);
        ASSERT_TRUE(back) << *bytes;
        EXPECT_EQ(*back, frame);
    }
}

TEST(EditorFrames, BadEnvelopesAndIdentitiesAreRefused) {
    // Several numbers sit just where a careless reader slips: version 257 becomes 1 if cut to
    // eight bits, 18446744073709551616 is 2^64, and 1e400 is beyond a double.
    for (const std::string_view text : {
             "",
             R"({"version":2,"frame":{"hello":{"peer":[5,6],"role":"client"}}})",
             R"({"version":0,"frame":{"hello":{"peer":[5,6],"role":"client"}}})",
             R"({"version":257,"frame":{"hello":{"peer":[5,6],"role":"client"}}})",
             R"({"version":1,"frame":{"hello":{"peer":[5,6],"role":"client"}},"x":0})",
             R"({"version":1,"version":1,"frame":{"hello":{"peer":[5,6],"role":"client"}}})",
             R"({"version":1})",
             R"({"version":1,"frame":{"hello":{"peer":[5,6],"role":"client"}}} x)",
             R"({"version":1,"frame":{"hello":{"peer":[5,6],"role":"client"}})",
             R"({"version":1,"frame":{"hello":{"peer":[0,6],"role":"client"}}})",
             R"({"version":1,"frame":{"hello":{"peer":[5,0],"role":"client"}}})",
             R"({"version":1,"frame":{"hello":{"peer":[5],"role":"client"}}})",
             R"({"version":1,"frame":{"hello":{"peer":[5,6],"role":"host"}}})",
             R"({"version":1,"frame":{"hello":{"peer":[5,6],"role":{"client":null,"server":null}}}})",
             R"({"version":1,"frame":{"hello":{"peer":[-1,6],"role":"client"}}})",
             R"({"version":1,"frame":{"hello":{"peer":[18446744073709551616,6],"role":"client"}}})",
             R"({"version":1,"frame":{"hello":{"peer":[1.5,6],"role":"client"}}})",
             R"({"version":1,"frame":{"hello":{"peer":[1e400,6],"role":"client"}}})",
             R"({"version":1,"frame":"hello"})",
             R"({"version":1,"frame":{"hello":{"peer":[5,6],"role":"client"},"paired":{"pair":[[1,2],[3,4]]}}})",
             R"({"version":1,"frame":{"paired":{"pair":[[1,2],[1,4]]}}})",
             R"({"version":1,"frame":{"paired":{"pair":[[1,2],[3,2]]}}})",
             R"({"version":1,"frame":{"paired":{"pair":[[1,2],[3,0]]}}})",
             R"({"version":1,"frame":{"request":{"pair":[[1,2],[3,4]],"number":0,"payload":{}}}})",
             R"({"version":1,"frame":{"response":{"pair":[[1,2],[3,4]],"number":0,"payload":{}}}})",
             R"({"version":1,"frame":{"response":{"pair":[[1,2],[3,4]],"number":1}}})",
         }) {
        expect_refused(text);
    }
}

TEST(EditorFrames, PayloadTravelsAsItsExactText) {
    const auto bytes = encode_frame(Request{kPair, 3, R"({"a":1})"});
    ASSERT_TRUE(bytes);
    // The payload is spliced in as JSON, not quoted as a string, so its braces stand bare inside
    // the request.
    EXPECT_EQ(*bytes, R"({"version":1,"frame":{"request":{"pair":{"client":{"owner":5,"connection":6},)"
                      R"("server":{"owner":7,"connection":8}},"number":3,"payload":{"a":1}}}})");
    // White space around the value goes; inside it stays.
    const auto frame = decode_frame(
        R"({"version":1,"frame":{"request":{"pair":[[5,6],[7,8]],"number":3,"payload":  { "a" : 1 }  }}})");
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::get<Request>(*frame).payload, R"({ "a" : 1 })");

    const auto embedded = embed_payload(" \n[1, {}]\t");
    ASSERT_TRUE(embedded);
    EXPECT_EQ(*embedded, "[1, {}]");
    // Refused in turn: no value, blanks only, two values, a byte that is not UTF-8, and an
    // unfinished array.
    for (const std::string_view bad : {"", " ", "[1] [2]", "{\"a\":\"\xff\"}", "[1,"}) {
        EXPECT_FALSE(embed_payload(bad)) << bad;
    }
}

TEST(EditorFrames, DeepPayloadsAreRefusedNotRecursed) {
    // Builds a request whose payload is depth arrays inside each other; nested(2) carries [[]].
    const auto nested = [](std::size_t depth) {
        return "{\"version\":1,\"frame\":{\"request\":{\"pair\":[[5,6],[7,8]],\"number\":3,\"payload\":" +
               std::string(depth, '[') + std::string(depth, ']') + "}}}";
    };
    EXPECT_TRUE(decode_frame(nested(100)));
    expect_refused(nested(128));
    // A reader that recursed once per bracket could exhaust the call stack on a million levels, so
    // the refusal has to come from a depth limit.
    expect_refused(nested(1'000'000));
    EXPECT_FALSE(embed_payload(std::string(128, '[') + std::string(128, ']')));
    // The exact edge for a payload on its own is 127 levels accepted and 128 refused.
    EXPECT_TRUE(embed_payload(std::string(127, '[') + std::string(127, ']')));
}

TEST(EditorFrames, InputLimitIsTheFrameLimit) {
    const std::string envelope = R"({"version":1,"frame":{"paired":{"pair":[[1,2],[3,4]]}}})";
    std::string bytes = envelope;
    // Trailing spaces are legal JSON, so the text stays valid and its length alone decides:
    // exactly kFrameMaxBytes passes and one more byte is refused.
    bytes.resize(kFrameMaxBytes, ' ');
    EXPECT_TRUE(decode_frame(bytes));
    bytes.push_back(' ');
    expect_refused(bytes);
}

TEST(EditorFrames, WriterRefusesFramesPastTheLimit) {
    // A payload that fills the frame limit leaves no room for the envelope.
    std::string payload = "\"" + std::string(kFrameMaxBytes - 2, 'a') + "\"";
    EXPECT_FALSE(encode_frame(Request{kPair, 1, std::move(payload)}));
    EXPECT_EQ(kPayloadWriterMaxBytes, 142'605'824u);
}

}  // namespace
}  // namespace orrin::service::editor
