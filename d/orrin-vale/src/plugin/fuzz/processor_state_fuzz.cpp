// Arbitrary state streams through the processor's setState, with the host's
// read faults chosen by the first bytes: every input gets one of the three
// answers, and a getState afterwards always gives a state that decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "host_fixtures.hpp"
#include "orrin/plugin/processor/processor.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace {

using namespace orrin;
using namespace orrin::plugin;
namespace host = orrin::plugin::testing::host;

host::IComponent* processor() {
    static ProcessorObject::Block* block = [] {
        auto made = create_default_processor();
        if (!made) std::abort();
        return made.value();
    }();
    return reinterpret_cast<host::IComponent*>(&block->tables[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    testing::MemoryStream stream(std::vector<std::uint8_t>(data + 3, data + size), fuzz::stream_faults(data));
    host::IComponent* component = processor();
    const host::tresult result = component->setState(&stream);
    if (result != host::kResultOk && result != host::kResultFalse && result != host::kInvalidArgument) std::abort();

    testing::MemoryStream saved;
    if (component->getState(&saved) != host::kResultOk) std::abort();
    const std::vector<std::uint8_t>& bytes = saved.bytes();
    if (bytes.size() < 4) std::abort();
    const std::uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    if (length != bytes.size() - 4) std::abort();
    const std::string_view json(reinterpret_cast<const char*>(bytes.data()) + 4, length);
    if (!synth_host::parse_host_state(json)) std::abort();
    return 0;
}
