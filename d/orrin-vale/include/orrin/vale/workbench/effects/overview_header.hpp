// The heading line above the output effects: the title and how many effects
// the document holds and how they are routed.
#pragma once

#include <cstdint>
#include <string>

#include "orrin/base/function_ref.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::workbench {

inline constexpr float kEffectsHeaderHeight = 24.0f;

struct EffectsCount {
    std::uint64_t count = 0;  // the nodes less the input, never below 0
    bool custom = false;      // no serial chain
    friend bool operator==(const EffectsCount&, const EffectsCount&) = default;
};
EffectsCount effects_count(const fx::EffectDocument& document);

// "{count} effect · stereo" and its three siblings, from the key catalog,
// into `out` (which keeps its storage).
void effects_count_text_into(std::string& out, const ulvar::kit::Catalog& keys, EffectsCount count);

// "Output effects" (recorded "effects-overview"), a middle dot and the count
// with its hover help, then `beside` when given, in a 24-point row.
void effects_overview_header(ulvar::gui::Ui& ui, const fx::EffectDocument& document, NamedElementList& elements,
                             const FunctionRef<void(ulvar::gui::Ui&)>* beside = nullptr);

}  // namespace orrin::vale::workbench
