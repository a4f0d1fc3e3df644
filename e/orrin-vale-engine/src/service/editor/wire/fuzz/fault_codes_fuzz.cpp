// Any JSON as each fault detail code: read, written and read again equal;
// the written text reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"

namespace {

using namespace orrin::service::editor;
namespace json = orrin::json;

// The entry point parses the input once and hands the same root to round_trip with six pairs of
// reader and writer. A reader that refuses the value ends its trip quietly, since JSON of one
// shape need not suit the other codes. Once a reader has accepted, every later step must succeed,
// and a failure there trips a check. The comparison is between read values, so input with other
// spacing than the compact writer's still passes.
template <class Read, class Write>
void round_trip(const json::Value& value, Read&& read, Write&& write) {
    const auto first = read(value);
    if (!first) return;
    json::Writer w(json::Layout::Compact);
    write(w, *first);
    const auto text = std::move(w).finish();
    orrin::check(text.has_value(), "a read code writes");
    const auto document = json::Document::parse(*text);
    orrin::check(document.has_value(), "the written code parses");
    const auto again = read(document->root());
    orrin::check(again.has_value() && *again == *first, "the code reads back equal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = json::Document::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    // Input that is not JSON is an ordinary outcome here, so the run ends without a check.
    if (!document) return 0;
    // The document stays in scope through all six trips, so the root taken from it remains usable
    // for each.
    const json::Value root = document->root();
    round_trip(root, diagnostics::read_enclosure_failure, diagnostics::write_enclosure_failure);
    round_trip(root, diagnostics::read_preparation_failure, diagnostics::write_preparation_failure);
    round_trip(root, diagnostics::read_trajectory_stage, diagnostics::write_trajectory_stage);
    round_trip(root, diagnostics::read_return_point, diagnostics::write_return_point);
    round_trip(root, diagnostics::read_evaluation_point, diagnostics::write_evaluation_point);
    round_trip(root, diagnostics::read_fault_cause, diagnostics::write_fault_cause);
    return 0;
}
