// Reads arbitrary bytes as a physical intent and as a list of source intents.
// Each gives a record or one error; a record writes, reads back equal (NaN
// values aside, which null stands for) and writes the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orrin/sound_design/generation/physical/intent.hpp"
#include "orrin/sound_design/generation/source_intent/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::sound_design;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto physical = physical_intent_from_json(text)) {
        const std::string once = physical_intent_to_json(*physical);
        const auto back = physical_intent_from_json(once);
        if (!back || physical_intent_to_json(*back) != once) std::abort();
    } else if (physical.error().message().empty()) {
        std::abort();
    }
    if (const auto sources = source_intents_from_json(text)) {
        // The reader admits only indexed names within their bound, so the write succeeds.
        const auto once = source_intents_to_json(*sources);
        if (!once) std::abort();
        const auto back = source_intents_from_json(*once);
        if (!back) std::abort();
        const auto twice = source_intents_to_json(*back);
        if (!twice || *twice != *once) std::abort();
    } else if (sources.error().message().empty()) {
        std::abort();
    }
    return 0;
}
