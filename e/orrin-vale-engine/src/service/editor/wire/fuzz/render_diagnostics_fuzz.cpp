// Arbitrary payload JSON through the render diagnostics decoder and then the
// snapshot check: never a crash, and a snapshot the decoder accepts satisfies
// every rule of the check (run again here) and keeps its window's shape.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/service/editor/wire/diagnostics/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::service::editor;
    const auto snapshot = decode_render_diagnostics(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!snapshot) {
        const auto& error = snapshot.error();
        orrin::check(
            error.kind() == EditorSessionError::Kind::Host || error.message() == kInvalidRenderDiagnosticPayload,
            "a refusal with its text");
        return 0;
    }
    orrin::check(check_render_diagnostic_snapshot(*snapshot).has_value(), "an accepted snapshot passes the check");
    orrin::check(snapshot->retained <= kRenderEventSlots && snapshot->output_scope.has_value(), "window and scope");
    std::uint64_t previous = 0;
    for (std::size_t slot = 0; slot < snapshot->retained; ++slot) {
        const auto& event = snapshot->events[slot];
        orrin::check(event && event->fault && event->ordinal > previous, "occupied slots in ordinal order");
        orrin::check(event->fault->offset == event->completed && event->completed < event->requested,
                     "a fault inside its block");
        previous = event->ordinal;
    }
    if (const auto* active = active_render_event(*snapshot)) {
        orrin::check(active->ordinal == snapshot->health.ordinal && snapshot->health.active, "the active event");
    }
    return 0;
}
