// Any bytes read as a live-signal request give a request or one of the two
// refusals, never a crash; an accepted request encodes and reads back equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/service/editor/wire/codec/signals.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::service::editor;
    const auto request = decode_signals_request(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!request) {
        const auto text = request.error().message();
        orrin::check(text == kInvalidTransportPayload || text == kInvalidObservationSelection,
                     "signals request refusal has another text");
        return 0;
    }
    const auto bytes = encode_signals_request(*request);
    orrin::check(bytes.has_value(), "accepted signals request does not encode");
    const auto again = decode_signals_request(*bytes);
    orrin::check(again.has_value() && *again == *request, "encoded signals request does not read equal");
    return 0;
}
