// The frames the edit controller and the processor exchange through host
// messages: one compact JSON envelope per message, each carrying one frame.
// Request and response payloads travel as embedded JSON values, copied byte
// for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/wire/session_error.hpp"

namespace orrin::service::editor {

// The id a host message must carry to count as a transport message.
inline constexpr std::string_view kEditorMessageId = "brenik.orrin-vale.editor.v1";
// The message's binary attribute that holds the envelope.
inline constexpr std::string_view kEditorMessageAttribute = "payload";
// Longest envelope (136 MiB), read or written.
inline constexpr std::size_t kFrameMaxBytes = 142'606'336;
// Longest request or result payload written: room for the envelope around it.
inline constexpr std::size_t kPayloadWriterMaxBytes = kFrameMaxBytes - 512;

struct Peer {
    std::uint64_t owner = 0;       // one endpoint object, for its whole life
    std::uint64_t connection = 0;  // one connection of that endpoint
    friend bool operator==(const Peer&, const Peer&) = default;
};

enum class TransportRole : std::uint8_t { Client, Server };

struct Pair {
    Peer client;  // the edit controller's side
    Peer server;  // the processor's side
    friend bool operator==(const Pair&, const Pair&) = default;
};

struct Hello {
    Peer peer;
    TransportRole role = TransportRole::Client;
    friend bool operator==(const Hello&, const Hello&) = default;
};

struct Paired {
    Pair pair;
    friend bool operator==(const Paired&, const Paired&) = default;
};

// `payload`: the exact text of one JSON value (from embed_payload or a
// payload writer), without surrounding white space.
struct Request {
    Pair pair;
    std::uint64_t number = 0;
    std::string payload;
    friend bool operator==(const Request&, const Request&) = default;
};

struct Response {
    Pair pair;
    std::uint64_t number = 0;
    std::string payload;
    friend bool operator==(const Response&, const Response&) = default;
};

using Frame = std::variant<Hello, Paired, Request, Response>;

struct Envelope {
    std::uint8_t version = 1;
    Frame frame;
    friend bool operator==(const Envelope&, const Envelope&) = default;
};

// The envelope {version 1, frame}, compact; past kFrameMaxBytes refused.
Result<std::string, EditorSessionError> encode_frame(const Frame& frame);
// One envelope (white space between tokens allowed), version 1, its frame's
// identities checked.
Result<Frame, EditorSessionError> decode_frame(std::string_view bytes);
// A payload text that holds exactly one JSON value, trimmed to that value.
Result<std::string, EditorSessionError> embed_payload(std::string_view text);

}  // namespace orrin::service::editor
