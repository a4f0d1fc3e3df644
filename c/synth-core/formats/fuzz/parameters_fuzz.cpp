// Arbitrary bytes as parameter references of byte documents and as the JSON
// text of a node's parameter store; whatever reads must write back and read
// again to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/parameters_bytes.hpp"
#include "orrin/synth/modular/patch/parameters_json.hpp"
#include "orrin/synth/project/document/bytes.hpp"

using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DocumentCursor cursor(std::span(data, size));
    while (const auto id = read_parameter_id(cursor)) {
        DocumentWriter writer;
        if (write_parameter_id(writer, *id) != WriteStatus::Written) {
            std::abort();
        }
        DocumentCursor again(writer.bytes());
        const auto back = read_parameter_id(again);
        if (!back || back->code_byte() != id->code_byte() || back->index() != id->index() || again.remaining() != 0) {
            std::abort();
        }
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ParameterId::parse(text);
    const auto document = orrin::json::Document::parse(text);
    if (!document) {
        return 0;
    }
    const auto values = read_parameter_values(document->root());
    if (!values) {
        return 0;
    }
    orrin::json::Writer writer(orrin::json::Layout::Compact);
    if (!write_parameter_values(writer, *values)) {
        std::abort();
    }
    const auto written = std::move(writer).finish();
    if (!written) {
        std::abort();  // stored values are finite, so they can always be written
    }
    const auto reread = orrin::json::Document::parse(*written);
    if (!reread) {
        std::abort();
    }
    const auto again = read_parameter_values(reread->root());
    if (!again || *again != *values) {
        std::abort();
    }
    return 0;
}
