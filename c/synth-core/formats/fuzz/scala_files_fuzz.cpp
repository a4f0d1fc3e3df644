// Arbitrary bytes as a Scala scale file and as a keyboard-map file: every
// input is read or refused, and whatever reads writes back to a text that
// reads to the same record and writes the same text again. A scale whose
// description holds a carriage return reads but cannot be written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "orrin/synth/tuning/scala.hpp"

using namespace orrin::synth::tuning;

namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    if (const auto scale = parse_scala_scale(input)) {
        const auto text = write_scala_scale(*scale);
        if (!text) {
            if (scale->name.find('\r') == std::string::npos) std::abort();
        } else {
            const auto back = parse_scala_scale(bytes_of(*text));
            if (!back || !(*back == *scale) || write_scala_scale(*back) != text) std::abort();
        }
    } else if (scale.error().message().empty()) {
        std::abort();
    }

    if (const auto map = parse_scala_keyboard_map(input)) {
        const auto text = to_kbm_text(*map);
        if (!text) std::abort();
        const auto back = parse_scala_keyboard_map(bytes_of(*text));
        if (!back || !(*back == *map) || to_kbm_text(*back) != text) std::abort();
    } else if (map.error().message().empty()) {
        std::abort();
    }
    return 0;
}
