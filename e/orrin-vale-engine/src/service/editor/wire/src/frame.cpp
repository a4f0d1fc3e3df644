/*
 * Turns a Frame into compact JSON text and back. encode_frame wraps the frame in a version 1
 * envelope, as an object whose single member is named after the variant; decode_frame finds the
 * variant by that name, reads its fields and then applies the id rules of frame_valid. Requests
 * and responses carry a payload that is already JSON text, which embed_payload prepares. The
 * public functions report each failure as the same detail::refused().
 */
#include "orrin/service/editor/wire/frame.hpp"

#include <array>
#include <optional>

#include "envelope.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::service::editor {
namespace {

using json::Error;
using json::Value;

// The order is that of the alternatives in Frame: write_frame_body looks the name up by
// frame.index(), and read_frame switches on the position found here. Moving a name without its
// alternative and its case would give a frame the wrong tag.
constexpr std::array<std::string_view, 4> kFrameNames = {"hello", "paired", "request", "response"};
// Indexed by the value of TransportRole when writing and cast back from the position when reading,
// so "client" must stay at 0 and "server" at 1, as in the enum.
constexpr std::array<std::string_view, 2> kRoleNames = {"client", "server"};

constexpr json::Field kFrameEnvelopeFields[] = {{"version"}, {"frame"}};
constexpr json::Record kFrameEnvelopeRecord{"struct Envelope", kFrameEnvelopeFields};
// The read callbacks get a field's position in these arrays, not its name: here 0 is the owner and
// 1 the connection. Reordering an array means changing the callback that tests the position.
constexpr json::Field kPeerFields[] = {{"owner"}, {"connection"}};
constexpr json::Record kPeerRecord{"struct Peer", kPeerFields};
constexpr json::Field kPairFields[] = {{"client"}, {"server"}};
constexpr json::Record kPairRecord{"struct Pair", kPairFields};
constexpr json::Field kHelloFields[] = {{"peer"}, {"role"}};
constexpr json::Record kHelloRecord{"struct variant Frame::Hello", kHelloFields};
constexpr json::Field kPairedFields[] = {{"pair"}};
constexpr json::Record kPairedRecord{"struct variant Frame::Paired", kPairedFields};
// Requests and responses have the same fields, so they share this list and differ only in the
// record's name.
constexpr json::Field kNumberedFields[] = {{"pair"}, {"number"}, {"payload"}};
constexpr json::Record kRequestRecord{"struct variant Frame::Request", kNumberedFields};
constexpr json::Record kResponseRecord{"struct variant Frame::Response", kNumberedFields};

// ---- Writing ----------------------------------------------------------------

void write_peer(json::Writer& w, const Peer& peer) {
    w.begin_object();
    w.key("owner");
    w.unsigned_integer(peer.owner);
    w.key("connection");
    w.unsigned_integer(peer.connection);
    w.end_object();
}

void write_pair(json::Writer& w, const Pair& pair) {
    w.begin_object();
    w.key("client");
    write_peer(w, pair.client);
    w.key("server");
    write_peer(w, pair.server);
    w.end_object();
}

template <class Numbered>
void write_numbered(json::Writer& w, const Numbered& frame) {
    w.begin_object();
    w.key("pair");
    write_pair(w, frame.pair);
    w.key("number");
    w.unsigned_integer(frame.number);
    w.key("payload");
    // The payload goes in as it stands, since string() would quote it. It therefore has to be one
    // complete JSON value already.
    w.raw(frame.payload);
    w.end_object();
}

void write_frame_body(json::Writer& w, const Frame& frame) {
    w.begin_object();
    // A hello frame comes out as {"hello":{"peer":{"owner":1,"connection":2},"role":"client"}}.
    w.key(kFrameNames[frame.index()]);
    if (const auto* hello = std::get_if<Hello>(&frame)) {
        w.begin_object();
        w.key("peer");
        write_peer(w, hello->peer);
        w.key("role");
        w.string(kRoleNames[static_cast<std::size_t>(hello->role)]);
        w.end_object();
    } else if (const auto* paired = std::get_if<Paired>(&frame)) {
        w.begin_object();
        w.key("pair");
        write_pair(w, paired->pair);
        w.end_object();
    } else if (const auto* request = std::get_if<Request>(&frame)) {
        write_numbered(w, *request);
    } else {
        // The last branch takes Response for granted. A new alternative needs its own branch
        // before this one, or std::get throws.
        write_numbered(w, std::get<Response>(frame));
    }
    w.end_object();
}

// ---- Reading ----------------------------------------------------------------

Status<Error> read_peer(const Value& value, Peer& out) {
    return json::read_record(value, kPeerRecord, [&](std::size_t field, const Value& v) {
        return field == 0 ? json::store(out.owner, json::read_u64(v)) : json::store(out.connection, json::read_u64(v));
    });
}

Status<Error> read_pair(const Value& value, Pair& out) {
    return json::read_record(value, kPairRecord, [&](std::size_t field, const Value& v) {
        return read_peer(v, field == 0 ? out.client : out.server);
    });
}

template <class Numbered>
Status<Error> read_numbered(const Value& value, const json::Record& record, Numbered& out) {
    return json::read_record(value, record, [&](std::size_t field, const Value& v) -> Status<Error> {
        if (field == 0) {
            return read_pair(v, out.pair);
        }
        if (field == 1) {
            return json::store(out.number, json::read_u64(v));
        }
        // The payload is kept as JSON text and not interpreted here; the string is a copy, so it
        // does not depend on the parsed document.
        out.payload = std::string(v.raw());
        return {};
    });
}

// The externally tagged frame: an object with exactly one member, the variant's name.
Result<Frame, Error> read_frame(const Value& value) {
    // Both {} and an object with two variant names are turned down. The test also guarantees that
    // there is a first member to dereference below.
    if (!value.is_object() || value.size() != 1) {
        return std::unexpected(json::invalid_type(value, "externally tagged enum Frame"));
    }
    const json::Member member = *value.members().begin();
    // Starting at the size, 4, means "not found": an unknown name leaves it unchanged and ends in
    // the default case.
    std::size_t variant = kFrameNames.size();
    for (std::size_t i = 0; i < kFrameNames.size(); ++i) {
        if (member.name == kFrameNames[i]) {
            variant = i;
        }
    }
    const Value& body = member.value;
    switch (variant) {
        case 0: {
            Hello hello;
            ORRIN_TRY(json::read_record(body, kHelloRecord, [&](std::size_t field, const Value& v) -> Status<Error> {
                if (field == 0) {
                    return read_peer(v, hello.peer);
                }
                ORRIN_ASSIGN_OR_RETURN(const std::size_t role, json::read_variant(v, kRoleNames));
                hello.role = static_cast<TransportRole>(role);
                return {};
            }));
            return Frame(hello);
        }
        case 1: {
            Paired paired;
            // The record has a single field, so the position can be ignored.
            ORRIN_TRY(json::read_record(body, kPairedRecord,
                                        [&](std::size_t, const Value& v) { return read_pair(v, paired.pair); }));
            return Frame(paired);
        }
        case 2: {
            Request request;
            ORRIN_TRY(read_numbered(body, kRequestRecord, request));
            return Frame(std::move(request));
        }
        case 3: {
            Response response;
            ORRIN_TRY(read_numbered(body, kResponseRecord, response));
            return Frame(std::move(response));
        }
        default: return std::unexpected(member.key.error("unknown variant of Frame"));
    }
}

// Zero means unset, for either number.
bool peer_set(const Peer& peer) { return peer.owner != 0 && peer.connection != 0; }

// The two ends must differ in both numbers. Client {1, 5} with server {2, 5} fails, because the
// connection is shared although the owners differ.
bool pair_valid(const Pair& pair) {
    return peer_set(pair.client) && peer_set(pair.server) && pair.client.owner != pair.server.owner &&
           pair.client.connection != pair.server.connection;
}

// A hello has only its own peer to check, as it carries no pair. Requests and responses also need
// a number other than zero.
bool frame_valid(const Frame& frame) {
    if (const auto* hello = std::get_if<Hello>(&frame)) {
        return peer_set(hello->peer);
    }
    if (const auto* paired = std::get_if<Paired>(&frame)) {
        return pair_valid(paired->pair);
    }
    if (const auto* request = std::get_if<Request>(&frame)) {
        return pair_valid(request->pair) && request->number != 0;
    }
    const auto& response = std::get<Response>(frame);
    return pair_valid(response.pair) && response.number != 0;
}

}  // namespace

Result<std::string, EditorSessionError> encode_frame(const Frame& frame) {
    // One limit covers the payload and the envelope around it. The outcome is looked at only after
    // finish(), so no partial text is returned.
    json::Writer w(json::Layout::Compact, kFrameMaxBytes);
    w.begin_object();
    w.key("version");
    w.unsigned_integer(1);
    w.key("frame");
    write_frame_body(w, frame);
    w.end_object();
    auto text = std::move(w).finish();
    if (!text) {
        return detail::refused();
    }
    return std::move(*text);
}

Result<Frame, EditorSessionError> decode_frame(std::string_view bytes) {
    auto envelope = detail::read_envelope<Frame>(bytes, kFrameEnvelopeRecord, read_frame);
    // The order matters: the envelope must exist before its version and frame are read. A caller
    // cannot tell bad JSON from a wrong version or a zero id.
    if (!envelope || envelope->first != 1 || !frame_valid(envelope->second)) {
        return detail::refused();
    }
    return std::move(envelope->second);
}

Result<std::string, EditorSessionError> embed_payload(std::string_view text) {
    // The size is tested before parsing, so oversized text never reaches the parser. Passing here
    // does not promise that the finished frame fits, since encode_frame adds the envelope.
    if (text.empty() || text.size() > kFrameMaxBytes) {
        return detail::refused();
    }
    auto document = json::Document::parse(text);
    if (!document) {
        return detail::refused();
    }
    // Copied out while the document is still alive, as the source text of the root value and not a
    // rewritten form.
    return std::string(document->root().raw());
}

}  // namespace orrin::service::editor
