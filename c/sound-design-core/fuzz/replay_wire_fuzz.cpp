// Reads arbitrary bytes as a replay record and decodes what reads. Any input
// gives one error or a record; a record writes and reads back equal, and
// decoding it gives a sound or one error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "orrin/sound_design/variation/replay/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::sound_design;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto wire = read_replay_wire(bytes);
    if (!wire) {
        if (wire.error().message().empty()) std::abort();
        return 0;
    }
    const auto again = read_replay_wire(wire->to_json());
    if (!again || *again != *wire) std::abort();
    const auto decoded = decode_replay(*wire, std::nullopt, orrin::dsp::kEngineResourceLimits);
    if (!decoded && decoded.error().message().empty()) std::abort();
    return 0;
}
