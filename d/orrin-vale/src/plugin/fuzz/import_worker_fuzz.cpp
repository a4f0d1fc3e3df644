// Any file bytes through the import worker's decoding and checks against a
// fixed baseline: a candidate carrying that baseline or a message, never a
// crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/plugin/view/coordinator/import/preview.hpp"

using namespace orrin::plugin::coordinator::import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Baseline baseline{.document = {3, 1}, .history = 1, .session = 1, .connection = 1, .sound = {5, 1}};
    static const Stages stages{
        .factory = {},
        .choose = {},
        .adopt = {},
        .exposure = [](const orrin::sound_design::SoundDocument&) -> orrin::Result<ExposureCounts, std::string> {
            return ExposureCounts{};
        },
        .open = {}};
    const auto prepared = prepare_bytes(std::string_view(reinterpret_cast<const char*>(data), size), stages, baseline);
    if (prepared ? !(prepared->baseline == baseline) : prepared.error().empty()) std::abort();
    return 0;
}
