// Any bytes read as a request payload give a request that passed the version
// rule or the one refusal, never a crash; an accepted request written again
// reads back equal at its required version.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::service::editor;
    const auto envelope = read_request_payload(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!envelope) {
        orrin::check(envelope.error().message() == kInvalidTransportPayload, "request refusal has another text");
        return 0;
    }
    const auto bytes = write_request_payload(envelope->request);
    orrin::check(bytes.has_value(), "accepted request does not write");
    const auto again = read_request_payload(*bytes);
    orrin::check(again.has_value() && again->request == envelope->request, "written request does not read equal");
    orrin::check(again->version <= envelope->version, "written request needs a higher version than it was read at");
    return 0;
}
