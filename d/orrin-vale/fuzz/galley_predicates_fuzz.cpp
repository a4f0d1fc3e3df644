// Any bytes json-core reads as a document: the galley predicates answer for
// its root and, where the root is an object, for its "galleys" and
// "reference" members, without stopping.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "orrin/json/document.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin;
    auto document = json::Document::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!document) return 0;
    const json::Value root = document->root();
    json::Value galleys = root;
    json::Value reference = root;
    if (root.is_object()) {
        if (auto g = root.find("galleys")) galleys = *g;
        if (auto r = root.find("reference")) reference = *r;
    }
    std::string_view prefix;
    if (reference.is_object()) {
        if (auto t = reference.find("text"); t && t->is_string()) prefix = t->string();
    }
    (void)vale::app::visible_galley_with_prefix(galleys, prefix);
    for (std::uint8_t c = 0; c <= 4; ++c) (void)vale::app::visible_galley_with_bits(galleys, c);
    std::vector<json::Value> entries;
    if (galleys.is_array()) {
        for (const json::Value entry : galleys.elements()) entries.push_back(entry);
    }
    (void)vale::app::galley_token_differs(entries, reference);
    return 0;
}
