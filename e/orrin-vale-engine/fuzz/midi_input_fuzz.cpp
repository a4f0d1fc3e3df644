// Any script of packets (bytes, device timestamps, arrival offsets), polls
// with any limit and instant, connects and disconnects ends in scheduled
// messages, drops or disconnections with their status texts, never a crash.
#include <cstddef>
#include <cstdint>

#include "midi_input_script.hpp"
#include "orrin/base/assert.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = orrin::service::script::run(data, size);
    orrin::check(broken.empty(), broken);
    return 0;
}
