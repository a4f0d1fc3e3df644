// The version of a JSON document, read before the whole document is decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/json/error.hpp"

namespace orrin::service::editor {

// Only the top-level "version" (other keys skipped; a second one is the
// reader's duplicate error), or a sequence's first element.
Result<std::optional<std::uint32_t>, json::Error> read_document_version(std::string_view bytes);

}  // namespace orrin::service::editor
