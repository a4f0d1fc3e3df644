// Reads arbitrary bytes as a preset file. Any input gives one error or a
// document; a document that writes reads back to the same digest, metadata
// and recipe texts, and writing that again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orrin/sound_design/preset/document/codec.hpp"

namespace {

using orrin::sound_design::PresetDocument;

const std::string* recipe_text(const PresetDocument& d) {
    return d.recipe() ? d.recipe()->recipe.text_form() : nullptr;
}

bool same_texts(const std::string* a, const std::string* b) { return a == nullptr ? b == nullptr : b && *a == *b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::sound_design;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto document = decode_preset(bytes);
    if (!document) {
        if (document.error().message().empty()) std::abort();
        return 0;
    }
    const auto written = encode_preset(*document);
    if (!written) return 0;
    const auto again = decode_preset(*written);
    if (!again) std::abort();
    if (again->sound().digest() != document->sound().digest() || again->metadata() != document->metadata()) {
        std::abort();
    }
    if (!same_texts(recipe_text(*again), recipe_text(*document))) std::abort();
    if (!same_texts(again->creation() ? again->creation()->text_form() : nullptr,
                    document->creation() ? document->creation()->text_form() : nullptr)) {
        std::abort();
    }
    const auto rewritten = encode_preset(*again);
    if (!rewritten || *rewritten != *written) std::abort();
    return 0;
}
