// Any bytes read as a frame give a frame or the one refusal, never a crash; a
// frame read back from its own encoding is the same frame.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/service/editor/wire/frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::service::editor;
    const auto frame = decode_frame(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!frame) {
        orrin::check(frame.error().message() == kInvalidTransportPayload, "frame refusal has another text");
        return 0;
    }
    const auto bytes = encode_frame(*frame);
    orrin::check(bytes.has_value(), "decoded frame does not encode");
    const auto again = decode_frame(*bytes);
    orrin::check(again.has_value() && *again == *frame, "encoded frame does not decode equal");
    return 0;
}
