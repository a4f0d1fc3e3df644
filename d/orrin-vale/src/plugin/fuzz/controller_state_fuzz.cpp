// Arbitrary state streams through the edit controller's setComponentState
// (framing, parse, preparation against its program, adoption) and its own
// setState, with the host's read faults chosen by the first bytes, as in the
// processor's state target. Every call answers one of its codes; the model
// then holds a document that writes and reads back, that same document is
// adopted again, and the host is told of a restart only for an adopted one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host_fixtures.hpp"
#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/testing/host_abi.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace {

using namespace orrin;
using namespace orrin::plugin;
namespace host = orrin::plugin::testing::host;
using testing::HandlerCall;

struct Held {
    vst::IEditController* raw = nullptr;
    host::IEditController* ec = nullptr;
    testing::RecordingHandler handler;

    Held() {
        auto made = controller::create_edit_controller();
        if (!made) std::abort();
        raw = *made;
        ec = reinterpret_cast<host::IEditController*>(raw);
        if (ec->initialize(nullptr) != host::kResultOk) std::abort();
        ec->setComponentHandler(&handler);
    }
    controller::ControllerShared& shared() const { return *controller::controller_shared(raw); }
    std::string document() const {
        auto model = shared().model.lock();
        if (!model) std::abort();
        auto written = (*model)->state.write_json();
        if (!written) std::abort();
        return std::move(*written);
    }
};

Held& held() {
    static Held* h = new Held();
    return *h;
}

std::size_t restarts(const testing::RecordingHandler& handler) {
    std::size_t n = 0;
    for (const HandlerCall& call : handler.calls) n += call.kind == HandlerCall::Kind::restart ? 1 : 0;
    return n;
}

bool known(host::tresult code) {
    return code == host::kResultOk || code == host::kResultFalse || code == host::kInvalidArgument;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    Held& h = held();
    testing::MemoryStream stream(std::vector<std::uint8_t>(data + 3, data + size), fuzz::stream_faults(data));
    h.handler.calls.clear();
    // The controller's own five bytes take another path: one input in 64.
    if ((data[0] & 0xC0) == 0xC0 && (data[2] & 0x70) == 0x70) {
        if (!known(h.ec->setState(&stream))) std::abort();
        if (!h.handler.calls.empty()) std::abort();
        return 0;
    }
    const host::tresult code = h.ec->setComponentState(&stream);
    if (!known(code)) std::abort();
    if (restarts(h.handler) != (code == host::kResultOk ? 1u : 0u)) std::abort();

    const std::string document = h.document();
    if (!synth_host::parse_host_state(document)) std::abort();
    testing::MemoryStream again(fuzz::framed(document));
    if (h.ec->setComponentState(&again) != host::kResultOk) std::abort();
    if (h.document() != document) std::abort();
    return 0;
}
