// A scripted pair of editor endpoints through fake connection points, driven
// by arbitrary operations: connect, disconnect, reset, send, resend, abandon,
// flushing queued messages (once or twice) and injecting arbitrary message
// bytes on either side. Nothing may crash, no request may be dispatched twice,
// and no delivered result may belong to a ticket other than the one in flight.
//
// Input: a program of operation bytes; an injection takes a length byte and
// that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../tests/editor_transport_fixture.hpp"

namespace {

using namespace orrin::plugin;
using namespace orrin::plugin::editor_fixture;

// Reading past the end yields 0 instead of failing, so an operation cut short by the end of the
// input still completes. An injection that announces 5 bytes with 2 left gets those 2 and three
// zeros, and the main loop then stops because done() holds.
struct Script {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool done() const noexcept { return at >= size; }
    std::uint8_t byte() noexcept { return at < size ? data[at++] : 0; }
};

// The payloads are written once and kept in a static vector, so the returned reference stays valid
// across inputs. The choice wraps over the four entries: 9 % 4 = 1 gives the Status request.
const std::string& request_for(std::uint8_t choice) {
    static const std::vector<std::string> payloads = [] {
        const ed::RevisionDto expected{1, RevisionKind::Authoring, 3, 9};
        return std::vector<std::string>{
            ed::write_request_payload({RequestWire::Snapshot{}}).value(),
            ed::write_request_payload({RequestWire::Status{}}).value(),
            ed::write_request_payload({RequestWire::Reserve{expected, {}}}).value(),
            ed::write_request_payload({RequestWire::UnboundControls{expected, {}}}).value(),
        };
    }();
    return payloads[choice % payloads.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Script script{data, size};
    orrin::plugin::testing::HostApplication app;
    // Before the endpoints, which hold references to them until destroyed.
    FakePoint to_server;
    FakePoint to_client;
    auto server = EditorTransport::create(TransportRole::Server, nullptr);
    auto client = EditorTransport::create(TransportRole::Client, nullptr, passing_check);
    if (!server || !client) return 0;
    CountingHandlers handlers;
    // Both points queue before the first operation runs, so a message reaches its deliver function
    // from a later flush and not from inside the send. Operation 5 relies on this to fill its
    // ticket box before the answer is checked.
    to_server.queue = true;
    to_client.queue = true;
    std::map<std::string, int> dispatched_per_frame;
    std::optional<RequestTicket> in_flight;
    to_server.deliver = [&](vst::IMessage* m) {
        const int before = handlers.dispatched;
        (void)server->receive_processor(m, handlers);
        // The answer of receive_processor is dropped, so a change in the handlers' count across
        // the call is what shows that this message was dispatched.
        if (handlers.dispatched != before) {
            const auto bytes = read_editor_message(m);
            // One dispatch per request identity (its pair and number) for the server's life.
            const auto frame =
                bytes ? ed::decode_frame(*bytes) : std::unexpected(EditorSessionError::invalid_payload());
            if (frame) {
                // std::get throws for a frame of any other kind, so a dispatch caused by something
                // that is not a request does not go unnoticed.
                const auto& r = std::get<ed::Request>(*frame);
                // The colons keep neighbouring numbers apart: without them 1 and 12 would give the
                // same key as 11 and 2, and two different requests would count as a repeat.
                const std::string key = std::to_string(r.pair.client.owner) + ":" +
                                        std::to_string(r.pair.client.connection) + ":" +
                                        std::to_string(r.pair.server.connection) + ":" + std::to_string(r.number);
                if (++dispatched_per_frame[key] > 1) std::abort();
            }
        }
    };
    to_client.deliver = [&](vst::IMessage* m) {
        auto outcome = client->receive_controller(m);
        if (auto* delivery = std::get_if<Delivery>(&outcome)) {
            // A delivery while no ticket is held, for instance after a successful abandon, ends
            // the run. The handle is read back as the ticket box that operation 5 passed to
            // send_request.
            if (!in_flight || !delivery->handle) std::abort();
            if (*static_cast<RequestTicket*>(delivery->handle.get()) != *in_flight) std::abort();
        }
    };
    auto* context = as_abi<vst::FUnknown>(static_cast<host::IHostApplication*>(&app));
    (void)server->initialize(context);
    (void)client->initialize(context);

    while (!script.done()) {
        const std::uint8_t op = script.byte();
        switch (op % 12) {
            case 0: (void)server->connect(to_client.abi()); break;
            case 1: (void)client->connect(to_server.abi()); break;
            case 2: (void)client->disconnect(to_server.abi()); break;
            case 3: (void)server->disconnect(to_client.abi()); break;
            // Bit 0x10 picks the endpoint: op 4 restarts the client, op 16 (16 % 12 = 4) the
            // server. Initializing again with the same context lets later operations reconnect it.
            case 4:
                (op & 0x10 ? server : client)->reset();
                (void)(op & 0x10 ? server : client)->initialize(context);
                break;
            case 5: {
                auto ticket_box = std::make_shared<RequestTicket>();
                auto ticket = client->send_request(request_for(script.byte()), ticket_box);
                // A refused send leaves in_flight at the earlier ticket, which is still the one a
                // delivery must match.
                if (ticket) {
                    *ticket_box = *ticket;
                    in_flight = *ticket;
                }
                break;
            }
            case 6:
                // Neither a delivery nor a disconnect or reset clears in_flight, so resend and
                // abandon are also tried with tickets that were already answered or whose
                // connection is gone.
                if (in_flight) (void)client->resend_request(*in_flight);
                break;
            case 7:
                if (in_flight && client->abandon_request(*in_flight)) in_flight.reset();
                break;
            case 8:
                // The top bit chooses a repeated flush: op 8 gives repeat 1, op 128 (128 % 12 = 8)
                // gives 2.
                to_server.repeat = 1 + (op >> 7);
                to_server.flush();
                break;
            case 9:
                to_client.repeat = 1 + (op >> 7);
                to_client.flush();
                break;
            case 10:
            case 11: {
                std::vector<std::uint8_t> bytes(script.byte());
                for (auto& b : bytes) b = script.byte();
                host::IMessage* m =
                    orrin::plugin::testing::Message::make_binary("brenik.orrin-vale.editor.v1", "payload", bytes);
                if (op % 12 == 10)
                    to_server.notify(m);
                else
                    to_client.notify(m);
                m->release();
                break;
            }
        }
    }
    // Both endpoints are reset while the handlers, the map and the ticket captured by the deliver
    // functions still exist. Those locals are declared after the endpoints and so are destroyed
    // before them.
    client->reset();
    server->reset();
    return 0;
}
