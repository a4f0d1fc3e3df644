// Reads arbitrary bytes as an effect document. Any input gives a valid
// document or one error; every accepted document writes, reads back to an
// equal document and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/fx/graph/document_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto doc = orrin::fx::effect_document_from_json(bytes);
    if (!doc) {
        if (doc.error().message().empty()) std::abort();
        return 0;
    }
    if (!doc->validate()) std::abort();
    const auto text = orrin::fx::effect_document_to_json(*doc);
    if (!text) std::abort();
    const auto again = orrin::fx::effect_document_from_json(*text);
    if (!again) std::abort();
    const auto text_again = orrin::fx::effect_document_to_json(*again);
    if (!text_again || *text_again != *text) std::abort();
    return 0;
}
