// Arbitrary bytes as a tempo automation document and as an effects setup:
// whatever reads must write, and the written text must read back to the same
// record and write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "orrin/synth/effect/setup_json.hpp"
#include "orrin/synth/tempo/automation_json.hpp"

using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto tempo = decode_tempo_automation(std::span(data, size))) {
        const auto bytes = encode_tempo_automation(*tempo);
        if (!bytes) std::abort();
        const auto back = decode_tempo_automation(*bytes);
        if (!back || !(*back == *tempo) || encode_tempo_automation(*back) != bytes) std::abort();
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto setup = effects_setup_from_json(text)) {
        const auto written = effects_setup_to_json(*setup);
        if (!written) std::abort();
        const auto back = effects_setup_from_json(*written);
        if (!back || back->buses.size() != setup->buses.size()) std::abort();
        for (std::size_t i = 0; i < back->buses.size(); ++i) {
            if (!(back->buses[i].bus == setup->buses[i].bus)) std::abort();
        }
        const auto rewritten = effects_setup_to_json(*back);
        if (!rewritten || *rewritten != *written) std::abort();
    }
    return 0;
}
