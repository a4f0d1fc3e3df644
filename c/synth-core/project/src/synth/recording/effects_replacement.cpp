/*
 * Prepares an effects replacement and stores its setup with the recording writer, then ties the
 * two together so that the prepared value carries the stored entry's recording identity, index and
 * applied flag. recorded_replacement builds that tie from a snapshot entry.
 */
#include "orrin/synth/recording/effects_replacement.hpp"

namespace orrin::synth {

RecordedReplacement recorded_replacement(const std::shared_ptr<ReplacementSnapshot>& entry) {
    // Aliasing: the flag shares the entry's ownership, so the store does not
    // prune it while the prepared value is alive.
    return {std::shared_ptr<std::atomic<bool>>(entry, &entry->applied), entry->recording, entry->index};
}

Result<std::unique_ptr<PreparedEffects>, ReplacementRecordingError> prepare_and_install(const EffectsHandoff& handle,
                                                                                        const EffectGraphs& graphs,
                                                                                        const EffectsSetup& setup,
                                                                                        RecordingWriter& recording) {
    ORRIN_ASSIGN_OR_RETURN_WITH(auto prepared, handle.prepare_replacement(graphs, setup),
                                ReplacementRecordingError::effects);
    // Recording comes after preparation, so a setup that fails to prepare leaves no entry with the
    // writer.
    ORRIN_ASSIGN_OR_RETURN(auto entry, recording.record_effects(setup, handle.shared()->sample_rate, &graphs));
    prepared->attach(recorded_replacement(entry));
    return prepared;
}

}  // namespace orrin::synth
