// The effect kinds a user may add as output effects, in the order the
// application lists them, each with its fixed settings, id and label.
#pragma once

#include <string_view>
#include <vector>

#include "orrin/fx/graph/kind.hpp"

namespace orrin::sound_design {

struct EffectKindEntry {
    fx::EffectKind kind;
    std::string_view id;
    std::string_view label;
    friend bool operator==(const EffectKindEntry&, const EffectKindEntry&) = default;
};

// The 30 offered kinds; a new list on every call.
std::vector<EffectKindEntry> effect_kind_catalog();

}  // namespace orrin::sound_design
