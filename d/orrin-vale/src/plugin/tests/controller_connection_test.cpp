// The controller's connection point against a peer that calls back into the
// controller while the controller's method is still running, as a host that
// delivers messages at once does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosted_pair.hpp"
#include "orrin/plugin/controller/services.hpp"

namespace orrin::plugin {
namespace {

namespace host = testing::host;
using editor_fixture::as_abi;
using editor_fixture::FakePoint;
using editor_fixture::HostedPair;
using service::editor::Hello;
using service::editor::Paired;
using service::editor::RequestWire;
using service::editor::Response;

host::IMessage* frame_message(const service::editor::Frame& frame) {
    const std::string bytes = service::editor::encode_frame(frame).value();
    return testing::Message::make_binary("brenik.orrin-vale.editor.v1", "payload", {bytes.begin(), bytes.end()});
}

std::uint64_t connection_of(controller::ControllerShared& shared) {
    return shared.transport->inspect([](TransportState* s) { return s != nullptr ? s->connection : 0; });
}

std::string refusal_of(controller::ControllerShared& shared) {
    const auto payload = service::editor::write_request_payload({RequestWire::Status{}}).value();
    const auto sent = controller::send_editor_request(shared, payload);
    return sent ? std::string("sent") : std::string(sent.error().message());
}

TEST(ControllerConnection, ItsMethodsRunAsHostCallbacksAndRefusedMessagesAreBadArguments) {
    HostedPair h;
    auto* context = static_cast<host::FUnknown*>(static_cast<host::IHostApplication*>(&h.app));
    ASSERT_EQ(h.edit->initialize(context), host::kResultOk);

    // The peer tries a request from inside every message the controller sends.
    FakePoint peer;
    std::vector<std::string> refusals;
    peer.deliver = [&](vst::IMessage*) { refusals.push_back(refusal_of(*h.shared)); };
    auto* peer_point = as_abi<host::IConnectionPoint>(peer.abi());

    ASSERT_EQ(h.controller_point->connect(peer_point), host::kResultOk);  // sends its Hello
    const std::uint64_t connection = connection_of(*h.shared);
    EXPECT_NE(connection, 0u);
    const Peer server{take_editor_identity().value(), 1};
    host::IMessage* hello = frame_message(Hello{server, TransportRole::Server});
    EXPECT_EQ(h.controller_point->notify(hello), host::kResultOk);  // answers Paired
    hello->release();
    EXPECT_EQ(refusals, (std::vector<std::string>(2, "parameter host callback is already in progress")));
    EXPECT_EQ(h.shared->depth.load(), 0u);

    // Messages the endpoint refuses: not a frame, a frame of another pair, an
    // answer to nothing asked.
    const Pair theirs{Peer{1, 1}, Peer{2, 2}};
    struct Case {
        const char* name;
        host::IMessage* message;
    };
    const std::string not_a_frame = R"({"a":1})";
    const Case cases[] = {
        {"not a frame", testing::Message::make_binary("brenik.orrin-vale.editor.v1", "payload",
                                                      {not_a_frame.begin(), not_a_frame.end()})},
        {"another pair", frame_message(Paired{theirs})},
        {"an answer to nothing", frame_message(Response{theirs, 1, R"({"version":1,"result":"stale_host"})"})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(h.controller_point->notify(c.message), host::kInvalidArgument) << c.name;
        c.message->release();
    }
    EXPECT_EQ(refusals.size(), 2u);  // nothing sent for a refused message

    EXPECT_EQ(h.controller_point->disconnect(peer_point), host::kResultOk);
    EXPECT_NE(connection_of(*h.shared), connection);
    EXPECT_EQ(h.shared->depth.load(), 0u);
    EXPECT_EQ(peer.count(), 1u);  // the controller gave its reference back
}

}  // namespace
}  // namespace orrin::plugin
