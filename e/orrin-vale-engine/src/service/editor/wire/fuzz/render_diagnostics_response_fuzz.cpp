// Any bytes as the reply to a render diagnostics request: a snapshot, the
// unsupported outcome or a refusal, never a crash; an accepted snapshot
// encodes to bytes that decode equal.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::service::editor;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const RenderDiagnosticsReply reply = decode_render_diagnostics_reply(bytes);
    if (const auto* snapshot = std::get_if<CollectedRenderDiagnostics>(&reply)) {
        const auto again = encode_render_diagnostics(*snapshot);
        orrin::check(again.has_value(), "an accepted snapshot encodes");
        const auto decoded = decode_render_diagnostics(*again);
        orrin::check(decoded.has_value() && *decoded == *snapshot, "a snapshot re-encodes equal");
    }
    return 0;
}
