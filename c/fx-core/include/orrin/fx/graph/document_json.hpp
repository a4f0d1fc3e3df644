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

namespace orrin::json {
class Value;
class Writer;
}  // namespace orrin::json

namespace orrin::fx {

// Longest text either direction accepts.
inline constexpr std::size_t kMaxEffectDocumentBytes = 1'048'576;

Result<std::string, EffectGraphError> effect_document_to_json(const EffectDocument& document);
// A JSON problem is `Invalid` with the reader's description followed by
// " at line L column C".
Result<EffectDocument, EffectGraphError> effect_document_from_json(std::string_view text);

// The same document nested in another JSON document (the host state holds
// one): read from the value's own text, so positions count from its start;
// written as the compact text above into the caller's writer.
Result<EffectDocument, EffectGraphError> read_effect_document(const json::Value& value);
Status<EffectGraphError> write_effect_document(json::Writer& writer, const EffectDocument& document);

}  // namespace orrin::fx
