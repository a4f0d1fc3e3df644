// Any bytes through notify of a processor with its start-up sound, paired with
// a controller endpoint: either as the message's raw payload, or as a request
// payload the controller endpoint frames. Every call answers a code; the
// authoring revision moves only when the controller was delivered an admitted
// or reserved document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "../tests/editor_transport_fixture.hpp"
#include "orrin/plugin/processor/processor.hpp"

namespace {

using namespace orrin;
using namespace orrin::plugin;
using namespace orrin::plugin::editor_fixture;

// Pairs a real processor with a client transport. The delivery hook captures this, so the object
// must stay at its address; paired() keeps it on the heap for the whole process.
struct Paired {
    plugin::testing::HostApplication app;
    FakePoint to_client;
    ProcessorObject::Block* block = nullptr;
    std::unique_ptr<EditorTransport> client = EditorTransport::create(TransportRole::Client, nullptr, passing_check);
    ReceiveOutcome last;

    Paired() {
        auto made = create_default_processor();
        if (!made || !client) std::abort();
        block = made.value();
        // Set before the connects, so a message sent while connecting already has a receiver.
        to_client.deliver = [this](vst::IMessage* m) { last = client->receive_controller(m); };
        auto* context = as_abi<vst::FUnknown>(static_cast<host::IHostApplication*>(&app));
        auto* component = reinterpret_cast<host::IComponent*>(&block->tables[0]);
        if (component->initialize(as_abi<host::FUnknown>(context)) != host::kResultOk) std::abort();
        if (!client->initialize(context)) std::abort();
        // The processor is joined to the fake point, whose hook feeds the client, while the client
        // is joined directly to the processor's point.
        if (point()->connect(as_abi<host::IConnectionPoint>(to_client.abi())) != host::kResultOk) std::abort();
        if (!client->connect(as_abi<vst::IConnectionPoint>(point()))) std::abort();
    }
    host::IConnectionPoint* point() { return reinterpret_cast<host::IConnectionPoint*>(&block->tables[3]); }
    synth_host::Owner& owner() { return *block->data.owner; }
};

Paired& paired() {
    static Paired* p = new Paired();
    return *p;
}

// True only if something was delivered and its result is one of these two alternatives; other
// outcomes give a null pointer here.
bool delivered_a_document(const ReceiveOutcome& outcome) {
    const auto* delivery = std::get_if<Delivery>(&outcome);
    return delivery != nullptr && (std::holds_alternative<ResultWire::Admitted>(delivery->result) ||
                                   std::holds_alternative<ResultWire::Reserved>(delivery->result));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Paired& p = paired();
    const auto before = p.owner().authoring_revision();
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // The pair is shared between inputs, so an old delivery must not excuse a revision change in
    // this run.
    p.last = NothingToDeliver{};
    if ((data[0] & 1) == 0) {
        host::IMessage* m = plugin::testing::Message::make_binary(
            "brenik.orrin-vale.editor.v1", "payload", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        const host::tresult code = p.point()->notify(m);
        m->release();
        if (code != host::kResultOk && code != host::kResultFalse && code != host::kInvalidArgument) std::abort();
        // On the raw route no revision change is accepted, whatever the payload holds.
        if (p.owner().authoring_revision() != before) std::abort();
    } else {
        const auto ticket = p.client->send_request(bytes);
        // The client outlives this input, so its ticket is given up before the next one.
        if (ticket) p.client->abandon_request(*ticket);
        // Relies on the reply reaching the hook before this point. The check runs one way: a
        // delivered document with an unchanged revision passes.
        if (p.owner().authoring_revision() != before && !delivered_a_document(p.last)) std::abort();
    }
    return 0;
}
