/*
 * Picks out the source failure that the shared status marks as current and turns it into a
 * sentence for the user.
 */
#include "orrin/service/playback/engine/diagnostics.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/output/feed.hpp"

namespace orrin::service {

std::optional<synth::SourceDiagnostic> take_current_diagnostic(std::optional<synth::SourceDiagnostic>& held,
                                                               synth::SourceDiagnosticShared& ring) noexcept {
    synth::SourceDiagnostic popped;
    // Pops at most eight entries per call, which bounds the work, and keeps the highest sequence
    // in held across calls. If held is 5 and the status names 7, nothing is returned until 7 has
    // been popped.
    for (int i = 0; i < 8 && ring.ring.pop_one(popped); ++i) {
        if (!held || popped.sequence > held->sequence) held = popped;
    }
    const auto current = synth::current_entry(ring.status.load(std::memory_order_acquire));
    if (!held || !current || *current != held->sequence) return std::nullopt;
    return held;
}

std::string diagnostic_text(const synth::SourceDiagnostic& diagnostic) {
    check(diagnostic.failure.has_value(), "current diagnostic contains a source failure");
    // For example, start 48000 with 128 of 512 frames rendered reports source frame 48128.
    const std::uint64_t frame = saturating_add(diagnostic.start_frame, diagnostic.rendered_frames);
    return "Sound rendering stopped at source frame " + std::to_string(frame) + " after " +
           std::to_string(diagnostic.rendered_frames) + "/" + std::to_string(diagnostic.requested_frames) +
           " frames: " + synth::source_failure_text(*diagnostic.failure);
}

}  // namespace orrin::service
