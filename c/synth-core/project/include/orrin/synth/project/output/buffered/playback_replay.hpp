// A project playback as the buffered output's replay.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "orrin/synth/project/output/buffered/output.hpp"
#include "orrin/synth/project/playback/playback.hpp"

namespace orrin::synth {

// Observation and control revisions go to the graph replay: its tap is
// served after every block, and revisions are admitted between blocks (a
// payload that is not a control revision is handed back with code 4).
class PlaybackReplay final : public BufferedReplay {
public:
    explicit PlaybackReplay(ProjectPlayback playback) : playback_(std::move(playback)) {}

    void fill(std::span<float> left, std::span<float> right) override { playback_.fill(left, right); }
    ReplayProgress progress() const override;
    std::uint64_t take_frames() const override;
    std::uint32_t sample_rate() const override { return playback_.progress()->sample_rate.load(); }
    Status<OfflineExecutionError> prepare_offline(std::uint64_t workers) override;
    OfflineDemand offline_demand() const override { return playback_.replay().engine().offline_demand(); }
    Result<ObservationClient, ObservationError> attach_observation(std::uint64_t packets,
                                                                   std::uint64_t interval_us) override;
    OwnerReceipt owner_receipt() const override { return playback_.replay().saved_source(); }
    ControlAdmission admit(std::unique_ptr<ControlPayload> revision) override;

    const ProjectPlayback& playback() const noexcept { return playback_; }

private:
    ProjectPlayback playback_;
};

// Plays `project` to the device: the observation request and the
// configuration are checked first, then the playback is built with
// `command_slots` for blocks of `block_frames` (bound to `stream` when one is
// given), then the output is opened.
Result<RenderAheadOutput, PerformanceProjectError> open_project_output(
    PerformanceProject project, std::uint32_t sample_rate, std::uint64_t command_slots, const RenderAheadConfig& config,
    const ObservationRequest& observe, bool with_controls, const ReplayServices& services = {},
    std::chrono::nanoseconds start_limit = pcm::kRenderAheadStartLimit, StreamIdentity stream = kNoStream);

}  // namespace orrin::synth
