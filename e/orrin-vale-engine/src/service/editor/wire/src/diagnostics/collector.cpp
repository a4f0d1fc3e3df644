/*
 * Keeps a bounded window of recent render fault events and packs it with status and health into a
 * diagnostics snapshot. Filled slots sit at the front in rising ordinal order, retained counts
 * them, and evicted counts those pushed out. A snapshot built directly from the window starts
 * without an output scope.
 */
#include "orrin/service/editor/wire/diagnostics/collector.hpp"

#include <limits>

#include "orrin/synth_host/runtime/owner/owner.hpp"

namespace orrin::service::editor {

void merge_render_events(RetainedRenderEvents& window,
                         std::span<const std::optional<RenderFaultEvent>> drained) noexcept {
    orrin::check(drained.size() <= kRenderEventSlots, "render diagnostic drain moved more than its capacity");
    for (const std::optional<RenderFaultEvent>& event : drained) {
        if (!event) continue;
        std::optional<std::uint64_t> newest;
        for (std::uint64_t slot = window.retained; slot > 0; --slot) {
            if (const auto& held = window.slots[slot - 1]) {
                newest = held->ordinal;
                break;
            }
        }
        // Skips repeats and late arrivals, which keeps ordinals strictly rising: with 7 held last,
        // 5 and 7 are dropped and 8 is added.
        if (newest && *newest >= event->ordinal) continue;
        // A full window shifts left by one and loses its oldest event.
        if (window.retained == kRenderEventSlots) {
            for (std::size_t slot = 1; slot < kRenderEventSlots; ++slot) window.slots[slot - 1] = window.slots[slot];
            window.slots[kRenderEventSlots - 1].reset();
            // The count stops at its maximum instead of wrapping to 0.
            if (window.evicted != std::numeric_limits<std::uint64_t>::max()) ++window.evicted;
            window.retained = kRenderEventSlots - 1;
        }
        window.slots[window.retained] = *event;
        ++window.retained;
    }
}

CollectedRenderDiagnostics render_diagnostics_snapshot(const RetainedRenderEvents& window, const SessionStatus& status,
                                                       const RenderDiagnosticHealth& health) noexcept {
    return {status, health, window.slots, window.retained, window.evicted, std::nullopt};
}

CollectedRenderDiagnostics collect_render_diagnostics(RetainedRenderEvents& window, synth_host::Owner& owner) noexcept {
    return collect_render_diagnostics<synth_host::Owner>(window, owner);
}

}  // namespace orrin::service::editor
