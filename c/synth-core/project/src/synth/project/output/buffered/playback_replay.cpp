/*
 * Adapts ProjectPlayback to the BufferedReplay interface and offers the entry point that goes from
 * a project to a running output. Progress, take length, offline preparation and observation are
 * forwarded to the playback or to the replay inside it. Control payloads arrive as a base type and
 * are narrowed here before admission.
 */
#include "orrin/synth/project/output/buffered/playback_replay.hpp"

#include "orrin/synth/project/replay/controls/control_revision.hpp"

namespace orrin::synth {

ReplayProgress PlaybackReplay::progress() const {
    const PlaybackProgress& p = *playback_.progress();
    return {p.position.load(), p.finished.load() != 0, p.status.load()};
}

std::uint64_t PlaybackReplay::take_frames() const { return playback_.replay().take().metadata().end_frame; }

Status<OfflineExecutionError> PlaybackReplay::prepare_offline(std::uint64_t workers) {
    ORRIN_TRY(playback_.replay().prepare_offline(static_cast<std::size_t>(workers)));
    return {};
}

Result<ObservationClient, ObservationError> PlaybackReplay::attach_observation(std::uint64_t packets,
                                                                               std::uint64_t interval_us) {
    return playback_.replay().attach_observation(packets, interval_us);
}

// Ownership comes back to the caller with a refusal. A null payload or one of another type fails
// the cast and is returned untouched; otherwise release() hands the same object to a typed
// pointer, so exactly one owner exists at each step.
ControlAdmission PlaybackReplay::admit(std::unique_ptr<ControlPayload> revision) {
    auto* typed = dynamic_cast<ControlRevision*>(revision.get());
    if (typed == nullptr) return {ControlRevisionError::UnavailableControl, std::move(revision)};
    revision.release();
    auto admission = ControlRevision::admit(playback_.replay(), std::unique_ptr<ControlRevision>(typed));
    return {admission.refusal, std::move(admission.revision)};
}

Result<RenderAheadOutput, PerformanceProjectError> open_project_output(
    PerformanceProject project, std::uint32_t sample_rate, std::uint64_t command_slots, const RenderAheadConfig& config,
    const ObservationRequest& observe, bool with_controls, const ReplayServices& services,
    std::chrono::nanoseconds start_limit, StreamIdentity stream) {
    // open_replay repeats both checks, but running them here refuses bad settings before the
    // project is moved and a playback is built.
    ORRIN_TRY(validate_observation(observe));
    ORRIN_TRY_WITH(config.validate(), PerformanceProjectError::background);
    ORRIN_ASSIGN_OR_RETURN(auto playback, ProjectPlayback::create(std::move(project), sample_rate, config.block_frames,
                                                                  command_slots, services, stream));
    return RenderAheadOutput::open_replay(std::make_unique<PlaybackReplay>(std::move(playback)), config, observe,
                                          with_controls, start_limit);
}

}  // namespace orrin::synth
