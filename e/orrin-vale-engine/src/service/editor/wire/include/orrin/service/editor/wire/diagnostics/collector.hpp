// The processor's window of its newest render faults: the eight newest events
// the audio side queued, oldest first, how many older ones were pushed out,
// and the snapshot one collection gives the editor (with the channel's health
// and the session status read after the drain). Everything is fixed size, so
// a collection copies by value and allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "orrin/base/assert.hpp"
#include "orrin/pcm/waveform/writer/capture.hpp"
#include "orrin/synth_host/runtime/owner/diagnostics.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"

namespace orrin::synth_host {
class Owner;
}

namespace orrin::service::editor {

using synth_host::DrainedRenderDiagnostics;
using synth_host::RenderDiagnosticHealth;
using synth_host::RenderFaultEvent;
using synth_host::SessionRevision;
using synth_host::SessionStatus;

inline constexpr std::size_t kRenderEventSlots = 8;
using RenderEventSlots = std::array<std::optional<RenderFaultEvent>, kRenderEventSlots>;

// Lives as long as the processor object; never reset. The occupied slots are
// exactly the first `retained`, their ordinals strictly increasing.
struct RetainedRenderEvents {
    RenderEventSlots slots{};
    std::uint64_t retained = 0;
    std::uint64_t evicted = 0;  // saturates at 2^64 - 1
    friend bool operator==(const RetainedRenderEvents&, const RetainedRenderEvents&) = default;
};

// The output capture as the request handler found it.
struct OutputScope {
    bool connected = false;
    std::uint64_t dropped = 0;
    std::optional<pcm::CaptureBlock> frame;

    // Samples compare by their bit patterns, so NaN equals itself.
    friend bool operator==(const OutputScope& a, const OutputScope& b) noexcept {
        if (a.connected != b.connected || a.dropped != b.dropped || a.frame.has_value() != b.frame.has_value()) {
            return false;
        }
        return !a.frame || std::memcmp(&*a.frame, &*b.frame, sizeof(pcm::CaptureBlock)) == 0;
    }
};

struct CollectedRenderDiagnostics {
    SessionStatus status;
    RenderDiagnosticHealth health;
    RenderEventSlots events{};
    std::uint64_t retained = 0;
    std::uint64_t evicted = 0;
    std::optional<OutputScope> output_scope;  // the collector leaves it absent
    friend bool operator==(const CollectedRenderDiagnostics&, const CollectedRenderDiagnostics&) = default;
};

// Merges drained events, oldest first, into the window: an event not newer
// than the newest retained one is dropped; a full window lets its oldest go.
// Stops the process when more than 8 are handed in.
void merge_render_events(RetainedRenderEvents& window,
                         std::span<const std::optional<RenderFaultEvent>> drained) noexcept;

// The snapshot of the window after a merge.
CollectedRenderDiagnostics render_diagnostics_snapshot(const RetainedRenderEvents& window, const SessionStatus& status,
                                                       const RenderDiagnosticHealth& health) noexcept;

// One collection: up to 8 events drained from the owner (none while its
// consumer end is busy), the status read after the drain, the merge. `Owner`
// offers `drain_render_diagnostics(span) -> DrainedRenderDiagnostics` and
// `read_session_status() -> SessionStatus`, as the host runtime's owner does.
// Never fails; the caller holds the host diagnostic lock.
template <class Owner>
CollectedRenderDiagnostics collect_render_diagnostics(RetainedRenderEvents& window, Owner& owner) noexcept {
    RenderEventSlots scratch{};
    const DrainedRenderDiagnostics drained = owner.drain_render_diagnostics(std::span(scratch));
    orrin::check(drained.moved <= kRenderEventSlots, "render diagnostic drain moved more than its capacity");
    const SessionStatus status = owner.read_session_status();
    merge_render_events(window, std::span<const std::optional<RenderFaultEvent>>(scratch.data(), drained.moved));
    return render_diagnostics_snapshot(window, status, drained.health);
}

// The processor's collection from its host runtime owner.
CollectedRenderDiagnostics collect_render_diagnostics(RetainedRenderEvents& window, synth_host::Owner& owner) noexcept;

}  // namespace orrin::service::editor
