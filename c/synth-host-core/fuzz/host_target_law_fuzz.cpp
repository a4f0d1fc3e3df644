// Reads arbitrary bytes as a host target, a normalization law, an allocation
// history and a retired binding. Each read gives a record or one error with
// its text; a record writes and reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth_host/state/normalization_law_json.hpp"
#include "orrin/synth_host/state/records_json.hpp"
#include "orrin/synth_host/state/target_json.hpp"

namespace {

using namespace orrin::synth_host;
namespace json = orrin::json;

template <class T, class Read, class Write>
void round_trip(const json::Value& value, Read read, Write write) {
    const auto first = read(value);
    if (!first) {
        if (first.error().text().empty()) std::abort();
        return;
    }
    json::Writer writer(json::Layout::Compact);
    if (!write(writer, *first)) return;  // an indexed parameter past its bound
    const auto text = std::move(writer).finish();
    if (!text) std::abort();
    const auto document = json::Document::parse(*text);
    if (!document) std::abort();
    const auto again = read(document->root());
    if (!again || !(*again == *first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto document = json::Document::parse(bytes);
    if (!document) return 0;
    const json::Value root = document->root();
    round_trip<HostTarget>(root, read_host_target, write_host_target);
    round_trip<NormalizationLaw>(root, read_normalization_law, [](json::Writer& w, const NormalizationLaw& law) {
        write_normalization_law(w, law);
        return true;
    });
    round_trip<AllocationHistory>(root, read_allocation_history, [](json::Writer& w, const AllocationHistory& history) {
        write_allocation_history(w, history);
        return true;
    });
    round_trip<RetiredBinding>(root, read_retired_binding, write_retired_binding);
    return 0;
}
