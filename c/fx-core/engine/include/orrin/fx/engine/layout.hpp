// The routing layout the engine compares to tell whether a running graph can
// take another document's state: ids, kind bytes, structural field bits and
// connections, without the parameter values.
#pragma once

#include <optional>

#include "orrin/fx/graph/document.hpp"
#include "orrin/synth/engine/effects/runtime.hpp"

namespace orrin::fx {

synth::EffectGraphLayout effect_graph_layout(const EffectDocument& document);

// The kind a layout node names; none for a kind byte or field outside this library's.
std::optional<EffectKind> effect_layout_node_kind(const synth::EffectNodeLayout& node) noexcept;

}  // namespace orrin::fx
