// The feed request against the loopback HTTPS server (it runs a thread).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "orrin/update/release/feed.hpp"
#include "orrin/update/testing/loopback_server.hpp"

namespace orrin::update {
namespace {

using testing::LoopbackServer;
using testing::respond;
using testing::ScriptedResponse;
using testing::TestPki;

// The certificates in pki_ both identify a server built from it and form the trust roots the
// client is given through ca_file. A server built from another TestPki is therefore unknown to the
// client.
class FeedConcurrent : public ::testing::Test {
protected:
    UpdateEndpoints endpoints_for(const LoopbackServer& server) const {
        UpdateEndpoints e;
        // One server plays both roles, so the feed and download hosts are the same.
        e.feed_host = e.download_host = server.host();
        e.ca_file = pki_.ca_file();
        e.connect_timeout = std::chrono::milliseconds(3000);
        e.read_timeout = std::chrono::milliseconds(3000);
        e.feed_timeout = std::chrono::milliseconds(5000);
        return e;
    }
    // Each call sends a fresh request and so uses up the next scripted response of the server. The
    // order of the calls in a test has to match the order of its responses.
    ReleaseCheck check(const LoopbackServer& server) {
        return request_release_feed("orrin-vale", "0.1.7", ReleasePlatform::LinuxX64, endpoints_for(server));
    }
    // The placeholder lets a test compare against an expected text without first checking which
    // alternative it holds: a success simply fails to match.
    static std::string failure(const ReleaseCheck& c) {
        const auto* f = std::get_if<Failed>(&c);
        return f != nullptr ? f->error.message() : std::string("(no failure)");
    }

    TestPki pki_;
};

constexpr std::string_view kNoUpdate =
    R"({"product":"orrin-vale","currentVersion":"0.1.7","latestVersion":"0.1.7","channel":"stable","updateAvailable":false})";

// A valid reply padded with blanks to exactly `size` bytes.
std::string padded(std::size_t size) {
    std::string body(kNoUpdate);
    // Blanks after a JSON value are plain whitespace, so the padded text still parses and only its
    // length varies. A size below the length of kNoUpdate would cut the JSON instead.
    body.resize(size, ' ');
    return body;
}

TEST_F(FeedConcurrent, SendsTheExactRequestAndValidatesTheReply) {
    LoopbackServer server(pki_, {respond(200, "OK", std::string(kNoUpdate))});
    // The streamed message is evaluated only when the expectation fails. A passing run thus sends
    // one request, which the count below relies on.
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(check(server))) << failure(check(server));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& r = requests[0];
    EXPECT_EQ(r.substr(0, r.find("\r\n")),
              "GET /api/products/orrin-vale/updates/latest?currentVersion=0.1.7&platform=linux-x64&arch=x86_64"
              "&channel=stable HTTP/1.1");
    EXPECT_NE(r.find("\r\nAccept: */*"), std::string::npos) << r;
    EXPECT_EQ(r.find("User-Agent"), std::string::npos) << r;
}

TEST_F(FeedConcurrent, CapsTheBodyAt128KiB) {
    LoopbackServer server(pki_,
                          {respond(200, "OK", padded(kFeedBodyLimit)), respond(200, "OK", padded(kFeedBodyLimit + 1))});
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(check(server)));
    EXPECT_EQ(failure(check(server)), text::kSizeLimit);
    // The same limit without a declared length, in chunks.
    ScriptedResponse chunked{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n", {}, true};
    const std::string body = padded(kFeedBodyLimit + 1);
    for (std::size_t at = 0; at < body.size(); at += 16'384) {
        const std::string part = body.substr(at, 16'384);
        // A chunk opens with its length in hexadecimal: 16,384 bytes are announced as 4000, and a
        // last piece of one byte as 1.
        chunked.body.push_back({fmt::format("{:x}\r\n{}\r\n", part.size(), part), {}});
    }
    // The zero-length chunk ends the body properly, so a refusal can't be put down to a reply that
    // was cut short.
    chunked.body.push_back({"0\r\n\r\n", {}});
    LoopbackServer again(pki_, {chunked});
    EXPECT_EQ(failure(check(again)), text::kSizeLimit);
}

TEST_F(FeedConcurrent, StatusesAndRedirects) {
    // This server would answer with a valid reply, so a followed redirect would show up both as a
    // recorded request here and as NoUpdate where the body "moved" is expected to fail.
    LoopbackServer other(pki_, {respond(200, "OK", std::string(kNoUpdate))});
    const std::string location = "Location: https://" + other.host() + "/elsewhere\r\n";
    LoopbackServer server(
        pki_, {respond(404, "Gone Fishing", "no"), respond(503, "Busy", ""),
               respond(302, "Found", std::string(kNoUpdate), location), respond(302, "Found", "moved", location)});
    const std::string url = release_feed_url("orrin-vale", "0.1.7", ReleasePlatform::LinuxX64, endpoints_for(server));
    // Canonical reason phrases, never the server's.
    EXPECT_EQ(failure(check(server)), "HTTP status client error (404 Not Found) for url (" + url + ")");
    EXPECT_EQ(failure(check(server)), "HTTP status server error (503 Service Unavailable) for url (" + url + ")");
    // A 302 is not followed: its body is what gets validated.
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(check(server)));
    EXPECT_EQ(failure(check(server)), text::kInconsistent);
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(FeedConcurrent, RefusesAServerTheTrustRootsDidNotSign) {
    TestPki stranger;
    LoopbackServer server(stranger, {respond(200, "OK", std::string(kNoUpdate))});
    const std::string text = failure(check(server));
    EXPECT_TRUE(text.starts_with("error sending request for url (https://" + server.host())) << text;
    // The handshake fails before any HTTP is sent, so the server has no request to record.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FeedConcurrent, AStalledReplyTimesOut) {
    ScriptedResponse slow = respond(200, "OK", std::string(kNoUpdate));
    slow.body[0].delay = std::chrono::milliseconds(1500);
    LoopbackServer server(pki_, {slow});
    UpdateEndpoints e = endpoints_for(server);
    // The delay of 1500 ms lies above this limit but below the fixture's 3000 ms, so it is this
    // override that makes the read time out.
    e.read_timeout = std::chrono::milliseconds(300);
    const auto c = request_release_feed("orrin-vale", "0.1.7", ReleasePlatform::LinuxX64, e);
    const std::string text = failure(c);
    EXPECT_TRUE(text.starts_with("request or response body error for url (")) << text;
}

}  // namespace
}  // namespace orrin::update
