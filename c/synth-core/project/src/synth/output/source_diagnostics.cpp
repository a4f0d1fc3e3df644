/*
 * Carries render failures from the renderer to a reader through a shared ring and one status word,
 * and turns them into text. publish writes the entry first and the word second; failing decodes
 * that word.
 */
#include "orrin/synth/output/source_diagnostics.hpp"

#include "orrin/synth/output/feed.hpp"

namespace orrin::synth {

std::pair<SourceDiagnosticRing, std::shared_ptr<SourceDiagnosticShared>> SourceDiagnosticRing::create() {
    auto shared = std::make_shared<SourceDiagnosticShared>(kCapacity);
    // Copied before the move below, so both sides own the same shared state.
    auto reader = shared;
    return {SourceDiagnosticRing(std::move(shared)), std::move(reader)};
}

// An entry is numbered count_ + 1, and count_ grows only after the push succeeds: with count_ at 0
// the first entry gets number 1. A failed push closes the ring for good: status becomes -1 and
// later calls return at once.
void SourceDiagnosticRing::publish(std::uint64_t start_frame, std::uint64_t requested_frames,
                                   const RenderOutcome& outcome) noexcept {
    SourceDiagnosticShared& shared = *shared_;
    if (closed_) return;
    if (!outcome.observation) {
        // A complete render without an observation settles the current count; an incomplete one
        // leaves the word as it was.
        if (outcome.complete) shared.status.store(settled_word(count_), std::memory_order_release);
        return;
    }
    const StagedObservation& seen = *outcome.observation;
    const SourceDiagnostic diagnostic{SourceFailure{seen.track, seen.generation, seen.frame, seen.record},
                                      outcome.completed_host_frames, count_ + 1, start_frame, requested_frames};
    if (!shared.ring.push_one(diagnostic)) {
        closed_ = true;
        shared.status.store(-1, std::memory_order_release);
        return;
    }
    ++count_;
    shared.status.store(current_word(count_), std::memory_order_release);
}

bool SourceDiagnosticRing::failing() const noexcept {
    return current_entry(shared_->status.load(std::memory_order_relaxed)).has_value();
}

std::string staged_report_text(const StagedReport& report) {
    if (report.code == StagedReport::kNonFinite) return "non-finite staged frame";
    if (report.code == StagedReport::kSaturated) return "staged statistics saturated";
    return "staged report kind " + std::to_string(report.kind) + " code " + std::to_string(report.code);
}

std::string source_failure_text(const SourceFailure& failure) {
    return "track " + std::to_string(failure.track) + " generation " + std::to_string(failure.generation) +
           " at host offset " + std::to_string(failure.host_offset) + ": " + staged_report_text(failure.error);
}

}  // namespace orrin::synth
