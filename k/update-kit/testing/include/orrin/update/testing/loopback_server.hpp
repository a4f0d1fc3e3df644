// A small HTTPS server on 127.0.0.1 (an ephemeral port) for the update kit's
// tests: it serves a scripted list of responses, one per connection, written
// byte for byte as given (so a test can send a false Content-Length, a chunked
// body, pieces with delays or an early close), and records each request's line
// and headers. It stops after its scripted count of connections or its
// lifetime (10 seconds unless given), whichever comes first. It runs a thread: tests using it are "Concurrent".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "orrin/update/testing/files.hpp"

namespace orrin::update::testing {

// A CA and a server certificate it signed (EC P-256, SAN IP:127.0.0.1), made
// in-process; the CA certificate is written to a file for the client.
class TestPki {
public:
    TestPki();
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;
    std::string ca_file() const { return (dir_.path() / "ca.pem").string(); }

    struct Keys;
    const Keys& keys() const { return *keys_; }

private:
    TempDir dir_;
    std::unique_ptr<Keys> keys_;
};

struct Piece {
    std::string bytes;
    std::chrono::milliseconds delay{0};  // before the piece is sent
    std::size_t repeat = 1;              // sent this many times (large bodies without the memory)
};

struct ScriptedResponse {
    std::string head;  // status line and header lines, each ending "\r\n", then "\r\n"
    std::vector<Piece> body;
    bool clean_close = true;  // a TLS close_notify before the connection closes
};

// "HTTP/1.1 <status> <reason>" with a Content-Length of the body and
// "Connection: close", the body in one piece.
ScriptedResponse respond(int status, std::string_view reason, std::string body, std::string_view extra_headers = {});

class LoopbackServer {
public:
    LoopbackServer(const TestPki& pki, std::vector<ScriptedResponse> script,
                   std::chrono::seconds lifetime = std::chrono::seconds(10));
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "127.0.0.1:PORT".
    std::string host() const;
    // Each request's line and headers as received (without the blank line).
    std::vector<std::string> requests() const;

private:
    void run();

    struct Context;
    std::unique_ptr<Context> ctx_;
    std::vector<ScriptedResponse> script_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::chrono::seconds lifetime_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace orrin::update::testing
