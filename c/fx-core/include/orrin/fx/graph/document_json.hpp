// The canonical JSON text of effect documents. The writer emits compact JSON
// with keys in field order and numbers in their shortest exact form, so one
// document always gives the same bytes; the reader also takes keys in any
// order, whitespace, unit-object kinds and modes, and records as arrays.
// Both directions validate (compile_effect_graph): no invalid document is
// written or returned.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"

namespace orrin::fx {

// Longest text either direction accepts.
inline constexpr std::size_t kMaxEffectDocumentBytes = 1'048'576;

Result<std::string, EffectGraphError> effect_document_to_json(const EffectDocument& document);
// A JSON problem is `Invalid` with the reader's description followed by
// " at line L column C".
Result<EffectDocument, EffectGraphError> effect_document_from_json(std::string_view text);

}  // namespace orrin::fx
