// Any bytes read as a result payload give a result that passed the version rule
// or the one refusal, never a crash; an accepted result written again reads
// back equal at no higher version.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/service/editor/wire/codec/result.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::service::editor;
    const auto envelope = read_result_payload(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!envelope) {
        orrin::check(envelope.error().message() == kInvalidTransportPayload, "result refusal has another text");
        return 0;
    }
    const auto bytes = write_result_payload(envelope->result);
    orrin::check(bytes.has_value(), "accepted result does not write");
    const auto again = read_result_payload(*bytes);
    orrin::check(again.has_value() && again->result == envelope->result, "written result does not read equal");
    orrin::check(again->version <= envelope->version, "written result needs a higher version than it was read at");
    return 0;
}
