// Reads arbitrary bytes as a sound description. Any input gives a brief or
// one non-empty refusal; a brief's physical and source settings pass their
// own checks again and their JSON forms read back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/sound_design/generation/intent/parse.hpp"
#include "orrin/sound_design/generation/source_intent/language.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::sound_design;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto brief = parse_sound_intent(text);
    if (!brief) {
        if (brief.error().message().empty()) std::abort();
        return 0;
    }
    if (!validate_source_intents(*brief, false, 0)) std::abort();
    if (brief->physical) {
        if (brief->physical->is_empty() || !validate_physical_intent(*brief->physical, false, 0)) std::abort();
        const auto back = physical_intent_from_json(physical_intent_to_json(*brief->physical));
        if (!back || !(*back == *brief->physical)) std::abort();
    }
    const auto sources = source_intents_to_json(brief->sources);
    if (!sources) std::abort();
    const auto back = source_intents_from_json(*sources);
    if (!back || !(*back == brief->sources)) std::abort();
    return 0;
}
