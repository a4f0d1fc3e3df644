// The modular patch document: one JSON text holding a whole modular sound.
//
// `parse_patch_json` reads it strictly (size cap, exact keys, nothing after the
// value), checks what the document's schema version admits and returns it with
// versions 1..=26 re-stamped as 27. `patch_to_json` writes the pretty form with
// the keys in field order, leaving out fields that hold their default where the
// format allows it; reading that text gives an equal patch.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::json {
class Writer;
}

namespace orrin::synth {

// Reads one document. Failures: Invalid "document exceeds 64 MiB" (nothing is
// parsed), Json for anything the reader refuses (with line and column), Invalid
// with the rule's text for content the schema version or the precision rules
// do not admit, Invalid "unsupported schema {}" for a version outside 1..=46.
std::expected<Patch, PatchError> parse_patch_json(std::string_view bytes);

// The document as a value inside another JSON document (the host state nests
// it), with the same keys, gates and limits as a file: a value whose text
// exceeds 64 MiB is refused before it is read, and so is a patch whose text in
// the caller's writer would exceed it (the writer then holds a partial value).
std::expected<Patch, PatchError> read_patch(const json::Value& value);
std::expected<void, PatchError> write_patch(json::Writer& writer, const Patch& patch);

// Writes the document; Invalid "document exceeds 64 MiB" when the text would
// be longer than the cap, Json when a value cannot be written.
std::expected<std::string, PatchError> patch_to_json(const Patch& patch);

}  // namespace orrin::synth
