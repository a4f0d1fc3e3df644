// What a description gives, as one text for table-driven tests.
#pragma once

#include <string>
#include <string_view>

#include "orrin/sound_design/generation/intent/parse.hpp"

namespace orrin::sound_design::testing {

// The refusal's text, or "<accepted>".
inline std::string refusal(std::string_view description) {
    const auto brief = parse_sound_intent(description);
    return brief ? std::string("<accepted>") : brief.error().message();
}

}  // namespace orrin::sound_design::testing
