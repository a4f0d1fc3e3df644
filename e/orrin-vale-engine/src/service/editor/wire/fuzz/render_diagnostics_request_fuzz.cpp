// Any bytes as a render diagnostics request: a version or the payload
// refusal, never a crash; only version 5 is a render diagnostics request, and
// the request written back is the one constant text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::service::editor;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto version = read_render_diagnostics_request(bytes);
    if (!version) {
        orrin::check(version.error().message() == kInvalidRenderDiagnosticPayload, "the payload refusal");
    }
    const bool recognised = is_render_diagnostics_request(bytes);
    orrin::check(recognised == (version && *version == kRenderDiagnosticsVersion), "recognised by its version");
    if (recognised) {
        const auto written = write_render_diagnostics_request(diagnostics::Request{*version});
        orrin::check(written && *written == kRenderDiagnosticsRequestText, "the constant request");
    }
    return 0;
}
