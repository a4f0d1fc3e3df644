// Submit, take and abandon through the controller's private editor interface
// with lengths, capacities and tickets from the input, the controller paired
// with a processor that has its start-up sound. Every call answers one of its
// codes; a take that runs out of room reports the answer's exact length, and
// the same answer then fits a buffer of that length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/editor_transport_fixture.hpp"
#include "orrin/plugin/controller/edit_controller.hpp"
#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/processor/processor.hpp"

namespace {

using namespace orrin;
using namespace orrin::plugin;
using namespace orrin::plugin::editor_fixture;

// Builds a processor and a controller against one host object and joins them. The order matters:
// both are initialized before they are connected, and the private interface is fetched last. Any
// failed step aborts, since no input has been used yet.
struct Paired {
    plugin::testing::HostApplication app;
    ProcessorObject::Block* processor = nullptr;
    vst::IEditController* controller = nullptr;
    controller::IPrivateEditor* editor = nullptr;

    Paired() {
        auto made = create_default_processor();
        auto ec = controller::create_edit_controller();
        if (!made || !ec) std::abort();
        processor = *made;
        controller = *ec;
        auto* context = static_cast<host::FUnknown*>(static_cast<host::IHostApplication*>(&app));
        // The address of a slot in the block's tables serves as the interface pointer: slot 0 is
        // used as the component, slot 3 as the connection point.
        auto* component = reinterpret_cast<host::IComponent*>(&processor->tables[0]);
        if (component->initialize(context) != host::kResultOk) std::abort();
        if (controller->vtbl->initialize(controller, as_abi<vst::FUnknown>(context)) != vst::kResultOk) std::abort();
        void* point = nullptr;
        if (vst::query(controller, vst::iid::IConnectionPoint, &point) != vst::kResultOk) std::abort();
        auto* ours = static_cast<vst::IConnectionPoint*>(point);
        auto* theirs = reinterpret_cast<vst::IConnectionPoint*>(&processor->tables[3]);
        if (theirs->vtbl->connect(theirs, ours) != vst::kResultOk) std::abort();
        if (ours->vtbl->connect(ours, theirs) != vst::kResultOk) std::abort();
        // Gives back the reference the query added. The one behind editor is kept, because the
        // pair lives until the process ends.
        vst::release(ours);
        void* face = nullptr;
        if (vst::query(controller, controller::kPrivateEditorIid, &face) != vst::kResultOk) std::abort();
        editor = static_cast<controller::IPrivateEditor*>(face);
    }
};

Paired& paired() {
    // Built on first use and never deleted, so state left by one input is still there for the
    // next.
    static Paired* p = new Paired();
    return *p;
}

// Input cursor that yields zeros once exhausted: take(4) with only 34 12 left gives 0x1234.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    // At most 8 bytes, little-endian.
    std::uint64_t take(std::size_t bytes) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < bytes && i < 8 && size > 0; ++i, ++data, --size)
            v |= std::uint64_t{*data} << (8 * i);
        return v;
    }
    void skip(std::size_t bytes) {
        bytes = std::min(bytes, size);
        data += bytes;
        size -= bytes;
    }
};

bool known(vst::tresult code) {
    return code == vst::kResultOk || code == vst::kResultFalse || code == vst::kInvalidArgument ||
           code == vst::kOutOfMemory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Paired& p = paired();
    const auto* slots = p.editor->vtbl;
    Reader in{data, size};
    // The ticket of the latest accepted submit; all zeros until there is one.
    std::uint64_t last[3] = {0, 0, 0};
    while (in.size > 0) {
        const auto op = static_cast<std::uint8_t>(in.take(1));
        std::uint64_t ticket[3] = {last[0], last[1], last[2]};
        // The same byte picks the call and the ticket's source: 0x11 is 17, so 17 % 3 = 2
        // abandons, and bit 0x10 reads 24 bytes of ticket. A submit with that bit set consumes
        // them too, without using them.
        if ((op & 0x10) != 0) {
            for (auto& word : ticket) word = in.take(8);
        }
        switch (op % 3) {
            case 0: {
                auto length = static_cast<vst::uint32>(in.take(4));
                std::vector<std::uint8_t> payload;
                // Within the limit, the length is cut to the bytes left, so the pointer covers all
                // of it. Above the limit it is passed unchanged with a null pointer, so the call
                // has to answer without reading a payload.
                if (length <= controller::kPrivatePayloadLimit) {
                    length = static_cast<vst::uint32>(std::min<std::size_t>(length, in.size));
                    payload.assign(in.data, in.data + length);
                    in.skip(length);
                }
                std::uint64_t out[3] = {1, 1, 1};
                const vst::tresult code =
                    slots->submit(p.editor, payload.empty() ? nullptr : payload.data(), length, out);
                if (!known(code)) std::abort();
                if (code == vst::kResultOk) std::memcpy(last, out, sizeof last);
                break;
            }
            case 1: {
                const auto capacity = static_cast<vst::uint32>(in.take(3));
                // Three bytes can ask for almost 16 MiB, but at most 1 MiB is allocated. The call
                // is given the buffer's real size, not the requested one.
                std::vector<std::uint8_t> buffer(std::min<vst::uint32>(capacity, 1u << 20));
                // A negative start value exposes a call that returns without writing the length.
                vst::int32 length = -1;
                const vst::tresult code =
                    slots->take(p.editor, ticket, buffer.data(), static_cast<vst::uint32>(buffer.size()), &length);
                if (!known(code) || length < 0) std::abort();
                // If a 100-byte buffer is too small for a 500-byte answer, the length must be 500,
                // and a second take with the same ticket must succeed with exactly 500. The
                // refused take therefore may not consume the answer.
                if (code == vst::kOutOfMemory) {
                    std::vector<std::uint8_t> exact(static_cast<std::size_t>(length));
                    vst::int32 again = -1;
                    if (slots->take(p.editor, ticket, exact.data(), static_cast<vst::uint32>(exact.size()), &again) !=
                            vst::kResultOk ||
                        again != length)
                        std::abort();
                }
                break;
            }
            default:
                if (!known(slots->abandon(p.editor, ticket))) std::abort();
                break;
        }
    }
    return 0;
}
