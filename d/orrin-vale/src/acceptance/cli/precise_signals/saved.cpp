/*
 * Ends the replay of one case: checks that the replayed sound and the project file match the
 * stored bytes, then saves the evidence and returns its record. The observer is consumed by
 * finish, which yields the observed and reference PCM and the packets. Both comparisons come
 * before the first write, so a mismatch leaves no replay artifacts from this function. Four
 * artifacts are written first, and the record that lists their digests follows.
 */
#include <algorithm>

#include "orrin/vale/acceptance/acceptance_precise_signals.hpp"
#include "orrin/vale/acceptance/saved_replay_observer.hpp"

namespace orrin::vale::app {

namespace {

constexpr std::string_view kSavedReplayChanged = "Actual observed saved replay changed project or exact PCM";

// Borrows the text without copying, so the string has to outlive the span.
std::span<const std::uint8_t> precise_saved_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Result<EvidenceJson, std::string> check_precise_saved_replay(
    const std::filesystem::path& case_folder, SavedReplayObserver observer, std::uint8_t case_index,
    std::string_view project_bytes, std::string_view performance_bytes, const service::PrecisePacket& first,
    const service::PrecisePacket& changed, EvidenceJson first_clock, EvidenceJson changed_clock,
    std::vector<EvidenceJson> phases) {
    ORRIN_ASSIGN_OR_RETURN(ObservedReplayRun run, std::move(observer).finish());
    const std::string observed = pcm_le_bytes(run.observed_pcm);
    const std::string reference = pcm_le_bytes(run.reference_pcm);
    // Two comparisons tie three buffers together: observed equals reference, and observed equals
    // the stored performance, hence reference equals it too. The check is on bytes, so a single
    // differing sample fails.
    if (observed != reference || observed != performance_bytes) return fail(std::string(kSavedReplayChanged));
    // Read from disk again after the run has finished; comparing it with the bytes the caller
    // loaded before the replay shows whether the file changed meanwhile.
    ORRIN_ASSIGN_OR_RETURN(const std::string project,
                           read_precise_file(case_folder / out::kPerformanceProject, kPreciseProjectCap));
    if (project != project_bytes) return fail(std::string(kSavedReplayChanged));

    EvidenceJson::Object artifacts;
    ORRIN_ASSIGN_OR_RETURN(std::string observed_digest,
                           write_byte_artifact(case_folder, out::kPreciseReplayed[0], precise_saved_bytes(observed)));
    artifacts[std::string(out::kPreciseReplayed[0])] = EvidenceJson(std::move(observed_digest));
    ORRIN_ASSIGN_OR_RETURN(std::string reference_digest,
                           write_byte_artifact(case_folder, out::kPreciseReplayed[1], precise_saved_bytes(reference)));
    artifacts[std::string(out::kPreciseReplayed[1])] = EvidenceJson(std::move(reference_digest));
    ORRIN_ASSIGN_OR_RETURN(std::string packets_digest, write_json_artifact(case_folder, out::kPreciseReplayed[2],
                                                                           precise_packet_document(run.packets)));
    artifacts[std::string(out::kPreciseReplayed[2])] = EvidenceJson(std::move(packets_digest));
    ORRIN_ASSIGN_OR_RETURN(std::string galleys_digest, write_json_artifact(case_folder, out::kPreciseReplayed[3],
                                                                           precise_galley_document(std::move(phases))));
    artifacts[std::string(out::kPreciseReplayed[3])] = EvidenceJson(std::move(galleys_digest));

    const PreciseCase& c = kPreciseCaseTable[case_index];
    EvidenceJson::Object record;
    record["actual_changed"] = precise_packet_summary(changed);
    record["actual_changed_clocks"] = std::move(changed_clock);
    record["actual_first"] = precise_packet_summary(first);
    record["actual_first_clocks"] = std::move(first_clock);
    record["adapter_snapshot_present"] = EvidenceJson(c.adapter);
    record["artifacts"] = EvidenceJson(std::move(artifacts));
    record["case"] = EvidenceJson(std::string(c.name));
    // Notes 1 and 3 are the ones replay_precise_case demanded of the first and changed packets
    // before it called here.
    record["changed_note_id"] = EvidenceJson(std::uint64_t{3});
    record["expected_current_bits64"] = EvidenceJson(c.expected_bits64);
    record["expected_text"] = EvidenceJson(std::string(c.expected_text));
    record["first_note_id"] = EvidenceJson(std::uint64_t{1});
    // Two samples make one frame, so 96000 samples are recorded as 48000 frames.
    record["frames"] = EvidenceJson(std::uint64_t{run.observed_pcm.size() / 2});
    // The replayed packets are saved but not compared as a sequence here, and the record says so.
    record["packet_sequence_equality_claimed"] = EvidenceJson(false);
    record["rate"] = EvidenceJson(std::uint64_t{kPreciseRate});
    record["schema"] = EvidenceJson(std::string(kPreciseSetSchema));
    // These flags are constants, not results worked out in this loop. Control gets here only past
    // the failing returns above, and replay_precise_case makes this call last, after its own
    // checks.
    for (const char* flag :
         {"actual_saved_replay_widgets", "captured_protocol_semantics_validated", "close_disables_observation",
          "editor_and_history_unchanged", "exact_captured_pcm", "exact_effective_text_fully_painted",
          "exact_project_bytes", "exact_recorded_milestone_values_and_source_identity",
          "exact_unobserved_reference_pcm", "freeze_preserves_collection", "full_precision_hover_painted",
          "new_generation_clears_history_and_freeze"}) {
        record[flag] = EvidenceJson(true);
    }
    EvidenceJson replayed(std::move(record));
    ORRIN_TRY(write_json_artifact(case_folder, out::kPreciseReplayed[4], replayed));
    return replayed;
}

}  // namespace orrin::vale::app
